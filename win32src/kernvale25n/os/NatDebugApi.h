// Every call this kernel makes on a debuggee goes through NatDebugApi: creating and attaching,
// debug events, memory, pages, thread contexts, suspension, break-in and termination. The records
// keep the layouts of a 32-bit Windows debuggee in every build, so the kernel code that reads them
// is the same whatever the build's own pointer width. The binding in force is the operating
// system's in the Windows builds; tests bind their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DbkRegs.h"
#include "Kernel32Calls.h"

namespace kvn {

#pragma pack(push, 4)

struct W32ExceptionRecord {  // EXCEPTION_RECORD of a 32-bit process
    uint32_t ExceptionCode;
    uint32_t ExceptionFlags;
    uint32_t ExceptionRecord;
    uint32_t ExceptionAddress;
    uint32_t NumberParameters;
    uint32_t ExceptionInformation[15];
};

struct W32ExceptionInfo {
    W32ExceptionRecord ExceptionRecord;
    uint32_t dwFirstChance;
};

struct W32CreateThreadInfo {
    uint32_t hThread;
    uint32_t lpThreadLocalBase;
    uint32_t lpStartAddress;
};

struct W32CreateProcessInfo {
    uint32_t hFile;
    uint32_t hProcess;
    uint32_t hThread;
    uint32_t lpBaseOfImage;
    uint32_t dwDebugInfoFileOffset;
    uint32_t nDebugInfoSize;
    uint32_t lpThreadLocalBase;
    uint32_t lpStartAddress;
    uint32_t lpImageName;
    uint16_t fUnicode;
};

struct W32ExitInfo {  // EXIT_THREAD and EXIT_PROCESS
    uint32_t dwExitCode;
};

struct W32LoadDllInfo {
    uint32_t hFile;
    uint32_t lpBaseOfDll;
    uint32_t dwDebugInfoFileOffset;
    uint32_t nDebugInfoSize;
    uint32_t lpImageName;
    uint16_t fUnicode;
};

struct W32UnloadDllInfo {
    uint32_t lpBaseOfDll;
};

struct W32DebugStringInfo {
    uint32_t lpDebugStringData;
    uint16_t fUnicode;
    uint16_t nDebugStringLength;
};

struct W32RipInfo {
    uint32_t dwError;
    uint32_t dwType;
};

struct W32DebugEvent {  // DEBUG_EVENT of a 32-bit debugger
    uint32_t dwDebugEventCode;
    uint32_t dwProcessId;
    uint32_t dwThreadId;
    union {
        W32ExceptionInfo Exception;
        W32CreateThreadInfo CreateThread;
        W32CreateProcessInfo CreateProcessInfo;
        W32ExitInfo ExitThread;
        W32ExitInfo ExitProcess;
        W32LoadDllInfo LoadDll;
        W32UnloadDllInfo UnloadDll;
        W32DebugStringInfo DebugString;
        W32RipInfo RipInfo;
    } u;
};

// FLOAT_SAVE is the client's x87 record too.
using W32FloatSave = DbkFloatSave;

struct W32Context {  // the i386 CONTEXT
    uint32_t ContextFlags;
    uint32_t Dr0, Dr1, Dr2, Dr3, Dr6, Dr7;
    W32FloatSave FloatSave;
    uint32_t SegGs, SegFs, SegEs, SegDs;
    uint32_t Edi, Esi, Ebx, Edx, Ecx, Eax;
    uint32_t Ebp, Eip, SegCs, EFlags, Esp, SegSs;
    uint8_t ExtendedRegisters[512];  // the FXSAVE area
};

struct W32LdtEntry {  // LDT_ENTRY: a segment descriptor
    uint16_t LimitLow;
    uint16_t BaseLow;
    uint8_t BaseMid;
    uint8_t Flags1;
    uint8_t Flags2;
    uint8_t BaseHi;
};

#pragma pack(pop)

static_assert(sizeof(W32LdtEntry) == 8);
static_assert(sizeof(W32ExceptionRecord) == 80);
static_assert(sizeof(W32CreateProcessInfo) == 40 && sizeof(W32LoadDllInfo) == 24);
static_assert(sizeof(W32DebugEvent) == 96 && offsetof(W32DebugEvent, u) == 12);
static_assert(offsetof(W32DebugEvent, u.Exception.dwFirstChance) == 92);
static_assert(sizeof(W32FloatSave) == 112);
static_assert(sizeof(W32Context) == 716);
static_assert(offsetof(W32Context, FloatSave) == 28 && offsetof(W32Context, SegGs) == 140);
static_assert(offsetof(W32Context, Edi) == 156 && offsetof(W32Context, Eax) == 176);
static_assert(offsetof(W32Context, Eip) == 184 && offsetof(W32Context, EFlags) == 192);
static_assert(offsetof(W32Context, ExtendedRegisters) == 204);

// Debug event codes.
constexpr uint32_t kW32ExceptionEvent = 1;
constexpr uint32_t kW32CreateThreadEvent = 2;
constexpr uint32_t kW32CreateProcessEvent = 3;
constexpr uint32_t kW32ExitThreadEvent = 4;
constexpr uint32_t kW32ExitProcessEvent = 5;
constexpr uint32_t kW32LoadDllEvent = 6;
constexpr uint32_t kW32UnloadDllEvent = 7;
constexpr uint32_t kW32DebugStringEvent = 8;
constexpr uint32_t kW32RipEvent = 9;

// Continue statuses.
constexpr uint32_t kW32DbgContinue = 0x00010002;
constexpr uint32_t kW32DbgExceptionNotHandled = 0x80010001;

// Context flags of the i386 record.
constexpr uint32_t kW32ContextFull = 0x1000F;  // control, integer, segments, x87
constexpr uint32_t kW32ContextDebugRegisters = 0x10010;
constexpr uint32_t kW32ContextExtendedRegisters = 0x10020;
// Where MXCSR and XMM0-XMM7 lie in the FXSAVE area.
constexpr size_t kW32FxMxcsr = 24;
constexpr size_t kW32FxXmm0 = 160;

// Creation flags of a debuggee.
constexpr uint32_t kW32DebugProcess = 0x1;
constexpr uint32_t kW32DebugOnlyThisProcess = 0x2;

// Page protections, states and allocation types.
constexpr uint32_t kW32PageNoAccess = 0x01;
constexpr uint32_t kW32PageReadOnly = 0x02;
constexpr uint32_t kW32PageReadWrite = 0x04;
constexpr uint32_t kW32PageExecute = 0x10;
constexpr uint32_t kW32PageExecuteRead = 0x20;
constexpr uint32_t kW32PageExecuteReadWrite = 0x40;
constexpr uint32_t kW32MemCommit = 0x1000;
constexpr uint32_t kW32MemReserve = 0x2000;
constexpr uint32_t kW32MemFree = 0x10000;

// Exception codes the kernel meets.
constexpr uint32_t kW32AccessViolation = 0xC0000005;
constexpr uint32_t kW32Breakpoint = 0x80000003;
constexpr uint32_t kW32SingleStep = 0x80000004;
constexpr uint32_t kW32IntegerDivideByZero = 0xC0000094;

// The OS errors the bindings set.
constexpr uint32_t kW32ErrorInvalidHandle = 6;
constexpr uint32_t kW32ErrorInvalidParameter = 87;
constexpr uint32_t kW32ErrorSemTimeout = 121;
constexpr uint32_t kW32ErrorNoAccess = 998;
constexpr uint32_t kW32ErrorPartialCopy = 299;

struct NatStartedProcess {
    NatHandle hProcess = nullptr;
    NatHandle hThread = nullptr;
    uint32_t processId = 0;
    uint32_t threadId = 0;
};

// The start-up record of a creation call: STARTUPINFOW with the fields this kernel sets.
struct NatStartupInfo {
    uint32_t cb = 68;
    uint32_t dwFlags = 0x81;   // STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK
    uint16_t wShowWindow = 9;  // SW_RESTORE
};

// Access of the handles the debug-event thread keeps of its debuggees: SYNCHRONIZE | PROCESS_TERMINATE.
constexpr uint32_t kW32WatchAccess = 0x100001;
// Access of the handle through which a loaded image's name is read.
constexpr uint32_t kW32QueryReadAccess = 0x410;  // PROCESS_QUERY_INFORMATION | PROCESS_VM_READ
// ERROR_CALL_NOT_IMPLEMENTED: a binding that has no such call.
constexpr uint32_t kW32ErrorCallNotImplemented = 120;

struct NatMemoryInfo {  // MEMORY_BASIC_INFORMATION
    uint64_t baseAddress = 0;
    uint64_t allocationBase = 0;
    uint32_t allocationProtect = 0;
    uint64_t regionSize = 0;
    uint32_t state = 0;
    uint32_t protect = 0;
    uint32_t type = 0;
};

class NatDebugApi {
public:
    virtual ~NatDebugApi() = default;

    // CreateProcessA with the debug creation flags; the command line may be changed by the call.
    virtual bool createProcess(const char* appName, char* cmdLine, uint32_t creationFlags, void* environment,
                               const char* currentDir, NatStartedProcess& out) = 0;
    virtual bool debugActiveProcess(uint32_t processId) = 0;
    virtual bool debugActiveProcessStop(uint32_t processId) = 0;
    virtual bool waitForDebugEvent(W32DebugEvent& event, uint32_t milliseconds) = 0;
    virtual bool continueDebugEvent(uint32_t processId, uint32_t threadId, uint32_t status) = 0;

    virtual bool readProcessMemory(NatHandle process, uint64_t address, void* buffer, size_t size, size_t* done) = 0;
    virtual bool writeProcessMemory(NatHandle process, uint64_t address, const void* buffer, size_t size,
                                    size_t* done) = 0;
    virtual bool virtualProtectEx(NatHandle process, uint64_t address, size_t size, uint32_t newProtect,
                                  uint32_t* oldProtect) = 0;
    // The size of the record filled, 0 on failure.
    virtual size_t virtualQueryEx(NatHandle process, uint64_t address, NatMemoryInfo& info) = 0;
    // The address of the pages, 0 on failure.
    virtual uint64_t virtualAllocEx(NatHandle process, uint64_t address, size_t size, uint32_t allocationType,
                                    uint32_t protect) = 0;

    // The groups named by context.ContextFlags.
    virtual bool getThreadContext(NatHandle thread, W32Context& context) = 0;
    virtual bool setThreadContext(NatHandle thread, const W32Context& context) = 0;
    // The previous suspend count, 0xFFFFFFFF on failure.
    virtual uint32_t suspendThread(NatHandle thread) = 0;
    virtual uint32_t resumeThread(NatHandle thread) = 0;

    virtual bool debugBreakProcess(NatHandle process) = 0;
    virtual bool terminateProcess(NatHandle process, uint32_t exitCode) = 0;
    virtual bool getExitCodeProcess(NatHandle process, uint32_t* exitCode) = 0;
    virtual bool getExitCodeThread(NatHandle thread, uint32_t* exitCode) = 0;
    virtual bool closeHandle(NatHandle handle) = 0;

    // CreateProcessW: UTF-16 path, command line (may be changed by the call), environment block
    // and working directory, each possibly null. Bindings without it fail.
    virtual bool createProcessW(const char16_t* appName, char16_t* cmdLine, bool inheritHandles, uint32_t creationFlags,
                                const char16_t* environment, const char16_t* currentDir, const NatStartupInfo& startup,
                                NatStartedProcess& out);
    // SeDebugPrivilege of the debugger's own process, switched on before an attach.
    virtual bool enableDebugPrivilege();
    // Whether kernel32 exports DebugActiveProcessStop (looked up at each use).
    virtual bool hasDebugActiveProcessStop();
    virtual bool flushInstructionCache(NatHandle process);
    // DuplicateHandle of a debuggee's process handle into the debugger with the given access; null
    // on failure.
    virtual NatHandle duplicateProcessHandle(NatHandle process, uint32_t access);
    virtual NatHandle openProcess(uint32_t access, uint32_t processId);
    // WaitForMultipleObjects(count, handles, FALSE, 0) on process handles: the index of the first
    // that has ended, kNatWaitTimeout, or kNatWaitFailed.
    virtual uint32_t waitForAnyProcess(const NatHandle* handles, uint32_t count);

    // GetThreadSelectorEntry: the descriptor of a segment selector of a 32-bit thread. Bindings
    // without it fail.
    virtual bool getThreadSelectorEntry(NatHandle thread, uint32_t selector, W32LdtEntry& entry);

    // IsProcessorFeaturePresent of the machine the debuggee runs on; false where it is missing.
    virtual bool processorFeaturePresent(uint32_t feature) = 0;
    // GetLastError after a failed call of this binding.
    virtual uint32_t lastError() = 0;
};

// The binding in force.
NatDebugApi& natDebugApi();
// Puts a binding in force (null: the built-in one) and answers the one it replaces.
NatDebugApi* setNatDebugApi(NatDebugApi* api);

}  // namespace kvn
