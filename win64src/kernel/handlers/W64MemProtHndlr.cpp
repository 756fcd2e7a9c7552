// The memory-protection handler.
#include "W64MemProtHndlr.h"

#include "DbkTrace.h"
#include "EventNames.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64Proc.h"

namespace w64 {

// Stays registered for access faults and range breakpoints of the whole process, and answers them
// in advance. A fault lets the process continue, while a breakpoint only has its address checked
// against the protection manager's records. cancel drops the protections and completes the
// handler.
W64MemProtHndlr::W64MemProtHndlr(W64Proc& p)
    : W64EvHndlr(&p, EvHndlrOp_WIN64_MEM_PROT_MGR), proc(&p), memProtMgr(p.memProtMgr) {}

EvHndlrState_t W64MemProtHndlr::start(DbkRetVal& rv) {
    if (dbkDebugEnabled) dbkOds("W64MemProtHndlr::start()");
    W64EvHndlrMgr& mgr = proc->getEvHndlrMgr();
    // Neither registration names a thread or a datum, so events from every thread match.
    mgr.registerHndlr(DbgEv_WIN64_ACCESS_FAULT, this, nullptr, nullptr, false);
    mgr.registerHndlr(DbgEv_EXEC_RANGE_BKPT, this, nullptr, nullptr, false);
    // The result is a plain success, not a deferred one: no caller waits for this handler to
    // finish.
    rv = DbkRetVal();
    return EvHndlrState_ACTIVE;
}

void W64MemProtHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    if (dbkDebugEnabled) dbkOds("W64MemProtHndlr::advance(%s) ", evCodeName(ev->eventCode));
    switch (ev->eventCode) {
        case DbgEv_WIN64_ACCESS_FAULT:
            // No page is protected, so no access fault is ours: the thread goes on handled.
            if (W64Thread* t = proc->reportingThread()) t->setThreadContinuation(false, true);
            proc->setProcContinue(ContVal_CONTINUE, 0);
            break;
        case DbgEv_EXEC_RANGE_BKPT:
        case DbgEv_EXEC_BKPT: {
            // The two codes keep their address in different members of the event's union, so the
            // code must select which one is read.
            uint64_t addr =
                ev->eventCode == DbgEv_EXEC_RANGE_BKPT ? ev->data.execRangeBkPt.addr : ev->data.execBkPt.addr;
            // Only addresses with line protection reach this handler; none exist here.
            dbkAssert(memProtMgr.accessProtection(addr) == MemProtTy_LINE_NUM);
            break;
        }
        default: break;
    }
}

void W64MemProtHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("W64MemProtHndlr::cancel");
    // Protections are removed only while the process is in the mapped state; in other states the
    // handler just completes.
    if (proc->procState() == DbkPState_MAPPED) memProtMgr.unprotectAll();
    state = EvHndlrState_COMPLETED;
}

}  // namespace w64
