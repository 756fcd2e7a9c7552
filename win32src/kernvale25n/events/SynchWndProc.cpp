#include "SynchWndProc.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <set>

#include "ApiLock.h"
#include "BackEndHooks.h"
#include "ContinueParms.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkEventSyncHandler.h"
#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "LogEvMgr.h"
#include "NatDebugApi.h"
#include "NatSession.h"
#include "W32EvThread.h"
#include "W32Proc.h"
#include "XenoNotify.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kvn {

NatXenoProcStartFn natXenoProcStart = xenoWindowStart();

namespace {

struct SynchQueuedMsg {
    void* hwnd;
    uint32_t msgNum;
    uintptr_t wParam;
    intptr_t lParam;
};

struct SynchWndState {
    std::mutex lock;  // the queue and the posted advances
    std::deque<SynchQueuedMsg> queue;
    std::set<const DbgEvent*> postedAdvances;
    uint32_t inSynchWndProc = 0;
};

SynchWndState& synchWndState() {
    static SynchWndState state;
    return state;
}

const char* synchMsgName(uint32_t msgNum) {
    switch (msgNum) {
        case kNatWmCopyData: return "WM_COPYDATA";
        case DBK_EV_WIN32_MESSAGE: return "DBK_EV_WIN32_MESSAGE";
        case DBK_EV_ADVANCE_MESSAGE: return "DBK_EV_ADVANCE_MESSAGE";
        case DBK_EV_WIN32_PROC_CREATE: return "DBK_EV_WIN32_PROC_CREATE";
        case 1817: return "DBK_EV_JAVA_MESSAGE";
        case DBK_EV_WIN16_MESSAGE: return "DBK_EV_WIN16_MESSAGE";
        case 1819: return "DBK_EV_RDBGSRV_SOCKET_MESSAGE";
        case DBK_EV_CHECK_QUEUE: return "DBK_EV_CHECK_QUEUE";
        case DBK_EV_EVENT_NOTIFY: return "DBK_EV_EVENT_NOTIFY";
        case DBK_EV_XENO_PROC_START: return "DBK_EV_XENO_PROC_START";
        default: return "";
    }
}

bool synchIsKernelMsg(uint32_t msgNum) {
    switch (msgNum) {
        case kNatWmCopyData:
        case DBK_EV_WIN32_MESSAGE:
        case DBK_EV_ADVANCE_MESSAGE:
        case DBK_EV_WIN32_PROC_CREATE:
        case DBK_EV_CHECK_QUEUE:
        case DBK_EV_EVENT_NOTIFY:
        case DBK_EV_XENO_PROC_START: return true;
        default: return false;
    }
}

intptr_t synchDefaultProc(void* hwnd, uint32_t msgNum, uintptr_t wParam, intptr_t lParam) {
#ifdef _WIN32
    if (hwnd) return DefWindowProcA(static_cast<HWND>(hwnd), msgNum, wParam, lParam);
#else
    (void)hwnd, (void)msgNum, (void)wParam, (void)lParam;
#endif
    return 0;
}

// Only the session's own event thread posts events: any desktop process can post these numbers.
W32EvThread* synchPosterThread(NatSession& session, intptr_t lParam) {
    if (!session.currEvThread || lParam != intptr_t(session.currEvThread)) return nullptr;
    return dynamic_cast<W32EvThread*>(session.currEvThread);
}

// The event thread's record becomes the Win32 event it fetched.
void synchLoadWin32Event(NatSession& session, W32EvThread& t) {
    DbgEvent& ev = t.event;
    ev.reduceEv.clear();
    ev.iDbk = &session;
    ev.group = DbgEvent::WIN32_EV;
    ev.code = t.osEvent.dwDebugEventCode;
    ev.pid = t.evPid;
    ev.tid = t.evTid;
    ev.osEvent = &t.osEvent;
    ev.syntheticEvent = t.syntheticEvent;
    ev.evNum = natDbgEventSerial();
    ev.iProc = nullptr;
    ev.iThread = nullptr;
    ev.handler = nullptr;
}

// The event is not ours: it is continued and the process's later events are dropped.
void synchDecline(NatSession& session, W32EvThread& t) {
    continueParmsOf(session).addIgnoredProc(t, t.evPid, t.evTid);
    kvn::SetEvent(t.wakeEvent);
}

intptr_t synchWin32Event(NatSession& session, W32EvThread& t) {
    static DbkTimingInfo timing("Idbk::WndProc DBK_EV_WIN32", __FILE__, __LINE__);
    ApiLock lock(session, "Idbk::WndProc DBK_EV_WIN32", timing);
    synchLoadWin32Event(session, t);
    session.eventInProgress = 1;
    DbgEvent& ev = t.event;
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) {
        scope.trace("IDbk::dbkMsgHandler Win32Msg proc %d msgCount %d ", int(ev.pid), int(t.eventCount.load()));
        scope.trace("synchWndProc - nextEvent");
    }
    auto* proc = dynamic_cast<W32Proc*>(session.findProcByOsId(ev.pid));
    if (!proc || !proc->evHndlrs) {
        if (dbkDebugEnabled) dbkOds("synchWndProc:: could not find process 0x%x", unsigned(ev.pid));
        synchDecline(session, t);
        return 0;
    }
    ev.iProc = proc;
    proc->pushBlockingThread(ev.tid);
    proc->evHndlrs->doEvent(t, ev);
    return 0;
}

intptr_t synchAdvance(NatSession& session, W32EvThread& t, DbgEvent* posted) {
    static DbkTimingInfo timing("Idbk::WndProc DBK_EV_ADVANCE", __FILE__, __LINE__);
    ApiLock lock(session, "Idbk::WndProc DBK_EV_ADVANCE", timing);
    t.event.setAdvance(static_cast<EvHndlr*>(const_cast<void*>(posted->handler)), posted->advData, posted->iProc,
                       posted->iThread);
    NatProc* proc = posted->iProc;
    delete posted;
    if (EvHndlrs* list = proc ? evHndlrsOf(*proc) : nullptr) list->doEvent(t, t.event);
    return 0;
}

intptr_t synchProcCreate(NatSession& session, W32EvThread& t) {
    static DbkTimingInfo timing("Idbk::WndProc DBK_EV_WIN32_PROC_CREATE", __FILE__, __LINE__);
    ApiLock lock(session, "Idbk::WndProc DBK_EV_WIN32_PROC_CREATE", timing);
    synchLoadWin32Event(session, t);
    if (dbkDebugEnabled) dbkOds("Idbk::WndProc DBK_EV_WIN32_PROC_CREATE");
    if (!session.iDbkOpts.monitorSpawnedProcs) {
        const uint32_t hFile = t.osEvent.u.CreateProcessInfo.hFile;
        if (hFile) natDebugApi().closeHandle(NatHandle(uintptr_t(hFile)));
        synchDecline(session, t);
        return 0;
    }
    auto* proc = new W32Proc(session, session.newDbkProcId(), nullptr);
    proc->pushBlockingThread(t.evTid);
    const uint32_t r = proc->initAttach(t.evPid, DbkPCreate_SPAWN);
    dbkAssert((r == 0));
    session.acceptProcess(proc, 0, false, nullptr);
    t.event.iProc = proc;
    proc->evHndlrs->doEvent(t, t.event);
    return 0;
}

intptr_t synchCopyData(NatSession& session, intptr_t lParam) {
    const auto* cd = reinterpret_cast<const NatCopyData*>(lParam);
    // A record of any other size is not a hook's: its data is never read.
    if (!cd || cd->cbData != sizeof(NatHookRecord) || !cd->lpData) {
        if (dbkDebugEnabled) dbkOds("ignoring  WM_COPYDATA of %u bytes", unsigned(cd ? cd->cbData : 0));
        return 0;
    }
    NatHookRecord rec;
    std::memcpy(&rec, cd->lpData, sizeof rec);
    auto* proc = dynamic_cast<W32Proc*>(session.findProcByOsId(rec.pid));
    if (!proc || !proc->logEvMgr) {
        if (dbkDebugEnabled) dbkOds("ignoring  WM_COPYDATA from pId 0x%x", unsigned(rec.pid));
        return 0;
    }
    synchWndState().inSynchWndProc = 1;
    proc->logEvMgr->wndMsgEv(rec.isSent != 0, rec.pid, rec.tid, rec.hWnd, rec.msgNum, rec.wParam, rec.lParam);
    return 1;
}

intptr_t synchHandleOne(NatSession& session, void* hwnd, uint32_t msgNum, uintptr_t wParam, intptr_t lParam) {
    SynchWndState& st = synchWndState();
    switch (msgNum) {
        case kNatWmCopyData: return synchCopyData(session, lParam);
        case DBK_EV_WIN32_MESSAGE:
        case DBK_EV_WIN32_PROC_CREATE: {
            W32EvThread* t = synchPosterThread(session, lParam);
            if (!t) {
                if (dbkDebugEnabled) dbkOds("synchWndProc ignoring msgNum %d from another sender", int(msgNum));
                return 0;
            }
            st.inSynchWndProc = 1;
            if (session.isSessionAborted()) {
                // The event thread waits for its event to be handled: it is let go.
                kvn::SetEvent(t->wakeEvent);
                return intptr_t(kNatAbortedResult);
            }
            return msgNum == DBK_EV_WIN32_MESSAGE ? synchWin32Event(session, *t) : synchProcCreate(session, *t);
        }
        case DBK_EV_ADVANCE_MESSAGE: {
            auto* posted = reinterpret_cast<DbgEvent*>(wParam);
            bool ours = false;
            {
                std::lock_guard<std::mutex> g(st.lock);
                ours = st.postedAdvances.erase(posted) != 0;
            }
            W32EvThread* t = ours ? synchPosterThread(session, lParam) : nullptr;
            if (!t) {
                if (dbkDebugEnabled) dbkOds("synchWndProc ignoring an advance the session did not post");
                if (ours) delete posted;
                return 0;
            }
            st.inSynchWndProc = 1;
            if (session.isSessionAborted()) {
                delete posted;
                return intptr_t(kNatAbortedResult);
            }
            return synchAdvance(session, *t, posted);
        }
        case DBK_EV_CHECK_QUEUE: st.inSynchWndProc = 1; return 0;
        case DBK_EV_EVENT_NOTIFY:
            st.inSynchWndProc = 1;
            dbkAssertFct("!\"obsolete DBK_EV_EVENT_NOTIFY received\"", __FILE__, __LINE__);
            return 0;
        case DBK_EV_XENO_PROC_START: {
            st.inSynchWndProc = 1;
            if (session.isSessionAborted()) return intptr_t(kNatAbortedResult);
            static DbkTimingInfo timing("Idbk::WndProc DBK_EV_XENO_PROC_START", __FILE__, __LINE__);
            ApiLock lock(session, "Idbk::WndProc DBK_EV_XENO_PROC_START", timing);
            if (natXenoProcStart)
                natXenoProcStart(session, uint32_t(lParam));
            else if (dbkDebugEnabled)
                dbkOds("synchWndProc: no virtualised start for pid 0x%x", unsigned(lParam));
            return 0;
        }
        default: return synchDefaultProc(hwnd, msgNum, wParam, lParam);
    }
}

intptr_t synchWndHook(NatSession& session, void* hwnd, uint32_t msgNum, uintptr_t wParam, intptr_t lParam) {
    return synchWndProc(session, hwnd, msgNum, wParam, lParam);
}

}  // namespace

intptr_t synchWndProc(NatSession& session, void* hwnd, uint32_t msgNum, uintptr_t wParam, intptr_t lParam) {
    SynchWndState& st = synchWndState();
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("synchWndProc msgNum %d %s", int(msgNum), synchMsgName(msgNum));
    if (msgNum >= kNatFirstKernelMsg && msgNum <= kNatLastKernelMsg && (session.inApi || st.inSynchWndProc)) {
        {
            std::lock_guard<std::mutex> g(st.lock);
            st.queue.push_back(SynchQueuedMsg{hwnd, msgNum, wParam, lParam});
        }
        if (dbkDebugEnabled) dbkOds("synchWndProc queued msgNum %d", int(msgNum));
        return 0;
    }
    if (!synchIsKernelMsg(msgNum)) return synchDefaultProc(hwnd, msgNum, wParam, lParam);
    const intptr_t result = synchHandleOne(session, hwnd, msgNum, wParam, lParam);
    if (msgNum == kNatWmCopyData && result == 0) return 0;
    for (;;) {
        SynchQueuedMsg m{};
        {
            std::lock_guard<std::mutex> g(st.lock);
            if (st.queue.empty()) break;
            m = st.queue.front();
            st.queue.pop_front();
        }
        if (dbkDebugEnabled) dbkOds("synchWndProc popped msgNum %d %s", int(m.msgNum), synchMsgName(m.msgNum));
        synchHandleOne(session, m.hwnd, m.msgNum, m.wParam, m.lParam);
    }
    st.inSynchWndProc = 0;
    return result;
}

bool postAdvance(NatSession& session, DbgEvent* record) {
    SynchWndState& st = synchWndState();
    {
        std::lock_guard<std::mutex> g(st.lock);
        st.postedAdvances.insert(record);
    }
    if (session.eventSyncHandler &&
        session.eventSyncHandler->post(DBK_EV_ADVANCE_MESSAGE, uintptr_t(record), intptr_t(session.currEvThread)))
        return true;
    {
        std::lock_guard<std::mutex> g(st.lock);
        st.postedAdvances.erase(record);
    }
    delete record;
    return false;
}

void fillWindowHooks(NatBackEnd& b) { b.windowProc = synchWndHook; }

}  // namespace kvn
