// The process-control entries that answer without driving the debuggee: a terminate before the
// process is mapped, source breakpoints whose client names no file, the request-broker event
// breakpoint a native process never has, every entry of an aborted session, and a detach the
// system cannot carry out.
#include <gtest/gtest.h>

#include "EvHndlrs.h"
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

}  // namespace
