// Kernel assertions and warnings, and the hooks through which they reach the user.
#pragma once

#include <cstdint>

enum DbkMsgBtn_t : uint32_t {
    DbkMsgBtn_NONE = 0,
    DbkMsgBtn_OK = 1,
    DbkMsgBtn_YES = 2,
    DbkMsgBtn_NO = 4,
};

// Title, text, extra line, button set -> the button chosen.
using dbkDebugMsgFunc = DbkMsgBtn_t (*)(const char* title, const char* text, const char* extra, uint32_t buttons);
using dbkDebugBreakFunc = void (*)();
using dbkDebugExitFunc = void (*)(int exitCode);

// Replaceable hooks. The session installs its own message routine; until then an assertion
// answers "continue" without asking anybody.
extern dbkDebugMsgFunc dbkDebugMsg;
extern dbkDebugBreakFunc dbkDebugBreak;
extern dbkDebugExitFunc dbkDebugExit;

void dbkAssertFct(const char* cond, const char* file, int line);
void dbkWarnFct(const char* cond, const char* file, int line);
void dbkErrorFct(bool isWarning, const char* cond, const char* file, int line);

// While armed, a failed assertion raises a software exception instead of asking the user.
void assertRaiseOn();
void assertRaiseOff();
bool assertRaiseArmed();

// The software exception code raised for an assertion while raising is armed.
constexpr uint32_t DBK_ASSERT_EXCEPTION_CODE = 0xC000008C;

// The raise is a C++ exception carrying the code, on every platform: the API guards are C++ catch
// clauses, which a structured exception would pass by and leave unhandled.
struct DbkSoftwareException {
    uint32_t code;
};

// Logs "RaiseException <text>" and raises DBK_ASSERT_EXCEPTION_CODE.
void os_raiseException(const char* text);

// Breaks into a debugger when one is attached to this process.
void w32DebugBreak();

#define dbkAssert(cond) ((cond) ? (void)0 : dbkAssertFct(#cond, __FILE__, __LINE__))
#define dbkWarn(cond) ((cond) ? (void)0 : dbkWarnFct(#cond, __FILE__, __LINE__))
