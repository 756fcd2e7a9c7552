// Forwarded exports of a real i686 DLL mapped in the fake debuggee, resolved by the native process
// to the addresses llvm-objdump gives for the exports they name.
#ifdef FAKE_W32_FWD_DLL

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "FakeW32Image.h"
#include "LoggedW32Memory.h"
#include "MissingPrerequisite.h"
#include "ObjdumpExports.h"
#include "NatProcFixtures.h"
#include "PEFile.h"
#include "W32Proc.h"

class W32ForwarderTest : public NatProcSessionTest {
protected:
    static constexpr uint32_t kScratch = 0x50000000;

    void SetUp() override {
        NatProcSessionTest::SetUp();
        std::ifstream in(FAKE_W32_FWD_DLL, std::ios::binary);
        if (!in) SKIP_OR_FAIL_MISSING("i686-w64-mingw32-gcc");
        const std::string objdump = FAKE_W32_OBJDUMP;
        if (objdump.empty() || objdump.find("NOTFOUND") != std::string::npos) SKIP_OR_FAIL_MISSING("llvm-objdump");
        table = objdumpExports(objdump, FAKE_W32_FWD_DLL);
        ASSERT_FALSE(table.rva.empty()) << objdump << " -p " << FAKE_W32_FWD_DLL;

        kvn::setNatDebugApi(&fake);
        proc = new kvn::W32Proc(*session, session->newDbkProcId(), &procClient);
        proc->procCreateInfo.hProcess = 0x44;
        proc->_procState = DbkPState_MAPPED;
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string why;
        ASSERT_TRUE(fakew32::fakeMapImage(
            fake.memory(), file, [](const std::string&, const std::string&) { return 0u; }, image, why))
            << why;
        ASSERT_TRUE(fake.memory().commit(kScratch, 0x1000, 0x04));
        int32_t unknown = 0;
        pe = new PEFile(proc, image.base, 0, FAKE_W32_FWD_DLL, unknown);
        pe->resolveForwarder = [this](uint32_t at) { return proc->resolveForwarder(at); };
        proc->exeFiles.append(pe);
    }
    void TearDown() override {
        if (proc) {
            proc->exeFiles.unlink(pe);
            delete pe;
            proc->Release();
        }
        kvn::setNatDebugApi(nullptr);
        for (const auto& box : client.boxes) ADD_FAILURE() << box.text;
        NatProcSessionTest::TearDown();
    }
    // Where the export's forwarding text lies in the debuggee.
    uint32_t textAddress(const char* exportName) {
        const ExpSym* sym = pe->expSyms().find(exportName);
        EXPECT_NE(sym, nullptr) << exportName;
        if (!sym) return 0;
        EXPECT_TRUE(pe->expSyms().isForwarder(sym->rva())) << exportName;
        return image.base + uint32_t(sym->rva());
    }
    uint32_t poke(const std::string& text) {
        fake.memory().poke(kScratch, text.c_str(), text.size() + 1);
        proc->flushMemCache();  // the kernel's page cache does not see the test's writes
        return kScratch;
    }

    LoggedW32Memory fake;
    ObjdumpExports table;
    fakew32::FakeImage image;
    kvn::W32Proc* proc = nullptr;
    PEFile* pe = nullptr;
};

TEST_F(W32ForwarderTest, ForwardedExportsLeadToTheExportsTheyNameInAnyCase) {
    ASSERT_STREQ(pe->modName(), "fwdlib.dll");
    const std::string longName = "LongExportName_0123456789012345678901234567890123456789012345678901234567";
    struct Row {
        const char* exportName;
        std::string target;  // the export it leads to; empty: it resolves to nothing
    } rows[] = {
        {"ByName", "Gamma"},         // "FWDLIB.Gamma"
        {"ByOrdinal", "Beta"},       // "FwdLib.#6"
        {"ByBareOrdinal", "Gamma"},  // "fwdlib.7"
        {"LongText", longName},      // 80 bytes of text
        {"BelowBase", ""},           // "fwdlib.#4", the ordinal base being 5
        {"PastEnd", ""},             // "FWDLIB.#40"
        {"NoSuchName", ""},          // "fwdlib.Delta"
        {"OtherModule", ""},         // "fwd.Gamma": a module that is not loaded
    };
    EXPECT_EQ(table.forwardedTo["LongText"].size(), 80u);
    EXPECT_EQ(table.forwardedTo["ByOrdinal"], "FwdLib.#6");
    for (const Row& r : rows) {
        ASSERT_EQ(table.forwardedTo.count(r.exportName), 1u) << r.exportName;
        const uint32_t text = textAddress(r.exportName);
        uint32_t expected = 0;
        if (!r.target.empty()) {
            ASSERT_EQ(table.rva.count(r.target), 1u) << r.target;
            expected = image.base + table.rva[r.target];
        }
        EXPECT_EQ(proc->resolveForwarder(text), expected) << r.exportName << " -> " << table.forwardedTo[r.exportName];
        // The image's own lookup hands the forwarder to the process; unresolved, the text's address stays.
        EXPECT_EQ(pe->lookupExport(r.exportName), expected ? expected : text) << r.exportName;
    }
}

TEST_F(W32ForwarderTest, TextsThatNameNoExportGiveZero) {
    const uint32_t gamma = image.base + table.rva["Gamma"];
    struct Row {
        const char* what;
        std::string text;
        uint32_t expected;
    } rows[] = {
        {"module and name", "fWdLiB.Gamma", gamma},
        {"no dot", "fwdlibGamma", 0},
        {"empty", "", 0},
        {"nothing after the dot", "fwdlib.", 0},
    };
    for (const Row& r : rows) EXPECT_EQ(proc->resolveForwarder(poke(r.text)), r.expected) << r.what;
    // Unreadable memory holds no text.
    EXPECT_EQ(proc->resolveForwarder(0x60000000), 0u);
}

#endif  // FAKE_W32_FWD_DLL
