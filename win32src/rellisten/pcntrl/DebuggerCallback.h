// The object the runtime reports a debuggee's events to, on threads of its own. Most reports are
// handed to the server's thread (the reporting thread, and with it the debuggee, waits until the
// client's command releases it); a few only let the debuggee go on.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CorDebugCallback.h"

class WMCPcntrlSrv;

// The event handed over; the pointers stay valid while the reporting thread waits.
struct PcsPendingEvent {
    uint32_t osEvTy = 0;
    ICorDebugProcess* process = nullptr;
    ICorDebugAppDomain* appDomain = nullptr;
    ICorDebugThread* thread = nullptr;
    uintptr_t extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0;
};

class DebuggerCallback : public ICorDebugManagedCallback, public ICorDebugManagedCallback2 {
public:
    explicit DebuggerCallback(WMCPcntrlSrv& server);
    virtual ~DebuggerCallback();
    DebuggerCallback(const DebuggerCallback&) = delete;
    DebuggerCallback& operator=(const DebuggerCallback&) = delete;

    // The callback object behind the server's reference to it.
    static DebuggerCallback* of(IUnknown* primary) {
        return static_cast<DebuggerCallback*>(static_cast<ICorDebugManagedCallback*>(primary));
    }
    IUnknown* primary() { return static_cast<ICorDebugManagedCallback*>(this); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Breakpoint(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugBreakpoint*) override;
    HRESULT STDMETHODCALLTYPE StepComplete(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugStepper*,
                                           CorDebugStepReason) override;
    HRESULT STDMETHODCALLTYPE Break(ICorDebugAppDomain*, ICorDebugThread*) override;
    HRESULT STDMETHODCALLTYPE Exception(ICorDebugAppDomain*, ICorDebugThread*, BOOL unhandled) override;
    HRESULT STDMETHODCALLTYPE EvalComplete(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugEval*) override;
    HRESULT STDMETHODCALLTYPE EvalException(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugEval*) override;
    HRESULT STDMETHODCALLTYPE CreateProcess(ICorDebugProcess*) override;
    HRESULT STDMETHODCALLTYPE ExitProcess(ICorDebugProcess*) override;
    HRESULT STDMETHODCALLTYPE CreateThread(ICorDebugAppDomain*, ICorDebugThread*) override;
    HRESULT STDMETHODCALLTYPE ExitThread(ICorDebugAppDomain*, ICorDebugThread*) override;
    HRESULT STDMETHODCALLTYPE LoadModule(ICorDebugAppDomain*, ICorDebugModule*) override;
    HRESULT STDMETHODCALLTYPE UnloadModule(ICorDebugAppDomain*, ICorDebugModule*) override;
    HRESULT STDMETHODCALLTYPE LoadClass(ICorDebugAppDomain*, ICorDebugClass*) override;
    HRESULT STDMETHODCALLTYPE UnloadClass(ICorDebugAppDomain*, ICorDebugClass*) override;
    HRESULT STDMETHODCALLTYPE DebuggerError(ICorDebugProcess*, HRESULT, DWORD) override;
    HRESULT STDMETHODCALLTYPE LogMessage(ICorDebugAppDomain*, ICorDebugThread*, LONG, WCHAR*, WCHAR*) override;
    HRESULT STDMETHODCALLTYPE LogSwitch(ICorDebugAppDomain*, ICorDebugThread*, LONG, ULONG, WCHAR*, WCHAR*) override;
    HRESULT STDMETHODCALLTYPE CreateAppDomain(ICorDebugProcess*, ICorDebugAppDomain*) override;
    HRESULT STDMETHODCALLTYPE ExitAppDomain(ICorDebugProcess*, ICorDebugAppDomain*) override;
    HRESULT STDMETHODCALLTYPE LoadAssembly(ICorDebugAppDomain*, ICorDebugAssembly*) override;
    HRESULT STDMETHODCALLTYPE UnloadAssembly(ICorDebugAppDomain*, ICorDebugAssembly*) override;
    HRESULT STDMETHODCALLTYPE ControlCTrap(ICorDebugProcess*) override;
    HRESULT STDMETHODCALLTYPE NameChange(ICorDebugAppDomain*, ICorDebugThread*) override;
    HRESULT STDMETHODCALLTYPE UpdateModuleSymbols(ICorDebugAppDomain*, ICorDebugModule*, IStream*) override;
    HRESULT STDMETHODCALLTYPE EditAndContinueRemap(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugFunction*,
                                                   BOOL) override;
    HRESULT STDMETHODCALLTYPE BreakpointSetError(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugBreakpoint*,
                                                 DWORD) override;

    HRESULT STDMETHODCALLTYPE FunctionRemapOpportunity(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugFunction*,
                                                       ICorDebugFunction*, ULONG32) override;
    HRESULT STDMETHODCALLTYPE CreateConnection(ICorDebugProcess*, CONNID, WCHAR*) override;
    HRESULT STDMETHODCALLTYPE ChangeConnection(ICorDebugProcess*, CONNID) override;
    HRESULT STDMETHODCALLTYPE DestroyConnection(ICorDebugProcess*, CONNID) override;
    HRESULT STDMETHODCALLTYPE Exception(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugFrame*, ULONG32,
                                        CorDebugExceptionCallbackType, DWORD) override;
    HRESULT STDMETHODCALLTYPE ExceptionUnwind(ICorDebugAppDomain*, ICorDebugThread*,
                                              CorDebugExceptionUnwindCallbackType, DWORD) override;
    HRESULT STDMETHODCALLTYPE FunctionRemapComplete(ICorDebugAppDomain*, ICorDebugThread*, ICorDebugFunction*) override;
    HRESULT STDMETHODCALLTYPE MDANotification(ICorDebugController*, ICorDebugThread*, ICorDebugMDA*) override;

    WMCPcntrlSrv& srv;
    PcsPendingEvent pendingEvent;

private:
    // Hands the event over and waits for its release; the process comes from the app domain when
    // none is given. Continues the process afterwards when asked to.
    void handOver(uint32_t kind, ICorDebugAppDomain* appDomain, ICorDebugProcess* process, ICorDebugThread* thread,
                  uintptr_t e1 = 0, uintptr_t e2 = 0, uintptr_t e3 = 0, uintptr_t e4 = 0, bool continueAfter = false);
    // Lets the debuggee of the app domain go on without handing anything over; an event the
    // runtime reports without a domain goes on through the process of its thread or module.
    void continueDomain(ICorDebugAppDomain* appDomain, ICorDebugThread* thread, ICorDebugModule* module,
                        const char* releaseText);

    volatile LONG refCount = 0;
};
