// The process commands that run, stop, terminate and restart a native debuggee: each starts its
// handler in the process's handler list and answers what the handler's start answered.
#include <cstring>
#include <initializer_list>

#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "NatDebugApi.h"
#include "MemCache.h"
#include "NatSession.h"
#include "PEFile.h"
#include "RunCmdHndlr.h"
#include "StopHndlr.h"
#include "TerminateHndlr.h"
#include "W32EvThread.h"
#include "W32Proc.h"
#include "W32Thread.h"

namespace kvn {

namespace {
constexpr uint32_t kW32ProcNotMapped = 0xE0000005;
constexpr uint32_t kW32ProcCannotDetach = 0xE0000009;
}  // namespace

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

HRESULT DBK_CALL W32Proc::terminate(BOOL) {
    DBK_API_ENTER(iDbk, "W32Proc::terminate");
    // Nothing to end before the process is mapped.
    if (_procState != DbkPState_MAPPED) return HRESULT(kW32ProcNotMapped);
    // Off NT the threads leave through ExitThread, so the checker's own exit code still runs in the
    // debuggee: with its flags cleared it no longer breaks for a debugger that is ending it.
    if (!session.multiProcOk && hlInfo) {
        const uint8_t zero[4] = {};
        int32_t written = 0;
        for (const uint32_t flag : {hlInfo->breakFlagAddr, hlInfo->dbgOnAddr}) setMem(flag, 4, zero, &written);
    }
    return HRESULT(evHndlrs->addHndlr(new TerminateHndlr(this, false)).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Proc::reStart(LPSTR) {
    DBK_API_ENTER(iDbk, "W32Proc::reStart");
    return HRESULT(evHndlrs->addHndlr(new TerminateHndlr(this, true)).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Proc::detach() {
    DBK_API_ENTER(iDbk, "W32Proc::detach");
    NatDebugApi& api = natDebugApi();
    if (!api.hasDebugActiveProcessStop()) return HRESULT(kW32ProcCannotDetach);
    detachPending = true;
    if (dbkDebugEnabled) dbkOds("unverifyBkPt");
    unVerifyBkPts();
    api.flushInstructionCache(NatHandle(uintptr_t(procCreateInfo.hProcess)));
    // The event a thread stopped at must be continued before the debuggee is let go.
    bool anyStopped = false;
    IListIter<IThread> it(threads);
    while (IThread* t = it.next()) anyStopped = anyStopped || t->_threadState == DbkTState_STOPPED;
    if (anyStopped) {
        continueOnDetach = true;
        evHndlrs->addHndlr(new RunCmdHndlr(this, false));
    }
    if (evThread) {
        evThread->detachRequest.exchange(this);
        evThread->requestPending();
    }
    return S_OK;
    DBK_API_LEAVE
}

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
    exitThreadAddr = 0;
    procInfo = NatStartedProcess{};
    procCreateInfo = W32CreateProcessInfo{};
    flushMemCache();
    safeCall.init();
    evHndlrs->alive = 1;
    if (!evThread) return createErr = 1;
    session.waitOnInit(this);
    return createErr;
}

uint32_t W32Proc::exitThreadAddress() { return getExitThreadAddr(); }

int32_t W32Proc::protectAllCode(bool on, uint32_t) { return toggleAllAccessProtect(on, false); }

}  // namespace kvn
