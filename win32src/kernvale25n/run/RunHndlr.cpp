/*
 * Queues handlers until the threads of a process run, reach source or stop, and wakes them with a
 * reduce event. addWaitingHndlr first tries runThreads, which may pick one thread (threadToStep)
 * to be stepped over its breakpoint alone; the rest then waits for that step's event. advance
 * turns incoming events into one result value, and matchWaiters compares it with the waiting
 * entries. srcProt and runningProt record which protection is on, while protectRequested carries
 * the wish for one from addWaitingHndlr to the place that sets it just before threads resume.
 */
#include "RunHndlr.h"

#include "AddrBreakHndlr.h"
#include "BackEndHooks.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "IEvaluator.h"
#include "NatSession.h"
#include "RunHndlrCallBack.h"
#include "W32EvThread.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kvn {

namespace {

bool runHndlrReporting(const W32Thread& t) {
    return t._whySuspended == DbkTSuspend_EVENT_REPORTED || t._whySuspended == DbkTSuspend_EVREPORTED_AND_SUSPENDED;
}

uint32_t runHndlrCurIp(W32Thread& t) { return t.context ? t.context->currIp() : 0; }

// The start of the source line holding addr; false when addr lies on no line.
bool runHndlrLineStart(W32Proc& proc, uint32_t addr, uint32_t* start) {
    DbkProcAddr_t at{};
    at.form = DAF_32;
    at.u.a32.off = addr;
    IEvaluator* e = proc.evaluatorAtAddr(at);
    if (!e) return false;
    DbkProcAddr_t lineStart{};
    CodePos cp{0, 0, 0};
    const int32_t size = e->findSourceLine(at, &lineStart, &cp);
    // A size of zero or less and line number 0 both count as no line. *start is not written then,
    // so callers set it to 0 beforehand.
    if (size <= 0 || cp.line_no == 0) return false;
    *start = lineStart.u.a32.off;
    return true;
}

// fn is a plain function pointer, so the lambdas passed in cannot capture; what they need, such as
// the process, travels through ctx.
void runHndlrEachThread(W32Proc& proc, void (*fn)(W32Thread& t, void* ctx), void* ctx) {
    IListIter<IThread> it(proc.threads);
    while (IThread* th = it.next())
        if (auto* t = dynamic_cast<W32Thread*>(th)) fn(*t, ctx);
}

#ifdef _WIN32
BOOL CALLBACK stopHndlrEnumThreadProc(HWND hWnd, LPARAM) {
    if (dbkDebugEnabled) dbkOds("stopHndlrEnumThreadProc hWnd 0x%x", unsigned(uintptr_t(hWnd)));
    // Posting returns without waiting for the window's thread. That matters because stopThreads
    // calls this while the thread is still held and could not answer.
    PostMessageA(hWnd, 0, 0, 0);
    return TRUE;
}
#endif

}  // namespace

void postNullMessageToThreadWindows(uint32_t osThreadId) {
#ifdef _WIN32
    EnumThreadWindows(DWORD(osThreadId), stopHndlrEnumThreadProc, 0);
#else
    (void)osThreadId;
#endif
}

const char* runWaitKindStr(uint32_t kind) {
    switch (kind) {
        case RunWaitKind_ALL_RUN: return "ALL_RUN";
        case RunWaitKind_ANY_AT_SOURCE: return "ANY_AT_SOURCE";
        case RunWaitKind_ONE_AT_SOURCE: return "ONE_AT_SOURCE";
        case RunWaitKind_ANY_STOPPED: return "ANY_STOPPED";
        default: return "UNKNOWN";
    }
}

// The cast also gives null when runHndlr holds some other kind of handler, so callers test the
// result before use.
RunHndlr* runHndlrOf(W32Proc& proc) { return dynamic_cast<RunHndlr*>(proc.runHndlr); }

void fillRunHooks(NatBackEnd& b) {
    b.runNoContinue = [](NatProc& proc) -> uint32_t {
        auto* w32 = dynamic_cast<W32Proc*>(&proc);
        if (RunHndlr* run = w32 ? runHndlrOf(*w32) : nullptr) run->procHandleNoContinue();
        return 0;
    };
}

RunHndlr::RunHndlr(W32Proc* p) : EvHndlr(EvHndlrOp_RUN, p, true) { mask = DbgEvent::REDUCE; }

W32Proc& RunHndlr::proc() { return *static_cast<W32Proc*>(iProc); }

// Accepts a null ret, and reports a deferred start because the coordinator stays active and has no
// end of its own to announce.
EvHndlrState_t RunHndlr::start(DbkRetVal* ret) {
    const DbkRetVal rv = hndlrDeferredStart(*this, false);
    if (ret) *ret = rv;
    return EvHndlrState_ACTIVE;
}

void RunHndlr::cancel() { dbkAssertFct("(!\" default handler should never be deleted\")", __FILE__, __LINE__); }

void RunHndlr::printHndlr() {
    if (!dbkDebugEnabled) return;
    EvHndlr::printHndlr();
    for (const WaitEntry& e : waiting)
        dbkOds("  %s hndlr 0x%x ifThread 0x%x", runWaitKindStr(e.kind), unsigned(uintptr_t(e.hndlr)),
               unsigned(e.ifThread ? e.ifThread->osThreadId() : 0));
}

DbkRetVal RunHndlr::addWaitingHndlr(RunWaitKind kind, EvHndlr* hndlr, W32Thread* ifThread) {
    if (dbkDebugEnabled)
        dbkOds("RunHndlr::addWaitingHndlr(%s) hndlr 0x%x ifThreadId 0x%x", runWaitKindStr(kind),
               unsigned(uintptr_t(hndlr)), unsigned(ifThread ? ifThread->osThreadId() : 0));
    // Set before runThreads is called, since runThreads reads the request and puts the protection
    // on just before it resumes the threads.
    if (kind != RunWaitKind_ALL_RUN) protectRequested = true;
    DbkRetVal ret;
    // ANY_STOPPED skips runThreads altogether. For the other kinds a true result means the wait is
    // already over, so ret stays at its default and no entry is made.
    if (kind == RunWaitKind_ANY_STOPPED || !runThreads()) {
        if (dbkDebugEnabled) dbkOds("RunHndlr defer");
        waiting.push_back(WaitEntry{hndlr, kind, ifThread});
        ret = hndlrDeferredStart(*this, false);
    }
    // Comes after the entry is queued, because stopThreads lets the threads go again and the event
    // that follows must find the entry in the list.
    if (kind == RunWaitKind_ANY_STOPPED) stopThreads();
    return ret;
}

// A handler may have several entries, so the walk goes on after a hit. erase returns the next
// entry, which is why the iterator advances just in the other branch.
void RunHndlr::removeEntriesOf(EvHndlr* hndlr) {
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (it->hndlr != hndlr) {
            ++it;
            continue;
        }
        if (dbkDebugEnabled)
            dbkOds("delWaitingHndlr deleting %s hndlr 0x%x ifThread 0x%x", runWaitKindStr(it->kind),
                   unsigned(uintptr_t(hndlr)), unsigned(it->ifThread ? it->ifThread->osThreadId() : 0));
        it = waiting.erase(it);
    }
}

// Source entries need srcProt and ANY_STOPPED entries need runningProt; one such pair keeps
// everything as it is. With srcProt set and just an ALL_RUN entry left, for example, the loop
// finds no user, both flags drop and a single protectSource(false, 0) follows.
void RunHndlr::liftUnneededProtection() {
    if (!srcProt && !runningProt) return;
    for (const WaitEntry& e : waiting) {
        const bool atSource = e.kind == RunWaitKind_ANY_AT_SOURCE || e.kind == RunWaitKind_ONE_AT_SOURCE;
        if ((atSource && srcProt) || (e.kind == RunWaitKind_ANY_STOPPED && runningProt)) return;
    }
    srcProt = runningProt = false;
    if (dbkDebugEnabled) dbkOds("delWaitingHndlr protectSource->FALSE");
    proc().protectSource(false, 0);
}

// Takes a handler out of both places that can point to it: the threads' stepOverInstrHndlr and the
// waiting list. A handler that ends must pass through here, or a later event would be sent to it.
void RunHndlr::delWaitingHndlr(EvHndlr* hndlr) {
    IListIter<IThread> it(proc().threads);
    while (IThread* th = it.next()) {
        auto* t = dynamic_cast<W32Thread*>(th);
        if (!t || !t->stepOverInstrHndlr || static_cast<EvHndlr*>(t->stepOverInstrHndlr) != hndlr) continue;
        if (dbkDebugEnabled)
            dbkOds("delWaitingHndlr:: clearing stepOverInstrHndlr %p for tOsId %p",
                   static_cast<void*>(t->stepOverInstrHndlr), reinterpret_cast<void*>(uintptr_t(t->osThreadId())));
        t->stepOverInstrHndlr = nullptr;
    }
    const size_t before = waiting.size();
    removeEntriesOf(hndlr);
    if (waiting.size() != before) liftUnneededProtection();
    // With no one left waiting for the run, the coordinator also withdraws as the recipient of the
    // pending step over a breakpoint.
    if (waiting.empty() && threadToStep && threadToStep->standsOn) threadToStep->standsOn->delStepOverHndlr(this);
}

// Works in two passes: the first holds the stopped threads and looks for one that must be stepped
// over a breakpoint, the second resumes them when there is none. False means that a later event,
// the end of a step or a source hit, has to finish the job through advance.
bool RunHndlr::runThreads() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("RunHndlr::runThreads() threadToStep osId 0x%x",
                    unsigned(threadToStep ? threadToStep->osThreadId() : 0));
    W32Proc& p = proc();
    bool anyStopped = false;
    {
        IListIter<IThread> it(p.threads);
        while (IThread* th = it.next()) {
            auto* t = dynamic_cast<W32Thread*>(th);
            if (!t) continue;
            if (t->frozenCount() != 0) {
                if (dbkDebugEnabled) dbkOds("RunHndlr::runThreads() dbkTid %d frozen, ignored", int(t->_dbkThreadId));
                continue;
            }
            if (t->_threadState != DbkTState_STOPPED) continue;
            anyStopped = true;
            // Stopped threads are held before the choice is made, so that the chosen one can
            // execute its instruction while the others stay still.
            if (!p.isHeld(t)) t->suspend();
            if (t != threadToStep) t->standsOn = nullptr;
            // One thread is stepped at a time. If two stand on breakpoints, the second is found
            // when advance clears threadToStep after the first step and calls runThreads again.
            if (threadToStep) continue;
            const uint32_t curAddr = runHndlrCurIp(*t);
            const bool reporting = runHndlrReporting(*t);
            AddrBreakHndlr* abh = p.evHndlrs->findAddrBreakHndlr(curAddr, 0);
            if (dbkDebugEnabled)
                dbkOds("runThreads : tOSId 0x%x reporting %d curAddr 0x%x abh 0x%x last BkPt 0x%x evNum %d",
                       unsigned(t->osThreadId()), int(reporting), unsigned(curAddr), unsigned(uintptr_t(abh)),
                       unsigned(t->lastBkPtAddr), int(natDbgEventSerial()));
            // Function calls of evaluations return to the loader's breakpoint: nothing to step over.
            if (curAddr == p.initialBkPtAddr) continue;
            // A step is owed just for a breakpoint the thread has already reported. With curAddr
            // and lastBkPtAddr both 0x401000 and the breakpoint set, the thread is chosen; if it
            // merely arrived there, with another lastBkPtAddr and an older evNum, it is resumed
            // and hits the breakpoint normally.
            if (abh && abh->_isSet && reporting && (curAddr == t->lastBkPtAddr || abh->evNum == natDbgEventSerial())) {
                t->standsOn = abh;
                threadToStep = t;
            }
        }
    }
    bool rc;
    if (threadToStep) {
        AddrBreakHndlr* abh = threadToStep->standsOn;
        // runThreads can be called again while the step is still under way; this test keeps it
        // from being started a second time.
        if (threadToStep->stepOverInstrHndlr && threadToStep->stepOverInstrHndlr == abh && abh->inStepOver) {
            if (dbkDebugEnabled)
                dbkOds("RunHndlr::runThreads() : waiting on stepThreadOverBreak for osTid 0x%x",
                       unsigned(threadToStep->osThreadId()));
        } else if (abh) {
            if (dbkDebugEnabled)
                dbkOds("RunHndlr::runThreads() : stepThreadOverBreak for osTid 0x%x",
                       unsigned(threadToStep->osThreadId()));
            abh->stepThreadOverBreak(threadToStep, this);
        }
        rc = false;
    } else if (!anyStopped) {
        rc = true;
    } else {
        // The protection goes on while the threads are still stopped; resumed first, they could
        // run past source unnoticed.
        if (protectRequested) {
            if (!srcProt) {
                p.protectSource(true, 0);
                srcProt = true;
            }
            protectRequested = false;
        }
        IListIter<IThread> it(p.threads);
        while (IThread* th = it.next()) {
            auto* t = dynamic_cast<W32Thread*>(th);
            if (t && t->_threadState == DbkTState_STOPPED) t->resume();
        }
        // Under source protection the threads run, but the wait is not over. For ANY_AT_SOURCE the
        // request sets srcProt, the result is false, and addWaitingHndlr therefore keeps the
        // entry.
        rc = !srcProt;
    }
    if (dbkDebugEnabled) dbkOds("RunHndlr::runThreads() rc %d", int(rc));
    return rc;
}

// Holds the running threads, protects the code, then lets them go, so that the next code they
// execute raises a fault which advance sees as an event. The protection has to be in place before
// the last pass resumes anything.
void RunHndlr::stopThreads() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("RunHndlr::stopThreads()");
    W32Proc& p = proc();
    runHndlrEachThread(
        p,
        [](W32Thread& t, void* ctx) {
            if (t._threadState == DbkTState_RUNNABLE && !static_cast<W32Proc*>(ctx)->isHeld(&t)) t.suspend();
        },
        &p);
    if (protectRequested && !runningProt) {
        p.protectAllCode(true, 0);
        runningProt = true;
        protectRequested = false;
    }
    runHndlrEachThread(
        p,
        [](W32Thread& t, void* ctx) {
            auto& proc = *static_cast<W32Proc*>(ctx);
            if (!proc.isHeld(&t)) return;
            // A thread waiting in its message loop runs again once it has a message.
            if (proc._procType == DbkProcTy_WIN32_NATIVE) postNullMessageToThreadWindows(t.osThreadId());
            t.resume();
        },
        &p);
}

// Several entries can be satisfied by one event. The search starts over after each wake because
// the erase invalidates the iterators.
bool RunHndlr::matchWaiters(uint32_t r, W32Thread* t, DbgEvent& ev) {
    bool matched = false;
    for (bool again = true; again;) {
        again = false;
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            bool m = false;
            switch (it->kind) {
                // ANY_STOPPED takes whatever value arrives. STMT_FOUND from thread B wakes an
                // ANY_AT_SOURCE entry but not a ONE_AT_SOURCE entry for thread A, whereas
                // PROTECT_ERR wakes both, since source can then no longer be waited for.
                case RunWaitKind_ANY_STOPPED: m = true; break;
                case RunWaitKind_ANY_AT_SOURCE: m = r == ReduceVal_STMT_FOUND || r == ReduceVal_PROTECT_ERR; break;
                case RunWaitKind_ONE_AT_SOURCE:
                    m = (r == ReduceVal_STMT_FOUND && it->ifThread == t) || r == ReduceVal_PROTECT_ERR;
                    break;
                case RunWaitKind_ALL_RUN: m = r == ReduceVal_ALL_RUNNING; break;
            }
            if (!m) continue;
            if (dbkDebugEnabled)
                dbkOds("RunHhndlr::advance:  matched hndlr 0x%x for tId 0x%x", unsigned(uintptr_t(it->hndlr)),
                       unsigned(t ? t->osThreadId() : 0));
            // The entry is still read and erased through the same iterator afterwards, so this
            // call must leave the waiting list unchanged.
            ev.reduce(this, it->hndlr, r, iProc, t);
            waiting.erase(it);
            matched = again = true;
            break;
        }
    }
    return matched;
}

// Tries the waiters up to twice: first with the value the event itself yields, then, if none
// matched, with the outcome of protecting again or of running the threads. Returns kEvReduced when
// a waiter was woken, otherwise kEvHandled.
int RunHndlr::advance(DbgEvent& ev) {
    const uint32_t v = hndlrReduceVal(ev);
    auto* t = dynamic_cast<W32Thread*>(ev.threadOf());
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("RunHndlr::advance(%s)", reduceValStr(v));
    W32Proc& p = proc();
    if (v == ReduceVal_THREAD_EXIT) {
        for (auto it = waiting.begin(); it != waiting.end();) it = it->ifThread == t ? waiting.erase(it) : it + 1;
        // The thread object goes after this event: a step over a breakpoint it owed is off.
        if (t && t == threadToStep) threadToStep = nullptr;
        // The exit is reported as a stop just when the client's mask asks for it; otherwise the
        // process continues at once.
        const bool stop = t && p.whyStoppedMask(t, DbkTStop_THREAD_EXIT);
        p.resumeFromEvent(stop ? ContVal_NO_CONTINUE : ContVal_CONTINUE, nullptr);
        return kEvHandled;
    }
    if (v == ReduceVal_THREAD_CREATE) {
        // A new thread keeps still while another is stepped over a breakpoint alone.
        if (threadToStep && t && !p.isHeld(t)) t->suspend();
        p.resumeFromEvent(ContVal_CONTINUE, nullptr);
        return kEvHandled;
    }
    bool haveR = false;
    uint32_t r = ReduceVal_NONE;
    uint32_t faultAddr = 0;
    bool anyStoppedWaits = false;
    for (const WaitEntry& e : waiting) anyStoppedWaits = anyStoppedWaits || e.kind == RunWaitKind_ANY_STOPPED;
    // A waiting ANY_STOPPED entry takes precedence over the kind of event, because any event that
    // gets this far shows that the process has stopped.
    if (anyStoppedWaits) {
        r = ReduceVal_ANY_STOPPED;
        haveR = true;
    } else if (v == ReduceVal_PROTECT_FAULT) {
        faultAddr = protectFaultAddr;
        // Cleared once read, so that a later fault event cannot pick up an old address.
        protectFaultAddr = 0;
        // A thread in the middle of a single step needs its trace bit again after the fault, or
        // the step would not end in a trap.
        if (t && t->stepOverInstrHndlr && t->context) t->context->toggleTraceBit(true);
        const uint32_t c = t ? runHndlrCurIp(*t) : 0;
        uint32_t lineStart = 0;
        // Source is reached when the thread is about to execute the first instruction of a line. A
        // fault at 0x401010 with the instruction pointer there and a line starting there counts;
        // if the line starts at 0x401000, the protection is renewed and the thread continues.
        if (runHndlrLineStart(p, faultAddr, &lineStart) && lineStart == faultAddr && c == faultAddr) {
            r = ReduceVal_STMT_FOUND;
            haveR = true;
        } else if (p.protectSource(true, faultAddr)) {
            p.resumeFromEvent(ContVal_CONTINUE, nullptr);
            return kEvHandled;
        } else {
            r = ReduceVal_PROTECT_ERR;
            haveR = true;
        }
    } else if (v == ReduceVal_STMT_FOUND) {
        const uint32_t c = t ? runHndlrCurIp(*t) : 0;
        uint32_t lineStart = 0;
        // A hit that is not at a line start is downgraded to ALL_RUNNING, which leaves source
        // waiters asleep and can wake ALL_RUN entries.
        r = runHndlrLineStart(p, c, &lineStart) && lineStart == c ? ReduceVal_STMT_FOUND : ReduceVal_ALL_RUNNING;
        haveR = true;
    } else if (v == ReduceVal_INSTR_STEP) {
        if (t && t == threadToStep) {
            if (!p.isHeld(t)) t->suspend();
            // Must be cleared before runThreads, which would otherwise take the finished step as
            // still owed and not look for another thread.
            threadToStep = nullptr;
            if (!runThreads()) return kEvHandled;
            r = ReduceVal_ALL_RUNNING;
            haveR = true;
        } else if (dbkDebugEnabled) {
            dbkOds("currThread(0x%x-0x%x) != threadToStep(0x%x-0x%x", unsigned(t ? t->_dbkThreadId : 0),
                   unsigned(t ? t->osThreadId() : 0), unsigned(threadToStep ? threadToStep->_dbkThreadId : 0),
                   unsigned(threadToStep ? threadToStep->osThreadId() : 0));
        }
    } else {
        return kEvHandled;
    }
    bool matched = haveR && matchWaiters(r, t, ev);
    if (!matched) {
        // Reached, for example, when thread B comes to source while the one entry waits for thread
        // A: the protection is renewed and B continues. If that fails, the waiters are woken with
        // PROTECT_ERR instead.
        if (v == ReduceVal_PROTECT_FAULT && !anyStoppedWaits) {
            if (dbkDebugEnabled) dbkOds("RunHndlr: ProtectFault in other thread:setting sourceProtect");
            if (p.protectSource(true, faultAddr)) {
                p.resumeFromEvent(ContVal_CONTINUE, nullptr);
                return kEvHandled;
            }
            r = ReduceVal_PROTECT_ERR;
        } else {
            if (!runThreads()) return kEvHandled;
            r = ReduceVal_ALL_RUNNING;
        }
        matched = matchWaiters(r, t, ev);
    }
    if (matched) liftUnneededProtection();
    return matched ? kEvReduced : kEvHandled;
}

void RunHndlr::procHandleNoContinue() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("RunHndlr::procHandleNoContinue() runningProt %d srcProt %d", int(runningProt), int(srcProt));
    W32Proc& p = proc();
    EvHndlrs& list = *p.evHndlrs;
    const bool tracing = list.tracing;
    // The handler list is traced in full just for this first print; the former setting is back
    // before the second one.
    list.tracing = true;
    list.printHndlrs("pre-procHandleNoContinue");
    list.tracing = tracing;
    IListIter<IThread> it(p.threads);
    // Handlers are marked completed thread by thread before the step-overs and the waiting list
    // are cleared, so no pending run or step survives the reported stop.
    while (IThread* th = it.next())
        if (auto* t = dynamic_cast<NatThread*>(th)) list.markHndlrsCompleted(t);
    list.clearStepOverHndlrs();
    waiting.clear();
    srcProt = runningProt = false;
    p.protectSource(false, 0);
    list.printHndlrs("post-procHandleNoContinue");
}

void RunHndlr::procReset() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("RunHndlr::procReset() runningProt %d srcProt %d", int(runningProt), int(srcProt));
    // The entries are dropped without waking their handlers, and no protection is lifted, as there
    // is no process left to change.
    waiting.clear();
}

int RunHndlr::addrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread*) {
    if (dbkDebugEnabled) dbkOds("RunHndlr::addrBreakCallBack stoppedAtFirstSource at 0x%x", unsigned(addr));
    auto* run = static_cast<RunHndlr*>(context);
    auto* w32 = dynamic_cast<W32Proc*>(proc);
    AddrBreakHndlr* abh = w32 ? w32->evHndlrs->findAddrBreakHndlr(addr, 0) : nullptr;
    dbkAssert((abh));
    // Directs the breakpoint's reduce event to the coordinator; it arrives in advance as
    // STMT_FOUND, where the address is checked against the line start. The 1 returned below asks
    // for the stop.
    if (abh) abh->setReduceParm(run, ReduceVal_STMT_FOUND);
    return 1;
}

}  // namespace kvn
