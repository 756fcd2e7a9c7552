// The instruction-step-over handler.
#include "W64InstrStepOverHndlr.h"

#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "DbkTypes.h"
#include "IDbk.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64InstrStepIntoHndlr.h"
#include "W64Proc.h"
#include "W64ProcRunHndlr.h"

namespace w64 {

// Steps one instruction, treating a call as a unit. start disassembles at the instruction pointer:
// for a call it registers a breakpoint behind the instruction and adds a full run, and for
// anything else, or when that registration fails, it nests a W64InstrStepIntoHndlr. advance then
// waits for the breakpoint or for the nested step's completion, and both normal endings go through
// finish. The nested handlers run without callbacks, so the stop is reported once, from here.
W64InstrStepOverHndlr::W64InstrStepOverHndlr(W64Proc& p, W64Thread& t, bool callBack)
    : W64EvHndlr(&p, EvHndlrOp_WIN64_INSTR_STEP_OVER), proc(p), thread(t) {
    doCallBack = callBack;
}

EvHndlrState_t W64InstrStepOverHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    dbkAssert(thread.threadState() == DbkTState_STOPPED);
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    RegState* regs = thread.contextRegs();
    uint64_t at = regs ? regs->r64.rip : 0;
    char text[256] = {};
    int32_t size = 0;
    uint32_t type = 0;
    DbkProcAddr_t addr = DbkProcAddr64(at);
    proc.disasmAt(&addr, &size, &type, text, int32_t(sizeof text), FALSE);
    // Size and type start at zero, so a disassembly that fills in neither counts as no call and
    // leads to the single step.
    bool isCall = (type & DbkInstrType_CALL) != 0 && size > 0;
    if (dbkDebugEnabled) scope.trace(" start at \"%s\" size %d isCall %d", text, int(size), int(isCall));

    bool started = false;
    if (isCall) {
        // A 5-byte call at 0x1000 gives 0x1005. The address is the datum of the registration and
        // is compared again in advance, so it must not change while the step is active.
        callRetAddr = at + uint64_t(size);
        // The return address must hold an int3, or the run would never end.
        if (mgr.registerHndlr(DbgEv_EXEC_BKPT, this, nullptr, reinterpret_cast<void*>(uintptr_t(callRetAddr)), false)) {
            auto* run = new W64ProcRunHndlr(proc, false, false);
            DbkRetVal runRv = mgr.addHndlr(run);
            dbkAssert(runRv.isOk() || runRv.isDeferred());
            // A deferred run completes by an event of its own, which has to be registered for so
            // that pendingRunHndlr is cleared. Otherwise there is nothing to track and the
            // breakpoint alone ends the step.
            if (runRv.isDeferred()) {
                pendingRunHndlr = run;
                mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, this, nullptr, run, false);
            }
            started = true;
        } else {
            if (dbkDebugEnabled)
                dbkOds("no breakpoint at the return address %p: single step", reinterpret_cast<void*>(callRetAddr));
            // Zero marks that no return breakpoint is in use; started stays false, so the single
            // step below takes over.
            callRetAddr = 0;
        }
    }
    if (!started && !stepInto()) {
        // Neither route could be started, so the handler completes at once with an error instead
        // of a deferred result that nothing would ever settle.
        rv = DbkRetVal(DbkErr_ALREADY_RUNNING, false);
        return EvHndlrState_COMPLETED;
    }
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    return EvHndlrState_ACTIVE;
}

bool W64InstrStepOverHndlr::stepInto() {
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    auto* step = new W64InstrStepIntoHndlr(proc, thread, false);
    DbkRetVal stepRv = mgr.addHndlr(step);
    dbkAssert(stepRv.isDeferred());
    // Without a deferred start no completion would follow, so pendingISHndlr stays null and start
    // reports the failure.
    if (!stepRv.isDeferred()) return false;
    pendingISHndlr = step;
    mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, this, nullptr, step, false);
    return true;
}

void W64InstrStepOverHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    switch (ev->eventCode) {
        case DbgEv_EXEC_BKPT:
            dbkAssert(ev->data.execBkPt.addr == callRetAddr);
            if (ev->data.execBkPt.addr != callRetAddr) return;
            // Code, thread and datum repeat those given in start, so that exactly this
            // registration is dropped before the handler completes.
            proc.getEvHndlrMgr().unregisterHndlr(DbgEv_EXEC_BKPT, this, nullptr,
                                                 reinterpret_cast<void*>(uintptr_t(callRetAddr)));
            finish();
            return;
        case DbgEv_HNDLR_COMPLETION: {
            // The null test matters: with no run or step pending, a null handler would otherwise
            // equal the null pointers below.
            EvHndlr* done = ev->data.completedHndlr.hndlr;
            if (done && done == pendingRunHndlr) {
                // The end of the run is not the end of the step. The handler stays active until
                // the return breakpoint is hit.
                pendingRunHndlr = nullptr;
                return;
            }
            if (done && done == pendingISHndlr) {
                // A single step cut short by a stop of the thread for another reason ends this
                // step too, without a stop of its own: that stop has been reported already.
                bool cut = pendingISHndlr->wasCancelled();
                pendingISHndlr = nullptr;
                if (cut)
                    state = EvHndlrState_COMPLETED;
                else
                    finish();
                return;
            }
            break;
        }
        default: break;
    }
    dbkAssert(!"W64InstrStepOverHndlr: unexpected event");
}

void W64InstrStepOverHndlr::finish() {
    // Without a callback the step completes silently and proposes nothing about how the process
    // goes on.
    if (doCallBack) {
        thread.changeWhyStopped(DbkTStop_STEP_DONE);
        proc.setProcContinue(ContVal_NO_CONTINUE, 0);
    }
    state = EvHndlrState_COMPLETED;
}

void W64InstrStepOverHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("W64InstrStepOverHndlr::cancel()");
    state = EvHndlrState_COMPLETED;
}

}  // namespace w64
