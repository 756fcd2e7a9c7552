#include "ThreadNameForDebugger.h"

#include <cstdint>

#include "Kernel32Calls.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
constexpr DWORD kNatThreadNameException = 0x406D1388;

LONG CALLBACK natSwallowThreadName(PEXCEPTION_POINTERS info) {
    return info->ExceptionRecord->ExceptionCode == kNatThreadNameException ? EXCEPTION_CONTINUE_EXECUTION
                                                                           : EXCEPTION_CONTINUE_SEARCH;
}
#endif

}  // namespace

namespace kvn {

void setThreadNameForDebugger(const char* name) {
    if (!IsDebuggerPresent()) return;
#ifdef _WIN32
    // The record a debugger reads: type 0x1000, the name, the calling thread, no flags. mingw has no
    // __try, so a vectored handler that is first in line swallows what the debugger passed on.
    ULONG_PTR args[4] = {0x1000, ULONG_PTR(reinterpret_cast<uintptr_t>(name)), ULONG_PTR(0xFFFFFFFFu), 0};
    PVOID handler = AddVectoredExceptionHandler(1, natSwallowThreadName);
    RaiseException(kNatThreadNameException, 0, 4, args);
    if (handler) RemoveVectoredExceptionHandler(handler);
#else
    (void)name;
#endif
}

}  // namespace kvn
