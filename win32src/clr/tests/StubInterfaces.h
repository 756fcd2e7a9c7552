// Made by make_stubs.py from the interface declarations; do not edit by hand.
#pragma once

#include "CorDebug.h"
#include "CorDebugType.h"
#include "CorDebugCallback.h"
#include "MetaDataImport.h"
#include "SymReader.h"
#include "FakeCom.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

struct StubICorDebug : FakeCom<ICorDebug> {
    explicit StubICorDebug(const IID& iid = IID_IUnknown) : FakeCom<ICorDebug>(iid) {}
    HRESULT STDMETHODCALLTYPE Initialize() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Terminate() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetManagedHandler(IUnknown* callback) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetUnmanagedHandler(IUnknown* callback) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateProcess(void*, void*, void*, void*, BOOL, DWORD, void*, void*, void*, void*, int,
                                            void**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DebugActiveProcess(DWORD id, BOOL win32Attach, ICorDebugProcess** process) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumerateProcesses(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProcess(DWORD processId, ICorDebugProcess** process) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanLaunchOrAttach(DWORD processId, BOOL win32DebuggingEnabled) override {
        return E_NOTIMPL;
    }
};

struct StubICorDebugController : FakeCom<ICorDebugController> {
    explicit StubICorDebugController(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugController>(iid) {}
    HRESULT STDMETHODCALLTYPE Stop(DWORD timeoutMs) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Continue(BOOL isOutOfBand) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsRunning(BOOL* running) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HasQueuedCallbacks(ICorDebugThread* thread, BOOL* queued) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateThreads(void** threads) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAllThreadsDebugState(int32_t state, ICorDebugThread* except) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Detach() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Terminate(UINT exitCode) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanCommitChanges(ULONG, void*, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CommitChanges(ULONG, void*, void**) override { return E_NOTIMPL; }
};

struct StubICorDebugProcess : FakeCom<ICorDebugProcess> {
    explicit StubICorDebugProcess(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugProcess>(iid) {}
    HRESULT STDMETHODCALLTYPE Stop(DWORD timeoutMs) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Continue(BOOL isOutOfBand) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsRunning(BOOL* running) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HasQueuedCallbacks(ICorDebugThread* thread, BOOL* queued) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateThreads(void** threads) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAllThreadsDebugState(int32_t state, ICorDebugThread* except) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Detach() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Terminate(UINT exitCode) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanCommitChanges(ULONG, void*, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CommitChanges(ULONG, void*, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetID(DWORD* id) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHandle(HANDLE* handle) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetThread(DWORD threadId, ICorDebugThread** thread) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateObjects(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsTransitionStub(CORDB_ADDRESS, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsOSSuspended(DWORD, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetThreadContext(DWORD, ULONG32, BYTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetThreadContext(DWORD, ULONG32, BYTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReadMemory(CORDB_ADDRESS, DWORD, BYTE*, SIZE_T*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE WriteMemory(CORDB_ADDRESS, DWORD, BYTE*, SIZE_T*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ClearCurrentException(DWORD threadId) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableLogMessages(BOOL on) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ModifyLogSwitch(WCHAR*, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateAppDomains(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObject(ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ThreadForFiberCookie(DWORD, ICorDebugThread**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHelperThreadID(DWORD*) override { return E_NOTIMPL; }
};

struct StubICorDebugAppDomain : FakeCom<ICorDebugAppDomain> {
    explicit StubICorDebugAppDomain(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugAppDomain>(iid) {}
    HRESULT STDMETHODCALLTYPE Stop(DWORD timeoutMs) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Continue(BOOL isOutOfBand) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsRunning(BOOL* running) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HasQueuedCallbacks(ICorDebugThread* thread, BOOL* queued) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateThreads(void** threads) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAllThreadsDebugState(int32_t state, ICorDebugThread* except) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Detach() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Terminate(UINT exitCode) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanCommitChanges(ULONG, void*, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CommitChanges(ULONG, void*, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProcess(ICorDebugProcess** process) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateAssemblies(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetModuleFromMetaDataInterface(IUnknown*, ICorDebugModule**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumerateBreakpoints(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateSteppers(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsAttached(BOOL* attached) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetName(ULONG32 size, ULONG32* length, WCHAR* name) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObject(ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Attach() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetID(ULONG32* id) override { return E_NOTIMPL; }
};

struct StubICorDebugAssembly : FakeCom<ICorDebugAssembly> {
    explicit StubICorDebugAssembly(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugAssembly>(iid) {}
    HRESULT STDMETHODCALLTYPE GetProcess(ICorDebugProcess** process) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAppDomain(ICorDebugAppDomain** appDomain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateModules(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCodeBase(ULONG32, ULONG32*, WCHAR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetName(ULONG32 size, ULONG32* length, WCHAR* name) override { return E_NOTIMPL; }
};

struct StubICorDebugModule : FakeCom<ICorDebugModule> {
    explicit StubICorDebugModule(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugModule>(iid) {}
    HRESULT STDMETHODCALLTYPE GetProcess(ICorDebugProcess** process) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBaseAddress(CORDB_ADDRESS* address) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAssembly(ICorDebugAssembly** assembly) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetName(ULONG32 size, ULONG32* length, WCHAR* name) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableJITDebugging(BOOL trackJITInfo, BOOL allowJitOpts) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableClassLoadCallbacks(BOOL on) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunctionFromToken(mdMethodDef token, ICorDebugFunction** function) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFunctionFromRVA(CORDB_ADDRESS, ICorDebugFunction**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClassFromToken(mdTypeDef, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEditAndContinueSnapshot(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMetaDataInterface(REFIID iid, IUnknown** object) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetToken(mdModule* token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDynamic(BOOL* dynamic) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGlobalVariableValue(mdFieldDef, ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsInMemory(BOOL* inMemory) override { return E_NOTIMPL; }
};

struct StubICorDebugModule2 : FakeCom<ICorDebugModule2> {
    explicit StubICorDebugModule2(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugModule2>(iid) {}
    HRESULT STDMETHODCALLTYPE SetJMCStatus(BOOL isJustMyCode, ULONG32 count, mdToken* tokens) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ApplyChanges(ULONG, BYTE*, ULONG, BYTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetJITCompilerFlags(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetJITCompilerFlags(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResolveAssembly(mdToken, IUnknown**) override { return E_NOTIMPL; }
};

struct StubICorDebugThread : FakeCom<ICorDebugThread> {
    explicit StubICorDebugThread(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugThread>(iid) {}
    HRESULT STDMETHODCALLTYPE GetProcess(ICorDebugProcess** process) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetID(DWORD* id) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHandle(HANDLE* handle) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAppDomain(ICorDebugAppDomain** appDomain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDebugState(int32_t state) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDebugState(int32_t* state) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUserState(int32_t* state) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentException(ICorDebugValue** exception) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ClearCurrentException() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateStepper(ICorDebugStepper** stepper) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateChains(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetActiveChain(ICorDebugChain** chain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetActiveFrame(ICorDebugFrame** frame) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRegisterSet(ICorDebugRegisterSet** registers) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateEval(ICorDebugEval** eval) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObject(ICorDebugValue**) override { return E_NOTIMPL; }
};

struct StubICorDebugChain : FakeCom<ICorDebugChain> {
    explicit StubICorDebugChain(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugChain>(iid) {}
    HRESULT STDMETHODCALLTYPE GetThread(ICorDebugThread**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStackRange(CORDB_ADDRESS*, CORDB_ADDRESS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContext(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCaller(ICorDebugChain** chain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCallee(ICorDebugChain** chain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrevious(ICorDebugChain** chain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNext(ICorDebugChain** chain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsManaged(BOOL* managed) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateFrames(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetActiveFrame(ICorDebugFrame** frame) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRegisterSet(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetReason(int32_t* reason) override { return E_NOTIMPL; }
};

struct StubICorDebugRegisterSet : FakeCom<ICorDebugRegisterSet> {
    explicit StubICorDebugRegisterSet(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugRegisterSet>(iid) {}
    HRESULT STDMETHODCALLTYPE GetRegistersAvailable(ULONG64* available) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRegisters(ULONG64 mask, ULONG32 count, CORDB_REGISTER* registers) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetRegisters(ULONG64 mask, ULONG32 count, CORDB_REGISTER* registers) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetThreadContext(ULONG32, BYTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetThreadContext(ULONG32, BYTE*) override { return E_NOTIMPL; }
};

struct StubICorDebugFrame : FakeCom<ICorDebugFrame> {
    explicit StubICorDebugFrame(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugFrame>(iid) {}
    HRESULT STDMETHODCALLTYPE GetChain(ICorDebugChain** chain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCode(ICorDebugCode** code) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunction(ICorDebugFunction** function) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunctionToken(mdMethodDef* token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStackRange(CORDB_ADDRESS*, CORDB_ADDRESS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCaller(ICorDebugFrame** frame) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCallee(ICorDebugFrame** frame) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateStepper(ICorDebugStepper** stepper) override { return E_NOTIMPL; }
};

struct StubICorDebugILFrame : FakeCom<ICorDebugILFrame> {
    explicit StubICorDebugILFrame(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugILFrame>(iid) {}
    HRESULT STDMETHODCALLTYPE GetChain(ICorDebugChain** chain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCode(ICorDebugCode** code) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunction(ICorDebugFunction** function) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunctionToken(mdMethodDef* token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStackRange(CORDB_ADDRESS*, CORDB_ADDRESS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCaller(ICorDebugFrame** frame) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCallee(ICorDebugFrame** frame) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateStepper(ICorDebugStepper** stepper) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIP(ULONG32* offset, CorDebugMappingResult* mappingResult) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetIP(ULONG32 offset) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateLocalVariables(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLocalVariable(DWORD, ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateArguments(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetArgument(DWORD, ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStackDepth(ULONG32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStackValue(DWORD, ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanSetIP(ULONG32) override { return E_NOTIMPL; }
};

struct StubICorDebugILFrame2 : FakeCom<ICorDebugILFrame2> {
    explicit StubICorDebugILFrame2(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugILFrame2>(iid) {}
    HRESULT STDMETHODCALLTYPE RemapFunction(ULONG32) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateTypeParameters(void**) override { return E_NOTIMPL; }
};

struct StubICorDebugNativeFrame : FakeCom<ICorDebugNativeFrame> {
    explicit StubICorDebugNativeFrame(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugNativeFrame>(iid) {}
    HRESULT STDMETHODCALLTYPE GetChain(ICorDebugChain** chain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCode(ICorDebugCode** code) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunction(ICorDebugFunction** function) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunctionToken(mdMethodDef* token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStackRange(CORDB_ADDRESS*, CORDB_ADDRESS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCaller(ICorDebugFrame** frame) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCallee(ICorDebugFrame** frame) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateStepper(ICorDebugStepper** stepper) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIP(ULONG32* offset) override { return E_NOTIMPL; }
};

struct StubICorDebugInternalFrame : FakeCom<ICorDebugInternalFrame> {
    explicit StubICorDebugInternalFrame(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugInternalFrame>(iid) {}
    HRESULT STDMETHODCALLTYPE GetChain(ICorDebugChain** chain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCode(ICorDebugCode** code) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunction(ICorDebugFunction** function) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunctionToken(mdMethodDef* token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStackRange(CORDB_ADDRESS*, CORDB_ADDRESS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCaller(ICorDebugFrame** frame) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCallee(ICorDebugFrame** frame) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateStepper(ICorDebugStepper** stepper) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameType(CorDebugInternalFrameType* type) override { return E_NOTIMPL; }
};

struct StubICorDebugFunction : FakeCom<ICorDebugFunction> {
    explicit StubICorDebugFunction(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugFunction>(iid) {}
    HRESULT STDMETHODCALLTYPE GetModule(ICorDebugModule** module) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClass(IUnknown** cls) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetToken(mdMethodDef* token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetILCode(ICorDebugCode** code) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNativeCode(ICorDebugCode** code) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(ICorDebugFunctionBreakpoint**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLocalVarSigToken(mdSignature* token) override { return E_NOTIMPL; }
};

struct StubICorDebugCode : FakeCom<ICorDebugCode> {
    explicit StubICorDebugCode(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugCode>(iid) {}
    HRESULT STDMETHODCALLTYPE IsIL(BOOL* il) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunction(ICorDebugFunction** function) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddress(CORDB_ADDRESS* start) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(ULONG32 offset, ICorDebugFunctionBreakpoint** breakpoint) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetCode(ULONG32 startOffset, ULONG32 endOffset, ULONG32 size, BYTE* buffer,
                                      ULONG32* written) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetVersionNumber(ULONG32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetILToNativeMapping(ULONG32 size, ULONG32* count,
                                                   COR_DEBUG_IL_TO_NATIVE_MAP* map) override {
        return E_NOTIMPL;
    }
};

struct StubICorDebugBreakpoint : FakeCom<ICorDebugBreakpoint> {
    explicit StubICorDebugBreakpoint(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugBreakpoint>(iid) {}
    HRESULT STDMETHODCALLTYPE Activate(BOOL active) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsActive(BOOL* active) override { return E_NOTIMPL; }
};

struct StubICorDebugFunctionBreakpoint : FakeCom<ICorDebugFunctionBreakpoint> {
    explicit StubICorDebugFunctionBreakpoint(const IID& iid = IID_IUnknown)
        : FakeCom<ICorDebugFunctionBreakpoint>(iid) {}
    HRESULT STDMETHODCALLTYPE Activate(BOOL active) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsActive(BOOL* active) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunction(ICorDebugFunction** function) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOffset(ULONG32* offset) override { return E_NOTIMPL; }
};

struct StubICorDebugStepper : FakeCom<ICorDebugStepper> {
    explicit StubICorDebugStepper(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugStepper>(iid) {}
    HRESULT STDMETHODCALLTYPE IsActive(BOOL* active) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Deactivate() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetInterceptMask(CorDebugIntercept mask) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetUnmappedStopMask(CorDebugUnmappedStop mask) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Step(BOOL stepIn) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE StepRange(BOOL stepIn, void* ranges, ULONG32 rangeCount) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE StepOut() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRangeIL(BOOL il) override { return E_NOTIMPL; }
};

struct StubICorDebugStepper2 : FakeCom<ICorDebugStepper2> {
    explicit StubICorDebugStepper2(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugStepper2>(iid) {}
    HRESULT STDMETHODCALLTYPE SetJMC(BOOL on) override { return E_NOTIMPL; }
};

struct StubICorDebugEval : FakeCom<ICorDebugEval> {
    explicit StubICorDebugEval(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugEval>(iid) {}
    HRESULT STDMETHODCALLTYPE CallFunction(ICorDebugFunction*, ULONG32, ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewObject(ICorDebugFunction*, ULONG32, ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewObjectNoConstructor(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewString(const WCHAR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewArray(int32_t, IUnknown*, ULONG32, ULONG32*, ULONG32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsActive(BOOL* active) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Abort() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetResult(ICorDebugValue** result) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetThread(ICorDebugThread** thread) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateValue(int32_t elementType, IUnknown* cls, ICorDebugValue** value) override {
        return E_NOTIMPL;
    }
};

struct StubICorDebugValue : FakeCom<ICorDebugValue> {
    explicit StubICorDebugValue(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugValue>(iid) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* type) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddress(CORDB_ADDRESS* address) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(IUnknown**) override { return E_NOTIMPL; }
};

struct StubICorDebugGenericValue : FakeCom<ICorDebugGenericValue> {
    explicit StubICorDebugGenericValue(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugGenericValue>(iid) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* type) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddress(CORDB_ADDRESS* address) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(void* to) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetValue(void* from) override { return E_NOTIMPL; }
};

struct StubICorDebugHeapValue2 : FakeCom<ICorDebugHeapValue2> {
    explicit StubICorDebugHeapValue2(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugHeapValue2>(iid) {}
    HRESULT STDMETHODCALLTYPE CreateHandle(CorDebugHandleType type, ICorDebugHandleValue** handle) override {
        return E_NOTIMPL;
    }
};

struct StubICorDebugReferenceValue : FakeCom<ICorDebugReferenceValue> {
    explicit StubICorDebugReferenceValue(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugReferenceValue>(iid) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* type) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddress(CORDB_ADDRESS* address) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsNull(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(CORDB_ADDRESS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetValue(CORDB_ADDRESS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Dereference(ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DereferenceStrong(ICorDebugValue**) override { return E_NOTIMPL; }
};

struct StubICorDebugHandleValue : FakeCom<ICorDebugHandleValue> {
    explicit StubICorDebugHandleValue(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugHandleValue>(iid) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* type) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddress(CORDB_ADDRESS* address) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsNull(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(CORDB_ADDRESS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetValue(CORDB_ADDRESS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Dereference(ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DereferenceStrong(ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHandleType(CorDebugHandleType* type) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Dispose() override { return E_NOTIMPL; }
};

struct StubICorDebugHeapValue : FakeCom<ICorDebugHeapValue> {
    explicit StubICorDebugHeapValue(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugHeapValue>(iid) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* type) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddress(CORDB_ADDRESS* address) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsValid(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateRelocBreakpoint(IUnknown**) override { return E_NOTIMPL; }
};

struct StubICorDebugArrayValue : FakeCom<ICorDebugArrayValue> {
    explicit StubICorDebugArrayValue(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugArrayValue>(iid) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* type) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddress(CORDB_ADDRESS* address) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsValid(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateRelocBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetElementType(int32_t* type) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRank(ULONG32* rank) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG32* count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDimensions(ULONG32 count, ULONG32* dims) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HasBaseIndicies(BOOL* has) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBaseIndicies(ULONG32 count, ULONG32* indices) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetElement(ULONG32 count, ULONG32* indices, ICorDebugValue** element) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetElementAtPosition(ULONG32 position, ICorDebugValue** element) override {
        return E_NOTIMPL;
    }
};

struct StubICorDebugObjectValue : FakeCom<ICorDebugObjectValue> {
    explicit StubICorDebugObjectValue(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugObjectValue>(iid) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* type) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddress(CORDB_ADDRESS* address) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClass(IUnknown** cls) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFieldValue(IUnknown* cls, mdFieldDef field, ICorDebugValue** value) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetVirtualMethod(mdMemberRef, ICorDebugFunction**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContext(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsValueClass(BOOL* isValueClass) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetManagedCopy(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFromManagedCopy(IUnknown*) override { return E_NOTIMPL; }
};

struct StubICorDebugBoxValue : FakeCom<ICorDebugBoxValue> {
    explicit StubICorDebugBoxValue(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugBoxValue>(iid) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* type) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddress(CORDB_ADDRESS* address) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsValid(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateRelocBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObject(ICorDebugObjectValue** object) override { return E_NOTIMPL; }
};

struct StubICorDebugStringValue : FakeCom<ICorDebugStringValue> {
    explicit StubICorDebugStringValue(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugStringValue>(iid) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* type) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG32* size) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddress(CORDB_ADDRESS* address) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsValid(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateRelocBreakpoint(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLength(ULONG32* length) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetString(ULONG32 size, ULONG32* length, WCHAR* text) override { return E_NOTIMPL; }
};

struct StubICorDebugClass : FakeCom<ICorDebugClass> {
    explicit StubICorDebugClass(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugClass>(iid) {}
    HRESULT STDMETHODCALLTYPE GetModule(ICorDebugModule** module) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetToken(mdTypeDef* token) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStaticFieldValue(mdFieldDef, ICorDebugFrame*, ICorDebugValue**) override {
        return E_NOTIMPL;
    }
};

struct StubICorDebugEnum : FakeCom<ICorDebugEnum> {
    explicit StubICorDebugEnum(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugEnum>(iid) {}
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(ICorDebugEnum** copy) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override { return E_NOTIMPL; }
};

struct StubICorDebugTypeEnum : FakeCom<ICorDebugTypeEnum> {
    explicit StubICorDebugTypeEnum(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugTypeEnum>(iid) {}
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(ICorDebugEnum** copy) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, ICorDebugType** types, ULONG* fetched) override { return E_NOTIMPL; }
};

struct StubICorDebugType : FakeCom<ICorDebugType> {
    explicit StubICorDebugType(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugType>(iid) {}
    HRESULT STDMETHODCALLTYPE GetType(int32_t* elementType) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClass(ICorDebugClass** cls) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateTypeParameters(ICorDebugTypeEnum** params) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFirstTypeParameter(ICorDebugType** param) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBase(ICorDebugType** base) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStaticFieldValue(mdFieldDef, ICorDebugFrame*, ICorDebugValue**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetRank(ULONG32* rank) override { return E_NOTIMPL; }
};

struct StubICorDebugValue2 : FakeCom<ICorDebugValue2> {
    explicit StubICorDebugValue2(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugValue2>(iid) {}
    HRESULT STDMETHODCALLTYPE GetExactType(ICorDebugType** type) override { return E_NOTIMPL; }
};

struct StubICorDebugEval2 : FakeCom<ICorDebugEval2> {
    explicit StubICorDebugEval2(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugEval2>(iid) {}
    HRESULT STDMETHODCALLTYPE CallParameterizedFunction(ICorDebugFunction* function, ULONG32 typeArgCount,
                                                        ICorDebugType** typeArgs, ULONG32 argCount,
                                                        ICorDebugValue** args) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateValueForType(ICorDebugType*, ICorDebugValue**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewParameterizedObject(ICorDebugFunction*, ULONG32, ICorDebugType**, ULONG32,
                                                     ICorDebugValue**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE NewParameterizedObjectNoConstructor(ICorDebugClass*, ULONG32, ICorDebugType**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE NewParameterizedArray(ICorDebugType*, ULONG32, ULONG32*, ULONG32*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE NewStringWithLength(const WCHAR*, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RudeAbort() override { return E_NOTIMPL; }
};

struct StubICorDebugManagedCallback : FakeCom<ICorDebugManagedCallback> {
    explicit StubICorDebugManagedCallback(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugManagedCallback>(iid) {}
    HRESULT STDMETHODCALLTYPE Breakpoint(ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
                                         ICorDebugBreakpoint* breakpoint) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE StepComplete(ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
                                           ICorDebugStepper* stepper, CorDebugStepReason reason) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Break(ICorDebugAppDomain* appDomain, ICorDebugThread* thread) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Exception(ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
                                        BOOL unhandled) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EvalComplete(ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
                                           ICorDebugEval* eval) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EvalException(ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
                                            ICorDebugEval* eval) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateProcess(ICorDebugProcess* process) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExitProcess(ICorDebugProcess* process) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateThread(ICorDebugAppDomain* appDomain, ICorDebugThread* thread) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExitThread(ICorDebugAppDomain* appDomain, ICorDebugThread* thread) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE LoadModule(ICorDebugAppDomain* appDomain, ICorDebugModule* module) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnloadModule(ICorDebugAppDomain* appDomain, ICorDebugModule* module) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE LoadClass(ICorDebugAppDomain* appDomain, ICorDebugClass* cls) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnloadClass(ICorDebugAppDomain* appDomain, ICorDebugClass* cls) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DebuggerError(ICorDebugProcess* process, HRESULT errorHR, DWORD errorCode) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE LogMessage(ICorDebugAppDomain* appDomain, ICorDebugThread* thread, LONG level,
                                         WCHAR* switchName, WCHAR* message) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE LogSwitch(ICorDebugAppDomain* appDomain, ICorDebugThread* thread, LONG level,
                                        ULONG reason, WCHAR* switchName, WCHAR* parentName) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateAppDomain(ICorDebugProcess* process, ICorDebugAppDomain* appDomain) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExitAppDomain(ICorDebugProcess* process, ICorDebugAppDomain* appDomain) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE LoadAssembly(ICorDebugAppDomain* appDomain, ICorDebugAssembly* assembly) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnloadAssembly(ICorDebugAppDomain* appDomain, ICorDebugAssembly* assembly) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ControlCTrap(ICorDebugProcess* process) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NameChange(ICorDebugAppDomain* appDomain, ICorDebugThread* thread) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UpdateModuleSymbols(ICorDebugAppDomain* appDomain, ICorDebugModule* module,
                                                  IStream* symbols) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EditAndContinueRemap(ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
                                                   ICorDebugFunction* function, BOOL accurate) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE BreakpointSetError(ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
                                                 ICorDebugBreakpoint* breakpoint, DWORD error) override {
        return E_NOTIMPL;
    }
};

struct StubICorDebugManagedCallback2 : FakeCom<ICorDebugManagedCallback2> {
    explicit StubICorDebugManagedCallback2(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugManagedCallback2>(iid) {}
    HRESULT STDMETHODCALLTYPE FunctionRemapOpportunity(ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
                                                       ICorDebugFunction* oldFunction, ICorDebugFunction* newFunction,
                                                       ULONG32 oldILOffset) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateConnection(ICorDebugProcess* process, CONNID id, WCHAR* name) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ChangeConnection(ICorDebugProcess* process, CONNID id) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DestroyConnection(ICorDebugProcess* process, CONNID id) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Exception(ICorDebugAppDomain* appDomain, ICorDebugThread* thread, ICorDebugFrame* frame,
                                        ULONG32 offset, CorDebugExceptionCallbackType type, DWORD flags) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ExceptionUnwind(ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
                                              CorDebugExceptionUnwindCallbackType type, DWORD flags) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FunctionRemapComplete(ICorDebugAppDomain* appDomain, ICorDebugThread* thread,
                                                    ICorDebugFunction* function) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE MDANotification(ICorDebugController* controller, ICorDebugThread* thread,
                                              ICorDebugMDA* mda) override {
        return E_NOTIMPL;
    }
};

struct StubICorDebugMDA : FakeCom<ICorDebugMDA> {
    explicit StubICorDebugMDA(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugMDA>(iid) {}
    HRESULT STDMETHODCALLTYPE GetName(ULONG32 size, ULONG32* length, WCHAR* name) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(ULONG32 size, ULONG32* length, WCHAR* description) override {
        return E_NOTIMPL;
    }
};

struct StubICorDebugChainEnum : FakeCom<ICorDebugChainEnum> {
    explicit StubICorDebugChainEnum(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugChainEnum>(iid) {}
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(ICorDebugEnum** copy) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, ICorDebugChain** chains, ULONG* fetched) override { return E_NOTIMPL; }
};

struct StubICorDebugThreadEnum : FakeCom<ICorDebugThreadEnum> {
    explicit StubICorDebugThreadEnum(const IID& iid = IID_IUnknown) : FakeCom<ICorDebugThreadEnum>(iid) {}
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(ICorDebugEnum** copy) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, ICorDebugThread** threads, ULONG* fetched) override {
        return E_NOTIMPL;
    }
};

struct StubICorPublish : FakeCom<ICorPublish> {
    explicit StubICorPublish(const IID& iid = IID_IUnknown) : FakeCom<ICorPublish>(iid) {}
    HRESULT STDMETHODCALLTYPE EnumProcesses(DWORD kinds, ICorPublishProcessEnum** processes) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetProcess(unsigned id, ICorPublishProcess** process) override { return E_NOTIMPL; }
};

struct StubICorPublishEnum : FakeCom<ICorPublishEnum> {
    explicit StubICorPublishEnum(const IID& iid = IID_IUnknown) : FakeCom<ICorPublishEnum>(iid) {}
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(ICorPublishEnum** copy) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override { return E_NOTIMPL; }
};

struct StubICorPublishProcessEnum : FakeCom<ICorPublishProcessEnum> {
    explicit StubICorPublishProcessEnum(const IID& iid = IID_IUnknown) : FakeCom<ICorPublishProcessEnum>(iid) {}
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(ICorPublishEnum** copy) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, ICorPublishProcess** processes, ULONG* fetched) override {
        return E_NOTIMPL;
    }
};

struct StubICorPublishProcess : FakeCom<ICorPublishProcess> {
    explicit StubICorPublishProcess(const IID& iid = IID_IUnknown) : FakeCom<ICorPublishProcess>(iid) {}
    HRESULT STDMETHODCALLTYPE IsManaged(BOOL* managed) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumAppDomains(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProcessID(unsigned* id) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDisplayName(ULONG32 size, ULONG32* length, WCHAR* name) override { return E_NOTIMPL; }
};

struct StubIMetaDataImport : FakeCom<IMetaDataImport> {
    explicit StubIMetaDataImport(const IID& iid = IID_IUnknown) : FakeCom<IMetaDataImport>(iid) {}
    HRESULT STDMETHODCALLTYPE CountEnum(HCORENUM e, ULONG* count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResetEnum(HCORENUM e, ULONG pos) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumTypeDefs(HCORENUM*, mdTypeDef*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumInterfaceImpls(HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumTypeRefs(HCORENUM*, mdTypeRef*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindTypeDefByName(LPCWSTR, mdToken, mdTypeDef*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetScopeProps(LPWSTR name, ULONG size, ULONG* length, GUID* mvid) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetModuleFromScope(mdModule*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeDefProps(mdTypeDef td, LPWSTR name, ULONG size, ULONG* length, DWORD* flags,
                                              mdToken* extends) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetInterfaceImplProps(mdToken, mdTypeDef*, mdToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeRefProps(mdTypeRef tr, mdToken* resolutionScope, LPWSTR name, ULONG size,
                                              ULONG* length) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ResolveTypeRef(mdTypeRef, REFIID, IUnknown**, mdTypeDef*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMembers(HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMembersWithName(HCORENUM*, mdTypeDef, LPCWSTR, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumMethods(HCORENUM*, mdTypeDef, mdMethodDef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumMethodsWithName(HCORENUM*, mdTypeDef, LPCWSTR, mdMethodDef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumFields(HCORENUM*, mdTypeDef, mdFieldDef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumFieldsWithName(HCORENUM*, mdTypeDef, LPCWSTR, mdFieldDef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumParams(HCORENUM*, mdMethodDef, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMemberRefs(HCORENUM*, mdToken, mdMemberRef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumMethodImpls(HCORENUM*, mdTypeDef, mdToken*, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumPermissionSets(HCORENUM*, mdToken, DWORD, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindMember(mdTypeDef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindMethod(mdTypeDef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdMethodDef*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindField(mdTypeDef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdFieldDef*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindMemberRef(mdTypeRef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdMemberRef*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMethodProps(mdMethodDef mb, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                             DWORD* attrs, PCCOR_SIGNATURE* sig, ULONG* sigSize, ULONG* rva,
                                             DWORD* implFlags) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMemberRefProps(mdMemberRef mr, mdToken* parent, LPWSTR name, ULONG size, ULONG* length,
                                                PCCOR_SIGNATURE* sig, ULONG* sigSize) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumProperties(HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumEvents(HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEventProps(mdToken, mdTypeDef*, LPCWSTR, ULONG, ULONG*, DWORD*, mdToken*, mdMethodDef*,
                                            mdMethodDef*, mdMethodDef*, mdMethodDef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumMethodSemantics(HCORENUM*, mdMethodDef, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMethodSemantics(mdMethodDef, mdToken, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClassLayout(mdTypeDef, DWORD*, void*, ULONG, ULONG*, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFieldMarshal(mdToken, PCCOR_SIGNATURE*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRVA(mdToken, ULONG*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPermissionSetProps(mdToken, DWORD*, const void**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetSigFromToken(mdToken, PCCOR_SIGNATURE*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetModuleRefProps(mdToken, LPWSTR, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumModuleRefs(HCORENUM*, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeSpecFromToken(mdToken, PCCOR_SIGNATURE*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNameFromToken(mdToken, const char**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumUnresolvedMethods(HCORENUM*, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUserString(mdToken, LPWSTR, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPinvokeMap(mdToken, DWORD*, LPWSTR, ULONG, ULONG*, mdToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumSignatures(HCORENUM*, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumTypeSpecs(HCORENUM*, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumUserStrings(HCORENUM*, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParamForMethodIndex(mdMethodDef, ULONG, mdToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumCustomAttributes(HCORENUM*, mdToken, mdToken, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetCustomAttributeProps(mdToken, mdToken*, mdToken*, const void**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindTypeRef(mdToken, LPCWSTR, mdTypeRef*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMemberProps(mdToken, mdTypeDef*, LPWSTR, ULONG, ULONG*, DWORD*, PCCOR_SIGNATURE*,
                                             ULONG*, ULONG*, DWORD*, DWORD*, const void**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFieldProps(mdFieldDef fd, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                            DWORD* attrs, PCCOR_SIGNATURE* sig, ULONG* sigSize, DWORD* constType,
                                            const void** constValue, ULONG* constLength) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyProps(mdToken prop, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                               DWORD* flags, PCCOR_SIGNATURE* sig, ULONG* sigSize, DWORD* defType,
                                               const void** defValue, ULONG* defSize, mdMethodDef* setter,
                                               mdMethodDef* getter, mdMethodDef* others, ULONG maxOthers,
                                               ULONG* nOthers) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetParamProps(mdToken, mdMethodDef*, ULONG*, LPWSTR, ULONG, ULONG*, DWORD*, DWORD*,
                                            const void**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetCustomAttributeByName(mdToken, LPCWSTR, const void**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetNestedClassProps(mdTypeDef nested, mdTypeDef* enclosing) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNativeCallConvFromSig(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsGlobal(mdToken, int*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE CloseEnum(HCORENUM e) override {}
    BOOL STDMETHODCALLTYPE IsValidToken(mdToken token) override { return FALSE; }
};

struct StubIMetaDataImport2 : FakeCom<IMetaDataImport2> {
    explicit StubIMetaDataImport2(const IID& iid = IID_IUnknown) : FakeCom<IMetaDataImport2>(iid) {}
    HRESULT STDMETHODCALLTYPE CountEnum(HCORENUM e, ULONG* count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResetEnum(HCORENUM e, ULONG pos) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumTypeDefs(HCORENUM*, mdTypeDef*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumInterfaceImpls(HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumTypeRefs(HCORENUM*, mdTypeRef*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindTypeDefByName(LPCWSTR, mdToken, mdTypeDef*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetScopeProps(LPWSTR name, ULONG size, ULONG* length, GUID* mvid) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetModuleFromScope(mdModule*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeDefProps(mdTypeDef td, LPWSTR name, ULONG size, ULONG* length, DWORD* flags,
                                              mdToken* extends) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetInterfaceImplProps(mdToken, mdTypeDef*, mdToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeRefProps(mdTypeRef tr, mdToken* resolutionScope, LPWSTR name, ULONG size,
                                              ULONG* length) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ResolveTypeRef(mdTypeRef, REFIID, IUnknown**, mdTypeDef*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMembers(HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMembersWithName(HCORENUM*, mdTypeDef, LPCWSTR, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumMethods(HCORENUM*, mdTypeDef, mdMethodDef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumMethodsWithName(HCORENUM*, mdTypeDef, LPCWSTR, mdMethodDef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumFields(HCORENUM*, mdTypeDef, mdFieldDef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumFieldsWithName(HCORENUM*, mdTypeDef, LPCWSTR, mdFieldDef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumParams(HCORENUM*, mdMethodDef, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMemberRefs(HCORENUM*, mdToken, mdMemberRef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumMethodImpls(HCORENUM*, mdTypeDef, mdToken*, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumPermissionSets(HCORENUM*, mdToken, DWORD, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindMember(mdTypeDef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindMethod(mdTypeDef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdMethodDef*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindField(mdTypeDef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdFieldDef*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindMemberRef(mdTypeRef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdMemberRef*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMethodProps(mdMethodDef mb, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                             DWORD* attrs, PCCOR_SIGNATURE* sig, ULONG* sigSize, ULONG* rva,
                                             DWORD* implFlags) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMemberRefProps(mdMemberRef mr, mdToken* parent, LPWSTR name, ULONG size, ULONG* length,
                                                PCCOR_SIGNATURE* sig, ULONG* sigSize) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumProperties(HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumEvents(HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEventProps(mdToken, mdTypeDef*, LPCWSTR, ULONG, ULONG*, DWORD*, mdToken*, mdMethodDef*,
                                            mdMethodDef*, mdMethodDef*, mdMethodDef*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumMethodSemantics(HCORENUM*, mdMethodDef, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMethodSemantics(mdMethodDef, mdToken, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClassLayout(mdTypeDef, DWORD*, void*, ULONG, ULONG*, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFieldMarshal(mdToken, PCCOR_SIGNATURE*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRVA(mdToken, ULONG*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPermissionSetProps(mdToken, DWORD*, const void**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetSigFromToken(mdToken, PCCOR_SIGNATURE*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetModuleRefProps(mdToken, LPWSTR, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumModuleRefs(HCORENUM*, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeSpecFromToken(mdToken, PCCOR_SIGNATURE*, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNameFromToken(mdToken, const char**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumUnresolvedMethods(HCORENUM*, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUserString(mdToken, LPWSTR, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPinvokeMap(mdToken, DWORD*, LPWSTR, ULONG, ULONG*, mdToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumSignatures(HCORENUM*, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumTypeSpecs(HCORENUM*, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumUserStrings(HCORENUM*, mdToken*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParamForMethodIndex(mdMethodDef, ULONG, mdToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumCustomAttributes(HCORENUM*, mdToken, mdToken, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetCustomAttributeProps(mdToken, mdToken*, mdToken*, const void**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindTypeRef(mdToken, LPCWSTR, mdTypeRef*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMemberProps(mdToken, mdTypeDef*, LPWSTR, ULONG, ULONG*, DWORD*, PCCOR_SIGNATURE*,
                                             ULONG*, ULONG*, DWORD*, DWORD*, const void**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFieldProps(mdFieldDef fd, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                            DWORD* attrs, PCCOR_SIGNATURE* sig, ULONG* sigSize, DWORD* constType,
                                            const void** constValue, ULONG* constLength) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyProps(mdToken prop, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                               DWORD* flags, PCCOR_SIGNATURE* sig, ULONG* sigSize, DWORD* defType,
                                               const void** defValue, ULONG* defSize, mdMethodDef* setter,
                                               mdMethodDef* getter, mdMethodDef* others, ULONG maxOthers,
                                               ULONG* nOthers) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetParamProps(mdToken, mdMethodDef*, ULONG*, LPWSTR, ULONG, ULONG*, DWORD*, DWORD*,
                                            const void**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetCustomAttributeByName(mdToken, LPCWSTR, const void**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetNestedClassProps(mdTypeDef nested, mdTypeDef* enclosing) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNativeCallConvFromSig(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsGlobal(mdToken, int*) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE CloseEnum(HCORENUM e) override {}
    BOOL STDMETHODCALLTYPE IsValidToken(mdToken token) override { return FALSE; }
    HRESULT STDMETHODCALLTYPE EnumGenericParams(HCORENUM*, mdToken, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetGenericParamProps(mdToken, ULONG*, DWORD*, mdToken*, DWORD*, LPWSTR, ULONG,
                                                   ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMethodSpecProps(mdToken, mdToken*, PCCOR_SIGNATURE*, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumGenericParamConstraints(HCORENUM*, mdToken, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetGenericParamConstraintProps(mdToken, mdToken*, mdToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPEKind(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVersionString(LPWSTR, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMethodSpecs(HCORENUM*, mdToken, mdToken*, ULONG, ULONG*) override {
        return E_NOTIMPL;
    }
};

struct StubISymUnmanagedBinder : FakeCom<ISymUnmanagedBinder> {
    explicit StubISymUnmanagedBinder(const IID& iid = IID_IUnknown) : FakeCom<ISymUnmanagedBinder>(iid) {}
    HRESULT STDMETHODCALLTYPE GetReaderForFile(IUnknown* importer, const WCHAR* fileName, const WCHAR* searchPath,
                                               ISymUnmanagedReader** reader) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetReaderFromStream(IUnknown*, IStream*, ISymUnmanagedReader**) override {
        return E_NOTIMPL;
    }
};

struct StubISymUnmanagedBinder2 : FakeCom<ISymUnmanagedBinder2> {
    explicit StubISymUnmanagedBinder2(const IID& iid = IID_IUnknown) : FakeCom<ISymUnmanagedBinder2>(iid) {}
    HRESULT STDMETHODCALLTYPE GetReaderForFile(IUnknown* importer, const WCHAR* fileName, const WCHAR* searchPath,
                                               ISymUnmanagedReader** reader) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetReaderFromStream(IUnknown*, IStream*, ISymUnmanagedReader**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetReaderForFile2(IUnknown* importer, const WCHAR* fileName, const WCHAR* searchPath,
                                                ULONG32 searchPolicy, ISymUnmanagedReader** reader) override {
        return E_NOTIMPL;
    }
};

struct StubISymUnmanagedDocument : FakeCom<ISymUnmanagedDocument> {
    explicit StubISymUnmanagedDocument(const IID& iid = IID_IUnknown) : FakeCom<ISymUnmanagedDocument>(iid) {}
    HRESULT STDMETHODCALLTYPE GetURL(ULONG32 size, ULONG32* length, WCHAR* url) override { return E_NOTIMPL; }
};

struct StubISymUnmanagedReader : FakeCom<ISymUnmanagedReader> {
    explicit StubISymUnmanagedReader(const IID& iid = IID_IUnknown) : FakeCom<ISymUnmanagedReader>(iid) {}
    HRESULT STDMETHODCALLTYPE GetDocument(WCHAR*, GUID, GUID, GUID, ISymUnmanagedDocument**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDocuments(ULONG32 size, ULONG32* count, ISymUnmanagedDocument** documents) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetUserEntryPoint(mdMethodDef*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethod(mdMethodDef method, ISymUnmanagedMethod** out) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodByVersion(mdMethodDef, int, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVariables(mdToken, ULONG32, ULONG32*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGlobalVariables(ULONG32, ULONG32*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodFromDocumentPosition(ISymUnmanagedDocument*, ULONG32, ULONG32,
                                                            IUnknown**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetSymAttribute(mdToken, WCHAR*, ULONG32, ULONG32*, BYTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNamespaces(ULONG32, ULONG32*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(IUnknown* importer, const WCHAR* fileName, const WCHAR* searchPath,
                                         IStream* stream) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UpdateSymbolStore(const WCHAR*, IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReplaceSymbolStore(const WCHAR*, IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSymbolStoreFileName(ULONG32 size, ULONG32* length, WCHAR* name) override {
        return E_NOTIMPL;
    }
};

struct StubISymUnmanagedMethod : FakeCom<ISymUnmanagedMethod> {
    explicit StubISymUnmanagedMethod(const IID& iid = IID_IUnknown) : FakeCom<ISymUnmanagedMethod>(iid) {}
    HRESULT STDMETHODCALLTYPE GetToken(mdMethodDef*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSequencePointCount(ULONG32* count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRootScope(ISymUnmanagedScope** scope) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetScopeFromOffset(ULONG32, ISymUnmanagedScope**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOffset(ISymUnmanagedDocument*, ULONG32, ULONG32, ULONG32*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetRanges(ISymUnmanagedDocument*, ULONG32, ULONG32, ULONG32, ULONG32*,
                                        ULONG32*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetParameters(ULONG32, ULONG32*, ISymUnmanagedVariable**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNamespace(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSourceStartEnd(ISymUnmanagedDocument**, ULONG32*, ULONG32*, BOOL*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetSequencePoints(ULONG32 size, ULONG32* count, ULONG32* offsets,
                                                ISymUnmanagedDocument** documents, ULONG32* lines, ULONG32* columns,
                                                ULONG32* endLines, ULONG32* endColumns) override {
        return E_NOTIMPL;
    }
};

struct StubISymUnmanagedScope : FakeCom<ISymUnmanagedScope> {
    explicit StubISymUnmanagedScope(const IID& iid = IID_IUnknown) : FakeCom<ISymUnmanagedScope>(iid) {}
    HRESULT STDMETHODCALLTYPE GetMethod(ISymUnmanagedMethod**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(ISymUnmanagedScope**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChildren(ULONG32 size, ULONG32* count, ISymUnmanagedScope** children) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetStartOffset(ULONG32* offset) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEndOffset(ULONG32* offset) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLocalCount(ULONG32* count) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLocals(ULONG32 size, ULONG32* count, ISymUnmanagedVariable** locals) override {
        return E_NOTIMPL;
    }
};

struct StubISymUnmanagedVariable : FakeCom<ISymUnmanagedVariable> {
    explicit StubISymUnmanagedVariable(const IID& iid = IID_IUnknown) : FakeCom<ISymUnmanagedVariable>(iid) {}
    HRESULT STDMETHODCALLTYPE GetName(ULONG32 size, ULONG32* length, WCHAR* name) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAttributes(ULONG32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSignature(ULONG32 size, ULONG32* length, BYTE* sig) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddressKind(ULONG32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAddressField1(ULONG32* value) override { return E_NOTIMPL; }
};

#pragma GCC diagnostic pop
