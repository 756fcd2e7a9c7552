// The Win64 session: start-up, the synchronisation window, the event path and the process list.
#include "IBrevkern64.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ExactIo.h"
#include "IOsProcInfo.h"
#include "IProc.h"
#include "W64Proc.h"
#include "WIN64ProcIter.h"

namespace w64 {

IBrevkern64* iDbkInstance = nullptr;
HMODULE IBrevkern64::moduleHandle = nullptr;

IDbk* getDbkSession() { return iDbkInstance; }

namespace {

constexpr const char* kSyncClassName = "KERNVALESYNCWND";
constexpr const char* kSyncWindowTitle = "brevkern64.dll";
constexpr const char* kServerLibrary = "brevsrv64.dll";
constexpr int kInfiniteWaitMs = 600000;

LRESULT CALLBACK syncWndProcEntry(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kOSEventMessage && iDbkInstance) return iDbkInstance->syncWndProc(hwnd, msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

IBrevkern64::IBrevkern64(const char* startDirArg) {
    size_t n = std::strlen(startDirArg);
    const char* cut = std::strrchr(startDirArg, '\\');
    if (cut) n = size_t(cut - startDirArg);
    _startDir = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(_startDir, startDirArg, n);
    _startDir[n] = 0;
}

IBrevkern64::~IBrevkern64() {
    releaseConstantHost();
    delete _pCntrl;
    for (W64OSEvent* e : pendingOSEvents) delOSEvent(e);
    for (W64OSEvent* e : freeEvents) delOSEvent(e);
    if (iDbkInstance == this) iDbkInstance = nullptr;
    // The window and the directory copy live until the process ends.
}

HRESULT DBK_CALL IBrevkern64::start(IDbkSessionClntOps* callBacksArg, DbkEventSync_t syncTy, int64_t* ntfyFdPtr) {
    HRESULT hr = IDbk::start(callBacksArg, syncTy, ntfyFdPtr);
    if (!started) {
        if (dbkDebugEnabled) dbkOds("session start failed: ending the host");
        std::fflush(nullptr);
        ExitProcess(DWORD(-1));
    }
    return hr;
}

DbkRetVal IBrevkern64::internalStart(IDbkSessionClntOps* callBacksArg, DbkEventSync_t, int64_t* ntfyFdPtr) {
    if (dbkDebugEnabled) dbkOds("IBrevkern64::internalStart");
    callBacks = callBacksArg;

    WNDCLASSA known{};
    if (GetClassInfoA(moduleHandle, kSyncClassName, &known)) {
        dbkAssert(known.lpfnWndProc == syncWndProcEntry);
    } else {
        WNDCLASSA wc{};
        wc.lpfnWndProc = syncWndProcEntry;
        wc.hInstance = moduleHandle;
        wc.lpszClassName = kSyncClassName;
        ATOM atom = RegisterClassA(&wc);
        dbkAssert(atom != 0);
    }
    syncHWnd = CreateWindowExA(0, kSyncClassName, kSyncWindowTitle, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, moduleHandle, nullptr);
    if (!syncHWnd) {
        // Without a display there is no desktop to own a pop-up; a message-only window takes the
        // events alike.
        if (dbkDebugEnabled) dbkOds("pop-up window failed (%lu), using a message-only window", GetLastError());
        syncHWnd = CreateWindowExA(0, kSyncClassName, kSyncWindowTitle, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   moduleHandle, nullptr);
    }
    dbkAssert(syncHWnd);

    char srvPath[1024];
    std::memset(srvPath, 0, sizeof srvPath);
    std::snprintf(srvPath, sizeof srvPath, "%s/%s", _startDir, kServerLibrary);
    _pCntrl = new W64PCntrl(srvPath, syncHWnd);
    if (!_pCntrl->isOk()) return DbkRetVal(DbkErr_PROC_CREATE_ERROR, false);
    // Any process of the desktop can post 1828 to the window, so a message does not prove a record
    // is there. A read that returns at once when the pipe is empty tells that in one trip to the
    // system, where asking the pipe first and then reading takes two.
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    eventReadsReturnAtOnce = SetNamedPipeHandleState(_pCntrl->evPipeRdH, &mode, nullptr, nullptr) != FALSE;

    dbkAssert(ntfyFdPtr == nullptr);
    dbkAssert(isOk());
    bool ok = false;
    _pCntrl->cmdCheckDR6(ok);
    dbgRegsOk = ok;
    if (dbkDebugEnabled) dbkOds("debug registers %susable", dbgRegsOk ? "" : "not ");
    started = true;
    return DbkRetVal();
}

HRESULT DBK_CALL IBrevkern64::waitForNextCallback(uint32_t timeOut, BOOL* retVal) {
    DBK_API_ENTER(this, "IW64Dbk::waitForNextCallback");
    int wait = int(timeOut);
    if (timeOut > 0x80000000u) {
        if (dbkDebugEnabled) dbkOds("changing timeOut %u(0x%x) to infinite", unsigned(timeOut), unsigned(timeOut));
        wait = -1;
    }
    bool waiting = waitForOSEvent(wait);
    if (retVal) *retVal = waiting ? TRUE : FALSE;
    return S_OK;
    DBK_API_LEAVE
}

bool IBrevkern64::waitForOSEvent(int timeOut) {
    if (dbkDebugEnabled) dbkOds("IBrevkern64::waitForOSEvent( %d )", timeOut);
    if (!syncHWnd || GetWindowThreadProcessId(syncHWnd, nullptr) != GetCurrentThreadId()) return false;
    if (timeOut == -1) {
        if (dbkDebugEnabled)
            dbkOds("recoding infinite timeout  %u(0x%x)->%d", unsigned(timeOut), unsigned(timeOut), kInfiniteWaitMs);
        timeOut = kInfiniteWaitMs;
    }
    MSG msg;
    // Each call here is a trip to the system: nothing more when there is no wait.
    if (timeOut == 0) return PeekMessageA(&msg, syncHWnd, kOSEventMessage, kOSEventMessage, PM_NOREMOVE) != FALSE;
    // Commands held back to go out with the next one (a process kept stopped) go now: nothing may
    // follow them for a while.
    if (_pCntrl) _pCntrl->flushPosted();
    // The first wait also ends at once for a message already in the queue, so that an 1828 whose
    // arrival the thread has already seen (its queue looked at since) is not missed; looking for
    // one first would cost a trip to the system. When the message found is another, later waits
    // end only for new ones: the foreign message stays where it is and must not end every wait.
    // Other posted messages wake the wait too; the time left is counted from the start.
    DWORD flags = MWMO_INPUTAVAILABLE;
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD waited = GetTickCount() - start;
        DWORD w = waited >= DWORD(timeOut)
                      ? WAIT_TIMEOUT
                      : MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(timeOut) - waited, QS_POSTMESSAGE, flags);
        if (w != WAIT_OBJECT_0) {
            if (dbkDebugEnabled) dbkOds("timeout reached timeout %d timeout %d", timeOut, int(w == WAIT_TIMEOUT));
            return false;
        }
        if (PeekMessageA(&msg, syncHWnd, kOSEventMessage, kOSEventMessage, PM_NOREMOVE)) return true;
        flags = 0;
    }
}

W64OSEvent* IBrevkern64::readOSEvent() {
    OSEventData rec;
    if (!_pCntrl || !readEventRecord(rec)) {
        if (dbkDebugEnabled) dbkOds("message 1828 without an event record: dropped");
        return nullptr;
    }
    ++eventNumber;
    if (dbkDebugEnabled) dbkOds("OSEvent %d dbkId %d ", eventNumber, int(rec.dbkProcId));
    return newOSEvent(rec.dbkProcId, rec.dbgEv, rec.haveRegs, rec.regs);
}

bool IBrevkern64::readEventRecord(OSEventData& rec) {
    HANDLE pipe = _pCntrl->evPipeRdH;
    if (!eventReadsReturnAtOnce) {
        // Only a record that is in the pipe whole is read, so that a stray message cannot block the
        // host in the read.
        DWORD avail = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr) || avail < sizeof rec) return false;
        return readn(_pCntrl->eventFD, &rec, sizeof rec) == int64_t(sizeof rec);
    }
    DWORD got = 0;
    if (!ReadFile(pipe, &rec, sizeof rec, &got, nullptr) || got == 0) return false;
    return got == sizeof rec || readRestOfRecord(rec, got);
}

bool IBrevkern64::readRestOfRecord(OSEventData& rec, DWORD got) {
    // The server writes a record in one piece, so this part is there or on its way: the read may
    // wait for it.
    HANDLE pipe = _pCntrl->evPipeRdH;
    DWORD mode = PIPE_READMODE_BYTE | PIPE_WAIT;
    if (!SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) return false;
    auto* at = reinterpret_cast<char*>(&rec);
    bool whole = true;
    while (whole && got < sizeof rec) {
        DWORD more = 0;
        whole = ReadFile(pipe, at + got, DWORD(sizeof rec) - got, &more, nullptr) && more > 0;
        got += more;
    }
    mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    return whole;
}

W64OSEvent* IBrevkern64::newOSEvent(DbkProcId_t dbkProcId, const DEBUG_EVENT& dbgEv, int haveRegs,
                                    const CONTEXT& regs) {
    return new W64OSEvent(dbkProcId, dbgEv, haveRegs, regs);
}

void IBrevkern64::delOSEvent(W64OSEvent* event) { delete event; }

void IBrevkern64::processOSEvent(W64OSEvent* event) {
    if (!event) return;
    IProc* proc = getProc(event->dbkProcId);
    if (!proc) return;
    if (auto* target = dynamic_cast<W64OSEventTarget*>(proc)) target->handleOsEvent(event);
    if (proc->procState() == DbkPState_NONE) {
        removeProc(proc);
        if (_pCntrl) _pCntrl->cmdSetReadyForEvent(true);
    }
}

void IBrevkern64::takeAnnouncedEvent() {
    W64OSEvent* event = readOSEvent();
    processOSEvent(event);
    delOSEvent(event);
}

LRESULT IBrevkern64::syncWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kOSEventMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
    takeAnnouncedEvent();
    return 0;
}

DbkRetVal IBrevkern64::internalProcessEvents() {
    if (!pendingOSEvents.empty()) {
        for (W64OSEvent* e : pendingOSEvents) processOSEvent(e);
        for (W64OSEvent* e : pendingOSEvents) delOSEvent(e);
        pendingOSEvents.clear();
    }
    // The message is taken at once: looking first would cost another trip to the system.
    if (!syncHWnd || GetWindowThreadProcessId(syncHWnd, nullptr) != GetCurrentThreadId()) return DbkRetVal();
    MSG msg;
    if (!PeekMessageA(&msg, syncHWnd, kOSEventMessage, kOSEventMessage, PM_REMOVE | PM_NOYIELD)) return DbkRetVal();
    dbkAssert(msg.message == kOSEventMessage);
    takeAnnouncedEvent();
    return DbkRetVal();
}

void IBrevkern64::flushOSEvents(DbkProcId_t dbkProcId, bool flushAll) {
    if (dbkDebugEnabled) dbkOds("IBrevkern64::flushOSEvents(%d, %d)", int(dbkProcId), int(flushAll));
}

ProcIter* IBrevkern64::getProcIter(DbkDebugAs_t) { return new WIN64ProcIter(_pCntrl, 0xFFFFFFFFu); }

HRESULT DBK_CALL IBrevkern64::getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) {
    DBK_API_ENTER(this, "IDbk::getOsProcs");
    if (hostId != 0) return HRESULT(DbkRetVal(DbkErr_HOST_DISCONNECTED, false).hr());
    if (p) *p = new IOsProcInfo(this, getProcIter(dbgAs), dbgAs);
    return S_OK;
    DBK_API_LEAVE
}

// The process object is handed back whatever its init answers: the caller keeps it only on
// success.
DbkRetVal IBrevkern64::mkProc(DbkProcId_t* dbkPid, DbkHostId_t, IProc** procArg, IDbkProcClntOps* callBacks, LPSTR path,
                              LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR launcherPath, LPSTR, DbkDebugAs_t) {
    DbkProcId_t id = newDbkProcId();
    auto* proc = new W64Proc(*this, id, callBacks, _pCntrl);
    if (procArg) *procArg = proc;
    if (dbkPid) *dbkPid = id;
    return proc->init(path, args, envBlock, cwd, launcherPath, id);
}

DbkRetVal IBrevkern64::mkProc(DbkHostId_t, IProc** procArg, IDbkProcClntOps* callBacks, LPSTR, uint32_t pid,
                              DbkDebugAs_t, DbkProcId_t* dbkPid) {
    DbkProcId_t id = newDbkProcId();
    auto* proc = new W64Proc(*this, id, callBacks, _pCntrl);
    if (procArg) *procArg = proc;
    if (dbkPid) *dbkPid = id;
    return proc->init(int32_t(pid), id, nullptr);
}

void IBrevkern64::DbkRelease() {
    if (dbkDebugEnabled) dbkOds("IBrevkern64::DbkRelease");
    // The server ends the whole host process when it has answered DESTRUCT: the evaluator goes first.
    releaseConstantHost();
    if (_pCntrl) _pCntrl->cmdDestruct();
    IDbk::DbkRelease();
}

}  // namespace w64
