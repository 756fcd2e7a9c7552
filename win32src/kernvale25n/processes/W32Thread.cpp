#include "W32Thread.h"

#include <cstring>
#include <string>

#include "ApiLock.h"
#include "BackEndHooks.h"
#include "ContinueParms.h"
#include "DbkAssert.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"
#include "Eval32.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "InstrStepIntoHndlr.h"
#include "InstrStepOverHndlr.h"
#include "NatEval32.h"
#include "NatNames.h"
#include "NatProc.h"
#include "NatSession.h"
#include "ReturnFromFunctionHndlr.h"
#include "StmtStepHndlr.h"
#include "W32Proc.h"
#include "W32TContext.h"

namespace {

HRESULT w32ThreadFreezeThawRefused() { return HRESULT(DbkRetVal(DbkErr_THREAD_INVALID_FREEZE_THAW, false).hr()); }

// The process's evaluator whose function call into the debuggee is under way, or none: while it
// runs, the evaluators keep what they set up for the call.
kvn::NatEval32* w32ThreadPendingFuncCall(IProc* proc) {
    if (!proc) return nullptr;
    IListIter<IEvaluator> it(proc->evaluators);
    while (IEvaluator* e = it.next())
        if (auto* ev = dynamic_cast<kvn::NatEval32*>(e); ev && ev->fcallHndlr) return ev;
    return nullptr;
}

}  // namespace

namespace kvn {

const char* baseName(const char* path) {
    if (!path) return path;
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

char* newStrCopy(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

bool ThreadRunState::toggleIdeFrozen(bool freeze) {
    if (dbkDebugEnabled) dbkOds("ThreadRunState::toggleIdeFrozen( %d ) ideFrozen %d", int(freeze), int(ideFrozen));
    if (thread.threadState() != DbkTState_STOPPED) return false;
    if (freeze && !ideFrozen) {
        ideFrozen = true;
        thread.changeWhyStopped(DbkTStop_IDE_FROZEN);
        freezeSuspendCount = natDebugApi().suspendThread(thread.threadHandle);
        if (dbkDebugEnabled) dbkOds("ThreadRunState::toggleIdeFrozen freezeSuspendCount %d", int(freezeSuspendCount));
        return true;
    }
    if (!freeze && ideFrozen) {
        ideFrozen = false;
        thread.changeWhyStopped(DbkTStop_RES_FAULT);
        const uint32_t n = natDebugApi().resumeThread(thread.threadHandle);
        if (dbkDebugEnabled)
            dbkOds("ThreadRunState::toggleIdeFrozen resumeCount %d freezeCount %d", int(n), int(freezeSuspendCount));
        if (n - 1 != freezeSuspendCount) dbkAssertFct("suspCount-1 == freezeSuspendCount", __FILE__, __LINE__);
        return true;
    }
    return false;
}

W32Thread::W32Thread(NatSession& session, NatProc* proc, DbkThreadId_t dbkThreadId, const W32CreateThreadInfo& info,
                     uint32_t osThreadId, IDbkThreadClntOps* callBacks)
    : NatThread(DbkThreadTy_NATIVE, session, proc, dbkThreadId, osThreadId, callBacks),
      haveThreadInfo(true),
      reportedHandle(info.hThread),
      threadLocalBase(info.lpThreadLocalBase),
      startAddress(info.lpStartAddress),
      threadHandle(reinterpret_cast<NatHandle>(uintptr_t(info.hThread))) {
    commonInit();
}

W32Thread::W32Thread(NatSession& session, NatProc* proc, DbkThreadId_t dbkThreadId, NatHandle threadHandle,
                     uint32_t osThreadId, IDbkThreadClntOps* callBacks)
    : NatThread(DbkThreadTy_NATIVE, session, proc, dbkThreadId, osThreadId, callBacks), threadHandle(threadHandle) {
    commonInit();
}

void W32Thread::commonInit() {
    context = new W32TContext(this, threadHandle);
    interpretedThread = nullptr;
    currEval = nullptr;
    _whySuspended = DbkTSuspend_NOT_SUSPENDED;
    setCurrEvaluator(nullptr);
}

W32Thread::~W32Thread() {
    if (context) context->Release();
}

void W32Thread::DbkRelease() {
    if (dbkDebugEnabled) dbkOds("W32Thread::DbkRelease osId 0x%x", unsigned(_osThreadId));
    if (IThread* interp = interpretedThread) {
        interpretedThread = nullptr;
        interp->DbkRelease();
    }
    if (W32TContext* c = context) {
        context = nullptr;
        c->Release();
    }
    NatThread::DbkRelease();
}

IDbkTContext* W32Thread::iGetContext() { return context; }

void W32Thread::setCurrEvaluator(IEvaluator* e) {
    if (e && e == currEval) return;
    IEvaluator* next = dynamic_cast<Eval32*>(e) ? e : nullptr;
    if (!next && iProc) {
        IEvaluator* byDefault = iProc->findEvaluator(iProc->_initEvalTy);
        if (dynamic_cast<Eval32*>(byDefault)) next = byDefault;
    }
    currEval = next;
}

void W32Thread::interpThreadExit(bool release) {
    IThread* interp = interpretedThread;
    if (dbkDebugEnabled)
        dbkOds("W32Thread::interpThreadExit osTid %lx dbkTid %lx", static_cast<unsigned long>(_osThreadId),
               static_cast<unsigned long>(_dbkThreadId));
    if (!interp) {
        dbkAssertFct("interpretedThread", __FILE__, __LINE__);
        return;
    }
    // Kept alive through the notifications. A process that lists the interpreted thread drops it
    // from its list, which lets it go: this thread forgets it then.
    interp->AddRef();
    const bool listed = iProc && iProc->threads.isOnList(interp);
    if (listed) iProc->delThread(interp, false);
    interp->threadState(DbkTState_NONE);
    if (iProc && iProc->callBacks) {
        if (dbkDebugEnabled)
            dbkOds("ntfyThreadGone osTid:%lu dbkTid:%lu", static_cast<unsigned long>(interp->osThreadId()),
                   static_cast<unsigned long>(interp->_dbkThreadId));
        iProc->callBacks->ntfyThreadGone(interp->_dbkThreadId);
    }
    if (release || listed) {
        interpretedThread = nullptr;
        if (!listed) interp->DbkRelease();
    }
    interp->Release();
}

HRESULT DBK_CALL W32Thread::threadOsInfo(DbkThreadOsInfo* info) {
    DBK_API_ENTER(&session, "W32Thread::threadOsInfo")
    if (!iProc || iProc->_procState != DbkPState_MAPPED || _threadState == DbkTState_NONE)
        return HRESULT(DbkRetVal(DbkErr_PROC_NOT_INITIALIZED, false).hr());
    if (!info) return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr());
    std::memset(info, 0, sizeof *info);
    info->threadTy = ThreadOsInfoTy_WIN32;
    info->threadId = _osThreadId;
    DbkThreadOsInfoWin32& w = info->os.win32;
    w.threadHandle = threadHandle;
    static_assert(sizeof(DbkExceptDebugInfo32) == sizeof(W32ExceptionInfo));
    w.threadExceptInfo = reinterpret_cast<DbkExceptDebugInfo32*>(&lastException);
    w.waitChainInfoAvail = FALSE;
    if ((session.isVista || session.isWin7Up) && waitChain.needsQuery) {
        session.waitChainInfo.getChain(*this);
        waitChain.needsQuery = false;
    }
    if (!waitChain.needsQuery && waitChain.valid) {
        w.waitChainInfoAvail = TRUE;
        w.cycleDetected = waitChain.cycleDetected;
        w.isBlocked = waitChain.isBlocked;
        if (waitChain.descr && *waitChain.descr) w.blockedStr = waitChain.descr;
    }
    if (!haveThreadInfo || threadLocalBase == 0) findThreadLocalBase();
    w.threadInfoBase = threadLocalBase;
    return S_OK;
    DBK_API_LEAVE
}

void W32Thread::findThreadLocalBase() {
    RegState* regs = nullptr;
    if (context) context->regs(&regs);
    if (!regs) return;
    W32LdtEntry entry{};
    if (!natDebugApi().getThreadSelectorEntry(threadHandle, regs->r32.fs, entry)) return;
    const uint32_t base = uint32_t(entry.BaseLow) | uint32_t(entry.BaseMid) << 16 | uint32_t(entry.BaseHi) << 24;
    threadLocalBase = base;
    // The TEB points at itself: a base that does not is not this thread's TEB.
    uint32_t self = 0;
    const int32_t nRead = iProc ? iProc->getMemInternal(base + 24, &self, 4) : 0;
    if (!(nRead == 4 && self == base)) dbkAssertFct("nRead == sizeof(ADDRESS) && self == addr", __FILE__, __LINE__);
    if (!haveThreadInfo) {
        reportedHandle = uint32_t(uintptr_t(threadHandle));
        startAddress = 0;
        haveThreadInfo = true;
    }
}

HRESULT DBK_CALL W32Thread::run() {
    DBK_API_ENTER(&session, "W32Thread::run")
    return runState.toggleIdeFrozen(false) ? S_OK : w32ThreadFreezeThawRefused();
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Thread::stop() {
    DBK_API_ENTER(&session, "W32Thread::stop")
    return runState.toggleIdeFrozen(true) ? S_OK : w32ThreadFreezeThawRefused();
    DBK_API_LEAVE
}

HRESULT W32Thread::startStep(EvHndlr* hndlr) {
    auto* proc = dynamic_cast<W32Proc*>(iProc);
    if (runState.ideFrozen || !proc || !proc->evHndlrs) {
        delete hndlr;
        return runState.ideFrozen ? w32ThreadFreezeThawRefused()
                                  : HRESULT(hndlrRefusedStart(DbkErr_PROC_NOT_INITIALIZED).hr());
    }
    return HRESULT(proc->evHndlrs->addHndlr(hndlr).hr());
}

HRESULT DBK_CALL W32Thread::stmtStep(BOOL runToFirstSource) {
    DBK_API_ENTER(&session, "W32Thread::stmtStep")
    if (dbkDebugEnabled) dbkOds("stmtStep osTId 0x%x runto1stsource %d ", unsigned(_osThreadId), int(runToFirstSource));
    return startStep(new StmtStepHndlr(dynamic_cast<W32Proc*>(iProc), this, true, runToFirstSource != 0));
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Thread::stmtStepOver(BOOL runToFirstSource) {
    DBK_API_ENTER(&session, "W32Thread::stmtStepOver")
    if (dbkDebugEnabled)
        dbkOds("stmtStepOver osTId 0x%x runto1stsource %d ", unsigned(_osThreadId), int(runToFirstSource));
    return startStep(new StmtStepHndlr(dynamic_cast<W32Proc*>(iProc), this, false, runToFirstSource != 0));
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Thread::instrStep() {
    DBK_API_ENTER(&session, "W32Thread::instrStep")
    if (dbkDebugEnabled) dbkOds("instrStep osTId 0x%x ", unsigned(_osThreadId));
    return startStep(new InstrStepIntoHndlr(dynamic_cast<W32Proc*>(iProc), this));
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Thread::instrStepOver() {
    DBK_API_ENTER(&session, "W32Thread::instrStepOver")
    if (dbkDebugEnabled) dbkOds("instrStepOver osTId 0x%x ", unsigned(_osThreadId));
    return startStep(new InstrStepOverHndlr(dynamic_cast<W32Proc*>(iProc), this));
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Thread::returnFromFunction() {
    DBK_API_ENTER(&session, "W32Thread::returnFromFunction")
    if (dbkDebugEnabled) dbkOds("returnFromFunction osTId 0x%x ", unsigned(_osThreadId));
    return startStep(new ReturnFromFunctionHndlr(dynamic_cast<W32Proc*>(iProc), this));
    DBK_API_LEAVE
}

void W32Thread::suspend() {
    const DbkTSuspend_t before = _whySuspended;
    if (dbkDebugEnabled)
        dbkOds("W32Thread::suspend(1) dbkTId %d osTid 0x%x whySusp %d->%d prevSuspCount %d inApp %d ideFreze %d",
               int(_dbkThreadId), unsigned(_osThreadId), int(before), int(before), int(runState.prevSuspCount),
               int(runState.inApp), int(runState.ideFrozen));
    if (runState.ideFrozen) {
        if (dbkDebugEnabled) dbkOds("W32Thread::suspend(1) suspending frozen thread");
        setWhySuspended(DbkTSuspend_SUSPENDED);
        return;
    }
    runState.inApp = false;
    runState.prevSuspCount = natDebugApi().suspendThread(threadHandle);
    const bool failed = runState.prevSuspCount == 0xFFFFFFFFu;
    if (failed) {
        if (dbkDebugEnabled) dbkOds("ERROR! W32Thread::suspend SuspendThread failed");
    } else if (runState.prevSuspCount > 0) {
        runState.inApp = true;
        if (dbkDebugEnabled) dbkOds("W32Thread::suspending a suspended Thread");
    }
    if (!failed) {
        if (before == DbkTSuspend_EVENT_SYMPATHY)
            setWhySuspended(DbkTSuspend_EVENTSYMPATHY_AND_SUSPENDED);
        else if (before == DbkTSuspend_EVENT_REPORTED)
            setWhySuspended(DbkTSuspend_EVREPORTED_AND_SUSPENDED);
        else
            setWhySuspended(DbkTSuspend_SUSPENDED);
    }
    if (dbkDebugEnabled)
        dbkOds("W32Thread::suspend(2) dbkTId %d osTid 0x%x whySusp %d->%d prevSuspCount %d", int(_dbkThreadId),
               unsigned(_osThreadId), int(before), int(_whySuspended), int(runState.prevSuspCount));
}

void W32Thread::resume() {
    const DbkTSuspend_t why = _whySuspended;
    if (dbkDebugEnabled)
        dbkOds("W32Thread::resume() dbkTId %d osId 0x%x whySusp %d prevSuspCount %d inApp %d ideFrozen %d",
               int(_dbkThreadId), unsigned(_osThreadId), int(why), int(runState.prevSuspCount), int(runState.inApp),
               int(runState.ideFrozen));
    const bool firstChance = (_stopMask & DbkTStop_1STCHANCE) != 0;
    markSuspended(DbkTSuspend_NOT_SUSPENDED);
    auto* proc = dynamic_cast<NatProc*>(iProc);
    ContVal_t contVal = ContVal_CONTINUE;
    // A first-chance exception goes back to the debuggee unless the client asked, once, for it to
    // count as handled.
    if (firstChance && proc && !proc->takeOnResumeSetHandled(TRUE)) contVal = ContVal_EXCPT_CONTINUE;
    const auto queueContinue = [&] {
        if (proc) continueParmsOf(session).set(contVal, *proc);
    };
    switch (why) {
        case DbkTSuspend_EVENT_REPORTED: queueContinue(); break;
        case DbkTSuspend_EVENT_SYMPATHY: break;
        case DbkTSuspend_EVREPORTED_AND_SUSPENDED:
            queueContinue();
            if (runState.ideFrozen) {
                if (dbkDebugEnabled) dbkOds("W32Thread::resume EVREPORTED attempt to resume frozen thread");
                setWhySuspended(DbkTSuspend_SUSPENDED);
            } else {
                const uint32_t n = natDebugApi().resumeThread(threadHandle);
                if (n - 1 != runState.prevSuspCount) {
                    if (dbkDebugEnabled)
                        dbkOds("W32Thread::run EvReportedAndSuspended : Resume()->%d, prev %d", int(n),
                               int(runState.prevSuspCount));
                    dbkAssertFct("(!\"W32ThreadResume::unexpected suspend count\")", __FILE__, __LINE__);
                }
            }
            break;
        case DbkTSuspend_SUSPENDED:
        case DbkTSuspend_EVENTSYMPATHY_AND_SUSPENDED:
            if (runState.ideFrozen) {
                if (dbkDebugEnabled) dbkOds("W32Thread::resume EVSYMP attempt to resume frozen thread");
                setWhySuspended(DbkTSuspend_SUSPENDED);
            } else {
                const uint32_t n = natDebugApi().resumeThread(threadHandle);
                if (n - 1 != runState.prevSuspCount && dbkDebugEnabled)
                    dbkOds("ERROR W32Thread::run Suspended : Resume()->%d, prev %d", int(n),
                           int(runState.prevSuspCount));
            }
            break;
        default:
            if (dbkDebugEnabled) dbkOds("ERROR W32ThreadResume::unexpected suspend state %d", int(why));
            break;
    }
    checkWMHooks();
}

void W32Thread::markSuspended(DbkTSuspend_t why) {
    if (dbkDebugEnabled) dbkOds("W32Thread::markSuspended(%s) osId 0x%x", tSuspendStr(int(why)), unsigned(_osThreadId));
    if (why == DbkTSuspend_NOT_SUSPENDED) {
        NatThread::markSuspended(why);
        if (NatEval32* pending = w32ThreadPendingFuncCall(iProc)) {
            if (dbkDebugEnabled)
                dbkOds("skipping resetEvalInit : evalFCallPending 0x%x", unsigned(uintptr_t(pending->fcallHndlr)));
        } else {
            callStack.clear();
            if (iProc) {
                IListIter<IEvaluator> it(iProc->evaluators);
                while (IEvaluator* e = it.next())
                    if (auto* ev = dynamic_cast<Eval32*>(e)) ev->reset();
            }
        }
        if (context) context->set();
    } else {
        if (context) context->get();
        NatThread::markSuspended(why);
    }
}

}  // namespace kvn
