// The evaluator without debug information of the native process over real i686 DLLs: function
// entries are the named exports in name order (forwarded ones at their targets), the link units'
// answers, and names of addresses by the nearest export.
#ifdef FAKE_W32_FWD_DLL

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FuncEntriesAsm.h"
#include "W32AsmEvalFixture.h"

TEST_F(W32AsmEvalTest, FunctionEntriesAreTheNamedExportsInNameOrderWithForwardersAtTheirTargets) {
    ObjdumpExports table;
    listing(FAKE_W32_FWD_DLL, table);
    if (IsSkipped() || HasFailure()) return;
    const uint32_t base = loadDll(copyDll(FAKE_W32_FWD_DLL, "fwdlib.dll")).image.base;
    LinkUnitAsm* lu = unitAt(base);
    ASSERT_NE(lu, nullptr);
    auto* pe = static_cast<PEFile*>(lu->exeFile());

    // The names the image sorts, each at its address; a forwarder at the export its text names
    // (as the forwarder tests resolve them), one that names nothing at its text.
    const std::string longName = "LongExportName_0123456789012345678901234567890123456789012345678901234567";
    const std::map<std::string, std::string> targets = {
        {"ByName", "Gamma"}, {"ByOrdinal", "Beta"}, {"ByBareOrdinal", "Gamma"}, {"LongText", longName}};
    std::map<std::string, uint32_t> expected;
    for (const auto& [name, rva] : table.rva) expected[name] = base + rva;
    for (const auto& [name, text] : table.forwardedTo) {
        auto t = targets.find(name);
        const ExpSym* sym = pe->expSyms().find(name.c_str());
        ASSERT_NE(sym, nullptr) << name;
        expected[name] = t != targets.end() ? base + table.rva.at(t->second) : base + uint32_t(sym->rva());
    }

    IDbkFuncEntries* it = nullptr;
    ASSERT_EQ(lu->getFuncEntries(&it), S_OK);
    ASSERT_NE(it, nullptr);
    DbkFuncEntry buf[64];
    int32_t n = -1;
    ASSERT_EQ(it->next(buf, 64, &n), S_OK);
    ASSERT_EQ(size_t(n), expected.size());
    auto want = expected.begin();
    for (int32_t i = 0; i < n; ++i, ++want) {
        EXPECT_EQ(buf[i].name, want->first) << i;
        EXPECT_EQ(buf[i].addr.form, uint32_t(DAF_32)) << want->first;
        EXPECT_EQ(buf[i].addr.u.a32.off, want->second) << want->first;
        EXPECT_EQ(buf[i].size, 0u);
        EXPECT_EQ(buf[i].flags, 0u);
    }
    ASSERT_EQ(it->next(buf, 64, &n), S_OK);
    EXPECT_EQ(n, 0) << "the position stays at the end";
    it->Release();

    // skip moves the position: the next entry after two skipped is the third; past the end
    // nothing is left.
    ASSERT_EQ(lu->getFuncEntries(&it), S_OK);
    EXPECT_EQ(it->skip(2), S_OK);
    ASSERT_EQ(it->next(buf, 1, &n), S_OK);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(buf[0].name, std::next(expected.begin(), 2)->first);
    EXPECT_EQ(it->skip(1000), S_OK);
    ASSERT_EQ(it->next(buf, 64, &n), S_OK);
    EXPECT_EQ(n, 0);
    it->Release();
}

TEST_F(W32AsmEvalTest, LinkUnitsAnswerWithThirtyTwoBitAddressesAndNoSourceFiles) {
    ObjdumpExports table;
    listing(FAKE_W32_PLAIN_DLL_A, table);
    if (IsSkipped() || HasFailure()) return;
    const uint32_t fwdBase = loadDll(copyDll(FAKE_W32_FWD_DLL, "fwdlib.dll")).image.base;
    const uint32_t base = loadDll(copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll")).image.base;
    LinkUnitAsm* first = unitAt(fwdBase);
    LinkUnitAsm* lu = unitAt(base);
    ASSERT_TRUE(first && lu);
    // Evaluator indexes count from 1000 in the order the units are made.
    EXPECT_EQ(first->evalIndex, 1000);
    EXPECT_EQ(lu->evalIndex, 1001);

    DbkProcAddr_t a = a32(0xDEAD);
    ASSERT_EQ(lu->baseAddress(&a), S_OK);
    EXPECT_EQ(a.form, uint32_t(DAF_32));
    EXPECT_EQ(a.u.a32.off, base);
    ASSERT_EQ(lu->entryPoint(&a), S_OK);
    EXPECT_EQ(a.form, uint32_t(DAF_32));
    EXPECT_EQ(a.u.a32.off, base + table.entryRva);

    struct Row {
        const char* name;
        uint32_t expected;
    } rows[] = {
        {"Second", base + table.rva.at("Second")},
        {"second", 0},  // names compare exactly
        {"NoSuchExport", 0},
        {"___CPPdebugHook", 0},  // the image knows no hook and exports none
    };
    for (const Row& r : rows) {
        a = a32(0xDEAD);
        ASSERT_EQ(lu->findEntryPointAddr(const_cast<LPSTR>(r.name), &a), S_OK) << r.name;
        EXPECT_EQ(a.form, uint32_t(DAF_32)) << r.name;
        EXPECT_EQ(a.u.a32.off, r.expected) << r.name;
    }
    // The hook recorded with the image wins over the exports.
    auto* pe = static_cast<PEFile*>(lu->exeFile());
    pe->hookKnown = true;
    pe->cppDebugHook = base + 0x1234;
    ASSERT_EQ(lu->findEntryPointAddr(const_cast<LPSTR>("___CPPdebugHook"), &a), S_OK);
    EXPECT_EQ(a.u.a32.off, base + 0x1234);

    // No source files: no name, no renaming, index 0, count 0.
    char other[] = "x.c";
    LPSTR name = other;
    EXPECT_EQ(uint32_t(lu->getFileName(0, &name)), 0xE0000009u);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(uint32_t(lu->setFileName(0, other)), 0xE0000009u);
    int32_t index = -5, count = -5;
    EXPECT_EQ(lu->getFileIndex(other, &index), S_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(lu->getFileCnt(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(W32AsmEvalTest, AddressesAreNamedByTheNearestExportWithinReach) {
    const uint32_t base = loadBuilt("kernel32.dll", "kernel32.dll", kK32Base, k32Exports()).image.base;
    const uint32_t noName = loadBuilt(".dll", "noname.dll", kK32Base + 0x100000, k32Exports()).image.base;
    EvalAsm* e = asmEval();
    ASSERT_NE(e, nullptr);
    const uint32_t exitThread = base + 0x1000, wait = base + 0x1020;
    struct Row {
        const char* what;
        uint32_t addr;
        int32_t bufLen;
        const char* expected;  // null: no name
    } rows[] = {
        {"past an export", exitThread + 8, 64, "kernel32.ExitThread + 0x8"},
        {"at an export", exitThread, 64, "kernel32.ExitThread"},
        {"at the end of the reach", wait + 256, 64, "kernel32.WaitForMultipleObjectsEx + 0x100"},
        {"one byte past the reach", wait + 257, 64, nullptr},
        {"300 bytes past the last export", wait + 300, 64, nullptr},
        {"below every export", base + 0x10, 64, nullptr},
        {"outside every image", 0x00401000, 64, nullptr},
        {"no room for the module", base + 0x1014, 12, "Sleep + 0x4"},
        {"no room for the whole name", wait + 8, 20, "WaitForMultiple... "},
        {"an empty module name", noName + 0x1018, 64, "Sleep + 0x8"},
        {"no buffer", exitThread, 0, nullptr},
    };
    for (const Row& r : rows) {
        char buf[80];
        std::memset(buf, '#', sizeof buf);
        const int32_t got = e->getNearestSymName(a32(r.addr), buf, r.bufLen);
        if (!r.expected) {
            EXPECT_EQ(got, 0) << r.what;
            continue;
        }
        EXPECT_EQ(got, 1) << r.what;
        EXPECT_STREQ(buf, r.expected) << r.what;
        EXPECT_EQ(buf[r.bufLen], '#') << r.what << ": nothing past the buffer";
    }
    // The contract's face names an address the same way.
    char buf[64];
    EXPECT_EQ(e->contractFace().getNearestSymName(exitThread + 8, buf, int(sizeof buf)), 1);
    EXPECT_STREQ(buf, "kernel32.ExitThread + 0x8");
}

#endif  // FAKE_W32_FWD_DLL
