// The page-protection manager and the run-to-source handler on a process of a real session beside
// the stand-in server: the count of requests, the life of the memory-protection handler, and what
// an inert protection means for a run to source.
#include "ExecBkPt.h"
#include "ProcSessionFixture.h"
#include "W64MemProtHndlr.h"

namespace {

using namespace w64;
using namespace w64test::procsession;

class MemoryProtectionTest : public W64ProcTest {
protected:
    W64Proc* mapped() {
        start("startok");
        id = create("x");
        W64Proc* p = proc(id);
        p->_osProcId = 900;
        p->_procState = DbkPState_MAPPED;
        return p;
    }
    bool handlerListed(W64Proc* p, EvHndlrOp_t op) {
        IListIter<EvHndlr> it(p->getEvHndlrMgr().hndlrs);
        while (EvHndlr* h = it.next())
            if (h->op == op && h->state == EvHndlrState_ACTIVE) return true;
        return false;
    }
    DbkProcId_t id = 0;
};

TEST_F(MemoryProtectionTest, RequestsAreCountedAndTheHandlerLivesWhileAnyIsOpen) {
    W64Proc* p = mapped();
    MemProtMgr& mgr = p->memProtMgr;
    EXPECT_FALSE(mgr.isActive());
    mgr.unprotectAll();
    EXPECT_EQ(mgr.requests(), 0);
    mgr.osProtectAllSource();
    mgr.osProtectAllSource();
    EXPECT_TRUE(mgr.isActive());
    EXPECT_TRUE(handlerListed(p, EvHndlrOp_WIN64_MEM_PROT_MGR));
    mgr.unprotectAll();
    EXPECT_TRUE(mgr.isActive());
    mgr.unprotectAll();
    EXPECT_FALSE(mgr.isActive());
    EXPECT_FALSE(handlerListed(p, EvHndlrOp_WIN64_MEM_PROT_MGR));
    EXPECT_EQ(mgr.accessProtection(0x140001000), MemProtTy_NONE);
    // No page protection is recorded, so no memory-protection breakpoint exists anywhere.
    mgr.osProtectAllSource();
    ExecBkPtCluster* c = p->getEvHndlrMgr().findCluster(0x140001000, true);
    EXPECT_EQ(c->memProtToBkPt(p, 0x140001000), nullptr);
    mgr.unprotectAll();
}

TEST_F(MemoryProtectionTest, ARunToSourceProtectsUntilTheProcessEnds) {
    start("startok");
    id = create("x");
    W64Proc* p = proc(id);
    // The first stop, with the real init handler.
    event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
    ASSERT_EQ(p->procState(), DbkPState_MAPPED);
    clearLog();
    HRESULT hr = p->runToFirstSource();
    EXPECT_TRUE(DbkRetVal(DbkResult(hr)).isDeferred());
    EXPECT_TRUE(p->memProtMgr.isActive());
    EXPECT_TRUE(handlerListed(p, EvHndlrOp_WIN64_PROC_RUN_TOSRC));
    // The protection is inert, so the debuggee simply runs.
    auto states = logged(PCntrlCmd_SET_PROC_EVENT_STATE);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].rec.cmdSetProcessEventState.eventState, uint32_t(ProcEvent_ANY));
    // The process ends: the client's call completes and the protection is lifted.
    client.completions.clear();
    event(id, EXIT_PROCESS_DEBUG_EVENT, 100, 0x140001000);
    EXPECT_EQ(client.completions.size(), 1u);
}

TEST_F(MemoryProtectionTest, ARunToSourceEndsAtAStopForAnotherReason) {
    start("startok");
    id = create("x");
    W64Proc* p = proc(id);
    event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
    EXPECT_TRUE(DbkRetVal(DbkResult(p->runToFirstSource())).isDeferred());
    client.completions.clear();
    // A continued event leaves it running.
    event(id, CREATE_THREAD_DEBUG_EVENT, 200, 0x140001800);
    EXPECT_TRUE(client.completions.empty());
    EXPECT_TRUE(p->memProtMgr.isActive());
    // A fault the debuggee does not handle stops it: the client's call completes.
    event(id, EXCEPTION_DEBUG_EVENT, 100, 0x140003000, EXCEPTION_ACCESS_VIOLATION, false);
    EXPECT_EQ(client.completions.size(), 1u);
    EXPECT_FALSE(p->memProtMgr.isActive());
    EXPECT_FALSE(handlerListed(p, EvHndlrOp_WIN64_PROC_RUN_TOSRC));
}

}  // namespace
