// What the object base and the class-object entry write to the kernel log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DbkClassFactory.h"
#include "DbkGuid.h"
#include "DbkInterfaces.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "DbkTraceReset.h"
#include "TestEnv.h"

namespace {

// The log identifies objects by their dynamic type, so the checks below look for this class's type
// name.
class Probe : public IDbkRemote, public DbkCom {
public:
    DBK_COM_IUNKNOWN
    void* qi(REFIID iid) override { return IsEqualIID(iid, IID_IDbkRemote) ? static_cast<IDbkRemote*>(this) : nullptr; }
    HRESULT DBK_CALL marshal(uint64_t) override { return S_OK; }
};

HRESULT createProbe(IUnknown*, DbkCom** out) {
    *out = new Probe;
    return S_OK;
}
constexpr CLSID CLSID_Probe = dbkGuid("0F0F0F0F-1111-2222-3333-444444444444");
const DbkClassEntry probeEntry = {&CLSID_Probe, createProbe, "probe", nullptr, nullptr, false};

TEST(ComTrace, ReferenceCountingAndLookupsAreLogged) {
    // The process id keeps test runs going on at the same time out of each other's logs.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dbkmodel_trace_" + std::to_string(os_pid()));
    std::filesystem::create_directories(dir);
    // Drops trace state left by earlier tests. Both variables are then in place before the first
    // traced call.
    dbkTraceResetForTest();
    setEnv("DBK_DEBUG_OUTDIR", dir.string().c_str());
    setEnv("DBK_DEBUG", "all");

    // The counts to be logged are 1 after new, 2 after the successful query, and 1 again after the
    // first release; the second release destroys the probe.
    Probe* probe = new Probe;
    void* out = nullptr;
    EXPECT_EQ(probe->QueryInterface(IID_IDbkSession, &out), E_NOINTERFACE);
    EXPECT_EQ(probe->QueryInterface(IID_IDbkRemote, &out), S_OK);
    static_cast<IDbkRemote*>(out)->Release();
    static_cast<IDbkRemote*>(probe)->Release();
    DbkClassTable table = {&probeEntry, 1};
    EXPECT_EQ(DbkCFactory::GetClassObject(table, CLSID_Probe, IID_IClassFactory, &out), S_OK);
    static_cast<IClassFactory*>(out)->Release();

    // Must come before the files are read and removed: output could still be pending, and Windows
    // does not delete a file that is held open.
    dbkTraceResetForTest();  // closes the log
    setEnv("DBK_DEBUG", nullptr);
    setEnv("DBK_DEBUG_OUTDIR", nullptr);
    std::string log;
    // Joins every file in the directory, so the test does not depend on the log's name.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        log += text.str();
    }
    std::filesystem::remove_all(dir);

    EXPECT_NE(log.find("ComImpl::Unknown::QueryInterface: 3e02170c-2595-11d6-b627-00c04f6bc5a3 "
                       "[IID_IDbkSession]: "),
              std::string::npos)
        << log;
    // This query succeeded, yet the id is logged in figures: names are printed for a fixed set of
    // ids, and IDbkRemote is not in it.
    EXPECT_NE(log.find("ComImpl::Unknown::QueryInterface: 2ce2b8b1-de83-4197-981e-942adba25f0f "
                       "[2ce2b8b1-de83-4197-981e-942adba25f0f<unknown>]: "),
              std::string::npos);
    EXPECT_NE(log.find(std::string("ComImpl::Unknown::AddRef: ")), std::string::npos);
    // What typeid gives depends on the compiler, so the expected text is put together at run time.
    EXPECT_NE(log.find(std::string("[") + typeid(Probe).name() + "]: 1 [CL="), std::string::npos);
    EXPECT_NE(log.find(std::string("[") + typeid(Probe).name() + "]: 2 [CL="), std::string::npos);
    EXPECT_NE(log.find("ComImpl::Unknown::Release: "), std::string::npos);
    EXPECT_NE(log.find("DllGetClassObject"), std::string::npos);
}

}  // namespace
