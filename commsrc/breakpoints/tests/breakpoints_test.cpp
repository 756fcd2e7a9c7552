// Breakpoint objects, their verification passes and what their clients are told.
#include <gtest/gtest.h>

#include <set>

#include "AssertCapture.h"
#include "ExeFileMap.h"
#include "Fixtures.h"
#include "IAddrBkPt.h"
#include "ISrcBkPt.h"
#include "IXEvBkPt.h"
#include "ProcBreakpoints.h"
#include "TestExe.h"

namespace {

// A breakpoint client that records onVerified.
class BkClient : public IDbkSrcBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return S_OK; }
    HRESULT DBK_CALL onVerified(BOOL v, BOOL inv) override {
        calls.emplace_back(v, inv);
        return S_OK;
    }
    HRESULT DBK_CALL getFn(LPSTR* fn) override {
        *fn = const_cast<char*>("unit1.pas");
        return S_OK;
    }
    HRESULT DBK_CALL getLn(int32_t* ln) override {
        *ln = 42;
        return S_OK;
    }
    // The calls since the last look.
    std::vector<std::pair<BOOL, BOOL>> take() { return std::exchange(calls, {}); }
    int refs = 1;
    std::vector<std::pair<BOOL, BOOL>> calls;
};

// A process whose back end binds an address breakpoint when the address lies in a loaded image
// that is not being unloaded.
class BkProc : public TestProc, public ProcBreakpoints {
public:
    BkProc(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops) : TestProc(s, id, ops), ProcBreakpoints(this) {}
    bool verifyIAddrBkPt(IAddrBkPt* bp) override {
        ++binds;
        ExeFile* image = imageAt(bp->addr);
        return image && image != unloading;
    }
    bool unVerifyIAddrBkPt(IAddrBkPt*) override {
        ++unbinds;
        return true;
    }
    ExeFile* imageAt(uint64_t address) override { return map.findExe(address); }
    IDbkAddrBkPt* newAddrBkPtObject(IDbkBkPtClntOps* ops, uint32_t offset, DbkMemAcc_t ty, int32_t len) override {
        return addAddrBkPt(ops, offset, ty, len);
    }
    void linkUnitAdded(ILinkUnit* lu) override { verifyBkPts(lu, true); }
    void linkUnitRemoved(ILinkUnit* lu) override { verifyBkPts(lu, false); }
    ExeFileMap map;
    ExeFile* unloading = nullptr;
    int binds = 0, unbinds = 0;
};

// Source and exception breakpoints whose back end binds them whenever asked; like the process's
// creating methods they hold their client.
class TestSrcBkPt : public ISrcBkPt {
public:
    TestSrcBkPt(BkClient* c, ProcBreakpoints* p) : ISrcBkPt((c->AddRef(), c), p) {}
    void verify() override { markVerified(true); }
    void unVerify() override { markVerified(false); }
    HRESULT DBK_CALL getLocs(DbkProcAddr_t*, int32_t, int32_t*) override { return S_OK; }
};
class TestXEvBkPt : public IXEvBkPt {
public:
    TestXEvBkPt(BkClient* c, ProcBreakpoints* p) : IXEvBkPt((c->AddRef(), c), p) {}
    void verify() override { markVerified(true); }
    void unVerify() override { markVerified(false); }
    HRESULT DBK_CALL occurInfo(IDbkThread*, DbkXEvInfo_t*) override { return S_OK; }
    HRESULT DBK_CALL clearException(IDbkThread*) override { return S_OK; }
    HRESULT DBK_CALL inspXObj(IDbkThread*, IDbkInspect**) override { return S_OK; }
};

class Breakpoints : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        session = new TestSession;
        proc = new BkProc(session, 1, &procClient);
        proc->_procState = DbkPState_MAPPED;
        proc->map.addExe({0x10000, 0x20000, 0, &exeA});
        proc->map.addExe({0x20000, 0x30000, 0, &exeB});
    }
    void TearDown() override {
        for (TestLinkUnit* lu : linkUnits) lu->Release();
        if (eval) eval->Release();
        static_cast<IDbkProc*>(proc)->Release();
        static_cast<IDbkSession*>(session)->Release();
        LogTest::TearDown();
    }
    IDbkAddrBkPt* newBp(uint32_t addr, BkClient& c, DbkMemAcc_t acc = DbkMemAcc_EXECUTE) {
        DbkProcAddr_t a{};
        a.form = DAF_32;
        a.u.a32.off = addr;
        IDbkAddrBkPt* bp = nullptr;
        EXPECT_EQ(proc->newAddrBkPt(&c, &a, 1, acc, &bp), S_OK);
        return bp;
    }
    // A link unit of the image at path (kernel objects live on the heap).
    TestLinkUnit& linkUnit(const char* path) {
        if (!eval) eval = new TestEvaluator(proc, DbkEval_OSTREL);
        linkUnits.push_back(new TestLinkUnit(eval, path, true));
        return *linkUnits.back();
    }
    static BOOL verified(IDbkBkPt* bp) {
        BOOL v = -1;
        EXPECT_EQ(bp->isVerified(&v), S_OK);
        return v;
    }
    TestSession* session = nullptr;
    TestProcClient procClient;
    BkProc* proc = nullptr;
    TestEvaluator* eval = nullptr;
    std::vector<TestLinkUnit*> linkUnits;
    TestExe exeA{"C:\\app\\a.dll", 0x10000}, exeB{"C:\\app\\b.dll", 0x20000};
};

using Notes = std::vector<std::pair<BOOL, BOOL>>;

TEST_F(Breakpoints, ANewBreakpointInAMappedProcessIsVerifiedAtOnce) {
    BkClient c1, c2;
    IDbkAddrBkPt* inImage = newBp(0x10010, c1);
    IDbkAddrBkPt* outside = newBp(0x50000, c2);
    EXPECT_EQ(verified(inImage), 1);
    EXPECT_EQ(verified(outside), 0);
    DbkBkPtState_t st;
    int32_t opts = -1;
    EXPECT_EQ(inImage->getFlags(&st, &opts), S_OK);
    EXPECT_EQ(st, DbkBkPtState_VERIFIED);
    EXPECT_EQ(opts, 0);
    EXPECT_EQ(c1.take(), (Notes{{1, 0}}));
    EXPECT_EQ(c2.take(), Notes{});
    EXPECT_EQ(c1.refs, 2) << "the breakpoint holds its client";
    EXPECT_EQ(proc->delBkPt(inImage), S_OK);
    EXPECT_EQ(proc->delBkPt(outside), S_OK);
}

TEST_F(Breakpoints, EnablingChangesReachTheClientOnceThroughTheNextPass) {
    BkClient c;
    IDbkAddrBkPt* bp = newBp(0x10010, c);
    c.take();
    EXPECT_EQ(bp->setEnable(FALSE), S_OK);
    EXPECT_EQ(verified(bp), 0);
    EXPECT_EQ(c.take(), Notes{}) << "told by the next pass, not at once";
    proc->verifyBkPts();
    EXPECT_EQ(c.take(), (Notes{{0, 0}}));
    proc->verifyBkPts();
    EXPECT_EQ(c.take(), Notes{}) << "told once";
    EXPECT_EQ(verified(bp), 0) << "a disabled breakpoint is not verified by a pass";

    EXPECT_EQ(bp->setEnable(TRUE), S_OK);
    EXPECT_EQ(verified(bp), 1);
    proc->verifyBkPts(nullptr, true);
    EXPECT_EQ(c.take(), (Notes{{1, 0}}));

    int binds = proc->binds, unbinds = proc->unbinds;
    EXPECT_EQ(bp->setEnable(TRUE), S_OK);
    EXPECT_EQ(proc->binds, binds) << "the current value does nothing";
    proc->verifyBkPts();
    EXPECT_EQ(c.take(), Notes{});
    EXPECT_EQ(proc->unbinds, unbinds);
    proc->delBkPt(bp);
}

TEST_F(Breakpoints, OptionsAreOnlyAdded) {
    BkClient c;
    IDbkAddrBkPt* bp = newBp(0x10010, c);
    bp->setOpt(DbkBkPtOpt_HARDSTOP);
    bp->setOpt(DbkBkPtOpt_ALL_EXCEPTIONS);
    DbkBkPtState_t st;
    int32_t opts = 0;
    bp->getFlags(&st, &opts);
    EXPECT_EQ(opts, 5);
    int32_t rc = 0;
    char buf[4] = "abc";
    EXPECT_EQ(bp->setCondition(const_cast<char*>("i > 3")), S_OK);
    EXPECT_EQ(bp->conditionResult(&rc, buf, sizeof buf), S_OK);
    EXPECT_EQ(rc, -1);
    EXPECT_STREQ(buf, "abc");
    proc->delBkPt(bp);
}

TEST_F(Breakpoints, UnloadingAModuleUnverifiesOnlyItsAddressBreakpoints) {
    BkClient inA, inA2, inB;
    IDbkAddrBkPt* a1 = newBp(0x10010, inA);
    IDbkAddrBkPt* a2 = newBp(0x1FFFF, inA2);
    IDbkAddrBkPt* b = newBp(0x20000, inB);
    for (BkClient* c : {&inA, &inA2, &inB}) c->take();
    TestLinkUnit& luA = linkUnit("C:\\app\\a.dll");
    luA._ourFile = &exeA;

    proc->unloading = &exeA;  // still in the map while its link units go
    proc->linkUnitRemoved(&luA);
    EXPECT_EQ(verified(a1), 0);
    EXPECT_EQ(verified(a2), 0);
    EXPECT_EQ(verified(b), 1);
    EXPECT_EQ(inA.take(), (Notes{{0, 0}}));
    EXPECT_EQ(inA2.take(), (Notes{{0, 0}}));
    EXPECT_EQ(inB.take(), Notes{});

    // The image goes from the map; loading another module verifies what can be bound again.
    proc->map.delExe(&exeA);
    proc->unloading = nullptr;
    proc->map.addExe({0x10000, 0x20000, 0, &exeB});
    TestLinkUnit& luB = linkUnit("C:\\app\\b.dll");
    luB._ourFile = &exeB;
    proc->linkUnitAdded(&luB);
    EXPECT_EQ(verified(a1), 1);
    EXPECT_EQ(verified(a2), 1);
    EXPECT_EQ(inA.take(), (Notes{{1, 0}}));
    EXPECT_EQ(inB.take(), Notes{});
    for (IDbkAddrBkPt* bp : {a1, a2, b}) proc->delBkPt(bp);
}

TEST_F(Breakpoints, PassesOnAProcessNotMappedChangeAndPostNothing) {
    BkClient c1, c2;
    proc->_procState = DbkPState_NONE;
    IDbkAddrBkPt* bp = newBp(0x10010, c1);
    EXPECT_EQ(verified(bp), 0) << "not verified at creation";
    proc->verifyBkPts();
    TestLinkUnit& lu = linkUnit("C:\\app\\a.dll");
    proc->verifyBkPts(&lu, true);
    EXPECT_EQ(verified(bp), 0);
    EXPECT_EQ(proc->binds, 0);
    EXPECT_EQ(c1.take(), Notes{});
    EXPECT_TRUE(anyContains(linesSinceMark(), "skipping verify - process not mapped"));
    proc->_procState = DbkPState_MAPPED;
    proc->verifyBkPts();
    EXPECT_EQ(c1.take(), (Notes{{1, 0}}));
    proc->delBkPt(bp);
}

TEST_F(Breakpoints, UnverifyingAllTellsEveryClient) {
    BkClient c1, c2, c3;
    IDbkAddrBkPt* b1 = newBp(0x10010, c1);
    IDbkAddrBkPt* b2 = newBp(0x20010, c2);
    IDbkAddrBkPt* b3 = newBp(0x90000, c3);
    for (BkClient* c : {&c1, &c2, &c3}) c->take();
    b2->setEnable(FALSE);
    proc->unVerifyBkPts();
    EXPECT_TRUE(proc->verifiedBkPts.isEmpty());
    EXPECT_EQ(c1.take(), (Notes{{0, 0}}));
    EXPECT_EQ(c2.take(), (Notes{{0, 0}})) << "a pending change is posted too";
    EXPECT_EQ(c3.take(), Notes{});
    for (IDbkAddrBkPt* bp : {b1, b2, b3}) proc->delBkPt(bp);
}

TEST_F(Breakpoints, WithoutProcessCallbacksChangesAreDropped) {
    BkClient c;
    proc->setClntOps(nullptr);
    IDbkAddrBkPt* bp = newBp(0x10010, c);
    EXPECT_EQ(verified(bp), 1);
    EXPECT_EQ(c.take(), Notes{});
    proc->delBkPt(bp);
}

TEST_F(Breakpoints, ReleaseUnbindsUnlistsAndFreesTheClient) {
    BkClient c;
    uint32_t before = DbkCom::activeComponents();
    IDbkAddrBkPt* bp = newBp(0x10010, c);
    EXPECT_EQ(DbkCom::activeComponents(), before + 1);
    int unbinds = proc->unbinds;
    EXPECT_EQ(proc->delBkPt(bp), S_OK);
    EXPECT_EQ(proc->unbinds, unbinds + 1);
    EXPECT_TRUE(proc->verifiedBkPts.isEmpty());
    EXPECT_TRUE(proc->unVerifiedBkPts.isEmpty());
    EXPECT_EQ(c.refs, 1);
    EXPECT_EQ(DbkCom::activeComponents(), before);
}

TEST_F(Breakpoints, ALastReleaseWithoutDeletingStillUnlistsAndFreesTheClient) {
    BkClient c;
    IDbkAddrBkPt* bp = newBp(0x10010, c);
    EXPECT_EQ(bp->Release(), 0u);
    EXPECT_TRUE(proc->verifiedBkPts.isEmpty());
    EXPECT_EQ(c.refs, 1);
    proc->verifyBkPts();
}

TEST_F(Breakpoints, OccurInfoReportsTheLastHit) {
    BkClient c;
    IDbkAddrBkPt* bp = newBp(0x10010, c);
    DbkProcAddr_t a;
    std::memset(&a, 0x5A, sizeof a);
    BOOL wasWrite = 7, detailed = 7;
    EXPECT_EQ(bp->occurInfo(&a, &wasWrite, &detailed), S_OK);
    EXPECT_EQ(detailed, 0);
    EXPECT_EQ(a.form, 0x5A5A5A5Au) << "untouched before any hit";
    EXPECT_EQ(wasWrite, 7);
    static_cast<IAddrBkPt*>(bp)->occurDetails.set(0x10014, true);
    EXPECT_EQ(bp->occurInfo(&a, &wasWrite, &detailed), S_OK);
    EXPECT_EQ(detailed, 1);
    EXPECT_EQ(a.form, uint32_t(DAF_32));
    EXPECT_EQ(a.u.a32.off, 0x10014u);
    EXPECT_EQ(wasWrite, 1);
    proc->delBkPt(bp);
}

TEST_F(Breakpoints, AfterAnAbortTheLockedMethodsAnswerNotConnected) {
    BkClient c;
    IDbkAddrBkPt* bp = newBp(0x10010, c);
    auto* src = new TestSrcBkPt(&c, proc);
    proc->addBkPt(src);
    session->setSessionAbort();
    DbkBkPtState_t st;
    int32_t n;
    BOOL b;
    DbkProcAddr_t a;
    EXPECT_EQ(bp->getFlags(&st, &n), NOT_CONNECTED);
    EXPECT_EQ(bp->setOpt(DbkBkPtOpt_HARDSTOP), NOT_CONNECTED);
    EXPECT_EQ(bp->setEnable(FALSE), NOT_CONNECTED);
    EXPECT_EQ(bp->isVerified(&b), NOT_CONNECTED);
    EXPECT_EQ(bp->isInvalid(&b), NOT_CONNECTED);
    EXPECT_EQ(bp->occurInfo(&a, &b, &b), NOT_CONNECTED);
    EXPECT_EQ(src->nLocations(&n), NOT_CONNECTED);
    EXPECT_EQ(bp->setCondition(nullptr), S_OK) << "no lock";
    EXPECT_EQ(bp->conditionResult(&n, nullptr, 0), S_OK);
    EXPECT_EQ(static_cast<IAddrBkPt*>(bp)->_optsMask, 0);
    EXPECT_TRUE(static_cast<IAddrBkPt*>(bp)->isEnabled);
    ReleaseDbkIntf(bp);
    ReleaseDbkIntf(static_cast<IDbkSrcBkPt*>(src));
}

TEST_F(Breakpoints, EachClassAnswersItsOwnInterfacesButNotTheOldOne) {
    BkClient c;
    IDbkAddrBkPt* addr = newBp(0x10010, c);
    auto* src = new TestSrcBkPt(&c, proc);
    auto* xev = new TestXEvBkPt(&c, proc);
    struct Case {
        IUnknown* obj;
        const IID* own;
    } cases[] = {{addr, &IID_IDbkAddrBkPt},
                 {static_cast<IDbkSrcBkPt*>(src), &IID_IDbkSrcBkPt},
                 {static_cast<IDbkXEvBkPt*>(xev), &IID_IDbkXEvBkPt}};
    for (const Case& k : cases) {
        void* p = nullptr;
        EXPECT_EQ(k.obj->QueryInterface(*k.own, &p), S_OK);
        EXPECT_EQ(p, k.obj);
        static_cast<IUnknown*>(p)->Release();
        EXPECT_EQ(k.obj->QueryInterface(IID_IDbkBkPt, &p), S_OK);
        EXPECT_EQ(p, k.obj) << "the breakpoint interface shares the object's pointer";
        static_cast<IUnknown*>(p)->Release();
        EXPECT_EQ(k.obj->QueryInterface(IID_IDbkBkPt70, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    ReleaseDbkIntf(addr);
    ReleaseDbkIntf(static_cast<IDbkSrcBkPt*>(src));
    ReleaseDbkIntf(static_cast<IDbkXEvBkPt*>(xev));
    EXPECT_EQ(c.refs, 1);
}

TEST_F(Breakpoints, SourceAndExceptionBreakpointsFollowTheSamePasses) {
    BkClient cs, cx;
    auto* src = new TestSrcBkPt(&cs, proc);
    auto* xev = new TestXEvBkPt(&cx, proc);
    src->_nLocs = 3;
    proc->addBkPt(src);
    proc->addBkPt(xev);
    proc->verifyBkPts();
    EXPECT_EQ(cs.take(), (Notes{{1, 0}}));
    EXPECT_EQ(cx.take(), (Notes{{1, 0}}));
    int32_t n = 0;
    EXPECT_EQ(src->nLocations(&n), S_OK);
    EXPECT_EQ(n, 3);
    TestLinkUnit& lu = linkUnit("C:\\app\\a.dll");
    proc->verifyBkPts(&lu, false);  // the base rebinding unbinds, the pass that follows binds again
    EXPECT_EQ(cs.take(), (Notes{{0, 0}, {1, 0}}));
    EXPECT_EQ(cx.take(), (Notes{{0, 0}, {1, 0}}));
    ReleaseDbkIntf(static_cast<IDbkSrcBkPt*>(src));
    ReleaseDbkIntf(static_cast<IDbkXEvBkPt*>(xev));
    EXPECT_EQ(cs.refs, 1);
    EXPECT_EQ(cx.refs, 1);
}

TEST_F(Breakpoints, PrintTexts) {
    BkClient c;
    IDbkAddrBkPt* bp = newBp(0x10010, c, DbkMemAcc_t(7));
    auto* src = new TestSrcBkPt(&c, proc);
    auto* xev = new TestXEvBkPt(&c, proc);
    proc->addBkPt(src);
    proc->addBkPt(xev);
    src->_nLocs = 2;
    linesSinceMark();
    proc->prtBkPts();
    proc->_procState = DbkPState_NONE;
    src->print();
    auto lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "addr 0x10010 len 1 acc UNKNOWN ACCCES"));
    EXPECT_TRUE(anyContains(lines, "VER bkPt IAddr"));
    EXPECT_TRUE(anyContains(lines, "isVer 1 isInv 0 addr 0x10010 len 1 acc UNKNOWN ACCCES"));
    EXPECT_TRUE(anyContains(lines, " (unit1.pas 42)  isVer 0 isInv 0 nLoc 2"));
    EXPECT_TRUE(anyContains(lines, " (NO CALLBACKS 0)  isVer 0 isInv 0 nLoc 2"));
    EXPECT_TRUE(anyContains(lines, "IBkPt print??"));
    ReleaseDbkIntf(bp);
    ReleaseDbkIntf(static_cast<IDbkSrcBkPt*>(src));
    ReleaseDbkIntf(static_cast<IDbkXEvBkPt*>(xev));
    EXPECT_TRUE(anyContains(linesSinceMark(), " IAddrBkPt()::DbkRelease at 0x10010"));
}

TEST_F(Breakpoints, BreakpointsOutliveTheirProcess) {
    BkClient c;
    IDbkAddrBkPt* bp = newBp(0x10010, c);
    static_cast<IDbkProc*>(proc)->Release();
    proc = new BkProc(session, 2, &procClient);
    BOOL v;
    EXPECT_EQ(bp->isVerified(&v), NOT_CONNECTED);
    ReleaseDbkIntf(bp);
    EXPECT_EQ(c.refs, 1);
}

}  // namespace
