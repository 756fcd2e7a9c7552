// The statement-step handler.
#include "W64StmtStepHndlr.h"

#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "EventNames.h"
#include "IDbk.h"
#include "IDisasm.h"
#include "IEvaluator.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64InstrStepIntoHndlr.h"
#include "W64Proc.h"
#include "W64ProcRunHndlr.h"
#include "W64StepThroughBkPtHndlr.h"

namespace w64 {

namespace {

// The transfer bits that say what an instruction does; the low two say how the target is given.
constexpr int32_t kTransferMask = 0x7C;

void* bkPtDatum(uint64_t addr) { return reinterpret_cast<void*>(uintptr_t(addr)); }

}  // namespace

W64StmtStepHndlr::W64StmtStepHndlr(W64Thread& t, bool into, bool)
    : W64EvHndlr(&t.owner().iProc(), EvHndlrOp_WIN64_STMT_STEP),
      proc(dynamic_cast<W64Proc&>(t.owner().iProc())),
      thread(t),
      stepInto(into) {}

W64StmtStepHndlr::~W64StmtStepHndlr() {
    if (cursor) cursor->Release();
}

IThread* W64StmtStepHndlr::inThread() { return &thread; }

// ---- what the thread finds where it stands

W64StmtStepHndlr::Place W64StmtStepHndlr::placeAt(uint64_t addr) {
    Place p;
    p.addr = addr;
    DbkProcAddr64 at(addr);
    int32_t lineSize = 0;
    if (IEvaluator* e = proc.evaluatorAtAddr(at)) {
        DbkProcAddr_t lineStart = DbkProcAddr64(0);
        lineSize = e->findSourceLine(at, &lineStart, &p.cp);
        p.lineStart = DbkProcAddr64(lineStart).val();
    }
    p.hasSource = lineSize != 0 && p.cp.file_index > 0 && p.cp.line_no != 0;
    const bool samePos =
        p.cp.symtab_no == startCp.symtab_no && p.cp.file_index == startCp.file_index && p.cp.line_no == startCp.line_no;
    p.samePlace = samePos;
    if (!samePos && p.hasSource && p.lineStart != addr) {
        // Code of another line that does not begin here belongs to the line being stepped.
        if (dbkDebugEnabled)
            dbkOds(
                "stepped into middle of another line startCp (%d, %d, %d) currAddr %p-> cp (%d, %d, %d) lineStart %p",
                int(startCp.file_index), int(startCp.line_no), int(startCp.symtab_no),
                reinterpret_cast<void*>(uintptr_t(addr)), int(p.cp.file_index), int(p.cp.line_no), int(p.cp.symtab_no),
                reinterpret_cast<void*>(uintptr_t(p.lineStart)));
        p.samePlace = true;
    }
    return p;
}

W64StmtStepHndlr::Instr W64StmtStepHndlr::decodeAt(uint64_t addr) {
    // The thread's own cursor: an indirect transfer through a register reads this thread's value.
    if (!cursor) cursor = new IDisasm(proc.disasmProcess(), &thread);
    Instr in;
    in.addr = addr;
    cursor->DecodeInstruction(x64::ProcAddr(addr));
    in.length = cursor->GetLength();
    in.next = addr + uint64_t(in.length);
    if (in.length <= 0) return in;
    in.kind = int32_t(cursor->GetXfrKind()) & kTransferMask;
    if (in.kind != 0) {
        x64::ProcAddr target = cursor->GetXferAddr();
        in.target = target.isValid() ? target.pointer() : 0;
        if (in.target == in.next) {
            if (dbkDebugEnabled) dbkOds("transfer to next instruction, treating as XK_Data");
            in.kind = 0;
        }
    }
    return in;
}

int W64StmtStepHndlr::findBasicBlock(uint64_t blockStart, bool includeCallSite, uint64_t& blockEnd) {
    int count = 0;
    blockEnd = blockStart;
    Instr in = decodeAt(blockStart);
    for (;;) {
        ++count;
        // Bytes that decode to nothing end the block where they stand.
        if (in.length <= 0) break;
        if (in.kind != 0 && !(includeCallSite && (in.kind & x64::XK_Call))) break;
        Place p = placeAt(blockEnd);
        if (!p.hasSource || !p.samePlace) break;
        blockEnd = in.next;
        if (in.kind != 0) break;
        in = decodeAt(in.next);
    }
    return count;
}

bool W64StmtStepHndlr::checkRecursion(const RegState& regs) const {
    return callStackAddr != 0 && regs.r64.rsp < callStackAddr;
}

// ---- sub-handlers

void W64StmtStepHndlr::waitOnRun() {
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    auto* run = new W64ProcRunHndlr(proc, false, false);
    DbkRetVal rv = mgr.addHndlr(run);
    dbkAssert(rv.isOk() || rv.isDeferred());
    if (rv.isDeferred()) {
        pendingRunHndlr = run;
        mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, this, nullptr, run, false);
    } else {
        pendingRunHndlr = nullptr;
    }
}

void W64StmtStepHndlr::waitOnInstrStep() {
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    auto* step = new W64InstrStepIntoHndlr(proc, thread, false);
    DbkRetVal rv = mgr.addHndlr(step);
    dbkAssert(rv.isDeferred());
    if (!rv.isDeferred()) return;
    pendingISHndlr = step;
    mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, this, nullptr, step, false);
}

void W64StmtStepHndlr::waitOnStepThroughBkPt(ExecBkPt* bkPt) {
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    auto* through = new W64StepThroughBkPtHndlr(proc, thread, uint64_t(bkPt->addr()));
    DbkRetVal rv = mgr.addHndlr(through);
    dbkAssert(rv.isDeferred());
    if (!rv.isDeferred()) return;
    pendingSTBHndlr = through;
    mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, this, &thread, through, false);
}

void W64StmtStepHndlr::plantAndRun() {
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    if (!mgr.registerHndlr(DbgEv_EXEC_BKPT, this, &thread, bkPtDatum(callRetAddr), false)) {
        // No int3 can go there, so no run could end there: the thread moves by one instruction
        // and the step looks again from where it lands.
        if (dbkDebugEnabled)
            dbkOds("no breakpoint at %p: single step", reinterpret_cast<void*>(uintptr_t(callRetAddr)));
        callRetAddr = 0;
        waitOnInstrStep();
        return;
    }
    stepOverBkPt = mgr.findBkPt(BkPtAddr(callRetAddr));
    waitOnRun();
}

// ---- start

EvHndlrState_t W64StmtStepHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("W64StmtStepHndlr::start( tId %d stepInto %d )", int(thread.osThreadId()), int(stepInto));
    RegState* regs = thread.threadState() == DbkTState_STOPPED ? thread.contextRegs() : nullptr;
    if (!regs || proc.anyEvaluatorsBusy()) {
        rv = DbkRetVal(DbkErr_ALREADY_RUNNING, false);
        return EvHndlrState_COMPLETED;
    }
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    startAddr = regs->r64.rip;
    const uint64_t stackPtr = regs->r64.rsp;
    uint64_t rfAddr = 0, rfBase = 0;
    proc.funcInfoAtAddr(startAddr, rfAddr, rfBase, startFuncInfo);
    Place here = placeAt(startAddr);
    startCp = here.cp;
    startAtSource = here.hasSource;

    char text[256] = {};
    int32_t size = 0;
    uint32_t type = 0;
    DbkProcAddr_t at = DbkProcAddr64(startAddr);
    proc.disasmAt(&at, &size, &type, text, int32_t(sizeof text), FALSE);
    if ((type & DbkInstrType_CALL) && size > 0) {
        callRetAddr = startAddr + uint64_t(size);
        callStackAddr = stackPtr;
    }
    if (dbkDebugEnabled)
        scope.trace("start at %p \"%s\" cp (%d, %d, %d) atSource %d callRetAddr %p", reinterpret_cast<void*>(startAddr),
                    text, int(startCp.file_index), int(startCp.line_no), int(startCp.symtab_no), int(startAtSource),
                    reinterpret_cast<void*>(uintptr_t(callRetAddr)));

    ExecBkPt* under = mgr.findBkPt(BkPtAddr(startAddr));
    if (under && under->isSet()) {
        // The first move is the step off the int3 the thread stands on.
        startingBkPt = under;
        waitOnStepThroughBkPt(under);
    } else if (startAtSource) {
        bool single = false;
        if (callRetAddr == 0 || stepInto) {
            uint64_t blockEnd = 0;
            if (findBasicBlock(startAddr, false, blockEnd) < 3)
                single = true;
            else
                callRetAddr = blockEnd;
        }
        if (single)
            waitOnInstrStep();
        else
            plantAndRun();
    } else {
        waitOnRun();
    }
    doCallBack = true;
    state = EvHndlrState_ACTIVE;
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    proc.setProcContinue(ContVal_CONTINUE, 0);
    return EvHndlrState_ACTIVE;
}

// ---- advance

void W64StmtStepHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    if (dbkDebugEnabled)
        dbkOds("W64StmtStepHndlr::advance(%s) tId %d", evCodeName(ev->eventCode), int(thread.osThreadId()));
    enum class Move { None, PlantedBkPt, SteppedOffBkPt, InstrStepped } move = Move::None;
    switch (ev->eventCode) {
        case DbgEv_HNDLR_COMPLETION: {
            EvHndlr* done = ev->data.completedHndlr.hndlr;
            if (done && done == pendingRunHndlr) {
                // The planted int3 is still awaited.
                pendingRunHndlr = nullptr;
                return;
            }
            if (done && done == pendingSTBHndlr) {
                const bool stepped = pendingSTBHndlr->stepped();
                pendingSTBHndlr = nullptr;
                move = Move::SteppedOffBkPt;
                // The thread stopped for another reason before it left the int3: that stop has
                // been reported, and this step ends with it.
                if (!stepped) {
                    state = EvHndlrState_COMPLETED;
                    return;
                }
            } else if (done && done == pendingISHndlr) {
                const bool cut = pendingISHndlr->wasCancelled();
                pendingISHndlr = nullptr;
                move = Move::InstrStepped;
                if (cut) {
                    state = EvHndlrState_COMPLETED;
                    return;
                }
            } else {
                dbkAssert(!"W64StmtStepHndlr: completion of a handler not awaited");
                return;
            }
            break;
        }
        case DbgEv_EXEC_BKPT: {
            dbkAssert(stepOverBkPt && ev->data.execBkPt.addr == callRetAddr);
            move = Move::PlantedBkPt;
            // Another thread at the int3 (its registration is this thread's, so normally the
            // manager resumes the process itself) leaves the int3 planted.
            if (ev->iThread != &thread) {
                waitOnRun();
                return;
            }
            break;
        }
        default: dbkAssert(!"W64StmtStepHndlr: unexpected event"); return;
    }

    dbkAssert(thread.threadState() == DbkTState_STOPPED);
    RegState* regs = thread.contextRegs();
    if (!regs) {
        dbkAssert(!"W64StmtStepHndlr: no registers of the stepping thread");
        return;
    }
    Here here;
    const uint64_t addr = regs->r64.rip;
    here.place = placeAt(addr);
    {
        char text[256] = {};
        int32_t size = 0;
        uint32_t type = 0;
        DbkProcAddr_t at = DbkProcAddr64(addr);
        proc.disasmAt(&at, &size, &type, text, int32_t(sizeof text), FALSE);
        if ((type & DbkInstrType_CALL) && size > 0) {
            here.retAddr = addr + uint64_t(size);
            here.callStack = regs->r64.rsp;
        }
    }
    const Place& p = here.place;

    switch (move) {
        case Move::PlantedBkPt: {
            if (!stepInto && checkRecursion(*regs)) {
                // A deeper invocation came back here first: the int3 stays for ours.
                waitOnRun();
                return;
            }
            proc.getEvHndlrMgr().unregisterHndlr(DbgEv_EXEC_BKPT, this, &thread, bkPtDatum(callRetAddr));
            stepOverBkPt = nullptr;
            if (!p.hasSource) {
                if (dbkDebugEnabled) dbkOds("WARN:: stepIntoHndlr::advance stepped to no source");
                waitOnRun();
                return;
            }
            if (p.samePlace) {
                dbkAssert(addr == callRetAddr);
                callRetAddr = 0;
                blockLoop(here);
                return;
            }
            finish();
            return;
        }
        case Move::SteppedOffBkPt:
            if (p.hasSource && !p.samePlace && (stepInto || callRetAddr == 0)) {
                finish();
                return;
            }
            // The int3 covered the call being stepped over, and the thread is now inside it: the
            // stack pointer taken at that call still tells a deeper arrival at its return address.
            insideStartCall = !stepInto && callRetAddr != 0 && addr != callRetAddr;
            blockLoop(here);
            return;
        case Move::InstrStepped:
            if (p.hasSource && !p.samePlace) {
                if (stepInto || callRetAddr == 0) {
                    finish();
                    return;
                }
            } else if (p.hasSource && p.samePlace && addr == startAddr) {
                finish();
                return;
            }
            stubCheck(here);
            return;
        case Move::None: break;
    }
}

void W64StmtStepHndlr::stubCheck(const Here& here) {
    const Place& p = here.place;
    for (;;) {
        if (callRetAddr != 0) {
            Instr in = decodeAt(p.addr);
            if (in.kind == x64::XK_Jump) {
                callRetAddr = in.target;
            } else if (in.length > 0) {
                Instr after = decodeAt(in.next);
                if (after.kind == x64::XK_Jump) callRetAddr = after.target;
            }
            if (callRetAddr == p.addr) {
                // A stub that jumps to itself: there is nowhere further to catch the thread, so
                // the step ends here rather than leave the client's call open for ever.
                if (dbkDebugEnabled)
                    dbkOds("jump stub at %p jumps to itself: step ends", reinterpret_cast<void*>(uintptr_t(p.addr)));
                finish();
                return;
            }
            blockLoop(here);
            return;
        }
        if (here.retAddr != 0 && !stepInto) {
            callRetAddr = here.retAddr;
            continue;
        }
        if (!p.hasSource) {
            waitOnRun();
            return;
        }
        uint64_t blockEnd = 0;
        if (findBasicBlock(p.addr, !stepInto && callStackAddr != 0, blockEnd) <= 2) {
            callRetAddr = here.retAddr;
            waitOnInstrStep();
            return;
        }
        callRetAddr = blockEnd;
        steppingOverBlock = true;
        blockLoop(here);
        return;
    }
}

void W64StmtStepHndlr::blockLoop(const Here& here) {
    const Place& p = here.place;
    for (;;) {
        if (callRetAddr == 0) {
            if (here.retAddr != 0 && !stepInto) {
                callRetAddr = here.retAddr;
            } else {
                uint64_t blockEnd = 0;
                if (findBasicBlock(p.addr, !stepInto && callStackAddr != 0, blockEnd) < 3) {
                    callRetAddr = here.retAddr;
                    waitOnInstrStep();
                    return;
                }
                steppingOverBlock = true;
                callRetAddr = blockEnd;
            }
            continue;
        }
        if (stepInto && !steppingOverBlock && p.hasSource && p.samePlace && p.cp.line_no != startCp.line_no) {
            // In the middle of another line: its own block decides where to catch the thread.
            callRetAddr = 0;
            continue;
        }
        if (!insideStartCall) callStackAddr = here.callStack;
        insideStartCall = false;
        if (!p.hasSource && stepInto) {
            Instr in = decodeAt(p.addr);
            if (in.kind == x64::XK_Jump) {
                callRetAddr = in.target;
                if (dbkDebugEnabled) dbkOds("DLL-like jump stub found, jmp to Addr 0x%x", unsigned(callRetAddr));
            }
        }
        plantAndRun();
        return;
    }
}

void W64StmtStepHndlr::finish() {
    thread.changeWhyStopped(DbkTStop_STEP_DONE);
    state = EvHndlrState_COMPLETED;
    proc.setProcContinue(ContVal_NO_CONTINUE, 0);
    deferredErrCond.setOK();
}

void W64StmtStepHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("W64StmtSteptHndlr::cancel()");
    state = EvHndlrState_COMPLETED;
}

void W64StmtStepHndlr::printHndlr() {
    EvHndlr::printHndlr();
    if (!dbkDebugEnabled) return;
    dbkOds("  startCp (%d, %d, %d) startAddr %p callRetAddr %p run %p stepThrough %p instrStep %p",
           int(startCp.file_index), int(startCp.line_no), int(startCp.symtab_no),
           reinterpret_cast<void*>(uintptr_t(startAddr)), reinterpret_cast<void*>(uintptr_t(callRetAddr)),
           static_cast<void*>(pendingRunHndlr), static_cast<void*>(pendingSTBHndlr),
           static_cast<void*>(pendingISHndlr));
}

}  // namespace w64
