// The assertion and warning reports of the kernels that share this log engine. A kernel whose
// reports read otherwise links its own in this file's place and keeps the hooks.
#include "DbkAssert.h"

#include "DbkOs.h"
#include "DbkTrace.h"

void dbkAssertFct(const char* cond, const char* file, int line) {
    if (assertRaiseArmed())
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
