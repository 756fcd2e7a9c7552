// The int3 breakpoint handler.
#include "W64ExecBkPtHndlr.h"

#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "ProcHandlerMakers.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64Proc.h"

namespace w64 {

W64ExecBkPtHndlr::W64ExecBkPtHndlr(W64Proc& p, IThread* thread, IDbkBkPtClntOps* clientOps, uint32_t why)
    : W64EvHndlr(&p, EvHndlrOp_WIN64_EXEC_BKPT), proc(p), iThread(thread), callBacks(clientOps), whyStopped(why) {}

bool W64ExecBkPtHndlr::addAddr(uint64_t addr) {
    // The address itself is the registration's datum, so delAddr has to pass the same value to
    // withdraw it.
    void* datum = reinterpret_cast<void*>(uintptr_t(addr));
    if (!proc.getEvHndlrMgr().registerHndlr(DbgEv_EXEC_BKPT, this, nullptr, datum, false)) return false;
    ++nAddrs;
    return true;
}

// Call it only for an address that addAddr accepted: the count goes down without a check.
void W64ExecBkPtHndlr::delAddr(uint64_t addr) {
    proc.getEvHndlrMgr().unregisterHndlr(DbgEv_EXEC_BKPT, this, nullptr, reinterpret_cast<void*>(uintptr_t(addr)));
    --nAddrs;
}

// Nothing is registered here, unlike in W64HwBkPtHndlr::start: addAddr has already done it for
// each address, before the handler is handed to the manager.
EvHndlrState_t W64ExecBkPtHndlr::start(DbkRetVal&) {
    state = EvHndlrState_ACTIVE;
    return EvHndlrState_ACTIVE;
}

void W64ExecBkPtHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    dbkAssert(ev->eventCode == DbgEv_EXEC_BKPT);
    const uint64_t at = ev->data.execBkPt.addr;
    auto* thread = dynamic_cast<W64Thread*>(ev->iThread);
    dbkAssert(thread);
    RegState* regs = thread ? thread->contextRegs() : nullptr;
    // Executing an int3 leaves rip one byte past it; this handler expects rip to be back on the
    // breakpoint's address by now.
    dbkAssert(regs && regs->r64.rip == at);
    DbkProcAddr64 addr(at);
    bool stop = false;
    if (proc.fCallPending()) {
        // The evaluator's call runs through user code: its breakpoints are passed over silently.
        if (dbkDebugEnabled) dbkOds("ignoring user bkpt at 0x%x during function call", unsigned(at));
    } else {
        // Set before the client is asked, so the reason is already on the thread during
        // whenOccurs.
        if (thread) thread->changeWhyStopped(whyStopped);
        // Stopping is the default: it holds when there is no client or when the client leaves the
        // answer untouched.
        DbkShouldStop_t shouldStop = DbkShouldStop_STOP;
        if (callBacks) callBacks->whenOccurs(&addr, static_cast<IDbkThread*>(thread), &shouldStop);
        stop = shouldStop != DbkShouldStop_RESUME;
        if (dbkDebugEnabled)
            dbkOds("bkpt addr 0x%x stopped at 0x%x whenOccurs->%d", unsigned(at), unsigned(regs ? regs->r64.rip : 0),
                   int(shouldStop));
    }
    if (stop) {
        // Asked a second time because stop can be true only if no call was pending before
        // whenOccurs. A call pending now began during the callback, and the process has to keep
        // running for it.
        if (!proc.fCallPending())
            proc.setProcContinue(ContVal_NO_CONTINUE, 0);
        else if (dbkDebugEnabled)
            dbkOds("bkpt whenOccurs requested deferred evaluation: ignroing STOP");
        return;
    }
    // The thread steps off the int3 alone, then every thread goes on.
    EvHndlr* run = procHandlerMakers().newProcRunHndlr(proc, false, false);
    // The built-in makers answer null, so without a replacement from setProcHandlerMakers a
    // resumed hit ends here, with no continue value set by this method.
    if (!run) {
        dbkAssert(!"DBK not implemented: W64ProcRunHndlr");
        return;
    }
    DbkRetVal rv = proc.getEvHndlrMgr().addHndlr(run);
    dbkAssert(rv.isOk() || rv.isDeferred());
}

// The int3s are not given up here; unVerifyIAddrBkPt calls delAddr before it cancels the handler.
void W64ExecBkPtHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("W64ExecBkPtHndlr(0x%x)::cancel()", unsigned(uintptr_t(this)));
    state = EvHndlrState_COMPLETED;
}

void W64ExecBkPtHndlr::printHndlr() {
    EvHndlr::printHndlr();
    if (dbkDebugEnabled) dbkOds("BkPt nAddrs %d", int(nAddrs));
}

}  // namespace w64
