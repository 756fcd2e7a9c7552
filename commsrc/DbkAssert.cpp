#include "DbkAssert.h"

#include <cstdlib>
#include <cstring>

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

void dbkAssertFct(const char* cond, const char* file, int line) {
    if (raiseArmed)
        os_raiseException(cond);
    else
        dbkErrorFct(false, cond, file, line);
}

void dbkWarnFct(const char* cond, const char* file, int line) { dbkErrorFct(true, cond, file, line); }

void dbkErrorFct(bool isWarning, const char* cond, const char* file, int line) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("dbkErrorFct in assert");

    char text[1024];
    Formatter tf(text, sizeof text);
    tf.format("%s: \"%s\"\nin %s at line %d", isWarning ? "DBK Warning" : "Debugger Assertion Failure",
              cond ? cond : "", file ? file : "", line);
    if (dbkDebugEnabled) dbkOds("%s", text);

    char exe[261], dll[261];
    if (os_exefilename(exe, sizeof exe) <= 0) exe[0] = '\0';
    if (os_dllfilename(dll, sizeof dll) <= 0) dll[0] = '\0';
    char title[256];
    Formatter hf(title, sizeof title);
    hf.format("%s - %s", os_basename(exe), os_basename(dll));

    const char* extra = isWarning ? "" : "Continue execution?\n";
    uint32_t buttons = isWarning ? uint32_t(DbkMsgBtn_OK) : uint32_t(DbkMsgBtn_YES | DbkMsgBtn_NO);
    DbkMsgBtn_t answer = dbkDebugMsg(title, text, extra, buttons);
    dbkDebugBreak();
    if (answer == DbkMsgBtn_NO) dbkDebugExit(line);
}
