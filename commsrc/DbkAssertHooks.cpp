// The replaceable hooks behind the assertion and warning reports: how the user is asked, how a
// debugger is broken into, how the process ends, and the raise that API guards catch.
#include <cstdlib>
#include <cstring>

#include "DbkAssert.h"
#include "DbkOs.h"
#include "DbkTrace.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

DbkMsgBtn_t continueWithoutAsking(const char*, const char*, const char*, uint32_t buttons) {
    return (buttons & DbkMsgBtn_YES) ? DbkMsgBtn_YES : DbkMsgBtn_OK;
}

void exitProcess(int code) {
#ifdef _WIN32
    ExitProcess(UINT(code));
#else
    _exit(code);
#endif
}

bool raiseArmed = false;

}  // namespace

dbkDebugMsgFunc dbkDebugMsg = continueWithoutAsking;
dbkDebugBreakFunc dbkDebugBreak = w32DebugBreak;
dbkDebugExitFunc dbkDebugExit = exitProcess;

void assertRaiseOn() { raiseArmed = true; }
void assertRaiseOff() { raiseArmed = false; }
bool assertRaiseArmed() { return raiseArmed; }

void w32DebugBreak() {
#ifdef _WIN32
    using IsDebuggerPresentFn = BOOL(WINAPI*)();
    static bool looked = false;
    static IsDebuggerPresentFn isPresent = nullptr;
    if (!looked) {
        looked = true;
        if (HMODULE k = GetModuleHandleW(L"kernel32.dll"))
            isPresent =
                reinterpret_cast<IsDebuggerPresentFn>(reinterpret_cast<void*>(GetProcAddress(k, "IsDebuggerPresent")));
    }
    if (isPresent && isPresent()) DebugBreak();
#endif
}

void os_raiseException(const char* text) {
    dbkOds("RaiseException %s", text);
    throw DbkSoftwareException{DBK_ASSERT_EXCEPTION_CODE};
}
