// The runtime's debugging interfaces as this program calls them, each declared whole up to the
// last slot it uses, in slot order. Parameters of slots it never calls are left untyped.
#pragma once

#include "ClrTypes.h"

struct ICorDebugAppDomain;
struct ICorDebugAssembly;
struct ICorDebugChain;
struct ICorDebugCode;
struct ICorDebugEval;
struct ICorDebugFrame;
struct ICorDebugFunction;
struct ICorDebugFunctionBreakpoint;
struct ICorDebugHandleValue;
struct ICorDebugModule;
struct ICorDebugProcess;
struct ICorDebugRegisterSet;
struct ICorDebugStepper;
struct ICorDebugThread;
struct ICorDebugValue;

#define CLR_SLOT(name, ...) virtual HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) = 0

struct ICorDebug : IUnknown {
    CLR_SLOT(Initialize);
    CLR_SLOT(Terminate);
    CLR_SLOT(SetManagedHandler, IUnknown* callback);
    CLR_SLOT(SetUnmanagedHandler, IUnknown* callback);
    CLR_SLOT(CreateProcess, void*, void*, void*, void*, BOOL, DWORD, void*, void*, void*, void*, int, void**);
    CLR_SLOT(DebugActiveProcess, DWORD id, BOOL win32Attach, ICorDebugProcess** process);
    CLR_SLOT(EnumerateProcesses, void**);
    CLR_SLOT(GetProcess, DWORD processId, ICorDebugProcess** process);
    CLR_SLOT(CanLaunchOrAttach, DWORD processId, BOOL win32DebuggingEnabled);
};

struct ICorDebugController : IUnknown {
    CLR_SLOT(Stop, DWORD timeoutMs);
    CLR_SLOT(Continue, BOOL isOutOfBand);
    CLR_SLOT(IsRunning, BOOL* running);
    CLR_SLOT(HasQueuedCallbacks, ICorDebugThread* thread, BOOL* queued);
    CLR_SLOT(EnumerateThreads, void** threads);
    CLR_SLOT(SetAllThreadsDebugState, int32_t state, ICorDebugThread* except);
    CLR_SLOT(Detach);
    CLR_SLOT(Terminate, UINT exitCode);
    CLR_SLOT(CanCommitChanges, ULONG, void*, void**);
    CLR_SLOT(CommitChanges, ULONG, void*, void**);
};

struct ICorDebugProcess : ICorDebugController {
    CLR_SLOT(GetID, DWORD* id);
    CLR_SLOT(GetHandle, HANDLE* handle);
    CLR_SLOT(GetThread, DWORD threadId, ICorDebugThread** thread);
    CLR_SLOT(EnumerateObjects, void**);
    CLR_SLOT(IsTransitionStub, CORDB_ADDRESS, BOOL*);
    CLR_SLOT(IsOSSuspended, DWORD, BOOL*);
    CLR_SLOT(GetThreadContext, DWORD, ULONG32, BYTE*);
    CLR_SLOT(SetThreadContext, DWORD, ULONG32, BYTE*);
    CLR_SLOT(ReadMemory, CORDB_ADDRESS, DWORD, BYTE*, SIZE_T*);
    CLR_SLOT(WriteMemory, CORDB_ADDRESS, DWORD, BYTE*, SIZE_T*);
    CLR_SLOT(ClearCurrentException, DWORD threadId);
    CLR_SLOT(EnableLogMessages, BOOL on);
    CLR_SLOT(ModifyLogSwitch, WCHAR*, LONG);
    CLR_SLOT(EnumerateAppDomains, void**);
    CLR_SLOT(GetObject, ICorDebugValue**);
    CLR_SLOT(ThreadForFiberCookie, DWORD, ICorDebugThread**);
    CLR_SLOT(GetHelperThreadID, DWORD*);
};

struct ICorDebugAppDomain : ICorDebugController {
    CLR_SLOT(GetProcess, ICorDebugProcess** process);
    CLR_SLOT(EnumerateAssemblies, void**);
    CLR_SLOT(GetModuleFromMetaDataInterface, IUnknown*, ICorDebugModule**);
    CLR_SLOT(EnumerateBreakpoints, void**);
    CLR_SLOT(EnumerateSteppers, void**);
    CLR_SLOT(IsAttached, BOOL* attached);
    CLR_SLOT(GetName, ULONG32 size, ULONG32* length, WCHAR* name);
    CLR_SLOT(GetObject, ICorDebugValue**);
    CLR_SLOT(Attach);
    CLR_SLOT(GetID, ULONG32* id);
};

struct ICorDebugAssembly : IUnknown {
    CLR_SLOT(GetProcess, ICorDebugProcess** process);
    CLR_SLOT(GetAppDomain, ICorDebugAppDomain** appDomain);
    CLR_SLOT(EnumerateModules, void**);
    CLR_SLOT(GetCodeBase, ULONG32, ULONG32*, WCHAR*);
    CLR_SLOT(GetName, ULONG32 size, ULONG32* length, WCHAR* name);
};

struct ICorDebugModule : IUnknown {
    CLR_SLOT(GetProcess, ICorDebugProcess** process);
    CLR_SLOT(GetBaseAddress, CORDB_ADDRESS* address);
    CLR_SLOT(GetAssembly, ICorDebugAssembly** assembly);
    CLR_SLOT(GetName, ULONG32 size, ULONG32* length, WCHAR* name);
    CLR_SLOT(EnableJITDebugging, BOOL trackJITInfo, BOOL allowJitOpts);
    CLR_SLOT(EnableClassLoadCallbacks, BOOL on);
    CLR_SLOT(GetFunctionFromToken, mdMethodDef token, ICorDebugFunction** function);
    CLR_SLOT(GetFunctionFromRVA, CORDB_ADDRESS, ICorDebugFunction**);
    CLR_SLOT(GetClassFromToken, mdTypeDef, IUnknown**);
    CLR_SLOT(CreateBreakpoint, IUnknown**);
    CLR_SLOT(GetEditAndContinueSnapshot, IUnknown**);
    CLR_SLOT(GetMetaDataInterface, REFIID iid, IUnknown** object);
    CLR_SLOT(GetToken, mdModule* token);
    CLR_SLOT(IsDynamic, BOOL* dynamic);
    CLR_SLOT(GetGlobalVariableValue, mdFieldDef, ICorDebugValue**);
    CLR_SLOT(GetSize, ULONG32* size);
    CLR_SLOT(IsInMemory, BOOL* inMemory);
};

struct ICorDebugModule2 : IUnknown {
    CLR_SLOT(SetJMCStatus, BOOL isJustMyCode, ULONG32 count, mdToken* tokens);
    CLR_SLOT(ApplyChanges, ULONG, BYTE*, ULONG, BYTE*);
    CLR_SLOT(SetJITCompilerFlags, DWORD);
    CLR_SLOT(GetJITCompilerFlags, DWORD*);
    CLR_SLOT(ResolveAssembly, mdToken, IUnknown**);
};

struct ICorDebugThread : IUnknown {
    CLR_SLOT(GetProcess, ICorDebugProcess** process);
    CLR_SLOT(GetID, DWORD* id);
    CLR_SLOT(GetHandle, HANDLE* handle);
    CLR_SLOT(GetAppDomain, ICorDebugAppDomain** appDomain);
    CLR_SLOT(SetDebugState, int32_t state);
    CLR_SLOT(GetDebugState, int32_t* state);
    CLR_SLOT(GetUserState, int32_t* state);
    CLR_SLOT(GetCurrentException, ICorDebugValue** exception);
    CLR_SLOT(ClearCurrentException);
    CLR_SLOT(CreateStepper, ICorDebugStepper** stepper);
    CLR_SLOT(EnumerateChains, void**);
    CLR_SLOT(GetActiveChain, ICorDebugChain** chain);
    CLR_SLOT(GetActiveFrame, ICorDebugFrame** frame);
    CLR_SLOT(GetRegisterSet, ICorDebugRegisterSet** registers);
    CLR_SLOT(CreateEval, ICorDebugEval** eval);
    CLR_SLOT(GetObject, ICorDebugValue**);
};

struct ICorDebugChain : IUnknown {
    CLR_SLOT(GetThread, ICorDebugThread**);
    CLR_SLOT(GetStackRange, CORDB_ADDRESS*, CORDB_ADDRESS*);
    CLR_SLOT(GetContext, IUnknown**);
    CLR_SLOT(GetCaller, ICorDebugChain** chain);
    CLR_SLOT(GetCallee, ICorDebugChain** chain);
    CLR_SLOT(GetPrevious, ICorDebugChain** chain);
    CLR_SLOT(GetNext, ICorDebugChain** chain);
    CLR_SLOT(IsManaged, BOOL* managed);
    CLR_SLOT(EnumerateFrames, void**);
    CLR_SLOT(GetActiveFrame, ICorDebugFrame** frame);
    CLR_SLOT(GetRegisterSet, IUnknown**);
    CLR_SLOT(GetReason, int32_t* reason);
};

// A thread's registers, selected by a mask of the runtime's register numbers (bit n for number n);
// the buffer holds one value per selected register in the order of their numbers.
struct ICorDebugRegisterSet : IUnknown {
    CLR_SLOT(GetRegistersAvailable, ULONG64* available);
    CLR_SLOT(GetRegisters, ULONG64 mask, ULONG32 count, CORDB_REGISTER* registers);
    CLR_SLOT(SetRegisters, ULONG64 mask, ULONG32 count, CORDB_REGISTER* registers);
    CLR_SLOT(GetThreadContext, ULONG32, BYTE*);
    CLR_SLOT(SetThreadContext, ULONG32, BYTE*);
};

struct ICorDebugFrame : IUnknown {
    CLR_SLOT(GetChain, ICorDebugChain** chain);
    CLR_SLOT(GetCode, ICorDebugCode** code);
    CLR_SLOT(GetFunction, ICorDebugFunction** function);
    CLR_SLOT(GetFunctionToken, mdMethodDef* token);
    CLR_SLOT(GetStackRange, CORDB_ADDRESS*, CORDB_ADDRESS*);
    CLR_SLOT(GetCaller, ICorDebugFrame** frame);
    CLR_SLOT(GetCallee, ICorDebugFrame** frame);
    CLR_SLOT(CreateStepper, ICorDebugStepper** stepper);
};

struct ICorDebugILFrame : ICorDebugFrame {
    CLR_SLOT(GetIP, ULONG32* offset, CorDebugMappingResult* mappingResult);
    CLR_SLOT(SetIP, ULONG32 offset);
    CLR_SLOT(EnumerateLocalVariables, void**);
    CLR_SLOT(GetLocalVariable, DWORD, ICorDebugValue**);
    CLR_SLOT(EnumerateArguments, void**);
    CLR_SLOT(GetArgument, DWORD, ICorDebugValue**);
    CLR_SLOT(GetStackDepth, ULONG32*);
    CLR_SLOT(GetStackValue, DWORD, ICorDebugValue**);
    CLR_SLOT(CanSetIP, ULONG32);
};

struct ICorDebugILFrame2 : IUnknown {
    CLR_SLOT(RemapFunction, ULONG32);
    CLR_SLOT(EnumerateTypeParameters, void**);
};

struct ICorDebugNativeFrame : ICorDebugFrame {
    CLR_SLOT(GetIP, ULONG32* offset);
};

struct ICorDebugInternalFrame : ICorDebugFrame {
    CLR_SLOT(GetFrameType, CorDebugInternalFrameType* type);
};

struct ICorDebugFunction : IUnknown {
    CLR_SLOT(GetModule, ICorDebugModule** module);
    CLR_SLOT(GetClass, IUnknown** cls);
    CLR_SLOT(GetToken, mdMethodDef* token);
    CLR_SLOT(GetILCode, ICorDebugCode** code);
    CLR_SLOT(GetNativeCode, ICorDebugCode** code);
    CLR_SLOT(CreateBreakpoint, ICorDebugFunctionBreakpoint**);
    CLR_SLOT(GetLocalVarSigToken, mdSignature* token);
};

struct ICorDebugCode : IUnknown {
    CLR_SLOT(IsIL, BOOL* il);
    CLR_SLOT(GetFunction, ICorDebugFunction** function);
    CLR_SLOT(GetAddress, CORDB_ADDRESS* start);
    CLR_SLOT(GetSize, ULONG32* size);
    CLR_SLOT(CreateBreakpoint, ULONG32 offset, ICorDebugFunctionBreakpoint** breakpoint);
    CLR_SLOT(GetCode, ULONG32 startOffset, ULONG32 endOffset, ULONG32 size, BYTE* buffer, ULONG32* written);
    CLR_SLOT(GetVersionNumber, ULONG32*);
    CLR_SLOT(GetILToNativeMapping, ULONG32 size, ULONG32* count, COR_DEBUG_IL_TO_NATIVE_MAP* map);
};

struct ICorDebugBreakpoint : IUnknown {
    CLR_SLOT(Activate, BOOL active);
    CLR_SLOT(IsActive, BOOL* active);
};

struct ICorDebugFunctionBreakpoint : ICorDebugBreakpoint {
    CLR_SLOT(GetFunction, ICorDebugFunction** function);
    CLR_SLOT(GetOffset, ULONG32* offset);
};

struct ICorDebugStepper : IUnknown {
    CLR_SLOT(IsActive, BOOL* active);
    CLR_SLOT(Deactivate);
    CLR_SLOT(SetInterceptMask, CorDebugIntercept mask);
    CLR_SLOT(SetUnmappedStopMask, CorDebugUnmappedStop mask);
    CLR_SLOT(Step, BOOL stepIn);
    CLR_SLOT(StepRange, BOOL stepIn, void* ranges, ULONG32 rangeCount);
    CLR_SLOT(StepOut);
    CLR_SLOT(SetRangeIL, BOOL il);
};

struct ICorDebugStepper2 : IUnknown {
    CLR_SLOT(SetJMC, BOOL on);
};

struct ICorDebugEval : IUnknown {
    CLR_SLOT(CallFunction, ICorDebugFunction*, ULONG32, ICorDebugValue**);
    CLR_SLOT(NewObject, ICorDebugFunction*, ULONG32, ICorDebugValue**);
    CLR_SLOT(NewObjectNoConstructor, IUnknown*);
    CLR_SLOT(NewString, const WCHAR*);
    CLR_SLOT(NewArray, int32_t, IUnknown*, ULONG32, ULONG32*, ULONG32*);
    CLR_SLOT(IsActive, BOOL* active);
    CLR_SLOT(Abort);
    CLR_SLOT(GetResult, ICorDebugValue** result);
    CLR_SLOT(GetThread, ICorDebugThread** thread);
    // elementType: a CLR element type; cls: the class of a CLASS or VALUETYPE value, else none.
    CLR_SLOT(CreateValue, int32_t elementType, IUnknown* cls, ICorDebugValue** value);
};

struct ICorDebugValue : IUnknown {
    CLR_SLOT(GetType, int32_t* type);
    CLR_SLOT(GetSize, ULONG32* size);
    CLR_SLOT(GetAddress, CORDB_ADDRESS* address);
    CLR_SLOT(CreateBreakpoint, IUnknown**);
};

// A primitive value: its bytes, as many as GetSize tells.
struct ICorDebugGenericValue : ICorDebugValue {
    CLR_SLOT(GetValue, void* to);
    CLR_SLOT(SetValue, void* from);
};

struct ICorDebugHeapValue2 : IUnknown {
    CLR_SLOT(CreateHandle, CorDebugHandleType type, ICorDebugHandleValue** handle);
};

struct ICorDebugReferenceValue : ICorDebugValue {
    CLR_SLOT(IsNull, BOOL*);
    CLR_SLOT(GetValue, CORDB_ADDRESS*);
    CLR_SLOT(SetValue, CORDB_ADDRESS);
    CLR_SLOT(Dereference, ICorDebugValue**);
    CLR_SLOT(DereferenceStrong, ICorDebugValue**);
};

struct ICorDebugHandleValue : ICorDebugReferenceValue {
    CLR_SLOT(GetHandleType, CorDebugHandleType* type);
    CLR_SLOT(Dispose);
};

struct ICorDebugHeapValue : ICorDebugValue {
    CLR_SLOT(IsValid, BOOL*);
    CLR_SLOT(CreateRelocBreakpoint, IUnknown**);
};

struct ICorDebugArrayValue : ICorDebugHeapValue {
    CLR_SLOT(GetElementType, int32_t* type);
    CLR_SLOT(GetRank, ULONG32* rank);
    CLR_SLOT(GetCount, ULONG32* count);
    CLR_SLOT(GetDimensions, ULONG32 count, ULONG32* dims);
    CLR_SLOT(HasBaseIndicies, BOOL* has);
    CLR_SLOT(GetBaseIndicies, ULONG32 count, ULONG32* indices);
    CLR_SLOT(GetElement, ULONG32 count, ULONG32* indices, ICorDebugValue** element);
    CLR_SLOT(GetElementAtPosition, ULONG32 position, ICorDebugValue** element);
};

// cls of GetClass and GetFieldValue: an ICorDebugClass.
struct ICorDebugObjectValue : ICorDebugValue {
    CLR_SLOT(GetClass, IUnknown** cls);
    CLR_SLOT(GetFieldValue, IUnknown* cls, mdFieldDef field, ICorDebugValue** value);
    CLR_SLOT(GetVirtualMethod, mdMemberRef, ICorDebugFunction**);
    CLR_SLOT(GetContext, IUnknown**);
    CLR_SLOT(IsValueClass, BOOL* isValueClass);
    CLR_SLOT(GetManagedCopy, IUnknown**);
    CLR_SLOT(SetFromManagedCopy, IUnknown*);
};

struct ICorDebugBoxValue : ICorDebugHeapValue {
    CLR_SLOT(GetObject, ICorDebugObjectValue** object);
};

struct ICorDebugStringValue : ICorDebugHeapValue {
    CLR_SLOT(GetLength, ULONG32* length);
    CLR_SLOT(GetString, ULONG32 size, ULONG32* length, WCHAR* text);
};

#undef CLR_SLOT

extern const IID IID_ICorDebug;
extern const IID IID_ICorDebugController;
extern const IID IID_ICorDebugProcess;
extern const IID IID_ICorDebugAppDomain;
extern const IID IID_ICorDebugAssembly;
extern const IID IID_ICorDebugModule;
extern const IID IID_ICorDebugModule2;
extern const IID IID_ICorDebugThread;
extern const IID IID_ICorDebugChain;
extern const IID IID_ICorDebugRegisterSet;
extern const IID IID_ICorDebugFrame;
extern const IID IID_ICorDebugILFrame;
extern const IID IID_ICorDebugILFrame2;
extern const IID IID_ICorDebugNativeFrame;
extern const IID IID_ICorDebugInternalFrame;
extern const IID IID_ICorDebugFunction;
extern const IID IID_ICorDebugCode;
extern const IID IID_ICorDebugFunctionBreakpoint;
extern const IID IID_ICorDebugStepper;
extern const IID IID_ICorDebugStepper2;
extern const IID IID_ICorDebugEval;
extern const IID IID_ICorDebugValue;
extern const IID IID_ICorDebugHeapValue2;
extern const IID IID_ICorDebugHandleValue;
extern const IID IID_ICorDebugArrayValue;
extern const IID IID_ICorDebugGenericValue;
extern const IID IID_ICorDebugReferenceValue;
extern const IID IID_ICorDebugObjectValue;
extern const IID IID_ICorDebugBoxValue;
extern const IID IID_ICorDebugStringValue;
extern const IID IID_ICorDebugClass;
