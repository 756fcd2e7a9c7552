// The assertion and warning reports of this kernel, in the shared reports' place: they reach the
// user through the dbkDebugMsg hook, which a started session points at its client's msgBox.
#include <cstring>

#include "DbkAssert.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "Kernel32Calls.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void natBeep() {
#ifdef _WIN32
    MessageBeep(UINT(-1));
#endif
}

void natFlushLog() {
#ifdef _WIN32
    void* h = getLogFileH();
    if (h && h != INVALID_HANDLE_VALUE) FlushFileBuffers(h);
#endif
}

// The program's file name without its directory.
const char* natProgramName(char* buf, int size) {
    if (os_exefilename(buf, size) <= 0) buf[0] = '\0';
    return os_basename(buf);
}

}  // namespace

void dbkAssertFct(const char* cond, const char* file, int line) {
    if (assertRaiseArmed()) {
        os_raiseException(cond);
        return;
    }
    dbkErrorFct(false, cond, file, line);
}

void dbkWarnFct(const char* cond, const char* file, int line) { dbkErrorFct(true, cond, file, line); }

void dbkErrorFct(bool isWarning, const char* cond, const char* file, int line) {
    char text[1024];
    Formatter tf(text, int(sizeof text));
    tf.format(isWarning ? "Warning: \"%s\" in %s at line %d\n" : "Assertion failure: \"%s\"\nin %s at line %d\n",
              cond ? cond : "", file ? file : "", line);
    natBeep();
    if (!isWarning) natBeep();

    char exe[261], dll[261];
    char caption[600];
    Formatter cf(caption, int(sizeof caption));
    if (isWarning) {
        cf.format("%s", natProgramName(exe, int(sizeof exe)));
    } else {
        if (os_dllfilename(dll, int(sizeof dll)) <= 0) dll[0] = '\0';
        cf.format("%s - %s", natProgramName(exe, int(sizeof exe)), os_basename(dll));
    }
    if (dbkDebugEnabled) dbkOds("%s : %s", caption, text);

    // The hook marks the session aborted before it asks.
    DbkMsgBtn_t answer = isWarning ? dbkDebugMsg(caption, text, "", DbkMsgBtn_OK)
                                   : dbkDebugMsg(caption, text, "Continue execution?\n", DbkMsgBtn_YES | DbkMsgBtn_NO);
    if (isWarning) {
        if (kvn::IsDebuggerPresent()) dbkDebugBreak();
        return;
    }
    if (answer != DbkMsgBtn_NO) return;
    natFlushLog();
    if (kvn::IsDebuggerPresent())
        dbkDebugBreak();
    else
        dbkDebugExit(0);
}
