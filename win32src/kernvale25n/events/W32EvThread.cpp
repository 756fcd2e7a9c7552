#include "W32EvThread.h"

#include <algorithm>
#include <thread>

#include "BackEndHooks.h"
#include "ContinueParms.h"
#include "DbgEvent.h"
#include "DbkEventSyncHandler.h"
#include "DbkTrace.h"
#include "NatSession.h"
#include "NatThread.h"
#include "PlatformVersion.h"
#include "ThreadNameForDebugger.h"
#include "W32Proc.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::atomic<uint32_t> natEvSerial{0};
// Whether ended debuggees are looked for: -2 not decided yet in this module, -1 to be settled from
// the platform's version, else 0 or 1.
std::atomic<int> natNeedScanForDeadProcess{-2};
uint32_t natEvFailCount = 0;

// WaitForMultipleObjects takes at most this many handles.
constexpr uint32_t kNatMaxWaitObjects = 64;

void natEvSleep(uint32_t ms) {
#ifdef _WIN32
    Sleep(ms);
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#endif
}

uint32_t natEvLastOsError() {
#ifdef _WIN32
    return GetLastError();
#else
    return 0;
#endif
}

bool natEvPost(kvn::NatSession& s, uint32_t msg, kvn::W32EvThread* t) {
    kvn::DbkEventSyncHandler* h = s.syncHandler();
    return h && h->post(msg, 0, reinterpret_cast<intptr_t>(t));
}

}  // namespace

namespace kvn {

uint32_t natDbgEventSerial() { return natEvSerial.load(); }
uint32_t natNextDbgEventSerial() { return ++natEvSerial; }

void natResetDeadProcessScan() { natNeedScanForDeadProcess = -2; }

W32EvThread::W32EvThread(NatSession& s, const char* threadName, uint32_t group, WaitFn fn, uint32_t whenBlocked,
                         uint32_t normal)
    : DbgEvThread(group, threadName, s, &W32EvThread::threadMain),
      waitFn(fn),
      timeOutWhenBlocked(whenBlocked),
      timeOut(normal) {}

W32EvThread::~W32EvThread() {
    // The thread reads this record's members until it ends.
    stopThread();
    session.waitChainInfo.close();
}

void W32EvThread::eventHeld(uint32_t pid) {
    if (std::find(heldPids.begin(), heldPids.end(), pid) == heldPids.end()) heldPids.push_back(pid);
}

void W32EvThread::eventContinued(uint32_t pid) {
    heldPids.erase(std::remove(heldPids.begin(), heldPids.end(), pid), heldPids.end());
}

bool W32EvThread::allEventsHeld() const {
    const int32_t n = nProcsMonitored.load();
    return n > 0 && int32_t(heldPids.size()) >= n;
}

void W32EvThread::addIgnoredPid(uint32_t pid) {
    std::lock_guard<std::mutex> guard(ignoredLock);
    pidsToIgnore.insert(PidToIgnore{pid, 0});
}

bool W32EvThread::isIgnoredPid(uint32_t pid) {
    std::lock_guard<std::mutex> guard(ignoredLock);
    return pidsToIgnore.find(pid) != nullptr;
}

void W32EvThread::removeIgnoredPid(uint32_t pid) {
    std::lock_guard<std::mutex> guard(ignoredLock);
    pidsToIgnore.remove(pid);
}

void W32EvThread::pumpEvents() {
    dbkAssertFct("DBK call of stub unexpected: W32EvThread::pumpEvents", __FILE__, __LINE__);
}

void W32EvThread::unwatchAt(size_t index) {
    natDebugApi().closeHandle(watchedProcesses[index]);
    watchedProcesses.erase(watchedProcesses.begin() + std::ptrdiff_t(index));
    watchedPids.erase(watchedPids.begin() + std::ptrdiff_t(index));
}

void W32EvThread::unwatchPid(uint32_t pid) {
    for (size_t i = watchedPids.size(); i-- > 0;)
        if (watchedPids[i] == pid) unwatchAt(i);
}

bool W32EvThread::synthesizeProcExit(NatProc& proc, NatHandle processHandle) {
    if (!(proc.procState() != DbkPState_NONE)) dbkAssertFct("proc->procState() != DbkPState_NONE", __FILE__, __LINE__);
    NatThread* thread = nullptr;
    IListIter<IThread> it(proc.threads);
    while (IThread* t = it.next()) {
        auto* nt = dynamic_cast<NatThread*>(t);
        DbkThreadTy_t ty = DbkThreadTy_t(-1);
        if (nt && nt->threadType(&ty) == S_OK && ty == DbkThreadTy_NATIVE) {
            thread = nt;
            break;
        }
    }
    if (!thread) {
        if (dbkDebugEnabled) dbkOds("ERROR synthesizeProcExit(osPid %d) - no available thread", int(proc.osProcId()));
        return false;
    }
    if (dbkDebugEnabled)
        dbkOds("synthesizeProcExit(osPid %d) on osTid %d", int(proc.osProcId()), int(thread->osThreadId()));
    natNextDbgEventSerial();
    uint32_t code = 0;
    natDebugApi().getExitCodeProcess(processHandle, &code);
    evKind = 2;
    evPid = proc.osProcId();
    evTid = thread->osThreadId();
    syntheticEvent = true;
    osEvent = W32DebugEvent{};
    osEvent.dwDebugEventCode = kW32ExitProcessEvent;
    osEvent.dwProcessId = evPid;
    osEvent.dwThreadId = evTid;
    osEvent.u.ExitProcess.dwExitCode = code;
    return true;
}

bool W32EvThread::scanForDeadProcesses() {
    size_t start = 0;
    while (start < watchedProcesses.size()) {
        // One wait takes at most 64 handles: the scan goes on in slices, so no ended process is
        // missed among many.
        const uint32_t n = uint32_t(std::min<size_t>(watchedProcesses.size() - start, kNatMaxWaitObjects));
        const uint32_t i = natDebugApi().waitForAnyProcess(&watchedProcesses[start], n);
        if (i >= n) {
            if (i == kNatWaitTimeout) {
                start += n;
                continue;
            }
            return false;
        }
        const size_t at = start + i;
        const uint32_t pid = watchedPids[at];
        bool result = false;
        if (isIgnoredPid(pid)) {
            if (dbkDebugEnabled) dbkOds("ignored pid %u died", unsigned(pid));
            removeIgnoredPid(pid);
        } else if (auto* proc = dynamic_cast<NatProc*>(session.findProcByOsId(pid))) {
            if (proc->procState() == DbkPState_NONE) {
                if (dbkDebugEnabled) dbkOds("Warning: proc->procState() != DbkPState_NONE");
            } else {
                result = synthesizeProcExit(*proc, watchedProcesses[at]);
            }
        }
        unwatchAt(at);
        if (result) return true;
        start = at;
    }
    return false;
}

void W32EvThread::detachStep(W32Proc& proc) {
    if (dbkDebugEnabled)
        dbkOds("synthesizing exit for Proc osId %d needDetach %d", int(proc.osProcId()), int(proc.detachPending));
    NatDebugApi& api = natDebugApi();
    if (proc.detachPending) {
        if (proc.continueOnDetach) {
            proc.detachPending = false;
            proc.applyContinue(ContVal_CONTINUE);
            proc.detachPending = true;
            proc.continueOnDetach = false;
        }
        bool ok = api.flushInstructionCache(proc.procInfo.hProcess);
        if (dbkDebugEnabled)
            dbkOds("FlushInstructionCache(%d)->%d err 0x%x", int(proc.osProcId()), int(ok),
                   ok ? 0u : unsigned(api.lastError()));
        if (api.hasDebugActiveProcessStop()) {
            ok = api.debugActiveProcessStop(proc.osProcId());
            if (dbkDebugEnabled)
                dbkOds("DebugActiveProcessStop(%d)->%d err 0x%x", int(proc.osProcId()), int(ok),
                       ok ? 0u : unsigned(api.lastError()));
        }
    }
    synthesizeProcExit(proc, proc.procInfo.hProcess);
    // A detached process is no longer ours to watch, nor to end when this thread ends.
    unwatchPid(proc.osProcId());
    eventContinued(proc.osProcId());
    ++eventCount;
    --nProcsMonitored;
    if (natEvPost(session, DBK_EV_WIN32_MESSAGE, this)) {
        if (dbkDebugEnabled) dbkOds("detach synthetic exit %d posted", int(eventCount.load()));
        dbgEvHandledCount = 1;
    } else {
        if (dbkDebugEnabled) dbkOds("dbk detach post failed: %d", int(natEvLastOsError()));
        pendingPost = DBK_EV_WIN32_MESSAGE;
    }
}

void W32EvThread::stopDebugStep() {
    NatDebugApi& api = natDebugApi();
    const uint32_t pid = stopDebugPid.exchange(0);
    if (!pid) return;
    syntheticEvent = false;
    NatHandle h = stopDebugProcess.exchange(nullptr);
    api.flushInstructionCache(h);
    bool stopped = false;
    if (api.hasDebugActiveProcessStop()) stopped = api.debugActiveProcessStop(pid);
    if (!stopped) {
        bool ok = api.terminateProcess(h, 99);
        if (dbkDebugEnabled) dbkOds("ERROR Failed : TerminateProcess -> %d", int(ok));
    }
}

void W32EvThread::exitStep() {
    if (dbkDebugEnabled) dbkOds("evThreadMain(%s) exiting", name);
    NatDebugApi& api = natDebugApi();
    // Processes this session started (or their children) end with it; attached ones go on.
    std::vector<bool> attached(watchedPids.size(), false);
    for (size_t i = 0; i < watchedPids.size(); ++i) {
        auto* proc = dynamic_cast<NatProc*>(session.findProcByOsId(watchedPids[i]));
        attached[i] = proc && (proc->_howCreated == DbkPCreate_ATTACH || proc->_howCreated == DbkPCreate_RPCATTACH);
        bool rc = api.debugActiveProcessStop(watchedPids[i]);
        if (dbkDebugEnabled) dbkOds("pid %d debugStopRC 0x%x", int(watchedPids[i]), unsigned(rc));
    }
    for (size_t i = 0; i < watchedProcesses.size(); ++i) {
        if (attached[i]) continue;
        bool rc = api.terminateProcess(watchedProcesses[i], 0xFFFFFFFFu);
        if (dbkDebugEnabled) dbkOds("h %p termRC %d", watchedProcesses[i], int(rc));
    }
    while (!watchedPids.empty()) unwatchAt(watchedPids.size() - 1);
    if (eventGroup == 2 && evKind == 2 && !syntheticEvent) {
        bool rc = api.continueDebugEvent(evPid, evTid, kW32DbgContinue);
        if (dbkDebugEnabled)
            dbkOds("ContinueDebugEvent pId 0x%x tId 0x%x -> %d", unsigned(evPid), unsigned(evTid), int(rc));
    }
}

void W32EvThread::afterEvent(bool& procJustCreated, bool wasBlocked) {
    backEnd().applyContinues(session);
    ++eventCount;
    if (dbkDebugEnabled)
        dbkOds("threadMain(%s)[%d] OK wasBlocked %d failCount %d \r\n", name, int(eventCount.load()), int(wasBlocked),
               int(natEvFailCount));
    natEvFailCount = 0;
    DbgEvent traced;
    traced.group = DbgEvent::WIN32_EV;
    traced.evNum = natDbgEventSerial();
    traced.code = osEvent.dwDebugEventCode;
    traced.pid = evPid;
    traced.tid = evTid;
    if (traced.code == kW32ExceptionEvent) {
        const W32ExceptionRecord& r = osEvent.u.Exception.ExceptionRecord;
        traced.exceptionCode = r.ExceptionCode;
        traced.exceptionAddress = r.ExceptionAddress;
        traced.accessKind = r.ExceptionInformation[0];
        traced.accessAddress = r.ExceptionInformation[1];
    }
    if (dbkDebugEnabled) DbgEvent::traceEvent(traced);
    if (!(dbgEvHandledCount == 0)) dbkAssertFct("This->dbgEvHandledCount == 0", __FILE__, __LINE__);
    const uint32_t code = osEvent.dwDebugEventCode;
    if (eventGroup == 2 && code == kW32ExitProcessEvent) {
        // The process no longer counts among the debuggees, whether its exit is continued yet or not.
        eventContinued(evPid);
        --nProcsMonitored;
        if (dbkDebugEnabled) dbkOds("threadMain nProcsMonitored -> %d", int(nProcsMonitored.load()));
        unwatchPid(evPid);
    }
    uint32_t msg = eventGroup == 2 ? DBK_EV_WIN32_MESSAGE : DBK_EV_WIN16_MESSAGE;
    if (eventGroup == 2 && code == kW32CreateProcessEvent) {
        if (natNeedScanForDeadProcess.load() > 0) {
            NatDebugApi& api = natDebugApi();
            NatHandle h =
                api.duplicateProcessHandle(NatHandle(uintptr_t(osEvent.u.CreateProcessInfo.hProcess)), kW32WatchAccess);
            if (!h) h = api.openProcess(kW32WatchAccess, evPid);
            if (h) {
                watchedProcesses.push_back(h);
                watchedPids.push_back(evPid);
            }
        }
        if (!procJustCreated) {
            msg = DBK_EV_WIN32_PROC_CREATE;
            ++nProcsMonitored;
        }
        procJustCreated = false;
    }
    if (natEvPost(session, msg, this)) {
        dbgEvHandledCount = 1;
        if (dbkDebugEnabled) dbkOds("message %d posted", int(eventCount.load()));
    } else {
        // The event stays current; the post is tried again at the next pass, and only a post that
        // reached the window is waited for.
        if (dbkDebugEnabled) dbkOds("dbk sync failed: %d", int(natEvLastOsError()));
        pendingPost = msg;
    }
}

uint32_t W32EvThread::threadMain(DbgEvThread& record) {
    auto& self = static_cast<W32EvThread&>(record);
    self.runningOn = std::this_thread::get_id();
    NatSession& s = self.session;
    setThreadNameForDebugger("DBK Event Thread");
    const bool isRemote = natRemoteKernel();
    if (dbkDebugEnabled) dbkOds("IDbk::dbgEvThreadMain(%s) isRemote %d", self.name, int(isRemote));
    self.started = 1;
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), s.multiProcOk ? THREAD_PRIORITY_ABOVE_NORMAL : THREAD_PRIORITY_NORMAL);
#endif
    if (natNeedScanForDeadProcess.load() == -2) natNeedScanForDeadProcess = (s.isVista || s.isWin7Up) ? -1 : 0;
    const NatPlatformVersion v = platformVersion();
    if (natNeedScanForDeadProcess.load() == -1)
        natNeedScanForDeadProcess = ((v.versionWord & 0x80000000u) == 0 && v.major >= 6) ? 1 : 0;
    if (dbkDebugEnabled)
        dbkOds("needScanForDeadProcess %d isVista %d isWIN7_WIN8_WIN10 %d is isNT %d ver %d.%d",
               natNeedScanForDeadProcess.load(), int(s.isVista), int(s.isWin7Up), int(s.multiProcOk), int(v.major),
               int(v.minor));
    if (s.isVista || s.isWin7Up) {
        const int rc = s.waitChainInfo.initCOMAccess();
        if (dbkDebugEnabled) dbkOds("VISTA/WIN7 WAIT CHAIN ComInitRC %d", rc);
    }
    bool procJustCreated = false;
    for (;;) {
        if (self.running.exchange(1) == 0) break;
        if (void* p = self.pendingProc.exchange(nullptr)) {
            if (dbkDebugEnabled) dbkOds(" createProc ");
            if (auto* proc = dynamic_cast<W32Proc*>(static_cast<NatProc*>(p))) {
                if (proc->doInit() == 0) {
                    ++self.nProcsMonitored;
                    procJustCreated = true;
                }
            } else {
                kvn::SetEvent(static_cast<NatProc*>(p)->startEvent);
            }
        }
        if (W32Proc* proc = self.detachRequest.exchange(nullptr)) self.detachStep(*proc);
        self.stopDebugStep();
        // While an event it posted waits to be handled, the window side holds the continue record
        // for that event's decisions: they are applied once it is handled (the next pass), and an
        // apply now would only wait for the record's lock.
        if (self.dbgEvHandledCount == 0) backEnd().applyContinues(s);
        if (self.pendingPost) {
            if (natEvPost(s, self.pendingPost, &self)) {
                self.pendingPost = 0;
                self.dbgEvHandledCount = 1;
            } else {
                natEvSleep(self.timeOut);
                continue;
            }
        }
        if (self.dbgEvHandledCount) {
            --self.dbgEvHandledCount;
            self.waitingForHandled = true;
            if (dbkDebugEnabled)
                dbkOds("evThread(%s) main WaitFor handledDbgEvEv count %d", self.name, int(self.dbgEvHandledCount));
            if (kvn::WaitForSingleObject(self.wakeEvent, kNatInfinite) == kNatWaitObject0) {
                self.waitingForHandled = false;
                kvn::ResetEvent(self.wakeEvent);
            }
            continue;
        }
        // An API thread blocked on the debuggee waits for what this turn's wait brings.
        const bool wasBlocked = self.session.apiThreadBlocked.exchange(0) != 0;
        const auto requested = [&] {
            return self.pendingProc.load() || self.detachRequest.load() || self.stopDebugPid.load() ||
                   !self.running.load() || continueParmsOf(s).continuesQueued();
        };
        if (self.nProcsMonitored.load() == 0) {
            self.idleUntilRequest(self.timeOut, requested);
            continue;
        }
        uint32_t got = 0;
        if (!wasBlocked && self.allEventsHeld()) {
            // Every debuggee waits for its continue: the system has nothing to report until the
            // session queues one, so the thread waits for the session, not for the system.
            if (self.idleUntilRequest(self.timeOut, requested)) continue;
            // Nothing came: the system is asked all the same, without a wait.
            got = self.waitFn(self, 0, nullptr);
        } else {
            got = self.waitFn(self, wasBlocked ? self.timeOutWhenBlocked : self.timeOut,
                              wasBlocked ? &self.session.apiThreadBlocked : nullptr);
            if (wasBlocked) self.session.apiThreadBlocked.handOver(got);
        }
        if (!got && natNeedScanForDeadProcess.load() > 0) got = self.scanForDeadProcesses();
        if (!got) {
            if (natEvFailCount == 0 && dbkDebugEnabled)
                dbkOds("ev threadMain(%s) WaitForDebugEvent FAILED  apiWasBlocked %d", self.name, int(wasBlocked));
            ++natEvFailCount;
            continue;
        }
        self.afterEvent(procJustCreated, wasBlocked);
    }
    self.exitStep();
    return 0;
}

}  // namespace kvn
