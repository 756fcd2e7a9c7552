// The runtime's reports of debuggee events: each prints its console line and opens its trace
// scope; most hand their event to the server's thread and wait, a few only continue the debuggee.
#include "DebuggerCallback.h"

#include <cstdio>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "PCntrlCodes.h"
#include "PcsRefused.h"
#include "PcsText.h"
#include "WMCPcntrlSrv.h"

namespace {

// All callback objects of this worker hand over one at a time: an object replaced by a later
// PROC_START still reports the events of the debuggees started before.
CRITICAL_SECTION& dcbHandOverLock() {
    static CRITICAL_SECTION lock;
    static bool made = [] {
        InitializeCriticalSection(&lock);
        return true;
    }();
    (void)made;
    return lock;
}

void dcbConsole(const char* line) {
    std::printf(line, int(GetCurrentThreadId()));
    std::fflush(stdout);
}

void dcbReleaseTraced(IUnknown* intf, const char* text) {
    if (!intf) return;
    LONG refs = LONG(intf->Release());
    dbkAssert(refs >= 0);
    if (dbkDebugEnabled) dbkOds(text, int(refs));
}

const char* dcbExceptionTypeStr(int v) {
    static const char* const names[] = {"DEBUG_EXCEPTION_UNKNOWN", "DEBUG_EXCEPTION_FIRST_CHANCE",
                                        "DEBUG_EXCEPTION_USER_FIRST_CHANCE", "DEBUG_EXCEPTION_CATCH_HANDLER_FOUND",
                                        "DEBUG_EXCEPTION_UNHANDLED"};
    return v >= 0 && v < 5 ? names[v] : "xxCallbackTypeStrStr UNKNOWN x";
}

const char* dcbUnwindTypeStr(int v) {
    static const char* const names[] = {"UNWIND_UNKNOWN", "UNWIND_BEGIN", "UNWIND_INTERCEPTED"};
    return v >= 0 && v < 3 ? names[v] : "xxCallbackUnwindTypeStrStr UNKNOWN x";
}

}  // namespace

// The console line, then a trace scope named after the callback.
#define DCB_ENTER(name, line)                                  \
    dcbConsole(line);                                          \
    static DbkTimingInfo dcbTiming(#name, __FILE__, __LINE__); \
    EntryTrace dcbScope(dcbTiming)

DebuggerCallback::DebuggerCallback(WMCPcntrlSrv& server) : srv(server) { dcbHandOverLock(); }

DebuggerCallback::~DebuggerCallback() {
    if (dbkDebugEnabled) dbkOds("DebuggerCallback::~DebuggerCallback()");
}

HRESULT DebuggerCallback::QueryInterface(REFIID iid, void** out) {
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICorDebugManagedCallback))
        *out = static_cast<ICorDebugManagedCallback*>(this);
    else if (IsEqualIID(iid, IID_ICorDebugManagedCallback2))
        *out = static_cast<ICorDebugManagedCallback2*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG DebuggerCallback::AddRef() { return ULONG(InterlockedIncrement(&refCount)); }

ULONG DebuggerCallback::Release() {
    LONG refs = InterlockedDecrement(&refCount);
    if (refs == 0) delete this;
    return ULONG(refs);
}

void DebuggerCallback::handOver(uint32_t kind, ICorDebugAppDomain* appDomain, ICorDebugProcess* process,
                                ICorDebugThread* thread, uintptr_t e1, uintptr_t e2, uintptr_t e3, uintptr_t e4,
                                bool continueAfter) {
    EnterCriticalSection(&dcbHandOverLock());
    ICorDebugProcess* fromDomain = nullptr;
    // Refused, the event names no process: the server drops what it cannot place.
    if (!process && appDomain && !pcsRefused(appDomain->GetProcess(&fromDomain), "GetProcess")) process = fromDomain;
    pendingEvent = PcsPendingEvent{kind, process, appDomain, thread, e1, e2, e3, e4};
    srv.signalCorEvent(primary());
    if (continueAfter && process) process->Continue(FALSE);
    dcbReleaseTraced(fromDomain, " RELINTF proc ref %d");
    LeaveCriticalSection(&dcbHandOverLock());
}

void DebuggerCallback::continueDomain(ICorDebugAppDomain* appDomain, ICorDebugThread* thread, ICorDebugModule* module,
                                      const char* releaseText) {
    ICorDebugProcess* process = nullptr;
    if (appDomain) {
        // A process the runtime does not hand out is continued through its domain, a controller too.
        if (pcsRefused(appDomain->GetProcess(&process), "GetProcess") || !process) {
            appDomain->Continue(FALSE);
            return;
        }
    } else {
        // The runtime named no domain: the event's thread or module names the debuggee.
        if (thread && pcsRefused(thread->GetProcess(&process), "GetProcess")) process = nullptr;
        if (!process && module && pcsRefused(module->GetProcess(&process), "GetProcess")) process = nullptr;
        if (!process) {
            if (dbkDebugEnabled) dbkOds("event of no application domain and no process: nothing to continue");
            return;
        }
        if (dbkDebugEnabled) dbkOds("event of no application domain continued through its process");
    }
    process->Continue(FALSE);
    dcbReleaseTraced(process, releaseText);
}

HRESULT DebuggerCallback::Breakpoint(ICorDebugAppDomain* d, ICorDebugThread* t, ICorDebugBreakpoint* b) {
    DCB_ENTER(Breakpoint, "[%d] Breakpoint( ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_BREAKPOINT, d, nullptr, t, uintptr_t(b));
    return S_OK;
}

HRESULT DebuggerCallback::StepComplete(ICorDebugAppDomain* d, ICorDebugThread* t, ICorDebugStepper* s,
                                       CorDebugStepReason reason) {
    DCB_ENTER(StepComplete, "[%d] StepComplete( ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_THREAD_INSTR_STEP_COMPLETED, d, nullptr, t, uintptr_t(s), uintptr_t(uint32_t(reason)));
    return S_OK;
}

HRESULT DebuggerCallback::Break(ICorDebugAppDomain* d, ICorDebugThread* t) {
    DCB_ENTER(Break, "[%d] Break( ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_BREAK, d, nullptr, t);
    return S_OK;
}

HRESULT DebuggerCallback::Exception(ICorDebugAppDomain* d, ICorDebugThread* t, BOOL unhandled) {
    DCB_ENTER(Exception, "[%d] Exception( ICorDebugAppDomain *pAppDomain,\n");
    if (dbkDebugEnabled) dbkOds("DebuggerCallback::Exception unhandled %d", int(unhandled));
    continueDomain(d, t, nullptr, " RELINTF pProcess ref %d");
    return S_OK;
}

HRESULT DebuggerCallback::EvalComplete(ICorDebugAppDomain* d, ICorDebugThread* t, ICorDebugEval* e) {
    DCB_ENTER(EvalComplete, "[%d] EvalComplete( ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_FEVAL_COMPLETED, d, nullptr, t, uintptr_t(e));
    return S_OK;
}

HRESULT DebuggerCallback::EvalException(ICorDebugAppDomain* d, ICorDebugThread* t, ICorDebugEval* e) {
    DCB_ENTER(EvalException, "[%d] EvalException( ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_FEVAL_EXCEPTION, d, nullptr, t, uintptr_t(e));
    return S_OK;
}

HRESULT DebuggerCallback::CreateProcess(ICorDebugProcess* p) {
    std::printf("[%d %d] CreateProcess()\n", int(GetCurrentThreadId()), int(GetCurrentProcessId()));
    std::fflush(stdout);
    static DbkTimingInfo timing("CreateProcess", __FILE__, __LINE__);
    EntryTrace scope(timing);
    handOver(WMCOsEv_CREATE_PROCESS, nullptr, p, nullptr);
    return S_OK;
}

HRESULT DebuggerCallback::ExitProcess(ICorDebugProcess* p) {
    std::printf("[tId %d pId %d] ExitProcess()\n", int(GetCurrentThreadId()), int(GetCurrentProcessId()));
    std::fflush(stdout);
    static DbkTimingInfo timing("ExitProcess", __FILE__, __LINE__);
    EntryTrace scope(timing);
    handOver(WMCOsEv_EXIT_PROCESS, nullptr, p, nullptr, 0, 0, 0, 0, true);
    return S_OK;
}

HRESULT DebuggerCallback::CreateThread(ICorDebugAppDomain* d, ICorDebugThread* t) {
    DCB_ENTER(CreateThread, "[%d] CreateThread\n");
    handOver(WMCOsEv_CREATE_THREAD, d, nullptr, t);
    return S_OK;
}

HRESULT DebuggerCallback::ExitThread(ICorDebugAppDomain* d, ICorDebugThread* t) {
    DCB_ENTER(ExitThread, "[%d] ExitThread( ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_EXIT_THREAD, d, nullptr, t);
    return S_OK;
}

HRESULT DebuggerCallback::LoadModule(ICorDebugAppDomain* d, ICorDebugModule* m) {
    DCB_ENTER(LoadModule, "[%d] LoadModule( ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_LOAD_MODULE, d, nullptr, nullptr, uintptr_t(m));
    return S_OK;
}

HRESULT DebuggerCallback::UnloadModule(ICorDebugAppDomain* d, ICorDebugModule* m) {
    DCB_ENTER(UnloadModule, "[%d] UnloadModule( ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_UNLOAD_MODULE, d, nullptr, nullptr, uintptr_t(m));
    return S_OK;
}

HRESULT DebuggerCallback::LoadClass(ICorDebugAppDomain* d, ICorDebugClass* c) {
    DCB_ENTER(LoadClass, "[%d] LoadClass( ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_LOAD_CLASS, d, nullptr, nullptr, uintptr_t(c));
    return S_OK;
}

HRESULT DebuggerCallback::UnloadClass(ICorDebugAppDomain* d, ICorDebugClass* c) {
    DCB_ENTER(UnloadClass, "[%d] UnloadClass( ICorDebugAppDomain *pAppDomain,\n");
    ICorDebugModule* module = nullptr;
    if (!d && c && pcsRefused(c->GetModule(&module), "GetModule")) module = nullptr;
    continueDomain(d, nullptr, module, " RELINTF proc ref %d");
    if (module) module->Release();
    return S_OK;
}

HRESULT DebuggerCallback::DebuggerError(ICorDebugProcess* p, HRESULT, DWORD) {
    dcbConsole("[%d] DebuggerError(ICorDebugProcess *pProces\n");
    if (p) p->Continue(FALSE);
    return S_OK;
}

HRESULT DebuggerCallback::LogMessage(ICorDebugAppDomain* d, ICorDebugThread* t, LONG level, WCHAR* switchName,
                                     WCHAR* message) {
    DCB_ENTER(LogMessage, "[%d] LogMessage(ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_LOG_MESSAGE, d, nullptr, t, uintptr_t(uint32_t(level)), uintptr_t(switchName), uintptr_t(message));
    return S_OK;
}

HRESULT DebuggerCallback::LogSwitch(ICorDebugAppDomain* d, ICorDebugThread* t, LONG level, ULONG reason,
                                    WCHAR* switchName, WCHAR* parentName) {
    DCB_ENTER(LogSwitch, "[%d] LogSwitch(ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_LOG_SWITCH, d, nullptr, t, uintptr_t(uint32_t(level)), uintptr_t(reason), uintptr_t(switchName),
             uintptr_t(parentName));
    return S_OK;
}

HRESULT DebuggerCallback::CreateAppDomain(ICorDebugProcess* p, ICorDebugAppDomain* d) {
    DCB_ENTER(CreateAppDomain, "[%d] CreateAppDomain()\n");
    handOver(WMCOsEv_CREATE_APP_DOMAIN, d, p, nullptr);
    return S_OK;
}

HRESULT DebuggerCallback::ExitAppDomain(ICorDebugProcess* p, ICorDebugAppDomain* d) {
    DCB_ENTER(ExitAppDomain, "[%d] ExitAppDomain()\n");
    handOver(WMCOsEv_EXIT_APP_DOMAIN, d, p, nullptr);
    return S_OK;
}

HRESULT DebuggerCallback::LoadAssembly(ICorDebugAppDomain* d, ICorDebugAssembly*) {
    DCB_ENTER(LoadAssembly, "[%d] LoadAssembly(ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_LOAD_ASSEMBLY, d, nullptr, nullptr);
    return S_OK;
}

HRESULT DebuggerCallback::UnloadAssembly(ICorDebugAppDomain* d, ICorDebugAssembly*) {
    DCB_ENTER(UnloadAssembly, "[%d] UnloadAssembly(ICorDebugAppDomain *pAppDomain,\n");
    handOver(WMCOsEv_UNLOAD_ASSEMBLY, d, nullptr, nullptr);
    return S_OK;
}

HRESULT DebuggerCallback::ControlCTrap(ICorDebugProcess* p) {
    DCB_ENTER(ControlCTrap, "[%d] ControlCTrapXX\n");
    handOver(WMCOsEv_CONTROL_C_TRAP, nullptr, p, nullptr);
    return S_OK;
}

HRESULT DebuggerCallback::NameChange(ICorDebugAppDomain* d, ICorDebugThread* t) {
    DCB_ENTER(NameChange, "[%d] NameChange\n");
    ICorDebugProcess* process = nullptr;
    if (!d || FAILED(d->GetProcess(&process))) process = nullptr;
    if (!process && t && FAILED(t->GetProcess(&process))) process = nullptr;
    if (!process) return S_OK;
    handOver(WMCOsEv_NAME_CHANGE, d, process, t);
    process->Release();
    return S_OK;
}

HRESULT DebuggerCallback::UpdateModuleSymbols(ICorDebugAppDomain* d, ICorDebugModule* m, IStream*) {
    DCB_ENTER(UpdateModuleSymbols, "[%d] UpdateModuleSymbols\n");
    if (dbkDebugEnabled && m) {
        WCHAR name[512] = {};
        ULONG32 length = 0;
        if (SUCCEEDED(m->GetName(512, &length, name))) {
            name[511] = 0;
            dbkOds("mod %s\n", pcsUtf8(name).c_str());
        }
    }
    continueDomain(d, nullptr, m, " RELINTF proc ref %d");
    return S_OK;
}

HRESULT DebuggerCallback::EditAndContinueRemap(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugFunction*, BOOL) {
    DCB_ENTER(EditAndContinueRemap, "[%d] EditAndContinueRemap( \n");
    return S_OK;
}

HRESULT DebuggerCallback::BreakpointSetError(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugBreakpoint*, DWORD) {
    DCB_ENTER(BreakpointSetError, "[%d] BreakpointSetError( \n");
    return S_OK;
}

HRESULT DebuggerCallback::FunctionRemapOpportunity(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugFunction*,
                                                   ICorDebugFunction*, ULONG32) {
    DCB_ENTER(FunctionRemapOpportunity, "[%d] FunctionRemapOpportunity( \n");
    return S_OK;
}

HRESULT DebuggerCallback::CreateConnection(ICorDebugProcess*, CONNID, WCHAR*) {
    DCB_ENTER(CreateConnection, "[%d] CreateConnection( \n");
    return S_OK;
}

HRESULT DebuggerCallback::ChangeConnection(ICorDebugProcess*, CONNID) {
    DCB_ENTER(ChangeConnection, "[%d] ChangeConnection( \n");
    return S_OK;
}

HRESULT DebuggerCallback::DestroyConnection(ICorDebugProcess*, CONNID) {
    DCB_ENTER(DestroyConnection, "[%d] DestroyConnection( \n");
    return S_OK;
}

HRESULT DebuggerCallback::Exception(ICorDebugAppDomain* d, ICorDebugThread* t, ICorDebugFrame*, ULONG32,
                                    CorDebugExceptionCallbackType type, DWORD flags) {
    DCB_ENTER(Exception2, "[%d] Exception( \n");
    if (dbkDebugEnabled)
        dbkOds("DebuggerCallback2::Exception type %s flags 0x%x", dcbExceptionTypeStr(int(type)), unsigned(flags));
    handOver(WMCOsEv_EXCEPTION, d, nullptr, t, type == DEBUG_EXCEPTION_UNHANDLED ? 1 : 0);
    return S_OK;
}

HRESULT DebuggerCallback::ExceptionUnwind(ICorDebugAppDomain* d, ICorDebugThread* t,
                                          CorDebugExceptionUnwindCallbackType type, DWORD) {
    DCB_ENTER(ExceptionUnwind, "[%d] ExceptionUnwind( \n");
    if (dbkDebugEnabled) dbkOds("DebuggerCallback2::ExceptionUnwind type %s", dcbUnwindTypeStr(int(type)));
    continueDomain(d, t, nullptr, " RELINTF pProcess ref %d");
    return S_OK;
}

HRESULT DebuggerCallback::FunctionRemapComplete(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugFunction*) {
    DCB_ENTER(FunctionRemapComplete, "[%d] FunctionRemapComplete( \n");
    return S_OK;
}

HRESULT DebuggerCallback::MDANotification(ICorDebugController* controller, ICorDebugThread* thread, ICorDebugMDA* mda) {
    DCB_ENTER(MDANotification, "[%d] MDANotification( \n");
    EnterCriticalSection(&dcbHandOverLock());
    if (dbkDebugEnabled)
        dbkOds("DebuggerCallback2::MDANotification pControl 0x%x pThread 0x%x", unsigned(uintptr_t(controller)),
               unsigned(uintptr_t(thread)));
    // The texts live in this frame while the event waits; each is cut at 1023 characters.
    WCHAR name[1024] = {};
    WCHAR description[1024] = {};
    ULONG32 nameLength = 0, descriptionLength = 0;
    if (mda) {
        mda->GetName(1024, &nameLength, name);
        mda->GetDescription(1024, &descriptionLength, description);
    }
    name[1023] = 0;
    description[1023] = 0;
    if (dbkDebugEnabled) {
        dbkOds("Name %s len %d", pcsUtf8(name).c_str(), int(nameLength));
        dbkOds("Descr %s len %d", pcsUtf8(description).c_str(), int(descriptionLength));
    }
    ICorDebugThread* synthetic = nullptr;
    if (!thread && controller) {
        void* threadsOut = nullptr;
        if (SUCCEEDED(controller->EnumerateThreads(&threadsOut)) && threadsOut) {
            auto* threads = static_cast<ICorDebugThreadEnum*>(threadsOut);
            ULONG count = 0, fetched = 0;
            if (SUCCEEDED(threads->GetCount(&count)) && count >= 1 &&
                SUCCEEDED(threads->Next(1, &synthetic, &fetched)) && fetched == 1 && synthetic) {
                thread = synthetic;
                if (dbkDebugEnabled) dbkOds("MDA on synthetic thread 0x%x", unsigned(uintptr_t(synthetic)));
            } else if (fetched != 1) {
                synthetic = nullptr;
            }
            dcbReleaseTraced(threads, " RELINTF threadEnum ref %d");
        }
    }
    pendingEvent =
        PcsPendingEvent{WMCOsEv_MDA_NOTIFY, nullptr, nullptr, thread, uintptr_t(name), uintptr_t(description)};
    if (thread) srv.signalCorEvent(primary());
    if (controller) controller->Continue(FALSE);
    dcbReleaseTraced(synthetic, " RELINTF threadIf ref %d");
    LeaveCriticalSection(&dcbHandOverLock());
    return S_OK;
}

#undef DCB_ENTER
