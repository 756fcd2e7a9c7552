// Starting a debuggee and attaching to one through the stand-in server: the program check, the
// start command's arguments and environment, refusals, and the default handler each way.
#include <fstream>

#include "CheckExe.h"
#include "ChildProgram.h"
#include "StartProcAux.h"
#include "W64EventFixtures.h"
#include "W64PCntrl.h"
#include "W64ProcInit.h"

namespace {

using namespace w64test;

using testchild::binDir;
using testchild::selfPath;

std::vector<std::string> strings(char* const* v) {
    std::vector<std::string> out;
    for (int i = 0; v && startProcVectorEntry(v, i); ++i) out.push_back(startProcVectorEntry(v, i));
    return out;
}

class ProcInit : public W64EventTest {
protected:
    void SetUp() override {
        W64EventTest::SetUp();
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        tmp = std::string(dir);
        logPath = tmp + "standin_init_" + std::to_string(GetCurrentProcessId()) + ".log";
        DeleteFileA(logPath.c_str());
        SetEnvironmentVariableA("BREVSRV_STANDIN_LOG", logPath.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableA("BREVSRV_STANDIN_LOG", nullptr);
        SetEnvironmentVariableA("BREVSRV_STANDIN", nullptr);
        DeleteFileA(logPath.c_str());
        for (const auto& f : files) DeleteFileA(f.c_str());
        W64EventTest::TearDown();
    }
    std::unique_ptr<W64PCntrl> server(const char* script) {
        SetEnvironmentVariableA("BREVSRV_STANDIN", script);
        auto c = std::make_unique<W64PCntrl>((binDir() + "standin\\brevsrv64.dll").c_str(), nullptr);
        EXPECT_TRUE(c->isOk());
        return c;
    }
    struct Logged {
        unsigned op = 0;
        std::vector<uint8_t> aux;
    };
    std::vector<Logged> logged() {
        std::ifstream in(logPath);
        std::vector<Logged> all;
        std::string line;
        while (std::getline(in, line)) {
            Logged l;
            unsigned count = 0;
            int size = 0;
            char hex[20000] = {};
            std::sscanf(line.c_str(), "op %u count %u aux %d %19999s", &l.op, &count, &size, hex);
            for (int i = 0; i + 1 < int(std::strlen(hex)); i += 2) {
                unsigned b = 0;
                std::sscanf(hex + i, "%2x", &b);
                l.aux.push_back(uint8_t(b));
            }
            all.push_back(l);
        }
        return all;
    }
    // A file of the given bytes in the temporary directory.
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = tmp + name + std::to_string(GetCurrentProcessId());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        files.push_back(path);
        return path;
    }
    // DOS and PE headers announcing an optional header of the given size.
    static std::vector<uint8_t> peHeaders(uint16_t optSize) {
        std::vector<uint8_t> b(64 + 24 + optSize, 0);
        b[0] = 'M';
        b[1] = 'Z';
        b[0x3C] = 64;
        std::memcpy(b.data() + 64, "PE\0\0", 4);
        std::memcpy(b.data() + 64 + 4 + 16, &optSize, 2);
        return b;
    }
    int registeredDefaultCodes() {
        return p->mgr.procDefaultHndlr ? p->mgr.procDefaultHndlr->registeredCalls.nElem() : 0;
    }

    std::string tmp, logPath;
    std::vector<std::string> files;
};

TEST_F(ProcInit, ProgramCheck) {
    struct Case {
        const char* name;
        std::string path;
        uint32_t expected;
    };
    const Case cases[] = {
        {"this test program", selfPath(), 0},
        {"PE32+ headers", file("pe64_", peHeaders(240)), 0},
        {"PE32 headers", file("pe32_", peHeaders(224)), 0xE0000008u},
        {"not an image", file("text_", {'h', 'e', 'l', 'l', 'o'}), 0xE0000008u},
        {"MZ without PE",
         file("mz_",
              [] {
                  auto b = peHeaders(240);
                  b[64] = 'X';
                  return b;
              }()),
         0xE0000008u},
        {"empty", file("empty_", {}), 0xE0000008u},
        {"missing", tmp + "no_such_program.exe", 0xE0000007u},
        {"a directory", tmp, 0xE0000007u},
    };
    for (const Case& c : cases) EXPECT_EQ(w64::checkExe(c.path.c_str(), true).hr(), c.expected) << c.name;
}

TEST_F(ProcInit, CreateSendsPathWordsAndTheHostEnvironment) {
    auto c = server("startok");
    std::string path = selfPath();
    DbkRetVal rv = initCreate(*p, c.get(), path.c_str(), "a \"b c\"  d", "C:\\work", "launch.exe", p->_dbkProcId);
    EXPECT_TRUE(rv.isOk());
    EXPECT_STREQ(p->_createPath, path.c_str());
    EXPECT_STREQ(p->_createArgs, "a \"b c\"  d");
    EXPECT_EQ(p->_howCreated, DbkPCreate_CREATE);
    EXPECT_EQ(registeredDefaultCodes(), 6);

    auto log = logged();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].op, unsigned(w64::PCntrlCmd_START_PROC));
    CmdStartProc m{};
    ASSERT_TRUE(unpackStartProcAux(log[0].aux.data(), int32_t(log[0].aux.size()), m));
    EXPECT_EQ(std::string(m.path.get()), path);
    EXPECT_EQ(strings(m.argv.get()), (std::vector<std::string>{path, "a", "\"b c\"", "d"}));
    EXPECT_EQ(strings(m.env.get()), strings(_environ));
    EXPECT_FALSE(strings(m.env.get()).empty());
    EXPECT_STREQ(m.cwd.get(), "C:\\work");
    EXPECT_EQ(m.launcher.get(), nullptr);
}

TEST_F(ProcInit, CreateWithoutArgumentsSendsThePathAlone) {
    auto c = server("startok");
    std::string path = selfPath();
    EXPECT_TRUE(initCreate(*p, c.get(), path.c_str(), nullptr, nullptr, nullptr, p->_dbkProcId).isOk());
    EXPECT_STREQ(p->_createArgs, "");
    auto log = logged();
    ASSERT_EQ(log.size(), 1u);
    CmdStartProc m{};
    ASSERT_TRUE(unpackStartProcAux(log[0].aux.data(), int32_t(log[0].aux.size()), m));
    EXPECT_EQ(strings(m.argv.get()), std::vector<std::string>{path});
}

TEST_F(ProcInit, CreateFailures) {
    std::string path = selfPath();
    {
        // The server refuses: the default handler is already there.
        auto c = server("");
        EXPECT_EQ(initCreate(*p, c.get(), path.c_str(), "x", nullptr, nullptr, p->_dbkProcId).hr(), 0xE0000001u);
        EXPECT_EQ(registeredDefaultCodes(), 6);
        EXPECT_EQ(logged().size(), 1u);
    }
    DeleteFileA(logPath.c_str());
    {
        // A bad program never reaches the server.
        auto c = server("startok");
        std::string missing = tmp + "no_such_program.exe";
        EXPECT_EQ(initCreate(*p, c.get(), missing.c_str(), "x", nullptr, nullptr, p->_dbkProcId).hr(), 0xE0000007u);
        EXPECT_TRUE(logged().empty());
    }
    // No server at all.
    EXPECT_EQ(initCreate(*p, nullptr, path.c_str(), "x", nullptr, nullptr, p->_dbkProcId).hr(), 0xE0000001u);
}

TEST_F(ProcInit, Attach) {
    {
        auto c = server("");
        EXPECT_EQ(initAttach(*p, c.get(), 1234, p->_dbkProcId).hr(), 0xE0000001u);
        EXPECT_EQ(p->mgr.procDefaultHndlr, nullptr);
        EXPECT_NE(p->_howCreated, DbkPCreate_ATTACH);
    }
    DeleteFileA(logPath.c_str());
    auto c = server("attachok");
    EXPECT_TRUE(initAttach(*p, c.get(), 1234, p->_dbkProcId).isOk());
    EXPECT_EQ(p->_howCreated, DbkPCreate_ATTACH);
    EXPECT_EQ(registeredDefaultCodes(), 6);
    auto log = logged();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].op, unsigned(w64::PCntrlCmd_ATTACH));
    EXPECT_EQ(initAttach(*p, nullptr, 1234, p->_dbkProcId).hr(), 0xE0000001u);
}

}  // namespace
