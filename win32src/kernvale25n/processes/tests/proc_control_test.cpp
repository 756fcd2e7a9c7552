// The process-control entries that answer without driving the debuggee: a terminate before the
// process is mapped, source breakpoints whose client names no file, the request-broker event
// breakpoint a native process never has, the one exception-event breakpoint, the option filter,
// every entry of an aborted session, and a detach the system cannot carry out.
#include <gtest/gtest.h>

#include <cstring>

#include "EvHndlrs.h"
#include "IXEvBkPt.h"
#include "W32BkPtFixtures.h"

namespace {

// unit1.pas line 12 starts at a.dll + 0x1010.
const char* const kControlLines = "1010 1018 12 unit1.pas\n";

class ProcControlTest : public W32BkPtTest {
protected:
    int bkPtCount() {
        int n = 0;
        for (auto* list : {&proc->verifiedBkPts, &proc->unVerifiedBkPts}) {
            IListIter<IBkPt> it(*list);
            while (it.next()) ++n;
        }
        return n;
    }
};

TEST_F(ProcControlTest, EntriesRefuseOrAnswerEmptyWithoutSideEffects) {
    const int nBkPts = bkPtCount();

    // Not mapped: nothing to terminate, and no handler is started.
    proc->_procState = DbkPState_NONE;
    EXPECT_EQ(uint32_t(proc->terminate(FALSE)), 0xE0000005u);
    EXPECT_EQ(proc->evHndlrs->findHndlr(kvn::EvHndlrOp_TERMINATE), nullptr);
    proc->_procState = DbkPState_MAPPED;

    // A source breakpoint needs a file to be bound in.
    W32BkPtClient noName(nullptr, 3), emptyName("", 3);
    for (W32BkPtClient* ops : {&noName, &emptyName}) {
        IDbkSrcBkPt* bp = reinterpret_cast<IDbkSrcBkPt*>(1);
        EXPECT_EQ(proc->newSrcBkPt(ops, FALSE, &bp), S_OK);
        EXPECT_EQ(bp, nullptr);
    }
    EXPECT_EQ(noName.refs, 1);
    EXPECT_EQ(emptyName.refs, 1);
    EXPECT_EQ(bkPtCount(), nBkPts);

    IDbkOrbEvBkPt* orb = reinterpret_cast<IDbkOrbEvBkPt*>(1);
    EXPECT_EQ(proc->setOrbEvBkPt(nullptr, &orb), S_OK);
    EXPECT_EQ(orb, nullptr);

    // An aborted session: every entry answers 0xE000001A and changes nothing.
    W32BkPtClient named("a.ost", 3);
    session->sessionAbort = true;
    IDbkSrcBkPt* bp = nullptr;
    EXPECT_EQ(uint32_t(proc->terminate(FALSE)), 0xE000001Au);
    EXPECT_EQ(uint32_t(proc->newSrcBkPt(&named, FALSE, &bp)), 0xE000001Au);
    EXPECT_EQ(uint32_t(proc->setOrbEvBkPt(nullptr, &orb)), 0xE000001Au);
    EXPECT_EQ(uint32_t(proc->stop()), 0xE000001Au);
    session->sessionAbort = false;
    EXPECT_EQ(named.refs, 1);
    EXPECT_EQ(bkPtCount(), nBkPts);
    EXPECT_EQ(proc->evHndlrs->findHndlr(kvn::EvHndlrOp_TERMINATE), nullptr);
}

// A system without DebugActiveProcessStop.
class NoDetachDebuggee : public LoggedW32Memory {
public:
    bool hasDebugActiveProcessStop() override { return false; }
};

TEST_F(ProcControlTest, DetachWithoutTheSystemsStopCallChangesNothing) {
    loadModule("a.dll", kModA, kControlLines);
    W32BkPtClient& c = newClient("unit1.pas", 12);
    IDbkSrcBkPt* bp = newSrcBkPt(c);
    ASSERT_EQ(verified(bp), 1);
    NoDetachDebuggee noDetach;
    kvn::setNatDebugApi(&noDetach);
    EXPECT_EQ(uint32_t(proc->detach()), 0xE0000009u);
    kvn::setNatDebugApi(&fake);
    EXPECT_FALSE(proc->detachPending);
    EXPECT_EQ(verified(bp), 1) << "breakpoints stay";
    EXPECT_EQ(proc->evHndlrs->findHndlr(kvn::EvHndlrOp_RUN_CMD), nullptr);
}

// An exception-event breakpoint that counts its verifications; the back end's hook makes it.
class CountingXEvBkPt : public IXEvBkPt {
public:
    CountingXEvBkPt(IDbkBkPtClntOps* ops, ProcBreakpoints* p) : IXEvBkPt(ops, p) {}
    ~CountingXEvBkPt() override { ++destroyed; }
    static inline int destroyed = 0;
    void verify() override {
        ++verifies;
        markVerified(true);
    }
    void unVerify() override { markVerified(false); }
    HRESULT DBK_CALL occurInfo(IDbkThread*, DbkXEvInfo_t*) override { return S_OK; }
    HRESULT DBK_CALL clearException(IDbkThread*) override { return S_OK; }
    HRESULT DBK_CALL inspXObj(IDbkThread*, IDbkInspect**) override { return S_OK; }
    int verifies = 0;
};

TEST_F(ProcControlTest, TheProcessHasOneExceptionEventBreakpointWhateverCallbacksLaterCallsBring) {
    static int made = 0;
    made = 0;
    kvn::backEnd().newXEvBkPt = [](kvn::NatProc& p, IDbkBkPtClntOps* ops, IXEvBkPt** out) -> uint32_t {
        ++made;
        *out = new CountingXEvBkPt(ops, dynamic_cast<kvn::W32Proc*>(&p));
        return 0;
    };
    W32BkPtClient& first = newClient();
    W32BkPtClient& second = newClient();
    const int nBkPts = bkPtCount();
    IDbkXEvBkPt* a = nullptr;
    ASSERT_EQ(proc->setXEvBkPt(&first, &a), S_OK);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(bkPtCount(), nBkPts + 1);
    EXPECT_EQ(first.refs, 2) << "the breakpoint holds the first callbacks";
    EXPECT_EQ(verified(a), TRUE) << "a mapped process verifies it at once";

    IDbkXEvBkPt* b = nullptr;
    ASSERT_EQ(proc->setXEvBkPt(&second, &b), S_OK);
    EXPECT_EQ(b, a);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(second.refs, 1) << "a later call's callbacks are ignored";
    EXPECT_EQ(bkPtCount(), nBkPts + 1);
    // Each handle out carries its own reference: the client letting both go leaves the
    // process's own.
    CountingXEvBkPt::destroyed = 0;
    a->Release();
    b->Release();
    EXPECT_EQ(CountingXEvBkPt::destroyed, 0);
    EXPECT_EQ(bkPtCount(), nBkPts + 1);

    // Deleted by its client, it leaves the process: the next call makes another.
    ASSERT_EQ(proc->delBkPt(a), S_OK);
    EXPECT_EQ(bkPtCount(), nBkPts);
    IDbkXEvBkPt* c = nullptr;
    ASSERT_EQ(proc->setXEvBkPt(&second, &c), S_OK);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(second.refs, 2);

    // Without a back end that makes one there is none, and nothing is held.
    ASSERT_EQ(proc->delBkPt(c), S_OK);
    kvn::backEnd().newXEvBkPt = [](kvn::NatProc&, IDbkBkPtClntOps*, IXEvBkPt** out) -> uint32_t {
        *out = nullptr;
        return 0;
    };
    IDbkXEvBkPt* none = reinterpret_cast<IDbkXEvBkPt*>(1);
    EXPECT_EQ(proc->setXEvBkPt(&second, &none), S_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(second.refs, 1);
}

TEST_F(ProcControlTest, OptionsOutsideTheProcesssOwnAreTakenAndIgnored) {
    auto option = [](uint32_t code) {
        DbkOption opt;
        std::memset(&opt, 0, sizeof opt);
        opt.dbkOptionStructSize = int32_t(sizeof opt);
        opt.optionCode = DbkOption_t(code);
        return opt;
    };
    // A range the process's exception rulings read is kept.
    DbkExcptRange_t range{0xC0000005u, 0xC0000005u};
    DbkOption opt = option(DbkProcOpt_STOP_ON_1STCHANCE_EXCPT);
    opt.optionSetting.stopOn1stChanceExcpt.nRanges = 1;
    opt.optionSetting.stopOn1stChanceExcpt.ranges = &range;
    ASSERT_EQ(proc->setOpt(&opt), S_OK);
    ASSERT_EQ(proc->iProcOpts.stopOn1stChanceExcpt.nRanges, 1);

    struct Row {
        uint32_t code;
        uint32_t answer;
    };
    const Row rows[] = {
        {DbkOpt_CAN_DETACH, 0xE0000013u},  // handed to the base, which has no such process option
        {DbkProcOpt_UNGRAB_ON_STOP, 0},   {DbkProcOpt_QUALIFY_METHODS, 0}, {DbkOpt_MONITOR_SPAWNED_PROCS, 0}, {12, 0},
    };
    const auto ungrab = proc->iProcOpts.unGrabOnStop;
    const auto qualify = proc->iProcOpts.qualifyMethods;
    for (const Row& row : rows) {
        opt = option(row.code);
        opt.optionSetting.unGrabOnStop.onOff = !ungrab;
        EXPECT_EQ(uint32_t(proc->setOpt(&opt)), row.answer) << row.code;
    }
    EXPECT_EQ(proc->iProcOpts.unGrabOnStop, ungrab);
    EXPECT_EQ(proc->iProcOpts.qualifyMethods, qualify);
    EXPECT_EQ(proc->setOpt(nullptr), S_OK);
    EXPECT_EQ(proc->iProcOpts.stopOn1stChanceExcpt.nRanges, 1) << "nothing else changed";

    session->sessionAbort = true;
    opt = option(DbkProcOpt_UNGRAB_ON_STOP);
    EXPECT_EQ(uint32_t(proc->setOpt(&opt)), 0xE000001Au);
    session->sessionAbort = false;
}

}  // namespace
