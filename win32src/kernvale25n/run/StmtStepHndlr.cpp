/*
 * Steps one thread by a source statement, as a chain of short runs. start records where the step
 * began and picks the first run: over a breakpoint, to a temporary breakpoint, by a single
 * instruction or on to source. When the thread stops again, advance has look describe the place
 * and either ends the step through done or lets plan choose the next run. startAddr and startPos
 * stay fixed as the yardstick, while callRetAddr, callEsp and stepOverABH describe the temporary
 * breakpoint and change from run to run.
 */
#include "StmtStepHndlr.h"

#include <cstring>

#include "AddrBreakHndlr.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "IDisasm.h"
#include "IEvaluator.h"
#include "NatDisasmAt.h"
#include "RunHndlr.h"
#include "W32EvThread.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace kvn {

namespace {

// Return addresses at or above it lie in system code.
constexpr uint32_t kStmtStepSystemCode = 0x80000000;

const char* stmtStepXfrKindStr(uint32_t kind) {
    switch (kind) {
        case x86::XK_Data: return "XK_Data";
        case x86::XK_Jump: return "XK_Jump";
        case x86::XK_QJmp: return "XK_QJmp";
        case x86::XK_Call: return "XK_Call";
        case x86::XK_Rtrn: return "XK_Rtrn";
        case x86::XK_Stmt: return "XK_Stmt";
        default: return "UNKNOWN";
    }
}

// The breakpoint the step planted hands its hit to the step.
int stmtStepCallBack(uint32_t addr, void* context, NatProc* proc, NatThread*) {
    auto* w32 = dynamic_cast<W32Proc*>(proc);
    AddrBreakHndlr* abh = w32 ? w32->evHndlrs->findAddrBreakHndlr(addr, 0) : nullptr;
    if (abh) abh->setReduceParm(static_cast<EvHndlr*>(context), ReduceVal_AT_BKPT);
    return 1;
}

// Two places without any line information both hold 0, 0, 0 and so compare as equal; callers check
// haveSource where that matters.
bool stmtStepSamePos(const CodePos& a, const CodePos& b) {
    return a.file_index == b.file_index && a.line_no == b.line_no && a.symtab_no == b.symtab_no;
}

}  // namespace

StmtStepHndlr::StmtStepHndlr(W32Proc* proc, W32Thread* threadArg, bool into, bool toFirstSource)
    : EvHndlr(EvHndlrOp_STMT_STEP_CMD, proc, true), thread(threadArg), stepInto(into), runToFirstSource(toFirstSource) {
    mask = DbgEvent::REDUCE;
}

StmtStepHndlr::~StmtStepHndlr() {
    if (dbkDebugEnabled) dbkOds("StmtStepHndlr::~StmtStepHndlr() ignoringGFile %d", 0);
}

NatThread* StmtStepHndlr::inThread() { return thread; }

void StmtStepHndlr::printHndlr() {
    if (!dbkDebugEnabled) return;
    EvHndlr::printHndlr();
    dbkOds("tOsId 0x%x callRetAddr 0x%x startAddr 0x%x soABH 0x%x", unsigned(thread ? thread->osThreadId() : 0),
           unsigned(callRetAddr), unsigned(startAddr), unsigned(uintptr_t(stepOverABH)));
}

// Both outputs are zeroed first, so a caller may read them after false. True needs a file index of
// at least 1 and a line number other than 0.
bool StmtStepHndlr::lineOf(uint32_t addr, CodePos* pos, uint32_t* lineStart) {
    *pos = CodePos{0, 0, 0};
    *lineStart = 0;
    DbkProcAddr_t at{};
    at.form = DAF_32;
    at.u.a32.off = addr;
    IEvaluator* e = static_cast<W32Proc*>(iProc)->evaluatorAtAddr(addr);
    if (!e) return false;
    DbkProcAddr_t start{};
    e->findSourceLine(at, &start, pos);
    // Only a flat address counts as the start of a line.
    if (start.form == DAF_32) *lineStart = start.u.a32.off;
    return pos->file_index >= 1 && pos->line_no != 0;
}

// Gives 0 when the registers cannot be read. In callEsp that same 0 means that no call is
// recorded.
uint32_t StmtStepHndlr::esp() {
    RegState* regs = nullptr;
    if (!thread->context || thread->context->regs(&regs) != S_OK || !regs) return 0;
    return regs->r32.esp;
}

bool StmtStepHndlr::is9x() { return !iProc->session.multiProcOk; }

// Describes the place where the thread stands now. The decoding also leaves the disassembler's
// cursor on this address, and findBasicBlock starts from there, so look has to run before plan.
StmtStepHndlr::Here StmtStepHndlr::look() {
    Here h;
    h.c = thread->context ? thread->context->currIp() : 0;
    h.haveSource = lineOf(h.c, &h.pos, &h.lineStart);
    // The middle of a line counts as the same place even if it is another line: with the line
    // starting at 0x401020 and the thread at 0x401024, the step goes on until a statement begins.
    h.samePlace = stmtStepSamePos(h.pos, startPos) || (h.haveSource && h.lineStart != h.c);
    int32_t len = 0;
    uint32_t flags = 0;
    char text[256] = {};
    if (natDisasmStep(*iProc, h.c, &len, &flags, text, int32_t(sizeof text)) == S_OK) {
        if (dbkDebugEnabled) dbkOds("StmtStepHndlr::advance instr: \"%s\"", text);
        if (flags & kNatDisasmIsCall) {
            // The address behind the call, where it returns to: a call of 5 bytes at 0x401000
            // gives 0x401005. espCand is the stack pointer before the call pushes anything.
            h.retCand = h.c + uint32_t(len);
            h.espCand = esp();
        }
    }
    return h;
}

// Counts instructions from the cursor's position, not from addr, which merely seeds *end. With
// plain instructions at 0x1000, 0x1002 and 0x1005 and a jump at 0x1008, all on the start line, it
// returns 4 and *end is 0x1008, so a breakpoint there stops before the jump. A result of -1 means
// that the block cannot be used.
int32_t StmtStepHndlr::findBasicBlock(uint32_t addr, bool callsInside, uint32_t* end) {
    auto* cursor = dynamic_cast<IDisasm*>(iProc->disasm);
    *end = addr;
    if (!cursor) return -1;
    int32_t n = 0;
    uint32_t first = 0;
    for (;;) {
        ++n;
        const uint32_t next = cursor->GetNextAddr().pointer();
        const uint32_t kind = uint32_t(cursor->inst.GetXfrKind()) & 0x7C;
        if (dbkDebugEnabled)
            dbkOds("findBasicBlock XfrKind %s nextAddr 0x%x prevAddr 0x%x nInstr %d", stmtStepXfrKindStr(kind),
                   unsigned(next), unsigned(*end), int(n));
        if (n == 1) {
            first = next;
            // Checked for the first instruction alone, because just then does the current stack
            // pointer address the value that the return will use. A target in system code gives
            // -1, and the callers run the thread on instead of stepping it there.
            if (kind == x86::XK_Rtrn && is9x()) {
                uint32_t to = 0, got = 0, err = 0;
                if (static_cast<W32Proc*>(iProc)->readMemory(esp(), 4, &to, &got, &err) && got == 4 &&
                    to >= kStmtStepSystemCode) {
                    if (dbkDebugEnabled)
                        dbkOds("findBasicBlock: WIN95 hack RET to addr 0x%x ->runto1stSource", unsigned(to));
                    return -1;
                }
            }
        } else if (next == first) {
            if (dbkDebugEnabled) dbkOds("ERROR - basic block address unchanged");
            return -1;
        }
        // A transfer of control ends the block, since what follows may not be executed next. A
        // call is let through when callsInside is set, because it comes back.
        if (kind != x86::XK_Data && (!callsInside || kind != x86::XK_Call)) return n;
        CodePos pos;
        uint32_t lineStart = 0;
        if (!lineOf(*end, &pos, &lineStart)) return n;
        // Both tests are needed: code of another line ends the block just where that line starts,
        // not when the scan is in its middle.
        if (!stmtStepSamePos(pos, startPos) && lineStart == *end) return n;
        *end = next;
        // Only a call permitted by callsInside gets here as something other than plain data; the
        // block then ends right behind it.
        if (kind != x86::XK_Data) return n;
        cursor->ToNext();
        if (cursor->GetLength() == 0) return n;
    }
}

// Only ONE_AT_SOURCE is tied to this thread. The result is not used: if the threads run at once no
// entry remains, and the step goes on with its own breakpoint or trace event.
void StmtStepHndlr::wait(uint32_t kind) {
    if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc)))
        run->addWaitingHndlr(RunWaitKind(kind), this, kind == RunWaitKind_ONE_AT_SOURCE ? thread : nullptr);
}

// Prepares the step but does not run the thread. It has to come before wait, which may resume the
// thread at once; advance undoes both settings on INSTR_STEP.
void StmtStepHndlr::singleStep() {
    if (thread->context) thread->context->toggleTraceBit(true);
    thread->stepOverInstrHndlr = this;
}

// Needs callRetAddr to be set. The breakpoint is later removed by the same address, callback,
// handler and thread, so callRetAddr must stay unchanged until removePlanted has run.
void StmtStepHndlr::plant() {
    auto& proc = *static_cast<W32Proc*>(iProc);
    stepOverABH = proc.evHndlrs->addAddrBreakHndlr(callRetAddr, stmtStepCallBack, this, thread, true);
    if (dbkDebugEnabled) dbkOds("stepOverABH nCallB %d", int(stepOverABH ? stepOverABH->nCallB : 0));
}

// May be called when nothing is planted; the null test makes a second call do nothing.
void StmtStepHndlr::removePlanted() {
    if (!stepOverABH) return;
    static_cast<W32Proc*>(iProc)->evHndlrs->delAddrBreakHndlr(callRetAddr, stmtStepCallBack, this, thread);
    stepOverABH = nullptr;
}

// Completes the handler and drops its waits before the stop goes out. Without setWhy the process
// is kept stopped but no STEP_DONE reason is given, which serves the case of a breakpoint that
// this step did not plant.
int StmtStepHndlr::done(NatThread* t, bool setWhy) {
    hndlrComplete(*this, 0);
    if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) run->delWaitingHndlr(this);
    if (setWhy)
        hndlrReportStop(*this, t, DbkTStop_STEP_DONE);
    else
        iProc->resumeFromEvent(ContVal_NO_CONTINUE, t);
    return kEvHandled;
}

// The step stays active here: it waits for its thread to reach source, or simply lets the threads
// run when the first source was not asked for.
int StmtStepHndlr::noSourceTail() {
    if (dbkDebugEnabled) dbkOds("WARN:: stepIntoHndlr::advance stepped to no source");
    wait(runToFirstSource ? RunWaitKind_ONE_AT_SOURCE : RunWaitKind_ALL_RUN);
    return kEvHandled;
}

// callRetAddr becomes 0 when the current instruction is no call, which makes plan look for a block
// instead. The first stack mark is kept, so that deeper activations are still recognized.
void StmtStepHndlr::takeRet(const Here& h) {
    callRetAddr = h.retCand;
    if (!callEsp) callEsp = h.espCand;
}

// Chooses the next run in stages marked P1 to P5. After a breakpoint hit the first two are
// skipped, as there is no single instruction step to follow up.
int StmtStepHndlr::plan(const Here& h, bool fromBreak) {
    const bool callsInside = !stepInto && callEsp != 0;
    bool blockEnd = false;
    if (!fromBreak) {
        // P1: the next stretch from the current address.
        bool thenP2 = callRetAddr != 0;
        if (!callRetAddr) {
            if (!h.retCand || stepInto) {
                if (!h.haveSource) return noSourceTail();
                uint32_t end = 0;
                const int32_t n = findBasicBlock(h.c, callsInside, &end);
                if (n < 0) return noSourceTail();
                // A count of 3 is the least that earns a temporary breakpoint; for shorter blocks
                // the thread executes one instruction and is looked at again.
                if (n >= 3) {
                    callRetAddr = end;
                    blockEnd = true;
                } else {
                    takeRet(h);
                    singleStep();
                    wait(RunWaitKind_ALL_RUN);
                    return kEvHandled;
                }
            } else {
                takeRet(h);
                thenP2 = true;
            }
        }
        if (thenP2) {
            // P2: an import thunk is followed by a single step, unless it leads into system code.
            uint8_t bytes[6] = {};
            uint32_t got = 0, err = 0;
            // FF 25 is the x86 jump through an absolute memory location, the form of an import
            // thunk. The four bytes behind it give that location, not the target.
            const bool thunk = static_cast<W32Proc*>(iProc)->readMemory(h.c, 6, bytes, &got, &err) && got == 6 &&
                               bytes[0] == 0xFF && bytes[1] == 0x25;
            bool intoSystem = false;
            if (thunk && is9x()) {
                uint32_t loc = 0, to = 0;
                std::memcpy(&loc, bytes + 2, 4);
                static_cast<W32Proc*>(iProc)->readMemory(loc, 4, &to, &got, &err);
                if (dbkDebugEnabled)
                    dbkOds("StmtStepHndlr::advance WIN95 jmp thunk hack at 0x%x jmpTargetLoc 0x%x target 0x%x",
                           unsigned(h.c), unsigned(loc), unsigned(to));
                // A failed read leaves the target at 0, so the thunk is then treated as leading to
                // ordinary code.
                intoSystem = to >= kStmtStepSystemCode;
            }
            if (thunk && !intoSystem) {
                singleStep();
                wait(RunWaitKind_ALL_RUN);
                return kEvHandled;
            }
            // The thread is already back from the call, so the old return address is used up. The
            // current instruction's own candidate replaces it, which is 0 unless it is another
            // call.
            if (!thunk && h.c == callRetAddr) {
                if (dbkDebugEnabled)
                    dbkOds("stepIntoHndlr::advance WIN95 workaround instruction trace to callRetAddr ");
                takeRet(h);
            }
        }
    }
    // P3: the next temporary breakpoint.
    for (;;) {
        if (!callRetAddr) {
            if (h.retCand && !stepInto) {
                takeRet(h);
                blockEnd = false;
            } else {
                // The cursor still stands on the current address: the scan's first source check is
                // made at the start, so the current instruction counts as part of the statement.
                uint32_t end = 0;
                const int32_t n = findBasicBlock(startAddr, !stepInto && callEsp != 0, &end);
                if (n < 0) return noSourceTail();
                if (n < 3) {
                    takeRet(h);
                    singleStep();
                    wait(RunWaitKind_ALL_RUN);
                    return kEvHandled;
                }
                callRetAddr = end;
                blockEnd = true;
            }
        }
        // Stepping in, the thread stands in the middle of another line, so the return address kept
        // so far no longer fits. The second round either returns or sets blockEnd, so the loop
        // ends.
        if (!blockEnd && h.haveSource && h.samePlace && stepInto && h.pos.line_no != startPos.line_no) {
            callRetAddr = 0;
            continue;
        }
        break;
    }
    // P4: a call without source is run by the thread alone to the first source it reaches.
    if (!blockEnd && stepInto && runToFirstSource) {
        wait(RunWaitKind_ONE_AT_SOURCE);
        return kEvHandled;
    }
    // Planted before wait, as the threads may already run when wait returns.
    plant();
    // P5.
    wait(RunWaitKind_ALL_RUN);
    return kEvHandled;
}

// Refuses the step while the thread is not stopped, is already being stepped, source or stop
// protection is on, or the evaluator is busy. These tests come before anything is changed, so a
// refusal leaves nothing to undo. ret must not be null.
EvHndlrState_t StmtStepHndlr::start(DbkRetVal* ret) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    if (!thread || thread->_threadState != DbkTState_STOPPED || !thread->context) {
        *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
        return EvHndlrState_COMPLETED;
    }
    // Completed steps can still be in the list and do not count; neither does this handler itself.
    for (EvHndlr* h = proc.evHndlrs->firstHndlr(); h; h = h->next)
        if (h != this && h->op == EvHndlrOp_STMT_STEP_CMD && h->state != EvHndlrState_COMPLETED &&
            h->inThread() == thread) {
            *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
            return EvHndlrState_COMPLETED;
        }
    RunHndlr* run = runHndlrOf(proc);
    if (run && (run->srcProt || run->runningProt)) {
        if (dbkDebugEnabled)
            dbkOds("thread tOSId 0x%x not stepped: runprotected already active", unsigned(thread->osThreadId()));
        *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
        return EvHndlrState_COMPLETED;
    }
    BOOL busy = 0;
    proc.isEvaluatorBusy(&busy);
    if (busy) {
        *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
        return EvHndlrState_COMPLETED;
    }
    startAddr = thread->context->currIp();
    uint32_t lineStart = 0;
    haveSourceAtStart = lineOf(startAddr, &startPos, &lineStart);
    int32_t len = 0;
    uint32_t flags = 0;
    char text[256] = {};
    const bool decoded = natDisasmStep(proc, startAddr, &len, &flags, text, int32_t(sizeof text)) == S_OK;
    if (dbkDebugEnabled) dbkOds("StmtStepHndlr::start instr: \"%s\"", text);
    if (decoded && (flags & kNatDisasmIsCall)) {
        // Recorded for stepping in as well, but there the block scan below returns 1 at a call, so
        // the thread goes into it by a single step.
        callRetAddr = startAddr + uint32_t(len);
        callEsp = esp();
    }
    if (dbkDebugEnabled) dbkOds("StmtStepHndlr::start whySusp 0x%x", unsigned(thread->_whySuspended));
    AddrBreakHndlr* abh = proc.evHndlrs->findAddrBreakHndlr(startAddr, 0);
    // A set breakpoint at the start address has to be stepped over if the thread has already
    // reported there. Resumed directly, it would hit the same breakpoint again without having
    // moved.
    const bool standsOn = abh && abh->_isSet &&
                          (thread->lastBkPtAddr == startAddr || thread->lastBkPtEvNum == natDbgEventSerial() ||
                           thread->_whySuspended == DbkTSuspend_EVENT_REPORTED ||
                           thread->_whySuspended == DbkTSuspend_EVREPORTED_AND_SUSPENDED);
    if (standsOn) {
        startAbh = abh;
        // Naming this handler brings the end of that one instruction back to advance as
        // INSTR_STEP, where plan picks the next run.
        abh->stepThreadOverBreak(thread, this);
    } else if (haveSourceAtStart && callRetAddr && !stepInto) {
        plant();
        wait(RunWaitKind_ALL_RUN);
    } else {
        uint32_t end = 0;
        // Without source or a decoded instruction the scan is skipped, and -1 leads to the last
        // branch below, which waits instead of planting.
        const int32_t n = haveSourceAtStart && decoded ? findBasicBlock(startAddr, false, &end) : -1;
        if (n >= 3) {
            callRetAddr = end;
            plant();
            wait(RunWaitKind_ALL_RUN);
        } else if (n >= 1) {
            singleStep();
            wait(RunWaitKind_ALL_RUN);
        } else {
            wait(runToFirstSource ? RunWaitKind_ONE_AT_SOURCE : RunWaitKind_ALL_RUN);
        }
    }
    *ret = hndlrDeferredStart(*this, true);
    return EvHndlrState_ACTIVE;
}

int StmtStepHndlr::advance(DbgEvent& ev) {
    const uint32_t v = hndlrReduceVal(ev);
    NatThread* t = ev.threadOf();
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("StmtStepHndlr(tOsId 0x%x)::advance(%s)", unsigned(thread ? thread->osThreadId() : 0),
                    reduceValStr(v));
    // Events of other threads are left to other handlers. The two exceptions come from the run
    // coordinator and may carry whichever thread caused them.
    if (t != thread && v != ReduceVal_PROTECT_ERR && v != ReduceVal_ALL_RUNNING) return kEvNotHandled;
    RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc));
    switch (v) {
        case ReduceVal_PROTECT_ERR:
            hndlrComplete(*this, DbkErr_INCONSISTENT_IMAGE_LIST);
            if (run) run->delWaitingHndlr(this);
            iProc->resumeFromEvent(ContVal_NO_CONTINUE, t);
            return kEvHandled;
        // The threads are merely running; the step's own breakpoint or trace event is still to
        // come.
        case ReduceVal_ALL_RUNNING: return kEvHandled;
        case ReduceVal_THREAD_EXIT:
            removePlanted();
            if (run) run->delWaitingHndlr(this);
            hndlrComplete(*this, DbkErr_STEP_CANCELED);
            return kEvHandled;
        case ReduceVal_STMT_FOUND: return done(t, true);
        default: break;
    }
    const Here h = look();
    if (dbkDebugEnabled)
        dbkOds("advance(%s) currAddr 0x%x(ret 0x%x) hvSsrc %d (%d %d %d) smPlc %d stpOvABH 0x%x callRetAddr 0x%x",
               "REDUCE", unsigned(h.c), unsigned(h.retCand), int(h.haveSource), int(h.pos.file_index),
               int(h.pos.line_no), int(h.pos.symtab_no), int(h.samePlace), unsigned(uintptr_t(stepOverABH)),
               unsigned(callRetAddr));
    switch (v) {
        case ReduceVal_INSTR_STEP:
            // Tracing is switched off after each instruction; plan turns it on again if another
            // single step is wanted.
            if (thread->context) thread->context->toggleTraceBit(false);
            if (thread->stepOverInstrHndlr == this) thread->stepOverInstrHndlr = nullptr;
            // Back at the very start address, as in a loop of one instruction that jumps to
            // itself: this counts as a full step, or it would go on as long as the loop does.
            if (h.haveSource && h.samePlace && h.c == startAddr) return done(t, true);
            // A new statement ends the step, except when stepping over with a return address
            // pending: that source then belongs to the called function.
            if (h.haveSource && !h.samePlace && (stepInto || !callRetAddr)) return done(t, true);
            return plan(h, false);
        case ReduceVal_AT_BKPT:
            // Another breakpoint stopped the thread. At a new statement the step ends there
            // without a reason of its own; otherwise it goes on.
            if (!stepOverABH) {
                if (!h.haveSource || h.samePlace || (!stepInto && callRetAddr)) return plan(h, true);
                return done(t, false);
            }
            if (!stepInto && callEsp) {
                // The stack grows downward, so a lower pointer means a deeper call. In a recursive
                // function with callEsp 0x12FF80, a hit at 0x12FF20 comes from an inner
                // activation, and the breakpoint stays for the outer one.
                if (esp() < callEsp) {
                    // A deeper activation reached the return address: it runs on.
                    stepOverABH->stepThreadOverBreak(thread, nullptr);
                    if (run) {
                        // Called to get the threads running; the entry it may leave is removed at
                        // once, because the planted breakpoint will report the return.
                        run->addWaitingHndlr(RunWaitKind_ALL_RUN, this, nullptr);
                        run->delWaitingHndlr(this);
                    }
                    return kEvHandled;
                }
                // The call is over, and takeRet records a new mark just when this one is 0.
                callEsp = 0;
            }
            removePlanted();
            if (!h.haveSource) return noSourceTail();
            // Back in the middle of the statement, as after g in f(g()): the address is reset,
            // after removePlanted has used it, and plan looks for the next call or block.
            if (h.samePlace) {
                if (h.c != callRetAddr) dbkAssertFct("(currAddr == callRetAddr)", __FILE__, __LINE__);
                callRetAddr = 0;
                return plan(h, true);
            }
            return done(t, true);
        default: hndlrUnexpectedTransition("StepHndlr", v); return kEvHandled;
    }
}

void StmtStepHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("StmtStepHndlr::cancel() for hndlr 0x%x", unsigned(uintptr_t(this)));
    if (stepOverABH) {
        // The thread may be in the middle of being stepped over the planted breakpoint, so that is
        // withdrawn before the breakpoint goes.
        stepOverABH->delStepOverHndlr(this);
        removePlanted();
    } else if (thread && thread->context) {
        thread->context->toggleTraceBit(false);
    }
    // Besides the waits, this clears the thread's stepOverInstrHndlr if it still names this step,
    // so no later trace event is sent here.
    if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) run->delWaitingHndlr(this);
    // The client hears that the step ended without its stop, as with the other steps.
    hndlrComplete(*this, DbkErr_STEP_CANCELED);
}

}  // namespace kvn
