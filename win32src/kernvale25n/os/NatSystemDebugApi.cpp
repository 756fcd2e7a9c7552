// The operating system's debug calls behind NatDebugApi. In the i686 build the system's records
// already have the 32-bit layouts; the x86_64 build (for tests on real 64-bit debuggees) converts
// debug events field by field and reads 32-bit thread contexts through the WOW64 calls. Hosts
// without Windows have no debuggees: every call fails.
#include "NatDebugApi.h"

#ifdef _WIN32
#include <windows.h>

#include <cstring>
#endif

namespace kvn {

#ifdef _WIN32

namespace {

uint32_t natSysU32(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

void natSysConvertEvent(const DEBUG_EVENT& in, W32DebugEvent& out) {
    std::memset(&out, 0, sizeof out);
    out.dwDebugEventCode = in.dwDebugEventCode;
    out.dwProcessId = in.dwProcessId;
    out.dwThreadId = in.dwThreadId;
    switch (in.dwDebugEventCode) {
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& r = in.u.Exception.ExceptionRecord;
            W32ExceptionRecord& o = out.u.Exception.ExceptionRecord;
            o.ExceptionCode = r.ExceptionCode;
            o.ExceptionFlags = r.ExceptionFlags;
            o.ExceptionRecord = natSysU32(r.ExceptionRecord);
            o.ExceptionAddress = natSysU32(r.ExceptionAddress);
            o.NumberParameters = r.NumberParameters;
            for (DWORD i = 0; i < r.NumberParameters && i < 15; ++i)
                o.ExceptionInformation[i] = uint32_t(r.ExceptionInformation[i]);
            out.u.Exception.dwFirstChance = in.u.Exception.dwFirstChance;
            break;
        }
        case CREATE_THREAD_DEBUG_EVENT:
            out.u.CreateThread.hThread = natSysU32(in.u.CreateThread.hThread);
            out.u.CreateThread.lpThreadLocalBase = natSysU32(in.u.CreateThread.lpThreadLocalBase);
            out.u.CreateThread.lpStartAddress = natSysU32(reinterpret_cast<void*>(in.u.CreateThread.lpStartAddress));
            break;
        case CREATE_PROCESS_DEBUG_EVENT: {
            const CREATE_PROCESS_DEBUG_INFO& c = in.u.CreateProcessInfo;
            W32CreateProcessInfo& o = out.u.CreateProcessInfo;
            o.hFile = natSysU32(c.hFile);
            o.hProcess = natSysU32(c.hProcess);
            o.hThread = natSysU32(c.hThread);
            o.lpBaseOfImage = natSysU32(c.lpBaseOfImage);
            o.dwDebugInfoFileOffset = c.dwDebugInfoFileOffset;
            o.nDebugInfoSize = c.nDebugInfoSize;
            o.lpThreadLocalBase = natSysU32(c.lpThreadLocalBase);
            o.lpStartAddress = natSysU32(reinterpret_cast<void*>(c.lpStartAddress));
            o.lpImageName = natSysU32(c.lpImageName);
            o.fUnicode = c.fUnicode;
            break;
        }
        case EXIT_THREAD_DEBUG_EVENT: out.u.ExitThread.dwExitCode = in.u.ExitThread.dwExitCode; break;
        case EXIT_PROCESS_DEBUG_EVENT: out.u.ExitProcess.dwExitCode = in.u.ExitProcess.dwExitCode; break;
        case LOAD_DLL_DEBUG_EVENT: {
            const LOAD_DLL_DEBUG_INFO& l = in.u.LoadDll;
            out.u.LoadDll.hFile = natSysU32(l.hFile);
            out.u.LoadDll.lpBaseOfDll = natSysU32(l.lpBaseOfDll);
            out.u.LoadDll.dwDebugInfoFileOffset = l.dwDebugInfoFileOffset;
            out.u.LoadDll.nDebugInfoSize = l.nDebugInfoSize;
            out.u.LoadDll.lpImageName = natSysU32(l.lpImageName);
            out.u.LoadDll.fUnicode = l.fUnicode;
            break;
        }
        case UNLOAD_DLL_DEBUG_EVENT: out.u.UnloadDll.lpBaseOfDll = natSysU32(in.u.UnloadDll.lpBaseOfDll); break;
        case OUTPUT_DEBUG_STRING_EVENT:
            out.u.DebugString.lpDebugStringData = natSysU32(in.u.DebugString.lpDebugStringData);
            out.u.DebugString.fUnicode = in.u.DebugString.fUnicode;
            out.u.DebugString.nDebugStringLength = in.u.DebugString.nDebugStringLength;
            break;
        case RIP_EVENT:
            out.u.RipInfo.dwError = in.u.RipInfo.dwError;
            out.u.RipInfo.dwType = in.u.RipInfo.dwType;
            break;
        default: break;
    }
}

#ifdef _WIN64
using NatSysContext = WOW64_CONTEXT;
BOOL natSysGetContext(HANDLE t, NatSysContext* c) { return Wow64GetThreadContext(t, c); }
BOOL natSysSetContext(HANDLE t, const NatSysContext* c) { return Wow64SetThreadContext(t, c); }
BOOL natSysSelectorEntry(HANDLE t, DWORD sel, W32LdtEntry* e) {
    WOW64_LDT_ENTRY le;
    if (!Wow64GetThreadSelectorEntry(t, sel, &le)) return FALSE;
    std::memcpy(e, &le, sizeof *e);
    return TRUE;
}
#else
using NatSysContext = CONTEXT;
BOOL natSysGetContext(HANDLE t, NatSysContext* c) { return GetThreadContext(t, c); }
BOOL natSysSetContext(HANDLE t, const NatSysContext* c) { return SetThreadContext(t, c); }
BOOL natSysSelectorEntry(HANDLE t, DWORD sel, W32LdtEntry* e) {
    LDT_ENTRY le;
    if (!GetThreadSelectorEntry(t, sel, &le)) return FALSE;
    std::memcpy(e, &le, sizeof *e);
    return TRUE;
}
#endif
static_assert(sizeof(NatSysContext) == sizeof(W32Context));

void natSysStarted(const PROCESS_INFORMATION& pi, NatStartedProcess& out) {
    out.hProcess = pi.hProcess;
    out.hThread = pi.hThread;
    out.processId = pi.dwProcessId;
    out.threadId = pi.dwThreadId;
}

template <typename Fn>
Fn natSysKernel32(const char* name) {
    HMODULE k32 = GetModuleHandleA("kernel32");
    return k32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(k32, name))) : nullptr;
}

class NatSystemDebugApi final : public NatDebugApi {
public:
    bool createProcess(const char* appName, char* cmdLine, uint32_t creationFlags, void* environment,
                       const char* currentDir, NatStartedProcess& out) override {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(appName, cmdLine, nullptr, nullptr, FALSE, creationFlags, environment, currentDir, &si,
                            &pi))
            return false;
        natSysStarted(pi, out);
        return true;
    }
    bool createProcessW(const char16_t* appName, char16_t* cmdLine, bool inheritHandles, uint32_t creationFlags,
                        const char16_t* environment, const char16_t* currentDir, const NatStartupInfo& startup,
                        NatStartedProcess& out) override {
        STARTUPINFOW si{};
        si.cb = sizeof si;  // the size of this build's record
        si.dwFlags = startup.dwFlags;
        si.wShowWindow = startup.wShowWindow;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(reinterpret_cast<LPCWSTR>(appName), reinterpret_cast<LPWSTR>(cmdLine), nullptr, nullptr,
                            inheritHandles, creationFlags, const_cast<char16_t*>(environment),
                            reinterpret_cast<LPCWSTR>(currentDir), &si, &pi))
            return false;
        natSysStarted(pi, out);
        return true;
    }
    bool debugActiveProcess(uint32_t processId) override { return DebugActiveProcess(processId) != 0; }
    bool debugActiveProcessStop(uint32_t processId) override {
        using Fn = BOOL(WINAPI*)(DWORD);
        const Fn fn = natSysKernel32<Fn>("DebugActiveProcessStop");
        if (!fn) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return false;
        }
        return fn(processId) != 0;
    }
    bool enableDebugPrivilege() override { return kvn::enableDebugPrivilege(true); }
    bool hasDebugActiveProcessStop() override {
        return natSysKernel32<BOOL(WINAPI*)(DWORD)>("DebugActiveProcessStop") != nullptr;
    }
    bool flushInstructionCache(NatHandle process) override { return FlushInstructionCache(process, nullptr, 0) != 0; }
    NatHandle duplicateProcessHandle(NatHandle process, uint32_t access) override {
        HANDLE out = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &out, access, FALSE, 0)) return nullptr;
        return out;
    }
    NatHandle openProcess(uint32_t access, uint32_t processId) override {
        return OpenProcess(access, FALSE, processId);
    }
    uint32_t waitForAnyProcess(const NatHandle* handles, uint32_t count) override {
        DWORD rc = WaitForMultipleObjects(count, const_cast<HANDLE*>(handles), FALSE, 0);
        if (rc == WAIT_TIMEOUT) return kNatWaitTimeout;
        if (rc >= WAIT_OBJECT_0 && rc < WAIT_OBJECT_0 + count) return rc - WAIT_OBJECT_0;
        return kNatWaitFailed;
    }
    bool waitForDebugEvent(W32DebugEvent& event, uint32_t milliseconds) override {
        DEBUG_EVENT ev;
        if (!WaitForDebugEvent(&ev, milliseconds)) return false;
        natSysConvertEvent(ev, event);
        return true;
    }
    bool continueDebugEvent(uint32_t processId, uint32_t threadId, uint32_t status) override {
        return ContinueDebugEvent(processId, threadId, status) != 0;
    }
    bool readProcessMemory(NatHandle process, uint64_t address, void* buffer, size_t size, size_t* done) override {
        SIZE_T n = 0;
        BOOL ok = ReadProcessMemory(process, reinterpret_cast<LPCVOID>(uintptr_t(address)), buffer, size, &n);
        if (done) *done = n;
        return ok != 0;
    }
    bool writeProcessMemory(NatHandle process, uint64_t address, const void* buffer, size_t size,
                            size_t* done) override {
        SIZE_T n = 0;
        BOOL ok = WriteProcessMemory(process, reinterpret_cast<LPVOID>(uintptr_t(address)), buffer, size, &n);
        if (done) *done = n;
        return ok != 0;
    }
    bool virtualProtectEx(NatHandle process, uint64_t address, size_t size, uint32_t newProtect,
                          uint32_t* oldProtect) override {
        DWORD old = 0;
        BOOL ok = VirtualProtectEx(process, reinterpret_cast<LPVOID>(uintptr_t(address)), size, newProtect, &old);
        if (oldProtect) *oldProtect = old;
        return ok != 0;
    }
    size_t virtualQueryEx(NatHandle process, uint64_t address, NatMemoryInfo& info) override {
        MEMORY_BASIC_INFORMATION mbi{};
        SIZE_T n = VirtualQueryEx(process, reinterpret_cast<LPCVOID>(uintptr_t(address)), &mbi, sizeof mbi);
        if (!n) return 0;
        info.baseAddress = uintptr_t(mbi.BaseAddress);
        info.allocationBase = uintptr_t(mbi.AllocationBase);
        info.allocationProtect = mbi.AllocationProtect;
        info.regionSize = mbi.RegionSize;
        info.state = mbi.State;
        info.protect = mbi.Protect;
        info.type = mbi.Type;
        return n;
    }
    uint64_t virtualAllocEx(NatHandle process, uint64_t address, size_t size, uint32_t allocationType,
                            uint32_t protect) override {
        return uintptr_t(
            VirtualAllocEx(process, reinterpret_cast<LPVOID>(uintptr_t(address)), size, allocationType, protect));
    }
    bool getThreadContext(NatHandle thread, W32Context& context) override {
        NatSysContext c;
        std::memcpy(&c, &context, sizeof c);
        if (!natSysGetContext(thread, &c)) return false;
        std::memcpy(&context, &c, sizeof c);
        return true;
    }
    bool setThreadContext(NatHandle thread, const W32Context& context) override {
        NatSysContext c;
        std::memcpy(&c, &context, sizeof c);
        return natSysSetContext(thread, &c) != 0;
    }
    bool getThreadSelectorEntry(NatHandle thread, uint32_t selector, W32LdtEntry& entry) override {
        return natSysSelectorEntry(thread, selector, &entry) != 0;
    }
    uint32_t suspendThread(NatHandle thread) override { return SuspendThread(thread); }
    uint32_t resumeThread(NatHandle thread) override { return ResumeThread(thread); }
    bool debugBreakProcess(NatHandle process) override {
        using Fn = BOOL(WINAPI*)(HANDLE);
        static const Fn fn = natSysKernel32<Fn>("DebugBreakProcess");
        if (!fn) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return false;
        }
        return fn(process) != 0;
    }
    bool terminateProcess(NatHandle process, uint32_t exitCode) override {
        return TerminateProcess(process, exitCode) != 0;
    }
    bool getExitCodeProcess(NatHandle process, uint32_t* exitCode) override {
        DWORD c = 0;
        BOOL ok = GetExitCodeProcess(process, &c);
        if (exitCode) *exitCode = c;
        return ok != 0;
    }
    bool getExitCodeThread(NatHandle thread, uint32_t* exitCode) override {
        DWORD c = 0;
        BOOL ok = GetExitCodeThread(thread, &c);
        if (exitCode) *exitCode = c;
        return ok != 0;
    }
    bool closeHandle(NatHandle handle) override { return CloseHandle(handle) != 0; }
    bool processorFeaturePresent(uint32_t feature) override {
        using Fn = BOOL(WINAPI*)(DWORD);
        static const Fn fn = natSysKernel32<Fn>("IsProcessorFeaturePresent");
        return fn && fn(feature) != 0;
    }
    uint32_t lastError() override { return GetLastError(); }
};

}  // namespace

NatDebugApi& natSystemDebugApi() {
    static NatSystemDebugApi api;
    return api;
}

#else

namespace {

// No debuggee exists here: every call fails with ERROR_NOT_SUPPORTED.
class NatAbsentDebugApi final : public NatDebugApi {
public:
    static constexpr uint32_t kNotSupported = 50;
    bool createProcess(const char*, char*, uint32_t, void*, const char*, NatStartedProcess&) override { return false; }
    bool debugActiveProcess(uint32_t) override { return false; }
    bool debugActiveProcessStop(uint32_t) override { return false; }
    bool waitForDebugEvent(W32DebugEvent&, uint32_t) override { return false; }
    bool continueDebugEvent(uint32_t, uint32_t, uint32_t) override { return false; }
    bool readProcessMemory(NatHandle, uint64_t, void*, size_t, size_t* done) override {
        if (done) *done = 0;
        return false;
    }
    bool writeProcessMemory(NatHandle, uint64_t, const void*, size_t, size_t* done) override {
        if (done) *done = 0;
        return false;
    }
    bool virtualProtectEx(NatHandle, uint64_t, size_t, uint32_t, uint32_t*) override { return false; }
    size_t virtualQueryEx(NatHandle, uint64_t, NatMemoryInfo&) override { return 0; }
    uint64_t virtualAllocEx(NatHandle, uint64_t, size_t, uint32_t, uint32_t) override { return 0; }
    bool getThreadContext(NatHandle, W32Context&) override { return false; }
    bool setThreadContext(NatHandle, const W32Context&) override { return false; }
    uint32_t suspendThread(NatHandle) override { return 0xFFFFFFFFu; }
    uint32_t resumeThread(NatHandle) override { return 0xFFFFFFFFu; }
    bool debugBreakProcess(NatHandle) override { return false; }
    bool terminateProcess(NatHandle, uint32_t) override { return false; }
    bool getExitCodeProcess(NatHandle, uint32_t*) override { return false; }
    bool getExitCodeThread(NatHandle, uint32_t*) override { return false; }
    bool closeHandle(NatHandle) override { return false; }
    bool processorFeaturePresent(uint32_t) override { return false; }
    uint32_t lastError() override { return kNotSupported; }
};

}  // namespace

NatDebugApi& natSystemDebugApi() {
    static NatAbsentDebugApi api;
    return api;
}

#endif

}  // namespace kvn
