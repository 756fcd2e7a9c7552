// The interfaces through which the runtime reports a debuggee's events to its debugger, the
// objects those reports name, and the process publisher that lists managed processes. Declared
// whole up to the last slot used, in slot order.
#pragma once

#include "CorDebug.h"
#include "CorDebugType.h"

struct ICorDebugMDA;
struct ICorDebugBreakpoint;

enum CorDebugStepReason : int32_t {};
enum CorDebugExceptionCallbackType : int32_t {
    DEBUG_EXCEPTION_FIRST_CHANCE = 1,
    DEBUG_EXCEPTION_USER_FIRST_CHANCE = 2,
    DEBUG_EXCEPTION_CATCH_HANDLER_FOUND = 3,
    DEBUG_EXCEPTION_UNHANDLED = 4
};
enum CorDebugExceptionUnwindCallbackType : int32_t {
    DEBUG_EXCEPTION_UNWIND_BEGIN = 1,
    DEBUG_EXCEPTION_INTERCEPTED = 2
};
using CONNID = DWORD;

#define CLR_SLOT(name, ...) virtual HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) = 0

struct ICorDebugManagedCallback : IUnknown {
    CLR_SLOT(Breakpoint, ICorDebugAppDomain* appDomain, ICorDebugThread* thread, ICorDebugBreakpoint* breakpoint);
    CLR_SLOT(StepComplete, ICorDebugAppDomain* appDomain, ICorDebugThread* thread, ICorDebugStepper* stepper,
             CorDebugStepReason reason);
    CLR_SLOT(Break, ICorDebugAppDomain* appDomain, ICorDebugThread* thread);
    CLR_SLOT(Exception, ICorDebugAppDomain* appDomain, ICorDebugThread* thread, BOOL unhandled);
    CLR_SLOT(EvalComplete, ICorDebugAppDomain* appDomain, ICorDebugThread* thread, ICorDebugEval* eval);
    CLR_SLOT(EvalException, ICorDebugAppDomain* appDomain, ICorDebugThread* thread, ICorDebugEval* eval);
    CLR_SLOT(CreateProcess, ICorDebugProcess* process);
    CLR_SLOT(ExitProcess, ICorDebugProcess* process);
    CLR_SLOT(CreateThread, ICorDebugAppDomain* appDomain, ICorDebugThread* thread);
    CLR_SLOT(ExitThread, ICorDebugAppDomain* appDomain, ICorDebugThread* thread);
    CLR_SLOT(LoadModule, ICorDebugAppDomain* appDomain, ICorDebugModule* module);
    CLR_SLOT(UnloadModule, ICorDebugAppDomain* appDomain, ICorDebugModule* module);
    CLR_SLOT(LoadClass, ICorDebugAppDomain* appDomain, ICorDebugClass* cls);
    CLR_SLOT(UnloadClass, ICorDebugAppDomain* appDomain, ICorDebugClass* cls);
    CLR_SLOT(DebuggerError, ICorDebugProcess* process, HRESULT errorHR, DWORD errorCode);
    CLR_SLOT(LogMessage, ICorDebugAppDomain* appDomain, ICorDebugThread* thread, LONG level, WCHAR* switchName,
             WCHAR* message);
    CLR_SLOT(LogSwitch, ICorDebugAppDomain* appDomain, ICorDebugThread* thread, LONG level, ULONG reason,
             WCHAR* switchName, WCHAR* parentName);
    CLR_SLOT(CreateAppDomain, ICorDebugProcess* process, ICorDebugAppDomain* appDomain);
    CLR_SLOT(ExitAppDomain, ICorDebugProcess* process, ICorDebugAppDomain* appDomain);
    CLR_SLOT(LoadAssembly, ICorDebugAppDomain* appDomain, ICorDebugAssembly* assembly);
    CLR_SLOT(UnloadAssembly, ICorDebugAppDomain* appDomain, ICorDebugAssembly* assembly);
    CLR_SLOT(ControlCTrap, ICorDebugProcess* process);
    CLR_SLOT(NameChange, ICorDebugAppDomain* appDomain, ICorDebugThread* thread);
    CLR_SLOT(UpdateModuleSymbols, ICorDebugAppDomain* appDomain, ICorDebugModule* module, IStream* symbols);
    CLR_SLOT(EditAndContinueRemap, ICorDebugAppDomain* appDomain, ICorDebugThread* thread, ICorDebugFunction* function,
             BOOL accurate);
    CLR_SLOT(BreakpointSetError, ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
             ICorDebugBreakpoint* breakpoint, DWORD error);
};

struct ICorDebugManagedCallback2 : IUnknown {
    CLR_SLOT(FunctionRemapOpportunity, ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
             ICorDebugFunction* oldFunction, ICorDebugFunction* newFunction, ULONG32 oldILOffset);
    CLR_SLOT(CreateConnection, ICorDebugProcess* process, CONNID id, WCHAR* name);
    CLR_SLOT(ChangeConnection, ICorDebugProcess* process, CONNID id);
    CLR_SLOT(DestroyConnection, ICorDebugProcess* process, CONNID id);
    CLR_SLOT(Exception, ICorDebugAppDomain* appDomain, ICorDebugThread* thread, ICorDebugFrame* frame, ULONG32 offset,
             CorDebugExceptionCallbackType type, DWORD flags);
    CLR_SLOT(ExceptionUnwind, ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
             CorDebugExceptionUnwindCallbackType type, DWORD flags);
    CLR_SLOT(FunctionRemapComplete, ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
             ICorDebugFunction* function);
    CLR_SLOT(MDANotification, ICorDebugController* controller, ICorDebugThread* thread, ICorDebugMDA* mda);
};

struct ICorDebugMDA : IUnknown {
    CLR_SLOT(GetName, ULONG32 size, ULONG32* length, WCHAR* name);
    CLR_SLOT(GetDescription, ULONG32 size, ULONG32* length, WCHAR* description);
};

struct ICorDebugChainEnum : ICorDebugEnum {
    CLR_SLOT(Next, ULONG count, ICorDebugChain** chains, ULONG* fetched);
};

struct ICorDebugThreadEnum : ICorDebugEnum {
    CLR_SLOT(Next, ULONG count, ICorDebugThread** threads, ULONG* fetched);
};

struct ICorPublishProcess;
struct ICorPublishProcessEnum;

struct ICorPublish : IUnknown {
    CLR_SLOT(EnumProcesses, DWORD kinds, ICorPublishProcessEnum** processes);
    CLR_SLOT(GetProcess, unsigned id, ICorPublishProcess** process);
};

struct ICorPublishEnum : IUnknown {
    CLR_SLOT(Skip, ULONG count);
    CLR_SLOT(Reset);
    CLR_SLOT(Clone, ICorPublishEnum** copy);
    CLR_SLOT(GetCount, ULONG* count);
};

struct ICorPublishProcessEnum : ICorPublishEnum {
    CLR_SLOT(Next, ULONG count, ICorPublishProcess** processes, ULONG* fetched);
};

struct ICorPublishProcess : IUnknown {
    CLR_SLOT(IsManaged, BOOL* managed);
    CLR_SLOT(EnumAppDomains, void**);
    CLR_SLOT(GetProcessID, unsigned* id);
    CLR_SLOT(GetDisplayName, ULONG32 size, ULONG32* length, WCHAR* name);
};

#undef CLR_SLOT

// The publisher lists managed processes only.
constexpr DWORD COR_PUB_MANAGEDONLY = 1;

extern const IID IID_ICorDebugManagedCallback;
extern const IID IID_ICorDebugManagedCallback2;
extern const IID IID_ICorPublish;
extern const CLSID CLSID_CorpubPublish;
