// The page tables of source page protection over DLLs in the fake debuggee and the stand-in
// evaluator's scripted code ranges and line starts: fragments cut at page boundaries, images
// without debug information and system pages left open, the protection switched on and off once,
// and the fragment breakpoints written and removed with one read and one write of the page.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EvHndlrs.h"
#include "SrcProtectFixtures.h"

namespace {

int srcPagesUserCallBack(uint32_t, void*, kvn::NatProc*, kvn::NatThread*) { return 1; }

struct SrcPagesFrag {
    uint32_t start;
    int32_t length;
    bool operator==(const SrcPagesFrag&) const = default;
};

std::vector<SrcPagesFrag> fragsOf(const kvn::PageInfo& pi) {
    std::vector<SrcPagesFrag> out;
    for (const kvn::PageFrag& f : pi.frags) out.push_back({f.start, f.length});
    return out;
}

}  // namespace

TEST_F(SrcProtectTest, ARangeOverThreePagesGivesEachAFragmentAndOnlyPagesWithFragmentsAreProtected) {
    constexpr uint32_t B = 0x10000000, T = B + 0x1000;
    // Reported out of order: the walk relies on sorted ranges.
    scriptRange(T + 0x3100, 0x10);
    scriptRange(T + 0x800, 0x2000);
    PEFile* pe = loadDll("srcmod.dll", B, 4, true);
    ASSERT_NE(pe, nullptr);
    ASSERT_NE(pe->evalTy, DbkEval_ASM);
    EXPECT_EQ(proc->peFileOfTextAddr(T + 0x4FFF), pe);
    EXPECT_EQ(proc->peFileOfTextAddr(B + 0x10), nullptr) << "the headers are no code";

    kvn::ImagePages& t = proc->getPageInfo(pe);
    ASSERT_EQ(t.nPages, 5) << "four pages of code and the export directory's";
    const std::vector<std::vector<SrcPagesFrag>> expected = {
        {{T + 0x800, 0x800}}, {{T + 0x1000, 0x1000}}, {{T + 0x2000, 0x800}}, {{T + 0x3100, 0x10}}, {}};
    for (int32_t i = 0; i < t.nPages; ++i) {
        const kvn::PageInfo& pi = t.pageInfoVec[size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(pi.start, T + uint32_t(i) * 4096);
        EXPECT_EQ(fragsOf(pi), expected[size_t(i)]);
        EXPECT_EQ(pi.nFrags, int32_t(expected[size_t(i)].size()));
        EXPECT_EQ(pi.coverage, expected[size_t(i)].empty() ? kvn::PageInfo::NONE : kvn::PageInfo::PARTIAL);
    }

    const uint32_t codeProtect = fake.protectOf(T);
    EXPECT_EQ(proc->protectSource(true, 0), 1);
    EXPECT_EQ(protectedPages(T, T + 0x5000), (std::vector<uint32_t>{T, T + 0x1000, T + 0x2000, T + 0x3000}));
    EXPECT_TRUE(proc->isAccessProtected(T + 0x3FFF));
    EXPECT_FALSE(proc->isAccessProtected(T + 0x4000));
    fake.clearLogs();
    EXPECT_EQ(proc->protectSource(true, 0), 1);
    EXPECT_TRUE(fake.protects.empty()) << "a second switch on changes nothing";

    EXPECT_EQ(proc->protectSource(false, 0), 1);
    for (uint32_t p = T; p < T + 0x5000; p += 4096) EXPECT_EQ(fake.protectOf(p), codeProtect) << std::hex << p;
    EXPECT_FALSE(proc->isAccessProtected(T));
    fake.clearLogs();
    EXPECT_EQ(proc->protectSource(false, 0), 1);
    EXPECT_TRUE(fake.protects.empty()) << "a second switch off changes nothing";
    EXPECT_TRUE(fake.writes.empty());
}

TEST_F(SrcProtectTest, AnImageWithoutDebugInformationGetsPagesButNoFragments) {
    constexpr uint32_t D = 0x10000000, A = 0x20000000;
    // The host's symbol table of the second image has no debug information: its unit has a symbol
    // table, but the image keeps the evaluator type of an image without debug information.
    fakeScript().noDbgInfoCalls = 2;
    scriptRange(D + 0x1000, 0x100);
    scriptRange(A + 0x1000, 0x2000);
    PEFile* dbg = loadDll("withsyms.dll", D, 1, true);
    PEFile* asmPe = loadDll("nosyms.dll", A, 2, false);
    ASSERT_NE(dbg, nullptr);
    ASSERT_NE(asmPe, nullptr);
    ASSERT_EQ(asmPe->evalTy, DbkEval_ASM);
    ASSERT_NE(proc->symTabUnitOf(asmPe), nullptr);

    const kvn::ImagePages& t = proc->getPageInfo(asmPe);
    EXPECT_EQ(t.nPages, 3);
    for (const kvn::PageInfo& pi : t.pageInfoVec) {
        EXPECT_EQ(pi.nFrags, 0);
        EXPECT_EQ(pi.coverage, kvn::PageInfo::NONE);
    }

    EXPECT_EQ(proc->protectSource(true, 0), 1);
    EXPECT_EQ(protectedPages(D + 0x1000, D + 0x3000), std::vector<uint32_t>{D + 0x1000});
    EXPECT_TRUE(protectedPages(A + 0x1000, A + 0x4000).empty()) << "left open with only pages with fragments";
    EXPECT_EQ(proc->protectSource(false, 0), 1);

    // Every page, fragments or not, when all pages are asked for.
    EXPECT_EQ(proc->toggleAllAccessProtect(true, false), 1);
    EXPECT_EQ(protectedPages(A + 0x1000, A + 0x4000), (std::vector<uint32_t>{A + 0x1000, A + 0x2000, A + 0x3000}));
    EXPECT_EQ(proc->toggleAllAccessProtect(false, false), 1);
    EXPECT_TRUE(protectedPages(A + 0x1000, A + 0x4000).empty());
}

TEST_F(SrcProtectTest, FromVistaOnKernel32AndNtdllPagesAreNeverProtected) {
    struct Case {
        const char* name;
        bool vista, win7;
        bool osPages;
    } const cases[] = {
        {"KERNEL32.dll", true, false, true},    {"ntdll.dll", false, true, true}, {"kernel32.dll", false, false, false},
        {"kernelbase.dll", true, false, false}, {"NTDLL.DLL", true, false, true},
    };
    uint32_t base = 0x30000000;
    std::vector<uint32_t> firstPages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session->isVista = c.vista;
        session->isWin7Up = c.win7;
        scriptRange(base + 0x1000, 0x20);
        PEFile* pe = loadDll(c.name, base, 1, true);
        ASSERT_NE(pe, nullptr);
        for (const kvn::PageInfo& pi : proc->getPageInfo(pe).pageInfoVec)
            EXPECT_EQ(pi.has(kvn::PageInfo::isOSPage), c.osPages);
        firstPages.push_back(base + 0x1000);
        base += 0x01000000;
    }
    EXPECT_EQ(proc->protectSource(true, 0), 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(fake.protectOf(firstPages[i]) == kvn::kW32PageNoAccess, !cases[i].osPages) << cases[i].name;
    EXPECT_EQ(proc->protectSource(false, 0), 1);
}

TEST_F(SrcProtectTest, OffNtAnImageWithoutDebugInformationAboveTwoGigabytesIsLeftAlone) {
    constexpr uint32_t Low = 0x70000000, High = 0x81000000;
    loadDll("lowsys.dll", Low, 1, false);
    loadDll("highsys.dll", High, 1, false);
    struct Case {
        bool nt;
        uint32_t base;
        bool protectedPage;
    } const cases[] = {
        {false, High, false},
        {false, Low, true},
        {true, High, true},
        {true, Low, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "nt " << c.nt << " base " << std::hex << c.base);
        session->multiProcOk = c.nt;
        const uint32_t before = fake.protectOf(c.base + 0x1000);
        EXPECT_EQ(proc->toggleAllAccessProtect(true, false), 1);
        EXPECT_EQ(fake.protectOf(c.base + 0x1000) == kvn::kW32PageNoAccess, c.protectedPage);
        EXPECT_EQ(proc->toggleAllAccessProtect(false, false), 1);
        EXPECT_EQ(fake.protectOf(c.base + 0x1000), before);
    }
    session->multiProcOk = true;
}

TEST_F(SrcProtectTest, AnOpenedPageGetsBreakpointsAtItsLineStartsWithOneReadAndOneWrite) {
    constexpr uint32_t B = 0x10000000, P = B + 0x1000;
    scriptRange(P + 0x100, 0x40);
    scriptRange(P + 0x200, 0x40);
    // A zero line is skipped; a zero address ends the scan of the fragment it is reported in.
    scriptLine(10, P + 0x100);
    scriptLine(0, P + 0x108);
    scriptLine(11, P + 0x110);
    scriptLine(20, P + 0x200);
    scriptLine(12, 0);
    scriptLine(13, P + 0x120);
    PEFile* pe = loadDll("srcmod.dll", B, 1, true);
    ASSERT_NE(pe, nullptr);
    SrcProtectRunHits runHits;
    // A user breakpoint shares a line start.
    int userCtx = 0;
    ASSERT_NE(proc->evHndlrs->addAddrBreakHndlr(P + 0x110, srcPagesUserCallBack, &userCtx, nullptr, true), nullptr);
    ASSERT_EQ(fake.byteAt(P + 0x110), 0xCC);
    const uint32_t codeProtect = fake.protectOf(P);

    EXPECT_EQ(proc->protectSource(true, 0), 1);
    ASSERT_EQ(fake.protectOf(P), kvn::kW32PageNoAccess);
    EXPECT_EQ(proc->protectSource(true, 0x50000000), 0) << "no image holds the address";
    fake.clearLogs();
    EXPECT_EQ(proc->protectSource(true, P + 0x150), 1);
    EXPECT_EQ(fake.protectOf(P), codeProtect);
    EXPECT_FALSE(proc->isAccessProtected(P));
    EXPECT_EQ(fake.pageReads, (std::vector<SrcProtectDebuggee::Access>{{P, 4096}}));
    EXPECT_EQ(fake.writes, (std::vector<SrcProtectDebuggee::Access>{{P, 4096}}));
    struct Byte {
        uint32_t addr;
        bool int3;
    } const planted[] = {{P + 0x100, true},  {P + 0x108, false}, {P + 0x110, true},
                         {P + 0x120, false}, {P + 0x200, true},  {P + 0x201, false}};
    for (const Byte& b : planted)
        EXPECT_EQ(fake.byteAt(b.addr), b.int3 ? 0xCC : codeByte(b.addr - P)) << std::hex << b.addr;

    fake.clearLogs();
    EXPECT_EQ(proc->protectSource(false, 0), 1);
    EXPECT_EQ(fake.pageReads, (std::vector<SrcProtectDebuggee::Access>{{P, 4096}}));
    EXPECT_EQ(fake.writes, (std::vector<SrcProtectDebuggee::Access>{{P, 4096}}));
    EXPECT_EQ(fake.byteAt(P + 0x100), codeByte(0x100));
    EXPECT_EQ(fake.byteAt(P + 0x200), codeByte(0x200));
    EXPECT_EQ(fake.byteAt(P + 0x110), 0xCC) << "the user's breakpoint stays";
    kvn::AddrBreakHndlr* user = proc->evHndlrs->findAddrBreakHndlr(P + 0x110, 0);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->nCallB, 1);
    EXPECT_EQ(user->savedByte, codeByte(0x110));
    EXPECT_EQ(proc->evHndlrs->findAddrBreakHndlr(P + 0x100, 0), nullptr);

    fake.clearLogs();
    EXPECT_EQ(proc->protectSource(false, 0), 1);
    EXPECT_TRUE(fake.pageReads.empty() && fake.writes.empty() && fake.protects.empty()) << "a repeat changes nothing";
    EXPECT_TRUE(runHits.hits.empty());
}

TEST_F(SrcProtectTest, AFragmentToggleWhosePageReadFailedWritesNothingBack) {
    constexpr uint32_t B = 0x10000000, P = B + 0x1000;
    scriptRange(P + 0x100, 0x40);
    scriptLine(10, P + 0x100);
    scriptLine(11, P + 0x110);
    ASSERT_NE(loadDll("srcmod.dll", B, 1, true), nullptr);
    EXPECT_EQ(proc->protectSource(true, 0), 1);
    fake.clearLogs();
    fake.failReadsAt = P;
    EXPECT_EQ(proc->protectSource(true, P + 0x100), 1);
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_EQ(fake.byteAt(P + 0x100), codeByte(0x100));
    EXPECT_EQ(fake.byteAt(P + 0x110), codeByte(0x110));
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("(readRet)"), std::string::npos);
    client.boxes.clear();
    session->sessionAbort = false;

    fake.failReadsAt = ~uint64_t(0);
    EXPECT_EQ(proc->protectSource(false, 0), 1);
    EXPECT_TRUE(fake.writes.empty()) << "nothing was planted";
    EXPECT_EQ(proc->evHndlrs->findAddrBreakHndlr(P + 0x100, 0), nullptr);
    EXPECT_EQ(proc->evHndlrs->findAddrBreakHndlr(P + 0x110, 0), nullptr);
}

TEST_F(SrcProtectTest, ALineStartTheEvaluatorPlacesOutsideThePageIsNeverWrittenThrough) {
    constexpr uint32_t B = 0x10000000, P = B + 0x1000, Q = P + 0x1000;
    scriptRange(P + 0x100, 0x40);
    scriptLine(10, P + 0x100);
    scriptLine(11, Q + 0x10);
    fakeScript().lineStartsAnywhere = true;
    ASSERT_NE(loadDll("srcmod.dll", B, 2, true), nullptr);
    EXPECT_EQ(proc->protectSource(true, 0), 1);
    fake.clearLogs();
    EXPECT_EQ(proc->protectSource(true, P + 0x100), 1);
    EXPECT_EQ(fake.writes, (std::vector<SrcProtectDebuggee::Access>{{P, 4096}}));
    EXPECT_EQ(fake.byteAt(P + 0x100), 0xCC);
    EXPECT_EQ(fake.byteAt(Q + 0x10), codeByte(0x1010));
    EXPECT_EQ(proc->protectSource(false, 0), 1);
    EXPECT_EQ(fake.byteAt(P + 0x100), codeByte(0x100));
    EXPECT_EQ(fake.byteAt(Q + 0x10), codeByte(0x1010));
    EXPECT_EQ(proc->evHndlrs->findAddrBreakHndlr(Q + 0x10, 0), nullptr);
    EXPECT_EQ(proc->evHndlrs->findAddrBreakHndlr(P + 0x100, 0), nullptr);
}
