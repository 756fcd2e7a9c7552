// Source breakpoints of the native process over the fake debuggee and the stand-in evaluator's
// line tables: locations in every module with the line, one per address, a file no module has,
// modules that come and go, the locations handed out, the process's pool of locations, and the
// breakpoint's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SrcBkPtLoc.h"
#include "W32BkPtFixtures.h"
#include "W32SrcBkPt.h"

namespace {

// unit1.pas line 12 has two runs of code in a.dll and one in b.dll; c.dll holds other.pas.
const char* const kLinesA = "1010 1018 12 unit1.pas\n1018 1020 13 unit1.pas\n1020 1028 12 unit1.pas\n";
const char* const kLinesB = "1040 1048 12 unit1.pas\n";
const char* const kLinesC = "1050 1058 5 other.pas\n";

std::vector<uint32_t> locsOf(IDbkSrcBkPt* bp, int32_t room, int32_t* count) {
    std::vector<DbkProcAddr_t> buf(size_t(room) + 1);
    buf.back().u.a32.off = 0xDEADBEEF;
    *count = -1;
    EXPECT_EQ(bp->getLocs(buf.data(), room, count), S_OK);
    EXPECT_EQ(buf.back().u.a32.off, 0xDEADBEEFu) << "nothing is written past the room given";
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < room && i < *count; ++i) {
        EXPECT_EQ(buf[size_t(i)].form, DAF_32);
        out.push_back(buf[size_t(i)].u.a32.off);
    }
    return out;
}

TEST_F(W32BkPtTest, ALineGetsItsCodeInEveryModuleAndLosesItModuleByModule) {
    PEFile* a = loadModule("a.dll", kModA, kLinesA);
    W32BkPtClient& c = newClient("unit1.pas", 12);
    IDbkSrcBkPt* bp = newSrcBkPt(c);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(c.take(), (W32Notices{{1, 0}}));
    EXPECT_EQ(verified(bp), 1);
    EXPECT_EQ(state(bp), DbkBkPtState_UNVERIFIED) << "a source breakpoint shows its binding only as verified";
    EXPECT_EQ(debuggeeByte(kModA + 0x1010), 0xCC);
    EXPECT_EQ(debuggeeByte(kModA + 0x1020), 0xCC);
    EXPECT_EQ(debuggeeByte(kModA + 0x1018), 0x90) << "line 13 is left alone";

    PEFile* b = loadModule("b.dll", kModB, kLinesB);
    EXPECT_EQ(c.take(), (W32Notices{{1, 0}})) << "its locations changed";
    EXPECT_EQ(debuggeeByte(kModB + 0x1040), 0xCC);
    int32_t count = 0;
    EXPECT_EQ(locsOf(bp, 1, &count), (std::vector<uint32_t>{kModA + 0x1010}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(locsOf(bp, 3, &count), (std::vector<uint32_t>{kModA + 0x1010, kModA + 0x1020, kModB + 0x1040}));
    int32_t n = 0;
    EXPECT_EQ(bp->nLocations(&n), S_OK);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(bp->getLocs(nullptr, 3, &count), S_OK);
    EXPECT_EQ(count, 0) << "without a buffer nothing is counted";

    unloadModule(a);
    EXPECT_EQ(c.take(), (W32Notices{{1, 0}}));
    EXPECT_EQ(locsOf(bp, 3, &count), (std::vector<uint32_t>{kModB + 0x1040}));
    EXPECT_EQ(debuggeeByte(kModA + 0x1010), 0x90);

    unloadModule(b);
    EXPECT_EQ(c.take(), (W32Notices{{0, 0}})) << "the last module with the line is gone";
    EXPECT_EQ(verified(bp), 0);
    EXPECT_EQ(invalid(bp), 0);
    EXPECT_EQ(locsOf(bp, 3, &count), std::vector<uint32_t>{});
    EXPECT_EQ(count, 0);
}

TEST_F(W32BkPtTest, AFileNoModuleHasIsInvalidUntilAModuleBringsIt) {
    loadModule("a.dll", kModA, kLinesA);
    W32BkPtClient& c = newClient("other.pas", 5);
    IDbkSrcBkPt* bp = newSrcBkPt(c);
    EXPECT_EQ(c.take(), (W32Notices{{0, 1}}));
    EXPECT_EQ(invalid(bp), 1);

    loadModule("b.dll", kModB, kLinesB);
    EXPECT_EQ(c.take(), W32Notices{}) << "still invalid: nothing changed";

    loadModule("c.dll", kModC, kLinesC);
    EXPECT_EQ(c.take(), (W32Notices{{1, 0}}));
    EXPECT_EQ(verified(bp), 1);
    EXPECT_EQ(invalid(bp), 0);
    EXPECT_EQ(debuggeeByte(kModC + 0x1050), 0xCC);
}

TEST_F(W32BkPtTest, AnAddressReportedTwiceIsOneLocation) {
    // A module without a line table: the stand-in answers its scripted addresses for any file.
    FakeEvalScript& f = fakeScript();
    f.symTabIndex = 40;
    f.fileIndex = 1;
    const unsigned repeated[] = {kModA + 0x1060, kModA + 0x1070, kModA + 0x1060};
    std::copy(std::begin(repeated), std::end(repeated), f.lineAddrs);
    f.nLineAddrs = 3;
    loadModule("a.dll", kModA);
    W32BkPtClient& c = newClient("any.pas", 3);
    IDbkSrcBkPt* bp = newSrcBkPt(c);
    int32_t count = 0;
    EXPECT_EQ(locsOf(bp, 4, &count), (std::vector<uint32_t>{kModA + 0x1060, kModA + 0x1070}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(c.take(), (W32Notices{{1, 0}}));
}

TEST_F(W32BkPtTest, DisabledBreakpointsStayUnboundAndFreedLocationsAreTakenAgain) {
    loadModule("a.dll", kModA, kLinesA);
    W32BkPtClient& off = newClient("unit1.pas", 12);
    W32BkPtClient& on = newClient("unit1.pas", 13);
    IDbkSrcBkPt* disabled = newSrcBkPt(off, TRUE);
    EXPECT_EQ(verified(disabled), 0);
    EXPECT_EQ(off.take(), W32Notices{});
    EXPECT_EQ(debuggeeByte(kModA + 0x1010), 0x90);

    EXPECT_EQ(disabled->setEnable(TRUE), S_OK);
    EXPECT_EQ(off.take(), (W32Notices{{1, 0}})) << "told before returning";
    EXPECT_EQ(proc->srcLocPool.nSlots(), 2u);
    EXPECT_EQ(disabled->setEnable(FALSE), S_OK);
    EXPECT_EQ(off.take(), (W32Notices{{0, 0}}));
    EXPECT_EQ(debuggeeByte(kModA + 0x1010), 0x90);

    // The freed slots serve the next breakpoint before the pool grows.
    IDbkSrcBkPt* other = newSrcBkPt(on);
    EXPECT_EQ(verified(other), 1);
    EXPECT_EQ(on.take(), (W32Notices{{1, 0}}));
    EXPECT_EQ(proc->srcLocPool.nSlots(), 2u);

    // Every breakpoint unbound: the pool is emptied and each client told once.
    proc->unVerifyBkPts();
    EXPECT_EQ(on.take(), (W32Notices{{0, 0}}));
    EXPECT_EQ(off.take(), W32Notices{});
    EXPECT_EQ(proc->srcLocPool.nSlots(), 0u);
    EXPECT_EQ(debuggeeByte(kModA + 0x1018), 0x90);
}

TEST_F(W32BkPtTest, ConditionsAreRefusedAndABreakpointWithoutCallbacksIsInvalid) {
    loadModule("a.dll", kModA, kLinesA);
    W32BkPtClient& c = newClient("unit1.pas", 12);
    IDbkSrcBkPt* bp = newSrcBkPt(c);
    EXPECT_EQ(uint32_t(bp->setCondition(const_cast<LPSTR>("x"))), 0xE0000009u);
    int32_t result = 7;
    char buf[8] = {};
    EXPECT_EQ(uint32_t(bp->conditionResult(&result, buf, sizeof buf)), 0xE0000009u);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(session->isSessionAborted()) << "the session goes on";

    IDbkSrcBkPt* bare = nullptr;
    EXPECT_EQ(proc->newSrcBkPt(nullptr, FALSE, &bare), S_OK);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(invalid(bare), 1);
    EXPECT_EQ(verified(bare), 0);
}

}  // namespace
