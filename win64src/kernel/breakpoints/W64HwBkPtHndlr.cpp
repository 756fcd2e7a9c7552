// The debug-register breakpoint handler.
#include "W64HwBkPtHndlr.h"

#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "IAddrBkPt.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64Proc.h"

namespace w64 {

W64HwBkPtHndlr::W64HwBkPtHndlr(W64Proc& p, IAddrBkPt* b, W64Thread* t)
    : W64EvHndlr(&p, EvHndlrOp_WIN64_HW_BKPT), proc(p), bp(b), thread(t) {}

IThread* W64HwBkPtHndlr::inThread() { return thread; }

EvHndlrState_t W64HwBkPtHndlr::start(DbkRetVal&) {
    // The breakpoint is the datum, and a null thread stands for any thread. The debug-register
    // slot is already taken by then, since verifyIAddrBkPt calls addBkPt before it creates this
    // handler.
    proc.getEvHndlrMgr().registerHndlr(DbgEv_WIN64_HW_BKPT, this, thread, bp, false);
    state = EvHndlrState_ACTIVE;
    return EvHndlrState_ACTIVE;
}

void W64HwBkPtHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    dbkAssert(ev->eventCode == DbgEv_WIN64_HW_BKPT);
    IThread* t = ev->iThread;
    DbkProcAddr64 addr(ev->data.hwBkPt.addr);
    // Unlike an int3, a watch is reported even while the evaluator's call runs.
    DbkShouldStop_t shouldStop = DbkShouldStop_STOP;
    if (bp && bp->callBacks) bp->callBacks->whenOccurs(&addr, static_cast<IDbkThread*>(t), &shouldStop);
    if (dbkDebugEnabled) dbkOds("W64HwBkPtHndlr at 0x%x whenOccurs->%d", unsigned(addr.val()), int(shouldStop));
    // A data watch traps after the accessing instruction has finished, so a plain continue is
    // enough and no step over the spot is needed, as it is for an int3.
    if (shouldStop == DbkShouldStop_RESUME) {
        proc.setProcContinue(ContVal_CONTINUE, 0);
        return;
    }
    // The reason is set only once the stop is decided, whereas W64ExecBkPtHndlr sets it before
    // asking the client.
    if (t) t->changeWhyStopped(DbkTStop_AT_BP);
    proc.setProcContinue(ContVal_NO_CONTINUE, 0);
}

// The slot is not freed here: unVerifyIAddrBkPt releases it through delBkPt before cancelling.
void W64HwBkPtHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("W64HwBkPtHndlr(0x%x)::cancel()", unsigned(uintptr_t(this)));
}

}  // namespace w64
