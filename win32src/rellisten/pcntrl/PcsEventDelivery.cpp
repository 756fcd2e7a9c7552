// Runtime events on the server's thread: each updates the debuggee's records and, as a rule, is
// posted to the client once while its callback waits; a few are answered at once. Debuggees
// whose process handle ends before the runtime says so are reported here too.
#include <string>
#include <vector>

#include "CorDebugCallback.h"
#include "CorDebugType.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "DebuggerCallback.h"
#include "MetaDataImport.h"
#include "PCSAppDom.h"
#include "PCSFuncBkPt.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PCntrlCodes.h"
#include "PcsAlloc.h"
#include "PcsRefused.h"
#include "PcsValues.h"
#include "WMCPcntrlSrv.h"

namespace {

// App domain ids travel in 8 bits of the event word, module ids of LOAD_CLASS in 10.
constexpr uint32_t evAppDomLimit = 256;
constexpr int32_t evModuleLimit = 1024;

void evRelease(WMCPcntrlSrv& srv) { SetEvent(srv.corEventHandled); }

PCSThread* evThreadOf(PCSProcState& state, ICorDebugThread* thread) {
    DWORD osTid = 0;
    if (thread) thread->GetID(&osTid);
    return thread ? state.findThread(osTid) : nullptr;
}

// An event that names a thread, breakpoint, stepper, evaluation, class or module this server
// does not hold cannot be told to the client: it is traced and the debuggee goes on.
void evUntold(WMCPcntrlSrv& srv, PCSProcState& state, const PcsPendingEvent& ev, const char* missing) {
    if (dbkDebugEnabled) dbkOds("%s: no %s; not reported", wmcOsEvStr(int(ev.osEvTy)), missing);
    state.continueProcess();
    evRelease(srv);
}

// The thread record the event names; none (the event untold) when the server holds none.
PCSThread* evRequireThread(WMCPcntrlSrv& srv, PCSProcState& state, const PcsPendingEvent& ev) {
    PCSThread* t = evThreadOf(state, ev.thread);
    if (!t) evUntold(srv, state, ev, "thread");
    return t;
}

bool evHasManagedChains(ICorDebugThread* thread) {
    void* out = nullptr;
    if (FAILED(thread->EnumerateChains(&out)) || !out) return false;
    auto* chains = static_cast<ICorDebugChainEnum*>(out);
    ULONG count = 0;
    bool any = SUCCEEDED(chains->GetCount(&count)) && count != 0;
    chains->Release();
    return any;
}

// Traces the class of the thread's current exception; a check with no other effect.
void debugCheckException(PCSThread& thread) {
    ICorDebugValue* exception = nullptr;
    if (FAILED(thread.iCorThread->GetCurrentException(&exception)) || !exception) {
        if (dbkDebugEnabled) dbkOds("ERROR: debugCheckException: exception unavailable");
        return;
    }
    std::string className;
    ICorDebugObjectValue* object = pcsExceptionObject(thread, exception, className, "debugCheckException: ");
    pcsRelease(object);
}

// The client releases the callback once it has the event; an event that cannot be sent (the
// client's event connection or window is gone) is released here, the debuggee continued.
void evPost(WMCPcntrlSrv& srv, const PcsPendingEvent& ev, PCSProcState& state, uint32_t appDomId, uint32_t a,
            uint32_t b) {
    if (srv.postMsg(ev.osEvTy, state.dbkPId, appDomId, a, reinterpret_cast<void*>(uintptr_t(b)))) return;
    if (dbkDebugEnabled) dbkOds("%s: the client cannot be sent the event", wmcOsEvStr(int(ev.osEvTy)));
    state.continueProcess();
    evRelease(srv);
}

void evBreakpoint(WMCPcntrlSrv& srv, const PcsPendingEvent& ev, PCSProcState& state, uint32_t appDomId) {
    PCSThread* t = evRequireThread(srv, state, ev);
    if (!t) return;
    void* out = nullptr;
    auto* given = reinterpret_cast<IUnknown*>(ev.extra1);
    HRESULT hr = given ? given->QueryInterface(IID_ICorDebugFunctionBreakpoint, &out) : E_POINTER;
    auto* iBp = static_cast<ICorDebugFunctionBreakpoint*>(out);
    if (FAILED(hr) || !iBp) return evUntold(srv, state, ev, "function breakpoint");
    PCSFuncBkPt* bp = state.findFuncBkPtOf(iBp);
    iBp->Release();
    if (!bp) return evUntold(srv, state, ev, "breakpoint of this server");
    bool haveContext = evHasManagedChains(t->iCorThread);
    if (dbkDebugEnabled) dbkOds("breakpoint : haveContext %d", int(haveContext));
    if (haveContext) {
        evPost(srv, ev, state, appDomId, uint32_t(t->dbkTid), uint32_t(bp->id));
    } else {
        state.continueProcess();
        evRelease(srv);
    }
}

void evStepComplete(WMCPcntrlSrv& srv, const PcsPendingEvent& ev, PCSProcState& state, uint32_t appDomId) {
    PCSThread* t = evRequireThread(srv, state, ev);
    if (!t) return;
    auto* iStepper = reinterpret_cast<ICorDebugStepper*>(ev.extra1);
    PCSThreadStepper* stepper = t->findStepperOf(iStepper);
    if (!stepper) return evUntold(srv, state, ev, "stepper of this thread");
    // The runtime reported the step complete: the step is reported whatever the stepper says of
    // itself.
    BOOL active = FALSE;
    if (!pcsRefused(iStepper->IsActive(&active), "IsActive") && active && dbkDebugEnabled)
        dbkOds("stepper %d still active after its step", int(stepper->id));
    uint32_t word = (uint32_t(ev.extra2) << 16) | uint32_t(stepper->id);
    evPost(srv, ev, state, appDomId, uint32_t(t->dbkTid), word);
}

void evClearException(PCSThread& t) {
    HRESULT hr = t.iCorThread->ClearCurrentException();
    if (dbkDebugEnabled) dbkOds("ClearCurrentException threadHR 0x%x ", unsigned(hr));
}

void evException(WMCPcntrlSrv& srv, const PcsPendingEvent& ev, PCSProcState& state, uint32_t appDomId) {
    PCSThread* t = evRequireThread(srv, state, ev);
    if (!t) return;
    if (dbkDebugEnabled)
        dbkOds("handleOSEv EXCEPTION dbkTid %d isUnhandled %d inFCall %d", int(t->dbkTid), int(ev.extra1),
               int(t->inFCall));
    debugCheckException(*t);
    if (t->inFCall) {
        // An evaluation was running: its exception is the evaluation's, not the program's.
        t->inFCall = false;
        evClearException(*t);
    }
    evPost(srv, ev, state, appDomId, uint32_t(t->dbkTid), uint32_t(ev.extra1));
}

void evFEval(WMCPcntrlSrv& srv, const PcsPendingEvent& ev, PCSProcState& state, uint32_t appDomId) {
    PCSThread* t = evRequireThread(srv, state, ev);
    if (!t) return;
    t->inFCall = false;
    PCSThreadFEval* fEval = t->findFEvalOf(reinterpret_cast<ICorDebugEval*>(ev.extra1));
    if (!fEval) return evUntold(srv, state, ev, "evaluation of this thread");
    fEval->resumeOthers();
    bool byException = ev.osEvTy == WMCOsEv_FEVAL_EXCEPTION;
    int32_t valId = 0;
    if (byException) {
        debugCheckException(*t);
        evClearException(*t);
    } else {
        ICorDebugValue* result = nullptr;
        if (SUCCEEDED(fEval->iCorEval->GetResult(&result)) && result) valId = state.addValI(result, fEval);
    }
    if (dbkDebugEnabled) dbkOds("fEvalId %d completed byException %d", int(fEval->id), int(byException));
    uint32_t word = ((uint32_t(fEval->id) & 0x7FFF) << 16) | (uint32_t(valId) & 0xFFFF);
    if (byException) word |= 0x80000000u;
    evPost(srv, ev, state, appDomId, uint32_t(t->dbkTid), word);
}

void evCreateThread(WMCPcntrlSrv& srv, const PcsPendingEvent& ev, PCSProcState& state, uint32_t appDomId) {
    DWORD osTid = 0;
    if (ev.thread) ev.thread->GetID(&osTid);
    if (state.findThread(osTid)) {
        if (dbkDebugEnabled) dbkOds("ERROR : duplicate thread creation for osTid %d ignored", int(osTid));
        state.continueProcess();
        evRelease(srv);
        return;
    }
    // A thread the runtime will not hand out is not recorded; the debuggee goes on.
    ICorDebugThread* iThread = nullptr;
    if (pcsRefused(ev.process->GetThread(osTid, &iThread), "GetThread") || !iThread) {
        state.continueProcess();
        evRelease(srv);
        return;
    }
    // None when the numbers are used up: the process was terminated instead.
    PCSThread* t = state.addThread(iThread);
    if (!t) {
        iThread->Release();
        return;
    }
    evPost(srv, ev, state, appDomId, uint32_t(t->dbkTid), t->osTID);
}

void evLoadClass(WMCPcntrlSrv& srv, const PcsPendingEvent& ev, PCSProcState& state, uint32_t appDomId) {
    auto* cls = reinterpret_cast<ICorDebugClass*>(ev.extra1);
    if (!cls) return evUntold(srv, state, ev, "class");
    // A class the runtime does not place in a module cannot be reported; the debuggee goes on.
    ICorDebugModule* iMod = nullptr;
    if (pcsRefused(cls->GetModule(&iMod), "GetModule") || !iMod) {
        state.continueProcess();
        evRelease(srv);
        return;
    }
    PCSModule* mod = state.findModuleByInterface(iMod, int32_t(appDomId));
    iMod->Release();
    if (!mod) return evUntold(srv, state, ev, "module of the class");
    mdTypeDef token = 0;
    cls->GetToken(&token);
    if (dbkDebugEnabled)
        dbkOds("WMCOSEvent_LOAD_CLASS mod %s %d classTok 0x%x", mod->name.c_str(), int(mod->modId), unsigned(token));
    if (mod->modId >= evModuleLimit) {
        // Its id does not fit where the event word carries it.
        if (dbkDebugEnabled) dbkOds("LOAD_CLASS of module %d not reported", int(mod->modId));
        state.continueProcess();
        evRelease(srv);
        return;
    }
    evPost(srv, ev, state, appDomId, uint32_t(mod->modId), token);
}

void evDispatch(WMCPcntrlSrv& srv, const PcsPendingEvent& ev, PCSProcState& state, uint32_t appDomId) {
    switch (ev.osEvTy) {
        case WMCOsEv_CREATE_PROCESS:
            if (!state.icorProc) {
                // Started by the native launcher: the runtime's process takes over.
                ev.process->AddRef();
                state.icorProc = ev.process;
                if (dbkDebugEnabled)
                    dbkOds("CREATE_PROCESS set refcount -> pid %d %d refCount %d", int(state.osPid), int(state.dbkPId),
                           1);
                HANDLE handle = nullptr;
                if (SUCCEEDED(ev.process->GetHandle(&handle)) && handle) {
                    if (state.processHandle) CloseHandle(state.processHandle);
                    state.processHandle = handle;
                }
                srv.mkWaitHandleVec();
            }
            evPost(srv, ev, state, appDomId, 0, 0);
            return;
        case WMCOsEv_EXIT_PROCESS: {
            static DbkTimingInfo timing("handling EXIT_PROCESS", __FILE__, __LINE__);
            EntryTrace scope(timing);
            if (dbkDebugEnabled) dbkOds("handling EXIT_PROCESS for dbkPID %d", int(state.dbkPId));
            bool told = srv.postMsg(ev.osEvTy, state.dbkPId, appDomId, 0, nullptr);
            state.continueProcess();
            srv.delProc(&state);
            // A client that cannot be told will not release the callback: it is released here,
            // once the debuggee's records are gone.
            if (!told) {
                if (dbkDebugEnabled) dbkOds("EXIT_PROCESS: the client cannot be sent the event");
                evRelease(srv);
            }
            return;
        }
        case WMCOsEv_CREATE_APP_DOMAIN:
            if (dbkDebugEnabled)
                dbkOds("handling WMCOSEvent_CREATE_APP_DOMAIN, id %d count %d", int(appDomId), int(state.appDomCount));
            if (appDomId < evAppDomLimit) {
                if (!state.addAppDom(ev.appDomain)) return evUntold(srv, state, ev, "new application domain");
                evPost(srv, ev, state, appDomId, 0, 0);
            } else {
                if (dbkDebugEnabled) dbkOds("appdomain id limit exceeded - process terminated");
                state.terminate();
            }
            return;
        case WMCOsEv_EXIT_APP_DOMAIN:
            if (PCSAppDom* dom = state.findAppDom(int32_t(appDomId))) state.delAppDom(dom);
            evPost(srv, ev, state, appDomId, 0, 0);
            return;
        case WMCOsEv_LOAD_ASSEMBLY:
        case WMCOsEv_UNLOAD_ASSEMBLY: evPost(srv, ev, state, appDomId, 0, 0); return;
        case WMCOsEv_BREAKPOINT: evBreakpoint(srv, ev, state, appDomId); return;
        case WMCOsEv_THREAD_INSTR_STEP_COMPLETED: evStepComplete(srv, ev, state, appDomId); return;
        case WMCOsEv_BREAK:
            if (PCSThread* t = evRequireThread(srv, state, ev))
                evPost(srv, ev, state, appDomId, uint32_t(t->dbkTid), t->osTID);
            return;
        case WMCOsEv_EXCEPTION: evException(srv, ev, state, appDomId); return;
        case WMCOsEv_FEVAL_COMPLETED:
        case WMCOsEv_FEVAL_EXCEPTION: evFEval(srv, ev, state, appDomId); return;
        case WMCOsEv_CREATE_THREAD: evCreateThread(srv, ev, state, appDomId); return;
        case WMCOsEv_EXIT_THREAD:
            if (PCSThread* t = evRequireThread(srv, state, ev)) {
                evPost(srv, ev, state, appDomId, uint32_t(t->dbkTid), t->osTID);
                state.delThread(t);
            }
            return;
        case WMCOsEv_LOAD_MODULE: {
            PCSModule* mod = state.addModule(reinterpret_cast<ICorDebugModule*>(ev.extra1), int32_t(appDomId));
            if (!mod) return evUntold(srv, state, ev, "new module of a held domain");
            evPost(srv, ev, state, appDomId, 0, uint32_t(mod->modId));
            return;
        }
        case WMCOsEv_UNLOAD_MODULE: {
            auto* iMod = reinterpret_cast<ICorDebugModule*>(ev.extra1);
            PCSModule* mod = iMod ? state.findModuleByBaseAddr(getModuleAddr(iMod), int32_t(appDomId)) : nullptr;
            if (!mod) return evUntold(srv, state, ev, "module");
            // Every module is recorded with its domain.
            if (!mod->appDom) {
                dbkAssertFct("appDom", __FILE__, __LINE__);
                return;
            }
            evPost(srv, ev, state, appDomId, 0, uint32_t(mod->modId));
            state.delModule(mod);
            return;
        }
        case WMCOsEv_LOAD_CLASS: evLoadClass(srv, ev, state, appDomId); return;
        case WMCOsEv_LOG_MESSAGE:
            if (PCSThread* t = evRequireThread(srv, state, ev)) {
                t->setFromLogMessage(int32_t(ev.extra1), reinterpret_cast<const WCHAR*>(ev.extra2),
                                     reinterpret_cast<const WCHAR*>(ev.extra3));
                evPost(srv, ev, state, appDomId, uint32_t(t->dbkTid), t->osTID);
            }
            return;
        case WMCOsEv_LOG_SWITCH:
            if (PCSThread* t = evRequireThread(srv, state, ev)) {
                t->setFromLogSwitch(int32_t(ev.extra1), int32_t(ev.extra2), reinterpret_cast<const WCHAR*>(ev.extra3),
                                    reinterpret_cast<const WCHAR*>(ev.extra4));
                evPost(srv, ev, state, appDomId, uint32_t(t->dbkTid), t->osTID);
            }
            return;
        case WMCOsEv_CONTROL_C_TRAP:
            state.continueProcess();
            evRelease(srv);
            return;
        case WMCOsEv_NAME_CHANGE: {
            static DbkTimingInfo timing("WMCOSEvent_NAME_CHANGE", __FILE__, __LINE__);
            EntryTrace scope(timing);
            PCSThread* t = evThreadOf(state, ev.thread);
            if (PCSAppDom* dom = state.findAppDom(int32_t(appDomId))) dom->getName();
            evPost(srv, ev, state, appDomId, t ? uint32_t(t->dbkTid) : 0, t ? t->osTID : 0);
            return;
        }
        case WMCOsEv_MDA_NOTIFY:
            if (PCSThread* t = evRequireThread(srv, state, ev)) {
                t->setFromMDA(reinterpret_cast<const WCHAR*>(ev.extra1), reinterpret_cast<const WCHAR*>(ev.extra2));
                evPost(srv, ev, state, appDomId, uint32_t(t->dbkTid), t->osTID);
            }
            return;
        default: dbkAssertFct("WMCPcntrlSrv::handleOSEv() unhandled event", __FILE__, __LINE__); return;
    }
}

void evHandle(WMCPcntrlSrv& srv, const PcsPendingEvent& ev) {
    if (dbkDebugEnabled) dbkOds("WMCPcntrlSrv::handleOSEv() %s", wmcOsEvStr(int(ev.osEvTy)));
    if (!ev.process && srv.exitingProc) {
        // The debuggee ended before the runtime reported it: no callback waits.
        dbkAssert(ev.osEvTy == WMCOsEv_EXIT_PROCESS);
        PCSProcState* state = srv.exitingProc;
        static DbkTimingInfo timing("synthesized EXIT_PROCESS for native launcher prior to attach", __FILE__, __LINE__);
        EntryTrace scope(timing);
        if (dbkDebugEnabled)
            dbkOds("synthesized EXIT_PROCESS for native launcher prior to attach dbkPID %d", int(state->dbkPId));
        srv.postMsg(WMCOsEv_EXIT_PROCESS, state->dbkPId, 0, 0, nullptr);
        srv.delProc(state);
        return;
    }
    PCSProcState* state = nullptr;
    if (ev.process) {
        // A process the runtime does not name cannot be placed: it goes on without its event.
        DWORD osPid = 0;
        if (pcsRefused(ev.process->GetID(&osPid), "GetID")) {
            ev.process->Continue(FALSE);
            evRelease(srv);
            return;
        }
        state = srv.findProcByOsPid(osPid);
    } else if (ev.thread) {
        DWORD osTid = 0;
        ev.thread->GetID(&osTid);
        state = srv.findProcOfThread(osTid);
    } else if (ev.appDomain) {
        // The domain's process was refused: the domain, a controller too, lets the debuggee go on.
        if (dbkDebugEnabled) dbkOds("event %s of no process dropped", wmcOsEvStr(int(ev.osEvTy)));
        ev.appDomain->Continue(FALSE);
        evRelease(srv);
        return;
    } else {
        dbkAssertFct("corCallback->pendingEvent.thread", __FILE__, __LINE__);
    }
    if (!state) {
        if (dbkDebugEnabled && ev.osEvTy == WMCOsEv_EXIT_PROCESS) dbkOds("stale EXIT_PROCESS dropped");
        if (dbkDebugEnabled && ev.osEvTy == WMCOsEv_MDA_NOTIFY) dbkOds("MDA NOTIFY with no process dropped");
        evRelease(srv);
        return;
    }
    // An event of a domain the runtime does not name cannot be placed for the client: the debuggee
    // goes on without it.
    ULONG32 appDomId = 0;
    if (ev.appDomain && pcsRefused(ev.appDomain->GetID(&appDomId), "GetID")) {
        state->continueProcess();
        evRelease(srv);
        return;
    }
    evDispatch(srv, ev, *state, appDomId);
}

}  // namespace

void WMCPcntrlSrv::handleOSEv() {
    // A callback object replaced by a later PROC_START still holds the event it handed over.
    if (signaller) evHandle(*this, DebuggerCallback::of(signaller)->pendingEvent);
    exitingProc = nullptr;
}

void WMCPcntrlSrv::handleProcExit(HANDLE process) {
    static DbkTimingInfo timing("WMCPcntrlSrv::handleProcExit", __FILE__, __LINE__);
    EntryTrace scope(timing);
    if (dbkDebugEnabled) dbkOds("handleProcExit handle 0x%x", unsigned(uintptr_t(process)));
    PCSProcState* state = pcsFind(procList, [&](const PCSProcState& p) { return p.processHandle == process; });
    if (!state) return;
    if (dbkDebugEnabled) dbkOds("synthesizing EXIT_PROCESS event for dbkPID %d", int(state->dbkPId));
    exitingProc = state;
    PcsPendingEvent ev;
    ev.osEvTy = WMCOsEv_EXIT_PROCESS;
    ev.process = state->icorProc;
    evHandle(*this, ev);
    exitingProc = nullptr;
}
