// The process commands that run, stop, terminate and restart a native debuggee: each starts its
// handler in the process's handler list and answers what the handler's start answered.
#include <cstring>

#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "MemCache.h"
#include "NatSession.h"
#include "PEFile.h"
#include "RunCmdHndlr.h"
#include "StopHndlr.h"
#include "TerminateHndlr.h"
#include "W32Proc.h"
#include "W32Thread.h"

namespace {

// Compares module names with only the ASCII letters A to Z folded, so the result does not depend
// on the locale. A null on either side never matches, not even another null.
bool runCmdsSameName(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b)) return false;
    }
    // At least one name has ended here, so this is true only when both have: "KERNEL32" does not
    // match "KERNEL32.DLL".
    return *a == *b;
}

}  // namespace

namespace kvn {

HRESULT DBK_CALL W32Proc::run() {
    DBK_API_ENTER(iDbk, "W32Proc::run");
    return HRESULT(evHndlrs->addHndlr(new RunCmdHndlr(this, false)).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Proc::runToFirstSource() {
    DBK_API_ENTER(iDbk, "W32Proc::runToFirstSource");
    return HRESULT(evHndlrs->addHndlr(new RunCmdHndlr(this, true)).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Proc::stop() {
    DBK_API_ENTER(iDbk, "W32Proc::stop");
    return HRESULT(evHndlrs->addHndlr(new StopHndlr(this)).hr());
    DBK_API_LEAVE
}

// The BOOL is ignored. Ending and restarting share one handler class and differ only in its flag:
// false here, true in reStart.
HRESULT DBK_CALL W32Proc::terminate(BOOL) {
    DBK_API_ENTER(iDbk, "W32Proc::terminate");
    return HRESULT(evHndlrs->addHndlr(new TerminateHndlr(this, false)).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Proc::reStart(LPSTR) {
    DBK_API_ENTER(iDbk, "W32Proc::reStart");
    return HRESULT(evHndlrs->addHndlr(new TerminateHndlr(this, true)).hr());
    DBK_API_LEAVE
}

// Puts the per-run state back to its starting values before the process is created again under the
// same object, then answers createErr: 0 when nothing went wrong.
uint32_t W32Proc::startAgain() {
    if (dbkDebugEnabled) dbkOds("W32Proc::startAgain %s", _createPath ? _createPath : "");
    osHandlesClosed = 0;
    createErr = 0;
    procExitDone = false;
    terminatePending = 0;
    threadSeen = 0;
    firstBreakPending = 0;
    expectAttachBreak = 0;
    makerImage = 0;
    // The cached address belongs to the run that ended; zero makes exitThreadAddress search the
    // new run's modules.
    exitThreadAddr = 0;
    procInfo = NatStartedProcess{};
    procCreateInfo = W32CreateProcessInfo{};
    flushMemCache();
    safeCall.init();
    evHndlrs->alive = 1;
    // With no event thread there is nothing to wait on, so the error is both stored and answered.
    if (!evThread) return createErr = 1;
    session.waitOnInit(this);
    return createErr;
}

// Zero means not found. It is also the "not looked up yet" value, so a call made before the module
// is loaded does no harm: the next call searches again.
uint32_t W32Proc::exitThreadAddress() {
    if (exitThreadAddr) return exitThreadAddr;
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next()) {
        auto* pe = dynamic_cast<PEFile*>(exe);
        if (!pe) continue;
        // The module's own name is tried first, then the file name at the end of its path, which
        // may be null.
        if (!runCmdsSameName(pe->modName(), "KERNEL32.DLL") &&
            !(pe->path() && runCmdsSameName(imageFileName(pe->path()), "KERNEL32.DLL")))
            continue;
        exitThreadAddr = pe->lookupExport("ExitThread");
        break;
    }
    return exitThreadAddr;
}

int32_t W32Proc::protectAllCode(bool on, uint32_t) { return toggleAllAccessProtect(on, false); }

}  // namespace kvn
