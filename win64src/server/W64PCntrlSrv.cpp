#include "W64PCntrlSrv.h"

#include <io.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DbkTrace.h"
#include "ExactIo.h"
#include "OsUtils.h"
#include "StartProcAux.h"
#include "TraceDumps.h"
#include "TraceNames.h"

namespace w64 {

namespace {

// Bounds on what one command may make the server allocate: the pipe is trusted to carry records,
// not to carry sizes that exhaust the host process.
constexpr int32_t kMaxAuxSize = 64 << 20;
constexpr int32_t kMaxMemCount = 64 << 20;

// A command record as the server holds it: the record, and whether its sizes or aux data were
// unusable, in which case its handler does not run and it is answered as failed.
struct HeldCmd {
    PCntrlCmd rec;
    bool bad;
};
static_assert(offsetof(HeldCmd, rec) == 0);

HeldCmd* held(PCntrlCmd* cmd) { return reinterpret_cast<HeldCmd*>(cmd); }

}  // namespace

int W64PCntrlSrv::sentinelExcCount = 0;
bool W64PCntrlSrv::alarmRang = false;

const char* xxDispStr(int disp) {
    switch (disp) {
        case kDispContinue: return "(DBG_CONTINUE)";
        case kDispNotHandled: return "(DBG_EXCEPTION_NOT_HANDLED)";
        case kDispUnset: return "(UNSET)";
        default: return "ERROR: UNKNOWN";
    }
}

W64PCntrlSrv::W64PCntrlSrv(int32_t cmdFDIn, int32_t cmdResultFDIn, int32_t eventFDIn, HANDLE completeEvent)
    : cmdFD(-1), cmdResultFD(-1), eventFD(-1), pidMap(this), cmdCompleteEvent(completeEvent) {
    char name[64];
    std::snprintf(name, sizeof name, kCmdStartEventFormat, int(GetCurrentProcessId()));
    sentinelWake = CreateEventA(nullptr, FALSE, FALSE, name);
    dbkAssert(sentinelWake);
    spawnSentinel();
    cmdFD = cmdFDIn;
    cmdResultFD = cmdResultFDIn;
    eventFD = eventFDIn;
    startCommandReader();
}

void W64PCntrlSrv::spawnSentinel() {
    sentinelStartDone = false;
    char path[261];
    os_exefilename(path, sizeof path);
    char* base = std::strrchr(path, '\\');
    size_t dirLen = base ? size_t(base + 1 - path) : 0;
    std::snprintf(path + dirLen, sizeof path - dirLen, "%s", "brevkern64.exe");
    char cmdLine[600];
    std::snprintf(cmdLine, sizeof cmdLine, "\"%s\"  -sentinel %d", path, int(GetCurrentProcessId()));

    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // No handles are inherited: the host's pipes and sockets are none of the sentinel's business,
    // and an inherited pipe end would keep a pipe open after its owner closed it.
    BOOL ok = CreateProcessA(path, cmdLine, nullptr, nullptr, FALSE,
                             DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi);
    if (!ok && dbkDebugEnabled) dbkOds("ERROR : CreateProcess for sentinel");
    sentinelPid = ok ? pi.dwProcessId : 0;
    sentinelTid = ok ? pi.dwThreadId : 0;
    if (ok) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

void W64PCntrlSrv::startCommandReader() {
    HANDLE t = CreateThread(nullptr, 0, commandReaderMain, this, 0, nullptr);
    dbkAssert(t);
    if (t) CloseHandle(t);
}

DWORD WINAPI W64PCntrlSrv::commandReaderMain(LPVOID self) {
    static_cast<W64PCntrlSrv*>(self)->readCommands();
    return 0;
}

void W64PCntrlSrv::readCommands() {
    // Commands are handled one after the other, in the order they came, and only this thread
    // writes replies, so they go out in that order too; only the debug loop's events run beside a
    // command, and the lock keeps the two apart. A reply is written outside the lock, so that an
    // event need not wait for the kernel to take it.
    for (;;) {
        PCntrlCmd* cmd = readCmd();
        if (!cmd) return;  // the pipe broke: nothing after it can be read in step
        if (dbkDebugEnabled) dbkOds("cmd incoming");
        if (!held(cmd)->bad && needsDebugLoop(*cmd)) {
            handToDebugLoop(cmd);
        } else {
            AcquireSRWLockExclusive(&lock);
            dispatch(cmd);
            ReleaseSRWLockExclusive(&lock);
        }
        answer(cmd);
        delCmd(cmd);
        // Replies wait while further commands are already in hand, and go out together before
        // the reader waits for more: the kernel sends commands it does not wait for together
        // with the one it waits for, and each write is a trip to the system.
        if (!commandsBuffered()) flushReplies();
    }
}

bool W64PCntrlSrv::needsDebugLoop(const PCntrlCmd& cmd) {
    // Only the thread that debugs a process may create, attach, continue or detach it; the rest
    // (contexts, memory, flags) may be done from any thread.
    switch (cmd.cmdOp) {
        case PCntrlCmd_START_PROC:
        case PCntrlCmd_KILL_PROC:
        case PCntrlCmd_ATTACH:
        case PCntrlCmd_DESTRUCT:
        case PCntrlCmd_STOP_PROC: return true;
        case PCntrlCmd_SET_PROC_EVENT_STATE: {
            uint32_t state = cmd.u.cmdSetProcessEventState.eventState;
            return state == ProcEvent_ONE_TID || state == ProcEvent_ANY;
        }
        default: return false;
    }
}

void W64PCntrlSrv::handToDebugLoop(PCntrlCmd* cmd) {
    AcquireSRWLockExclusive(&lock);
    handed = cmd;
    handedRun = false;
    // A parked loop waits on the condition; one waiting for debug events only wakes for one.
    if (parked)
        WakeConditionVariable(&handedReady);
    else
        SetEvent(sentinelWake);
    while (!handedRun) SleepConditionVariableSRW(&handedDone, &lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&lock);
}

void W64PCntrlSrv::runHandedCmd() {
    PCntrlCmd* cmd = handed;
    if (!cmd) return;  // a wake-up with nothing handed (the sentinel's event set by someone else)
    handed = nullptr;
    dispatch(cmd);
    if (cmd->cmdOp == PCntrlCmd_KILL_PROC) killPending.push_back(cmd->u.cmdKillProc.dbkProcId);
    // The reader answers: the loop goes back to the debug events at once.
    handedRun = true;
    WakeConditionVariable(&handedDone);
}

bool W64PCntrlSrv::mayPark() {
    // Parked, the loop does not see debug events, so it parks only while every debuggee has an
    // event of its own not yet continued: such a process cannot report another one.
    if (!sentinelStartDone || handed) return false;
    for (size_t i = 0; i < killPending.size();) {
        if (pidMap.findProcEntry(killPending[i])) return false;
        killPending.erase(killPending.begin() + ptrdiff_t(i));
    }
    IListIter<PidMap::ProcEntry> procs = pidMap.procs();
    while (PidMap::ProcEntry* p = procs.next()) {
        bool stopped = false;
        ListIter<PidMap::ThreadEntry*> it(p->threads);
        while (PidMap::ThreadEntry** tp = it.next())
            if ((*tp)->getStopState() == THR_REPORTING) stopped = true;
        if (!stopped) return false;
    }
    return true;
}

void W64PCntrlSrv::waitForCmdOrEvent() {
    AcquireSRWLockExclusive(&lock);
    runHandedCmd();
    if (mayPark()) {
        parked = true;
        while (!handed) SleepConditionVariableSRW(&handedReady, &lock, INFINITE, 0);
        parked = false;
        runHandedCmd();
        ReleaseSRWLockExclusive(&lock);
        return;
    }
    ReleaseSRWLockExclusive(&lock);
    DEBUG_EVENT ev;
    // A failed wait has no event to look at.
    if (!eventWait(ev)) return;
    AcquireSRWLockExclusive(&lock);
    if (!isCommandEvent(ev)) forwardEvent(ev);
    ReleaseSRWLockExclusive(&lock);
}

bool W64PCntrlSrv::eventWait(DEBUG_EVENT& ev) {
    if (!WaitForDebugEvent(&ev, INFINITE)) return false;
    if (sentinelStartDone && dbkDebugEnabled)
        dbkOds("eventWait new Ev code %p", reinterpret_cast<void*>(uintptr_t(ev.dwDebugEventCode)));
    return true;
}

bool W64PCntrlSrv::isCommandEvent(const DEBUG_EVENT& ev) {
    if (ev.dwProcessId != sentinelPid) return false;
    ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, DBG_CONTINUE);
    if (ev.dwDebugEventCode != EXCEPTION_DEBUG_EVENT ||
        ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
        return true;
    if (sentinelExcCount < 2) {
        ++sentinelExcCount;
        if (sentinelExcCount == 2) {
            if (dbkDebugEnabled) dbkOds("sentinel startup complete");
            sentinelStartDone = true;
            char ready = kServerReadyByte;
            writen(cmdResultFD, &ready, 1);
        }
        return true;
    }
    runHandedCmd();
    return true;
}

void W64PCntrlSrv::forwardEvent(const DEBUG_EVENT& ev) {
    traceW32DebugEvent("queing", ev);
    PidMap::ProcEntry* p = pidMap.findProcByOSPid(ev.dwProcessId);
    if (!p) {
        dbkAssert(!"debug event of a process not in the table");
        // Nobody will ever continue it: let it go on as if no debugger had seen it.
        bool fault = ev.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                     ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT;
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, fault ? DBG_EXCEPTION_NOT_HANDLED : DBG_CONTINUE);
        return;
    }
    PidMap::ThreadEntry* t = pidMap.findThreadByOSTid(ev.dwThreadId);
    if (!t) {
        pidMap.addThread(p->dbkProcId, W64ThreadTy_WIN64, ev.dwThreadId);
        t = pidMap.findThreadByOSTid(ev.dwThreadId);
        dbkAssert(t);
        if (!t) return;
        if (ev.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
            dbkAssert(p->osProcH == nullptr);
            dbkAssert(t->osThreadH == nullptr);
            p->osProcH = ev.u.CreateProcessInfo.hProcess;
            t->osThreadH = ev.u.CreateProcessInfo.hThread;
        } else if (ev.dwDebugEventCode == CREATE_THREAD_DEBUG_EVENT) {
            dbkAssert(t->osThreadH == nullptr);
            t->osThreadH = ev.u.CreateThread.hThread;
        }
    }
    t->setStopState(THR_REPORTING);
    t->lastEvent = ev;

    auto* rec = static_cast<OSEventData*>(std::calloc(1, sizeof(OSEventData)));
    if (!rec) return;
    rec->dbkProcId = p->dbkProcId;
    rec->dbgEv = ev;
    rec->regs.ContextFlags = kEventContextFlags;
    if (t->osThreadH && GetThreadContext(t->osThreadH, &rec->regs)) {
        rec->haveRegs = 1;
    } else {
        if (dbkDebugEnabled) dbkOds("ERROR!!! getContext failed %d", int(GetLastError()));
        rec->haveRegs = 0;
    }
    // The kernel reads one record per message: a record that did not go out gets no message.
    if (writeEventRecord(*rec)) {
        bool posted = postEventMessage();
        if (dbkDebugEnabled)
            dbkOds("event msg %d posted %p for osPid %d osTid %df", int(kOSEventMessage),
                   reinterpret_cast<void*>(uintptr_t(posted)), int(ev.dwProcessId), int(ev.dwThreadId));
    }
    std::free(rec);

    if (ev.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
        if (!ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, DBG_CONTINUE) && dbkDebugEnabled)
            dbkOds("onexit continuation failed: %p", reinterpret_cast<void*>(uintptr_t(GetLastError())));
        pidMap.kill(p->dbkProcId, false);
    }
}

bool W64PCntrlSrv::writeEventRecord(const OSEventData& rec) {
    return writen(eventFD, &rec, sizeof rec) == int64_t(sizeof rec);
}

bool W64PCntrlSrv::postEventMessage() {
    BOOL ok = PostMessageA(dbkSyncHWnd, kOSEventMessage, 0, 0);
    dbkAssert(ok);
    return ok != FALSE;
}

int64_t W64PCntrlSrv::readCmdBytes(void* to, int64_t n) {
    auto* at = static_cast<uint8_t*>(to);
    int64_t done = 0;
    while (done < n) {
        if (cmdInPos == cmdIn.size()) {
            // One read takes whatever the kernel has written, up to the buffer's size.
            cmdIn.resize(kCmdInSize);
            int64_t got = -1;
            do {
                got = _read(cmdFD, cmdIn.data(), unsigned(kCmdInSize));
            } while (got < 0 && errno == EINTR);
            cmdIn.resize(got > 0 ? size_t(got) : 0);
            cmdInPos = 0;
            if (got <= 0) break;
        }
        size_t part = cmdIn.size() - cmdInPos;
        if (int64_t(part) > n - done) part = size_t(n - done);
        std::memcpy(at + done, cmdIn.data() + cmdInPos, part);
        cmdInPos += part;
        done += int64_t(part);
    }
    return done;
}

PCntrlCmd* W64PCntrlSrv::readCmd() {
    auto* h = static_cast<HeldCmd*>(std::calloc(1, sizeof(HeldCmd)));
    if (!h) return nullptr;
    PCntrlCmd* cmd = &h->rec;
    if (readCmdBytes(cmd, sizeof *cmd) != int64_t(sizeof *cmd)) {
        dbkAssert(!"short read of a command record");
        std::free(h);
        return nullptr;
    }
    cmd->auxBuf.set(nullptr);
    if (cmd->auxBufSz < 0 || cmd->auxBufSz > kMaxAuxSize) {
        // Refused, but its bytes are taken off the pipe so that the next command starts where it should.
        dbkAssert(!"command aux size out of range");
        h->bad = true;
        static uint8_t sink[1 << 16];
        for (int32_t left = cmd->auxBufSz; left > 0;) {
            int32_t chunk = left < int32_t(sizeof sink) ? left : int32_t(sizeof sink);
            if (readCmdBytes(sink, chunk) != chunk) break;
            left -= chunk;
        }
        cmd->auxBufSz = 0;
    } else if (cmd->auxBufSz > 0) {
        auto* aux = static_cast<uint8_t*>(std::malloc(size_t(cmd->auxBufSz)));
        if (!aux || readCmdBytes(aux, cmd->auxBufSz) != cmd->auxBufSz) {
            dbkAssert(!"short read of command aux data");
            std::free(aux);
            std::free(h);
            return nullptr;
        }
        cmd->auxBuf.set(aux);
    }

    switch (cmd->cmdOp) {
        case PCntrlCmd_GET_MEM: {
            CmdGetMem& m = cmd->u.cmdGetMem;
            m.buf.set(nullptr);
            if (m.count < 0 || m.count > kMaxMemCount) {
                h->bad = true;
                break;
            }
            m.buf.set(static_cast<uint8_t*>(std::malloc(size_t(m.count ? m.count : 1))));
            if (!m.buf.get()) h->bad = true;
            break;
        }
        case PCntrlCmd_SET_MEM: {
            CmdSetMem& m = cmd->u.cmdSetMem;
            m.buf.set(cmd->auxBuf.get());
            if (m.count < 0 || m.count > cmd->auxBufSz) h->bad = true;
            break;
        }
        case PCntrlCmd_START_PROC:
            if (!unpackStartProcAux(cmd->auxBuf.get(), cmd->auxBufSz, cmd->u.cmdStartProc)) h->bad = true;
            break;
        default: break;
    }
    return cmd;
}

void W64PCntrlSrv::dispatch(PCntrlCmd* cmd) {
    if (dbkDebugEnabled) dbkOds("W64PCntrlSrv::dispatch(%s-%d)", pCntrlCmdStr(cmd->cmdOp), int(cmd->cmdCount));
    PCU& u = cmd->u;
    if (held(cmd)->bad) {
        // Refused before its handler: answered in the op's own failure terms.
        if (cmd->cmdOp == PCntrlCmd_START_PROC) u.cmdStartProc.rc = -1;
        if (cmd->cmdOp == PCntrlCmd_GET_MEM || cmd->cmdOp == PCntrlCmd_SET_MEM) u.cmdGetMem.nMoved = 0;
        return;
    }
    switch (cmd->cmdOp) {
        case PCntrlCmd_THREAD_SET_CONT_PARM: handleThreadSetContParm(u.cmdThreadSetContParm); break;
        case PCntrlCmd_START_PROC: handleSpawn(u.cmdStartProc); break;
        case PCntrlCmd_KILL_PROC: handleKillProc(u.cmdKillProc); break;
        case PCntrlCmd_GET_REGS: handleGetRegs(u.cmdGetRegs); break;
        case PCntrlCmd_GET_MEM: handleGetMem(u.cmdGetMem); break;
        case PCntrlCmd_SET_MEM: handleSetMem(u.cmdSetMem); break;
        case PCntrlCmd_ATTACH: handleAttach(u.cmdAttach); break;
        case PCntrlCmd_DESTRUCT: handleDestruct(u.cmdDestruct); break;
        case PCntrlCmd_SET_PROC_EVENT_STATE: handleSetProcessEventState(u.cmdSetProcessEventState); break;
        case PCntrlCmd_GET_FP_REGS: handleGetFPURegs(u.cmdGetFPURegs); break;
        case PCntrlCmd_SET_FP_REGS: handleSetFPURegs(u.cmdSetFPURegs); break;
        case PCntrlCmd_GET_DBG_REGS: handleGetDbgRegs(u.cmdGetDbgRegs); break;
        case PCntrlCmd_SET_DBG_REGS: handleSetDbgRegs(u.cmdSetDbgRegs); break;
        case PCntrlCmd_CHECK_DR6: handleCheckDR6(u.cmdCheckDR6); break;
        case PCntrlCmd_STOP_PROC: handleStopProc(u.cmdStopProc); break;
        case PCntrlCmd_SET_STRACE: handleSetStrace(u.cmdSetStrace); break;
        case PCntrlCmd_SET_READY_FOR_EVENT: handleSetReadyForEvent(u.cmdSetReadyForEvent); break;
        case PCntrlCmd_SET_IGNORED_SIGS: handleSetIgnoredSigs(u.cmdSetIgnoredSigs); break;
        case PCntrlCmd_GET_XMM_REGS: handleGetXmmRegs(u.cmdGetXmmRegs); break;
        case PCntrlCmd_SET_XMM_REGS: handleSetXmmRegs(u.cmdSetXmmRegs); break;
        case PCntrlCmd_LIST_OS_PROCS: handleListOSProcs(u.cmdListOSProcs); break;
        case PCntrlCmd_LIST_OS_THREADS: handleListOSThreads(u.cmdListOSThreads); break;
        case PCntrlCmd_STEP_ONE_THREAD: handleStepOneThread(u.cmdStepOneThread); break;
        default: break;  // NONE, EXEC_SYSCALL and unknown ops: answered unchanged
    }
}

void W64PCntrlSrv::answer(PCntrlCmd* cmd) {
    markCmdComplete(cmd);
    if (cmd->cmdOp == PCntrlCmd_DESTRUCT) {
        flushReplies();
        if (dbkDebugEnabled) dbkOds("pCntrlSrv exiting");
        DbkTimingInfo::print();
        ExitProcess(0);
    }
}

void W64PCntrlSrv::markCmdComplete(PCntrlCmd* cmd) {
    const void* aux = nullptr;
    char* text = nullptr;
    switch (cmd->cmdOp) {
        case PCntrlCmd_LIST_OS_PROCS:
            text = cmd->u.cmdListOSProcs.buf.get();
            cmd->auxBufSz = text ? int32_t(std::strlen(text) + 1) : 0;
            aux = text;
            break;
        case PCntrlCmd_LIST_OS_THREADS:
            cmd->auxBufSz = 4 * cmd->u.cmdListOSThreads.threadCount;
            aux = cmd->u.cmdListOSThreads.buf.get();
            if (!aux) cmd->auxBufSz = 0;
            break;
        case PCntrlCmd_GET_MEM:
            cmd->auxBufSz = cmd->u.cmdGetMem.nMoved;
            aux = cmd->u.cmdGetMem.buf.get();
            if (!aux || cmd->auxBufSz < 0) cmd->auxBufSz = 0;
            break;
        default: cmd->auxBufSz = 0; break;
    }
    const auto* rec = reinterpret_cast<const uint8_t*>(cmd);
    replies.insert(replies.end(), rec, rec + sizeof *cmd);
    if (cmd->auxBufSz > 0) {
        const auto* bytes = static_cast<const uint8_t*>(aux);
        replies.insert(replies.end(), bytes, bytes + cmd->auxBufSz);
    }
    if (text) {
        std::free(text);
        cmd->u.cmdListOSProcs.buf.set(nullptr);
    }
}

void W64PCntrlSrv::flushReplies() {
    if (replies.empty()) return;
    int64_t n = writen(cmdResultFD, replies.data(), int64_t(replies.size()));
    dbkAssert(n == int64_t(replies.size()));
    replies.clear();
}

void W64PCntrlSrv::delCmd(PCntrlCmd* cmd) {
    if (cmd->cmdOp == PCntrlCmd_GET_MEM) std::free(cmd->u.cmdGetMem.buf.get());
    std::free(cmd->auxBuf.get());
    std::free(held(cmd));
}

void W64PCntrlSrv::resumeThreads(DbkProcId_t id) {
    PidMap::ProcEntry* p = pidMap.findProcEntry(id);
    dbkAssert(p);
    if (!p) return;
    PidMap::ThreadEntry* chosen = nullptr;
    PidMap::ThreadEntry* gone = nullptr;
    int disp = kDispUnset;
    ListIter<PidMap::ThreadEntry*> it(p->threads);
    while (PidMap::ThreadEntry** tp = it.next()) {
        PidMap::ThreadEntry* t = *tp;
        if (t->lastEvent.dwDebugEventCode == EXIT_THREAD_DEBUG_EVENT) {
            chosen = t;
            gone = t;
        } else if (!chosen && t->getStopState() == THR_REPORTING) {
            chosen = t;
        }
        if (t->tracing && !t->trapSet) {
            CONTEXT regs{};
            if (getThreadRegs(t->osTid, regs) == 0) {
                regs.EFlags |= 0x100;
                setThreadRegs(t->osTid, regs);
                ODScontext("resumeThreads", regs);
            }
        }
        if (t == chosen) disp = t->xxDisp;
        t->xxDisp = kDispUnset;
        t->trapSet = false;
    }
    if (!chosen) {
        if (dbkDebugEnabled) dbkOds("ERROR : resumeThreads no threadToContinue");
        return;
    }
    if (disp == kDispUnset) {
        if (dbkDebugEnabled) dbkOds("xxDisp not specified by thread");
        const DEBUG_EVENT& last = chosen->lastEvent;
        bool fault = last.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                     last.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT;
        disp = fault ? kDispNotHandled : kDispContinue;
    }
    // Before the continue: a thread the kernel lets run alone (stepping off a breakpoint it has
    // lifted) must not be joined by the others, which would run through the lifted breakpoint.
    holdOtherThreads(*p);
    if (dbkDebugEnabled)
        dbkOds("continueDebugEvent %s %s disposition %s pid %d tid %d", dbgEvName(chosen->lastEvent.dwDebugEventCode),
               pidMapStopStateStr(chosen->getStopState()), xxDispStr(disp), int(p->osPid), int(chosen->osTid));
    BOOL ok = ContinueDebugEvent(DWORD(p->osPid), chosen->osTid, DWORD(disp));
    if (ok) {
        ListIter<PidMap::ThreadEntry*> all(p->threads);
        while (PidMap::ThreadEntry** tp = all.next()) (*tp)->setStopState(THR_RUNNING);
    } else {
        if (dbkDebugEnabled)
            dbkOds("ERROR : ContinueDebugEvent failed RC %d err 0x%x ", int(ok), unsigned(GetLastError()));
        chosen->setStopState(THR_NOT_CONTINUABLE);
    }
    if (gone) pidMap.delThread(gone->osTid);
}

void W64PCntrlSrv::holdOtherThreads(PidMap::ProcEntry& p) {
    const bool alone = p.eventState == ProcEvent_ONE_TID && p.waitForTid != 0;
    if (!alone) {
        releaseHeldThreads(p);
        return;
    }
    ListIter<PidMap::ThreadEntry*> it(p.threads);
    while (PidMap::ThreadEntry** tp = it.next()) {
        PidMap::ThreadEntry* t = *tp;
        if (t->heldForOther || !t->osThreadH || int64_t(t->osTid) == p.waitForTid) continue;
        if (t->lastEvent.dwDebugEventCode == EXIT_THREAD_DEBUG_EVENT) continue;
        DWORD rc = SuspendThread(t->osThreadH);
        t->heldForOther = rc != DWORD(-1);
        if (dbkDebugEnabled) dbkOds("holding osTid %d for osTid %d: %d", int(t->osTid), int(p.waitForTid), int(rc));
    }
}

void W64PCntrlSrv::releaseHeldThreads(PidMap::ProcEntry& p) {
    ListIter<PidMap::ThreadEntry*> it(p.threads);
    while (PidMap::ThreadEntry** tp = it.next()) {
        PidMap::ThreadEntry* t = *tp;
        if (!t->heldForOther) continue;
        t->heldForOther = false;
        DWORD rc = t->osThreadH ? ResumeThread(t->osThreadH) : DWORD(-1);
        if (dbkDebugEnabled) dbkOds("releasing osTid %d: %d", int(t->osTid), int(rc));
    }
}

int W64PCntrlSrv::getThreadRegs(uint32_t osTid, CONTEXT& regs) {
    PidMap::ThreadEntry* t = pidMap.findThreadByOSTid(osTid);
    if (!t || !t->osThreadH) {
        if (dbkDebugEnabled) dbkOds("ERROR invalid thread");
        return 1;
    }
    CONTEXT c{};
    c.ContextFlags = kEventContextFlags;
    if (!GetThreadContext(t->osThreadH, &c)) {
        if (dbkDebugEnabled) dbkOds("ERROR GetThreadContext failed %d", int(GetLastError()));
        return 1;
    }
    regs = c;
    return 0;
}

int W64PCntrlSrv::setThreadRegs(uint32_t osTid, const CONTEXT& regs) {
    PidMap::ThreadEntry* t = pidMap.findThreadByOSTid(osTid);
    if (!t || !t->osThreadH) {
        if (dbkDebugEnabled) dbkOds("ERROR invalid thread");
        return 1;
    }
    CONTEXT c = regs;
    if (!SetThreadContext(t->osThreadH, &c)) {
        if (dbkDebugEnabled) dbkOds("ERROR SetThreadontext failed %d", int(GetLastError()));
        return 1;
    }
    return 0;
}

}  // namespace w64
