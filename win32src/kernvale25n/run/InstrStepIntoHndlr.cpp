/*
 * Carries out a single-instruction step as a handler that start arms and reduced events finish. At
 * a breakpoint the step is left to that breakpoint's handler; elsewhere the trace flag is set and
 * the handler waits until all threads run. The finished step ends in a reported stop, while the
 * thread's exit ends it as canceled with no stop.
 */
#include "InstrStepIntoHndlr.h"

#include "AddrBreakHndlr.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "RunHndlr.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace kvn {

InstrStepIntoHndlr::InstrStepIntoHndlr(W32Proc* proc, W32Thread* threadArg)
    : EvHndlr(EvHndlrOp_INSTR_STEP_INTO_CMD, proc, true), thread(threadArg) {
    mask = DbgEvent::REDUCE;
}

NatThread* InstrStepIntoHndlr::inThread() { return thread; }

EvHndlrState_t InstrStepIntoHndlr::start(DbkRetVal* ret) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    // A refused start returns COMPLETED before anything is armed, so there is nothing to undo.
    if (!thread || thread->_threadState != DbkTState_STOPPED || !thread->context) {
        *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
        return EvHndlrState_COMPLETED;
    }
    if (AddrBreakHndlr* abh = proc.evHndlrs->findAddrBreakHndlr(thread->context->currIp(), 0)) {
        // The covered instruction is the step: the thread executes it alone, the byte goes back.
        abh->stepThreadOverBreak(thread, this);
    } else {
        // The processor traps after one instruction with this flag set, so flag and
        // stepOverInstrHndlr must both be in place before the thread runs.
        thread->context->toggleTraceBit(true);
        thread->stepOverInstrHndlr = this;
        if (RunHndlr* run = runHndlrOf(proc)) run->addWaitingHndlr(RunWaitKind_ALL_RUN, this, nullptr);
    }
    *ret = hndlrDeferredStart(*this, true);
    return EvHndlrState_ACTIVE;
}

int InstrStepIntoHndlr::advance(DbgEvent& ev) {
    const uint32_t v = hndlrReduceVal(ev);
    NatThread* t = ev.threadOf();
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("InstrStepIntoHndlr::advance(%s)", reduceValStr(v));
    bool stop = false;
    switch (v) {
        case ReduceVal_INSTR_STEP:
            if (thread->context) thread->context->toggleTraceBit(false);
            hndlrComplete(*this, 0);
            stop = true;
            break;
        case ReduceVal_ALL_RUNNING: break;
        case ReduceVal_THREAD_EXIT:
            if (dbkDebugEnabled && t != thread) dbkWarnFct("it == iThread", __FILE__, __LINE__);
            hndlrComplete(*this, DbkErr_STEP_CANCELED);
            break;
        default: hndlrUnexpectedTransition("InstrStepIntoHndlr", v); break;
    }
    // Reached from every case, so no wait outlives the first event, and the wait is gone before
    // the stop is reported.
    if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) run->delWaitingHndlr(this);
    if (stop) hndlrReportStop(*this, t, DbkTStop_STEP_DONE);
    return kEvHandled;
}

void InstrStepIntoHndlr::cancel() {
    if (thread && thread->context) thread->context->toggleTraceBit(false);
}

}  // namespace kvn
