/*
 * Steps a thread over one instruction, running a call or a repeated string instruction to its end.
 * start looks at the instruction and either plants a breakpoint behind it or uses the trace flag;
 * at a breakpoint that is set, the covered instruction runs first and advance looks for a call
 * afterwards. The planted breakpoint reports back through a callback that turns the hit into an
 * event for advance. There the stack pointer saved at the call separates the awaited return from
 * one in a deeper activation.
 */
#include "InstrStepOverHndlr.h"

#include <cstring>

#include "AddrBreakHndlr.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "IDisasm.h"
#include "NatDisasmAt.h"
#include "RunHndlr.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace kvn {

namespace {

// Gives 0 when the registers cannot be had. A savedEsp of 0 switches off the depth check in
// advance, so the first arrival at the target then ends the step.
uint32_t instrStepOverEsp(W32Thread& t) {
    RegState* regs = nullptr;
    if (!t.context || t.context->regs(&regs) != S_OK || !regs) return 0;
    return regs->r32.esp;
}

// The breakpoint after the stepped-over instruction hands its hit to the step.
int instrStepOverCallBack(uint32_t addr, void* context, NatProc* proc, NatThread*) {
    auto* w32 = dynamic_cast<W32Proc*>(proc);
    AddrBreakHndlr* abh = w32 ? w32->evHndlrs->findAddrBreakHndlr(addr, 0) : nullptr;
    // The callback decides nothing about the step. It only marks the hit as AT_BKPT for the
    // handler passed as context, and advance judges it.
    if (abh) abh->setReduceParm(static_cast<EvHndlr*>(context), ReduceVal_AT_BKPT);
    return 1;
}

}  // namespace

InstrStepOverHndlr::InstrStepOverHndlr(W32Proc* proc, W32Thread* threadArg)
    : EvHndlr(EvHndlrOp_INSTR_STEP_OVER_CMD, proc, true), thread(threadArg) {
    mask = DbgEvent::REDUCE;
}

NatThread* InstrStepOverHndlr::inThread() { return thread; }

void InstrStepOverHndlr::takeCallAt(uint32_t addr, uint32_t esp) {
    int32_t len = 0;
    uint32_t flags = 0;
    char text[256] = {};
    // A failed disassembly and an instruction that is no call both leave target untouched, which
    // the callers read as no call. For a five-byte call at 0x401000 target becomes 0x401005.
    if (natDisasmStep(*iProc, addr, &len, &flags, text, int32_t(sizeof text)) != S_OK) return;
    if (flags & kNatDisasmIsCall) {
        target = addr + uint32_t(len);
        savedEsp = esp;
    }
}

void InstrStepOverHndlr::plantTarget() {
    auto& proc = *static_cast<W32Proc*>(iProc);
    // Address, callback, context and thread must match those given to delAddrBreakHndlr in
    // removeTarget.
    targetAbh = proc.evHndlrs->addAddrBreakHndlr(target, instrStepOverCallBack, this, thread, true);
}

void InstrStepOverHndlr::letThreadsRun() {
    if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) {
        // The wait is entered and withdrawn at once, so unlike after start none is left for
        // ALL_RUNNING to remove.
        run->addWaitingHndlr(RunWaitKind_ALL_RUN, this, nullptr);
        run->delWaitingHndlr(this);
    }
}

void InstrStepOverHndlr::removeTarget() {
    // A null targetAbh means nothing is planted, so the paths that end a step can call this
    // without asking first.
    if (!targetAbh) return;
    static_cast<W32Proc*>(iProc)->evHndlrs->delAddrBreakHndlr(target, instrStepOverCallBack, this, thread);
    targetAbh = nullptr;
}

void InstrStepOverHndlr::stepDone(NatThread* t) {
    // The handler is completed and its wait removed before the stop is reported, so the stop does
    // not meet a step still in progress.
    hndlrComplete(*this, 0);
    if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) run->delWaitingHndlr(this);
    hndlrReportStop(*this, t, DbkTStop_STEP_DONE);
}

EvHndlrState_t InstrStepOverHndlr::start(DbkRetVal* ret) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    if (!thread || thread->_threadState != DbkTState_STOPPED || !thread->context) {
        *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
        return EvHndlrState_COMPLETED;
    }
    const uint32_t c = thread->context->currIp();
    AddrBreakHndlr* abh = proc.evHndlrs->findAddrBreakHndlr(c, 0);
    if (abh && abh->_isSet) {
        // The instruction under the breakpoint runs first; a call found there is then stepped over.
        embeddedAbh = abh;
        // Read before the instruction runs, because a call pushes its return address: 0x12FF80
        // before it is 0x12FF7C on entry to the callee.
        startEsp = instrStepOverEsp(*thread);
        abh->stepThreadOverBreak(thread, this);
    } else {
        takeCallAt(c, instrStepOverEsp(*thread));
        if (!target) {
            auto* cursor = dynamic_cast<IDisasm*>(proc.disasm);
            if (cursor && cursor->GetLength() != 0) {
                char prefix[101] = {};
                cursor->GetPrefix(prefix, sizeof prefix);
                const uint32_t next = cursor->GetNextAddr().pointer();
                if (dbkDebugEnabled) dbkOds(" InstrStepOver: prefix is %s nextAddr 0x%x", prefix, unsigned(next));
                // With a repeat prefix the trace flag would trap after each iteration. A
                // breakpoint on the next instruction lets the whole repetition finish.
                const bool data = (cursor->inst.GetXfrKind() & 0x7C) == x86::XK_Data;
                if (data &&
                    (!std::strcmp(prefix, "repnz") || !std::strcmp(prefix, "repz") || !std::strcmp(prefix, "rep")))
                    target = next;
            }
        }
        if (target) {
            plantTarget();
        } else {
            thread->context->toggleTraceBit(true);
            thread->stepOverInstrHndlr = this;
        }
        if (RunHndlr* run = runHndlrOf(proc)) run->addWaitingHndlr(RunWaitKind_ALL_RUN, this, nullptr);
    }
    *ret = hndlrDeferredStart(*this, true);
    return EvHndlrState_ACTIVE;
}

int InstrStepOverHndlr::advance(DbgEvent& ev) {
    const uint32_t v = hndlrReduceVal(ev);
    NatThread* t = ev.threadOf();
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("InstrStepOverHndlr::advance(%s)", reduceValStr(v));
    // Another thread's events are not this step's business. ALL_RUNNING passes because it concerns
    // the process and not one thread.
    if (t != thread && v != ReduceVal_ALL_RUNNING) return kEvNotHandled;
    RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc));
    switch (v) {
        case ReduceVal_INSTR_STEP:
            if (embeddedAbh) {
                AddrBreakHndlr* abh = embeddedAbh;
                // Cleared first, so that a later INSTR_STEP ends the step instead of looking for
                // the call again.
                embeddedAbh = nullptr;
                // The breakpoint is lifted while the instruction is decoded, since its byte would
                // otherwise be read in place of the real one, and set again right after.
                abh->toggleSet(false);
                // The call has run by now: the return comes with the stack pointer of before it,
                // which a deeper activation's arrival at the same address lies below.
                takeCallAt(abh->addr, startEsp);
                abh->toggleSet(true);
                if (target) {
                    plantTarget();
                    letThreadsRun();
                    return kEvHandled;
                }
            }
            if (thread->context) thread->context->toggleTraceBit(false);
            stepDone(t);
            return kEvHandled;
        case ReduceVal_AT_BKPT:
            // With 0x12FF80 saved, an arrival at 0x12FE00 belongs to a recursive call and runs on.
            // The awaited return has 0x12FF80, or more when the callee removes its arguments, and
            // ends the step.
            if (savedEsp && instrStepOverEsp(*thread) < savedEsp) {
                // A deeper activation reached the return address: it runs on.
                if (targetAbh) targetAbh->stepThreadOverBreak(thread, nullptr);
                letThreadsRun();
                return kEvHandled;
            }
            removeTarget();
            stepDone(t);
            return kEvHandled;
        case ReduceVal_ALL_RUNNING:
            if (run) run->delWaitingHndlr(this);
            return kEvHandled;
        case ReduceVal_THREAD_EXIT:
            // The thread can no longer reach the target, so the breakpoint planted for it is taken
            // out here.
            removeTarget();
            hndlrComplete(*this, DbkErr_STEP_CANCELED);
            if (run) run->delWaitingHndlr(this);
            return kEvHandled;
        default:
            hndlrUnexpectedTransition("InstrStepOverHndlr", v);
            removeTarget();
            stepDone(t);
            return kEvHandled;
    }
}

void InstrStepOverHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("InstrStepOverHndlr::cancel() for hndlr 0x%x", unsigned(uintptr_t(this)));
    state = EvHndlrState_COMPLETED;
    // A step relies on the planted breakpoint or on the trace flag, not both, so only the one in
    // use is undone.
    if (targetAbh)
        removeTarget();
    else if (thread && thread->context)
        thread->context->toggleTraceBit(false);
    if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) run->delWaitingHndlr(this);
    hndlrComplete(*this, DbkErr_STEP_CANCELED);
}

}  // namespace kvn
