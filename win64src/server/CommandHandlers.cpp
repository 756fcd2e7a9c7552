// The debug server's command handlers: each reads its arguments from its op's member of the
// command record and writes its results back into it.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DbkTrace.h"
#include "DynaApi.h"
#include "StartProcAux.h"
#include "TraceNames.h"
#include "W64PCntrlSrv.h"
#include "WideText.h"

namespace w64 {

namespace {

const char* orNull(const char* s) { return s ? s : "<NULL>"; }

}  // namespace

void W64PCntrlSrv::handleThreadSetContParm(CmdThreadSetContParm& m) {
    if (dbkDebugEnabled)
        dbkOds("handleThreadSetContParm( osTid %d ) cont %s haveRegs %d isReporting %d xxDisp %s", int(m.osTid),
               osContStr(m.contVal), int(m.haveRegs), m.isReporting, xxDispStr(m.xxDisp));
    PidMap::ThreadEntry* t = pidMap.findThreadByOSTid(uint32_t(m.osTid));
    if (!t) {
        if (dbkDebugEnabled) dbkOds("handleThreadSetContParm: non-existent thread");
        return;
    }
    t->tracing = m.contVal == OSCont_SINGLE_STEP;
    if (dbkDebugEnabled) dbkOds("tracing \"%s\" xxDisp \"%s\"", t->tracing ? "set" : "clear", xxDispStr(m.xxDisp));
    t->xxDisp = m.xxDisp;
    bool hadTrap = t->trapSet;
    t->trapSet = false;
    if (m.haveRegs) {
        if ((m.regs.EFlags & 0x100) && dbkDebugEnabled) dbkOds("trace set in eflags");
        // A single step needs the trap flag at the continue: set with these registers, it spares
        // the continue reading and writing the context again.
        CONTEXT regs = m.regs;
        bool withControl = (regs.ContextFlags & CONTEXT_CONTROL) == CONTEXT_CONTROL;
        if (t->tracing && withControl) regs.EFlags |= 0x100;
        t->trapSet = setThreadRegs(t->osTid, regs) == 0 && t->tracing && withControl;
    } else if (hadTrap && !t->tracing) {
        // The trap flag set for an earlier step must not outlive it.
        CONTEXT regs{};
        if (getThreadRegs(t->osTid, regs) == 0) {
            regs.EFlags &= ~DWORD(0x100);
            setThreadRegs(t->osTid, regs);
        }
    }
}

void W64PCntrlSrv::handleSetProcessEventState(CmdSetProcessEventState& m) {
    PidMap::ProcEntry* p = pidMap.findProcEntry(m.dbkProcId);
    if (!p) {
        if (dbkDebugEnabled) dbkOds("ERROR: handleSetProcessEventState() dbkProcId %d not found ", int(m.dbkProcId));
        return;
    }
    if (dbkDebugEnabled)
        dbkOds("handleSetProcessEventState() dbkProcId %d state %s -> %s waitFor %d ", int(m.dbkProcId),
               pidMapProcEvStateStr(p->eventState), pidMapProcEvStateStr(m.eventState), m.waitForTid);
    p->eventState = m.eventState;
    p->waitForTid = m.waitForTid;
    canSendNewEvent = true;
    if (m.eventState == ProcEvent_ONE_TID || m.eventState == ProcEvent_ANY) resumeThreads(m.dbkProcId);
}

void W64PCntrlSrv::handleSpawn(CmdStartProc& m) {
    m.rc = 0;
    if (pidMap.findProcEntry(m.dbkProcId)) {
        dbkAssert(!"START_PROC for a kernel id already in use");
        m.rc = -1;
        return;
    }
    pidMap.addProc(m.dbkProcId);
    if (dbkDebugEnabled)
        dbkOds("handleSpawn() path %s launch %s dbkId %d cwd %s ", orNull(m.path.get()), orNull(m.launcher.get()),
               int(m.dbkProcId), orNull(m.cwd.get()));

    std::string cmdLine;
    if (char** argv = m.argv.get()) {
        for (int i = 0;; ++i) {
            char* arg = startProcVectorEntry(argv, i);
            if (!arg || !*arg) break;
            if (dbkDebugEnabled) dbkOds("arg[%d] \"%s\" ", i, arg);
            if (i > 0) cmdLine += ' ';
            if (i == 0)
                cmdLine.append(1, '"').append(arg).append(1, '"');
            else
                cmdLine += arg;
        }
    }
    if (dbkDebugEnabled) dbkOds("finalArg %d \"%s\" ", int(cmdLine.size()), cmdLine.c_str());

    wchar_t* wPath = mbstr2wchar(m.path.get());
    wchar_t* wCmd = cmdLine.empty() ? nullptr : mbstr2wchar(cmdLine.c_str());
    const char* cwd = m.cwd.get();
    wchar_t* wCwd = cwd && *cwd ? mbstr2wchar(cwd) : nullptr;

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK;
    si.wShowWindow = SW_RESTORE;
    PROCESS_INFORMATION pi{};
    // No handles are inherited: the host's pipes and sockets must not leak into debuggees.
    BOOL ok = CreateProcessW(wPath, wCmd, nullptr, nullptr, FALSE,
                             DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS |
                                 CREATE_UNICODE_ENVIRONMENT | CREATE_DEFAULT_ERROR_MODE,
                             nullptr, wCwd, &si, &pi);
    if (dbkDebugEnabled) dbkOds("CreateProcessW RC %d osPid %d", int(ok), ok ? int(pi.dwProcessId) : 0);
    std::free(wPath);
    std::free(wCmd);
    std::free(wCwd);
    if (ok) {
        pidMap.setOSProcId(m.dbkProcId, pi.dwProcessId);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    } else {
        m.rc = -1;
        // An entry without a process would block the kernel id for good.
        pidMap.kill(m.dbkProcId, false);
        dbkAssert(!"CreateProcessW failed");
    }
}

void W64PCntrlSrv::handleKillProc(CmdKillProc& m) {
    if (dbkDebugEnabled) dbkOds("handleKillProc detach %d", int(m.doDetach));
    PidMap::ProcEntry* p = pidMap.findProcEntry(m.dbkProcId);
    dbkAssert(p);
    if (!p) return;

    PidMap::ThreadEntry* last = nullptr;
    PidMap::ThreadEntry* reporting = nullptr;
    ListIter<PidMap::ThreadEntry*> it(p->threads);
    while (PidMap::ThreadEntry** tp = it.next()) {
        PidMap::ThreadEntry* t = *tp;
        DWORD rc = t->osThreadH ? SuspendThread(t->osThreadH) : DWORD(-1);
        if (dbkDebugEnabled) dbkOds("osTid 0x%x suspendRC %d", unsigned(t->osTid), int(rc));
        last = t;
        if (t->getStopState() == THR_REPORTING) {
            dbkAssert(reporting == nullptr);
            if (reporting) continue;
            reporting = t;
            BOOL crc = ContinueDebugEvent(DWORD(p->osPid), t->osTid, DWORD(kDispExceptionHandled));
            if (dbkDebugEnabled) dbkOds("ContinueDebugEvent RC %d err 0x%x ", int(crc), unsigned(GetLastError()));
        }
    }
    PidMap::ThreadEntry* detachThread = reporting ? reporting : last;
    dbkAssert(detachThread);
    if (!detachThread) return;

    if (m.doDetach) {
        // A thread held back for another's step would otherwise stay suspended in a process no
        // longer debugged.
        releaseHeldThreads(*p);
        ListIter<PidMap::ThreadEntry*> all(p->threads);
        while (PidMap::ThreadEntry** tp = all.next()) {
            DWORD rc = (*tp)->osThreadH ? ResumeThread((*tp)->osThreadH) : DWORD(-1);
            if (dbkDebugEnabled) dbkOds("ostid 0x%x resumeRC %d", unsigned((*tp)->osTid), int(rc));
        }
        BOOL ok = DebugActiveProcessStop(DWORD(p->osPid));
        if (dbkDebugEnabled) dbkOds("pid %d debugStopRC 0x%x", int(p->osPid), unsigned(ok));
        m.success = ok != FALSE;
        if (!ok) return;
        // The system reports no exit for a process it no longer debugs, so the kernel gets one made here.
        auto* rec = static_cast<OSEventData*>(std::calloc(1, sizeof(OSEventData)));
        if (!rec) return;
        rec->dbkProcId = p->dbkProcId;
        rec->dbgEv.dwDebugEventCode = EXIT_PROCESS_DEBUG_EVENT;
        rec->dbgEv.dwProcessId = DWORD(p->osPid);
        rec->dbgEv.dwThreadId = detachThread->osTid;
        rec->haveRegs = 0;
        if (dbkDebugEnabled) dbkOds("queing synthesizxed exit");
        int64_t osPid = p->osPid;
        bool written = writeEventRecord(*rec);
        std::free(rec);
        pidMap.kill(m.dbkProcId, false);
        if (written) {
            bool posted = postEventMessage();
            if (dbkDebugEnabled)
                dbkOds("synth exit event msg %d posted %p for osPid %d", int(kOSEventMessage),
                       reinterpret_cast<void*>(uintptr_t(posted)), int(osPid));
        }
    } else {
        BOOL ok = p->osProcH ? TerminateProcess(p->osProcH, 0xFFFFFFFF) : FALSE;
        if (dbkDebugEnabled) dbkOds("handleKillProc termRC %d", int(ok));
        m.success = ok != FALSE;
    }
}

void W64PCntrlSrv::handleGetRegs(CmdGetRegs& m) {
    if (dbkDebugEnabled) dbkOds("handle getThreadRegs pid %d", int(m.pid));
    // A zero context would be taken for real registers, so a failed read says so.
    if (getThreadRegs(uint32_t(m.pid), m.regs) == 0) {
        m.success = true;
    } else {
        std::memset(&m.regs, 0, sizeof m.regs);
        m.success = false;
    }
}

void W64PCntrlSrv::handleGetMem(CmdGetMem& m) {
    if (dbkDebugEnabled)
        dbkOds("handleGetMem %p n %d readPid %d", reinterpret_cast<void*>(uintptr_t(m.addr)), m.count, int(m.pid));
    m.nMoved = 0;
    PidMap::ProcEntry* p = pidMap.findProcByOSPid(m.pid);
    if (!p || !p->osProcH) {
        if (dbkDebugEnabled) dbkOds("ERROR : inavlid procEntry");
        return;
    }
    SIZE_T nRead = 0;
    BOOL ok = ReadProcessMemory(p->osProcH, reinterpret_cast<LPCVOID>(uintptr_t(m.addr)), m.buf.get(), SIZE_T(m.count),
                                &nRead);
    if (dbkDebugEnabled) dbkOds("read RC %d nRead %d", int(ok), int(nRead));
    m.nMoved = ok ? int32_t(nRead) : 0;
}

void W64PCntrlSrv::handleSetMem(CmdSetMem& m) {
    if (dbkDebugEnabled) dbkOds("handleSetMem writePid %d 0x%x n %d", int(m.pid), unsigned(m.addr), m.count);
    m.nMoved = 0;
    PidMap::ProcEntry* p = pidMap.findProcByOSPid(m.pid);
    dbkAssert(p);
    if (!p || !p->osProcH) return;
    SIZE_T nWritten = 0;
    BOOL ok = WriteProcessMemory(p->osProcH, reinterpret_cast<LPVOID>(uintptr_t(m.addr)), m.buf.get(), SIZE_T(m.count),
                                 &nWritten);
    if (dbkDebugEnabled) dbkOds("write RC %d nRead %d", int(ok), int(nWritten));
    m.nMoved = int32_t(nWritten);
}

void W64PCntrlSrv::handleAttach(CmdAttach& m) {
    if (dbkDebugEnabled)
        dbkOds("handleAttach() osPid %d dbkId %d isAttach %d", m.osPid, int(m.dbkProcId), int(m.isAttach));
    if (!m.isAttach) return;
    if (pidMap.findProcEntry(m.dbkProcId)) {
        dbkAssert(!"ATTACH for a kernel id already in use");
        m.success = false;
        return;
    }
    BOOL ok = DebugActiveProcess(DWORD(m.osPid));
    m.success = ok != FALSE;
    if (ok) {
        pidMap.addProc(m.dbkProcId);
        pidMap.setOSProcId(m.dbkProcId, m.osPid);
    } else if (dbkDebugEnabled) {
        dbkOds("attach failed: RC %d err 0x%x", int(ok), unsigned(GetLastError()));
    }
}

void W64PCntrlSrv::handleDestruct(CmdDestruct& m) { m.success = pidMap.destruct(); }

void W64PCntrlSrv::handleGetFPURegs(CmdGetFPURegs& m) {
    if (dbkDebugEnabled) dbkOds("handle getFPURegs pid %d", int(m.pid));
}

void W64PCntrlSrv::handleSetFPURegs(CmdSetFPURegs&) {}

void W64PCntrlSrv::handleGetDbgRegs(CmdGetDbgRegs& m) {
    if (dbkDebugEnabled) dbkOds("handle getDebugRegs pid %d", m.osTid);
    m.success = false;
    PidMap::ThreadEntry* t = pidMap.findThreadByOSTid(uint32_t(m.osTid));
    if (!t) {
        if (dbkDebugEnabled) dbkOds("ERROR!!! findThreadByOSTid failed. ");
        return;
    }
    CONTEXT c{};
    c.ContextFlags = kDebugRegContextFlags;
    if (!t->osThreadH || !GetThreadContext(t->osThreadH, &c)) {
        if (dbkDebugEnabled) dbkOds("ERROR!!! getContext failed %d", int(GetLastError()));
        return;
    }
    const uint64_t regs[8] = {c.Dr0, c.Dr1, c.Dr2, c.Dr3, 0, 0, c.Dr6, c.Dr7};
    std::memcpy(m.regs, regs, sizeof regs);
    m.success = true;
}

void W64PCntrlSrv::handleSetDbgRegs(CmdSetDbgRegs& m) {
    if (dbkDebugEnabled) dbkOds("handle setDebugReigs osTid %d", m.osTid);
    m.success = false;
    PidMap::ThreadEntry* t = pidMap.findThreadByOSTid(uint32_t(m.osTid));
    if (!t) {
        if (dbkDebugEnabled) dbkOds("ERROR!!! findThreadByOSTid failed");
        return;
    }
    CONTEXT c{};
    c.ContextFlags = kDebugRegContextFlags;
    if (!t->osThreadH || !GetThreadContext(t->osThreadH, &c)) {
        if (dbkDebugEnabled) dbkOds("ERROR!!! getContext failed %d", int(GetLastError()));
        return;
    }
    DWORD64* dr[8] = {&c.Dr0, &c.Dr1, &c.Dr2, &c.Dr3, nullptr, nullptr, &c.Dr6, &c.Dr7};
    for (int i = 0; i < 8; ++i) {
        if (!dr[i]) continue;
        if (dbkDebugEnabled)
            dbkOds("DR[%d] %p->%p", i, reinterpret_cast<void*>(uintptr_t(*dr[i])),
                   reinterpret_cast<void*>(uintptr_t(m.regs[i])));
        *dr[i] = m.regs[i];
    }
    c.ContextFlags = kDebugRegContextFlags;
    m.success = SetThreadContext(t->osThreadH, &c) != FALSE;
    if (!m.success && dbkDebugEnabled) dbkOds("ERROR!!! setContext failed %d", int(GetLastError()));
}

void W64PCntrlSrv::handleCheckDR6(CmdCheckDR6& m) {
    m.ok = true;
    m.success = true;
}

void W64PCntrlSrv::handleStopProc(CmdStopProc& m) {
    if (dbkDebugEnabled) dbkOds("handleStopProc");
    PidMap::ProcEntry* p = pidMap.findProcEntry(m.dbkProcId);
    dbkAssert(p);
    m.success = false;
    if (!p) return;
    ListIter<PidMap::ThreadEntry*> it(p->threads);
    while (PidMap::ThreadEntry** tp = it.next())
        if ((*tp)->getStopState() != THR_RUNNING) return;
    static DynaApi_R1<BOOL, HANDLE> debugBreakProcess("kernel32", "DebugBreakProcess");
    if (!debugBreakProcess.ok()) {
        if (dbkDebugEnabled) dbkOds("DebugBreakProcessFunction dynapi failed");
        return;
    }
    BOOL rc = debugBreakProcess(p->osProcH);
    if (dbkDebugEnabled) dbkOds("DebugBreakProcessFunction RC %d", int(rc));
    m.success = rc != FALSE;
}

void W64PCntrlSrv::handleSetStrace(CmdSetStrace& m) {
    if (dbkDebugEnabled)
        dbkOds(" W64PCntrlSrv::handleSetStrace( %d, %d, 0x%04x )", m.osTid, int(m.dbkProcId), unsigned(m.flags));
}

void W64PCntrlSrv::handleSetReadyForEvent(CmdSetReadyForEvent& m) {
    if (dbkDebugEnabled) dbkOds("handleSetReadyForEvent %d", int(m.readyForEvent));
    canSendNewEvent = m.readyForEvent;
}

void W64PCntrlSrv::handleSetIgnoredSigs(CmdSetIgnoredSigs& m) {
    if (dbkDebugEnabled) dbkOds(" W64PCntrlSrv::handleSetIgnoredSigs( %d )", int(m.dbkProcId));
}

void W64PCntrlSrv::handleGetXmmRegs(CmdGetXmmRegs& m) {
    if (dbkDebugEnabled) dbkOds("handle getXmmRegs pid %d", int(m.pid));
}

void W64PCntrlSrv::handleSetXmmRegs(CmdSetXmmRegs& m) {
    if (dbkDebugEnabled) dbkOds("handle setXmmRegs pid %d", int(m.pid));
}

void W64PCntrlSrv::handleListOSProcs(CmdListOSProcs& m) {
    if (dbkDebugEnabled) dbkOds("handleListOSProcs");
    // Start with room for 1024 ids and grow while the answer fills the room: a full buffer may
    // have cut the list.
    DWORD room = 1024;
    DWORD* pids = nullptr;
    DWORD bytes = 0;
    for (;;) {
        auto* grown = static_cast<DWORD*>(std::realloc(pids, room * sizeof(DWORD)));
        if (!grown) break;
        pids = grown;
        if (!EnumProcesses(pids, room * sizeof(DWORD), &bytes)) {
            if (dbkDebugEnabled) dbkOds("ERROR EnumProcess 0x%x", unsigned(GetLastError()));
            bytes = 0;
            break;
        }
        if (bytes < room * sizeof(DWORD) || room >= (1u << 20)) break;
        room *= 2;
    }
    DWORD nPids = pids ? bytes / sizeof(DWORD) : 0;
    if (dbkDebugEnabled) dbkOds("EnumProcess nPids %d total", int(nPids));

    std::string list;
    int count = 0;
    for (DWORD i = 0; i < nPids; ++i) {
        HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pids[i]);
        if (!h) continue;
        char path[261];
        DWORD n = GetModuleFileNameExA(h, nullptr, path, 260);
        if (n == 0) {
            if (dbkDebugEnabled) dbkOds("ERROR GetProcessImageFileName 0x%x", unsigned(GetLastError()));
            std::strcpy(path, "unknown");
        } else {
            path[n < 260 ? n : 260] = '\0';
        }
        char entry[300];
        std::snprintf(entry, sizeof entry, "%5d %5d%s", int(pids[i]), int(std::strlen(path)), path);
        BOOL wow = FALSE;
        if (!IsWow64Process(h, &wow)) wow = FALSE;
        if (wow) {
            if (dbkDebugEnabled) dbkOds("skipping wow %s", entry);
        } else {
            list += entry;
            ++count;
            if (dbkDebugEnabled) dbkOds("[%d]%s ", count, entry);
        }
        CloseHandle(h);
    }
    std::free(pids);
    if (dbkDebugEnabled) dbkOds("EnumProcess nPidUsed %d", count);
    m.procCount = count;
    char* text = static_cast<char*>(std::malloc(list.size() + 1));
    if (text) std::memcpy(text, list.c_str(), list.size() + 1);
    m.buf.set(text);
}

void W64PCntrlSrv::handleListOSThreads(CmdListOSThreads& m) {
    if (dbkDebugEnabled) dbkOds("handleListOSThreads (%d)", int(m.dbkProcId));
    m.threadCount = 0;
    m.buf.set(nullptr);
}

void W64PCntrlSrv::handleStepOneThread(CmdStepOneThread& m) {
    if (dbkDebugEnabled) dbkOds("handleStepOneThread dbkProcId %d osTid %d ", int(m.dbkProcId), m.osTid);
}

}  // namespace w64
