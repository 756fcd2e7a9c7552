/*
 * Carries out a statement step as a chain of instruction steps, deciding after each one whether
 * the thread has arrived. start() records the starting line and asks for the first step; each
 * completion reaches advance(), which looks at the new address and then steps again, runs to the
 * recorded call site or finishes. callSite and callSiteSet hold the way back out of a call,
 * nSourceLess limits wandering through code without source, and lineChanged remembers that the
 * starting line was left. The handler stays active until finish() sets its result.
 */
#include "WMCStmtStepHndlr.h"

#include <cstring>

#include "DbkNames.h"
#include "DbkTrace.h"
#include "EventNames.h"
#include "IDbk.h"
#include "IProc.h"
#include "WMCCodePos.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvent.h"
#include "WMCFunction.h"
#include "WMCInstrStepHndlr.h"
#include "WMCPCntrlReply.h"
#include "WMCProcCmdHndlrs.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

namespace {

// The IL map uses negative pseudo offsets for code without an IL position; this one marks a
// method's prolog.
constexpr int32_t stmtStepPrologIL = -2;
// The method attribute of a static method.
constexpr uint32_t stmtStepStaticAttr = 0x10;

struct StmtStepInstr {
    uint32_t size = 0;
    bool isCall = false;
    char text[256] = {};
};

StmtStepInstr stmtStepDecode(WMCProcServices* services, const DbkProcAddr_t& at) {
    StmtStepInstr in;
    uint32_t flags = 0;
    services->decodeInstr(at, &in.size, &flags, in.text, int32_t(sizeof in.text));
    in.isCall = (flags & 1) != 0;
    return in;
}

// The address after the instruction: the offset grows by its length, its IL flag stays.
DbkProcAddr_t stmtStepAfter(const DbkProcAddr_t& at, uint32_t size) {
    DbkProcAddr_t a = at;
    // Flag and offset are masked separately. A native offset 0x10 with a 5-byte instruction
    // becomes 0x15, and an IL address with the same numbers also becomes 0x15 but keeps its flag.
    a.u.wmcil.off = (at.u.wmcil.off & wmcILOffsetFlag) | ((at.u.wmcil.off + size) & ~wmcILOffsetFlag);
    return a;
}

// Compares module, function and offset but not the address form. As the IL flag is part of the
// offset, an IL address and a native one do not compare equal.
bool stmtStepSameAddr(const DbkProcAddr_t& a, const DbkProcAddr_t& b) {
    return a.u.wmcil.modId == b.u.wmcil.modId && a.u.wmcil.funcTok == b.u.wmcil.funcTok &&
           a.u.wmcil.off == b.u.wmcil.off;
}

bool stmtStepHasSource(uint32_t lineSize, const CodePos& cp) {
    return lineSize != 0 && cp.file_index > 0 && cp.line_no != 0;
}

// The IL offset of a managed address: its own for an IL address, the IL map's for a native one;
// false when the map gives none.
bool stmtStepILOffset(WMCFunction* f, const DbkProcAddr_t& at, uint32_t* ilOff) {
    if (at.u.wmcil.off & wmcILOffsetFlag) {
        *ilOff = at.u.wmcil.off & ~wmcILOffsetFlag;
        return true;
    }
    if (!f->auxInfo) f->loadAuxInfo();
    const WMCNamedWords* item = natToILMapItem(f->auxInfo, at.u.wmcil.off);
    // The word is read as signed, so a prolog entry of -2 yields false and not a huge IL offset.
    if (!item || int32_t(item->w[0]) < 0) return false;
    *ilOff = item->w[0];
    return true;
}

}  // namespace

WMCStmtStepHndlr::WMCStmtStepHndlr(IProc* proc, WMCProcServices* svc, WMCThread* t, bool into)
    : WMCEvHndlr(proc, svc, EvHndlrOp_STMT_STEP), thread(t), stepInto(into) {
    doCallBack = true;
    callSite.form = DAF_WMCIL;
    startAddr.form = DAF_WMCIL;
}

IThread* WMCStmtStepHndlr::inThread() { return thread; }

// Takes the starting line and, when the thread already stands on a call, the address just after it
// as the call site. Without source at the start the step is refused, because advance() needs a
// line to compare with.
EvHndlrState_t WMCStmtStepHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCStmtStepHndlr::start( tId %d )", int(thread->osThreadId()));
    dbkAssert(thread->IThread::threadState() == DbkTState_STOPPED);
    startAddr = thread->currentAddr();
    if (dbkDebugEnabled) dbkOds("startAddr %s", wmcAddrStr(startAddr));
    inStaticClassCtor = false;
    DbkProcAddr_t lineStart{};
    uint32_t lineSize = 0;
    wmcFindSourceLine(services->defaultEvaluator(), startAddr, &lineStart, &lineSize, &startPos);
    atSource = stmtStepHasSource(lineSize, startPos);
    StmtStepInstr in = stmtStepDecode(services, startAddr);
    if (in.isCall) {
        callSite = stmtStepAfter(startAddr, in.size);
        callSiteSet = true;
    }
    if (dbkDebugEnabled)
        dbkOds("WMCStmtStepHndlr::start tID %d  atSrc %d (%p,%d,%d) lineSz %d instr <%s>isCall %d ret %s ",
               int(thread->osThreadId()), int(atSource), reinterpret_cast<void*>(uintptr_t(startPos.symtab_no)),
               int(startPos.file_index), int(startPos.line_no), int(lineSize), in.text, int(in.isCall),
               callSiteSet ? wmcAddrStr(callSite) : "-");
    if (!atSource) {
        if (dbkDebugEnabled) dbkOds("ERROR: run to source not implemented");
        rv = DbkRetVal(DbkErr_STEP_AT_NO_SOURCE, false);
        return refuse(EvHndlrState_COMPLETED);
    }
    DbkRetVal rc = waitOnInstrStep();
    if (!rc.isDeferred()) {
        rv = rc;
        return refuse(EvHndlrState_COMPLETED);
    }
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    return state = EvHndlrState_ACTIVE;
}

DbkRetVal WMCStmtStepHndlr::waitOnInstrStep() {
    auto* step = new WMCInstrStepHndlr(iProc, services, thread, false, stepInto, true);
    // Only advance() sets this flag to true, when the thread stands in a static class constructor.
    // The explicit range makes the next step leave the constructor and not walk its lines.
    if (inStaticClassCtor) step->setStepRange(1, 2);
    if (dbkDebugEnabled)
        dbkOds("WMCStmtStepHndlr::waitOnInstrStep() hndlr 0x%x stepInto %d inStaticClassCtor %d",
               unsigned(uintptr_t(step)), int(stepInto), int(inStaticClassCtor));
    DbkRetVal rc = services->handlerManager()->addHndlr(step);
    if (!rc.isDeferred()) {
        // The server made no stepper (the manager has the refused handler already): the step
        // fails with that result, as the thread's stepper says, without an assertion report.
        if (dbkDebugEnabled) dbkOds("WMCStmtStepHndlr::waitOnInstrStep() no server step");
        return rc;
    }
    pendingInstrStep = step;
    // The registration uses the step as its key and follows its acceptance, so a refused step
    // leaves neither a registration nor a pending pointer behind.
    services->handlerManager()->registerHndlr(DbgEv_HNDLR_COMPLETION, this, nullptr, step, false);
    return rc;
}

// Lets the process run on. The caller registers the call-site breakpoint first, since that event
// is what brings control back to advance().
void WMCStmtStepHndlr::waitOnRun() {
    if (dbkDebugEnabled) dbkOds("WMCStmtStepHndlr::waitOnRun()");
    auto* run = new WMCProcRunHndlr(iProc, services, false);
    DbkRetVal rc = services->handlerManager()->addHndlr(run);
    if (!rc.isOk()) dbkAssert(rc.isOk() && run->state == EvHndlrState_COMPLETED);
}

void WMCStmtStepHndlr::finish() {
    thread->changeWhyStopped(DbkTStop_STEP_DONE);
    services->setProcContinue(ContVal_NO_CONTINUE, 0);
    state = EvHndlrState_COMPLETED;
}

void WMCStmtStepHndlr::continueStepping(bool isCall, uint32_t instrLen, const DbkProcAddr_t& here) {
    // The first call met is kept until the thread gets back to its return address, so calls nested
    // deeper do not replace the outermost way back. A new call site also restarts the count of
    // stops without source.
    if (!callSiteSet && isCall) {
        callSite = stmtStepAfter(here, instrLen);
        callSiteSet = true;
        if (dbkDebugEnabled) dbkOds("new callSite %s", wmcAddrStr(callSite));
        nSourceLess = 0;
    }
    // A step the server will not make ends the statement step where the thread stands.
    if (!waitOnInstrStep().isDeferred()) finish();
}

// Judges one stop. It first settles what ended the wait, then gathers facts about the address
// (source, prolog, same place, constructor), and finally picks between stepping on, finishing and
// running to the call site. The later adjustments override the earlier ones, so their order
// matters.
void WMCStmtStepHndlr::advance(DbgEvent* dev) {
    auto* ev = static_cast<WMCEvent*>(dev);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("WMCStmtStepHndlr::advance(%s) tId %d callSiteSet %d cRetAddr %s", evCodeName(ev->eventCode),
                    int(thread->osThreadId()), int(callSiteSet), wmcAddrStr(callSite));
    bool stepDone = false, stoppedByBkPt = false, interrupted = false, noFurtherStep = false;
    WMCEvHndlrMgr* mgr = services->handlerManager();

    // 1.
    inStaticClassCtor = false;
    DbkProcAddr_t here = thread->currentAddr();
    if (dbkDebugEnabled) dbkOds("thisAddr %s", wmcAddrStr(here));

    // 2. What ended the wait.
    bool leftCallSite = false;
    if (ev->eventCode == DbgEv_HNDLR_COMPLETION) {
        auto* done = reinterpret_cast<WMCInstrStepHndlr*>(ev->data[0]);
        if (done != pendingInstrStep) {
            dbkAssertFct("!\"unexpected hndlr completion\"", __FILE__, __LINE__);
            return;
        }
        stepDone = true;
        if (dbkDebugEnabled)
            dbkOds(" completion of pending ISHndlr %p byBkPt %d byExitorErr %d ", static_cast<void*>(done),
                   int(done->endedByBkPt), int(done->endedByExitOrErr));
        // A breakpoint ended the inner step. If the process was told not to continue, that counts
        // as a real stop; otherwise the step was merely interrupted. The continue value is then
        // reset so that this handler's own decision applies; finish() sets it again.
        if (done->endedByBkPt) {
            if (services->procContinue() == ContVal_NO_CONTINUE)
                stoppedByBkPt = true;
            else
                interrupted = true;
            services->setProcContinue(ContVal_NOT_SET, 0);
        }
        if (done->endedByExitOrErr) noFurtherStep = true;
        pendingInstrStep = nullptr;
        leftCallSite = callSiteSet && stmtStepSameAddr(here, callSite);
    } else if (ev->eventCode == DbgEv_EXEC_BKPT) {
        // This event comes from the breakpoint registered at the call site, so no address
        // comparison is needed.
        leftCallSite = true;
    } else {
        leftCallSite = callSiteSet && stmtStepSameAddr(here, callSite);
    }
    if (leftCallSite) {
        // The registration is looked up by the address of callSite, so it is removed before the
        // flag is cleared and a later call can overwrite the value.
        mgr->unregisterHndlr(DbgEv_EXEC_BKPT, this, thread, &callSite);
        callSiteSet = false;
    }

    // 3.
    bool noAddress = here.u.wmcil.modId == 0 && here.u.wmcil.funcTok == 0 && here.u.wmcil.off == 0;

    // 4.
    WMCEvaluator* eval = services->defaultEvaluator();
    DbkProcAddr_t lineStart{};
    uint32_t lineSize = 0;
    CodePos pos{};
    wmcFindSourceLine(eval, here, &lineStart, &lineSize, &pos);
    bool haveSource = stmtStepHasSource(lineSize, pos);
    WMCFunction* startFunc = findFunctionAt(eval, startAddr);
    WMCFunction* func = findFunctionAt(eval, here);

    // 5. The prolog of a function the step entered is not yet its first line.
    if (haveSource && func && func != startFunc && !(here.u.wmcil.off & wmcILOffsetFlag)) {
        if (!func->auxInfo) func->loadAuxInfo();
        const WMCNamedWords* item = natToILMapItem(func->auxInfo, here.u.wmcil.off);
        if (item && int32_t(item->w[0]) == stmtStepPrologIL) {
            if (dbkDebugEnabled) dbkOds("prolog haveSource ignored");
            // The count restarts at the prolog, so entering a function gives it the full allowance
            // of steps before the run to the call site.
            nSourceLess = 0;
            haveSource = false;
        }
    }

    // 6. Still on the start line, or inside a line's IL range without standing at its start.
    bool samePlace = false;
    if (haveSource && pos.symtab_no == startPos.symtab_no && pos.file_index == startPos.file_index) {
        if (pos.line_no != startPos.line_no) {
            lineChanged = true;
            uint32_t ilOff = 0;
            if (func && stmtStepILOffset(func, here, &ilOff) && !offStartsILrange(func->symInfo, ilOff))
                samePlace = true;
        } else if (!lineChanged) {
            samePlace = true;
        }
    }

    // 7.
    StmtStepInstr in = stmtStepDecode(services, here);
    // Both the name and the static attribute must match before the next step is given the
    // constructor range.
    if (func && func->name && std::strcmp(func->name, ".cctor") == 0) {
        if (!func->auxInfo) func->loadAuxInfo();
        if (func->auxInfo && func->auxInfo->funcInfo && (func->auxInfo->funcInfo->word & stmtStepStaticAttr)) {
            inStaticClassCtor = true;
            if (dbkDebugEnabled) dbkOds("inStaticClassCtor set");
        }
    }

    // 8.
    if (dbkDebugEnabled) {
        dbkOds(
            " done:(iStep %d ) currAddr %s <%s> hvSsrc %d (%p %d %d) smPlc %d hitBkPt %d noStep %d func(%s->%s) "
            "nSrcLess %d stepIntr %d",
            int(stepDone), wmcAddrStr(here), in.text, int(haveSource),
            reinterpret_cast<void*>(uintptr_t(pos.symtab_no)), int(pos.file_index), int(pos.line_no), int(samePlace),
            int(stoppedByBkPt), int(noFurtherStep), startFunc ? startFunc->name : "?", func ? func->name : "?",
            int(nSourceLess), int(interrupted));
        dbkOds("callSiteSet %d %s", int(callSiteSet), wmcAddrStr(callSite));
    }

    // 9.
    bool isCall = in.isCall;
    // A breakpoint hit where there is source ends the step even on the starting line.
    if (stoppedByBkPt) samePlace = false;
    // With both flags cleared, an interrupted step takes no further instruction steps from a known
    // function: it runs to the call site if one is set and otherwise finishes.
    if (interrupted) {
        samePlace = false;
        haveSource = false;
    }
    // Outside any known function the thread is stepped further, but no call site is taken from
    // such an address.
    if (!func) {
        samePlace = true;
        isCall = false;
    }
    // This comes after the unknown-function case so that an exit or error wins over it and no new
    // step is requested.
    if (noFurtherStep) samePlace = false;

    // 10.
    if (samePlace) {
        continueStepping(isCall, in.size, here);
        return;
    }
    // 11.
    if (noFurtherStep || haveSource) {
        finish();
        return;
    }
    // 12. No source here.
    if (!interrupted && (func == startFunc || noAddress || ++nSourceLess < maxSourceLessSteps)) {
        // The counter grows only for stops with an address outside the starting function, as the
        // earlier conditions cut the test short. Starting from 0, the first 49 such stops step on
        // and the 50th falls through to the call site.
        continueStepping(isCall, in.size, here);
        return;
    }
    if (callSiteSet) {
        // The breakpoint must be in place before the process runs, or the thread could pass the
        // call site unnoticed.
        if (!mgr->registerHndlr(DbgEv_EXEC_BKPT, this, thread, &callSite, false)) {
            // The server refused the breakpoint: the step ends here rather than run on unwatched.
            if (dbkDebugEnabled) dbkOds("call-site breakpoint refused");
            finish();
            return;
        }
        waitOnRun();
        return;
    }
    // With no call site to return to, the step ends where the thread stands, even without source.
    finish();
}
