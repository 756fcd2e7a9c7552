// Function calls from inside an evaluation: the session the evaluator opens before it prepares a
// call, its end, the call itself (the evaluator thread hands over and waits until the debuggee
// ran it) and the unsupported termination.
#ifdef _WIN32
#include <windows.h>
#endif

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlr.h"
#include "EvHndlrs.h"
#include "FCallHndlr.h"
#include "NatEval32.h"
#include "NatProc.h"
#include "NatThread.h"
#include "W32Proc.h"

namespace kvn {

uint32_t NatEval32::currentThreadId() {
#ifdef _WIN32
    return uint32_t(GetCurrentThreadId());
#else
    return natHostThreadNumber(std::this_thread::get_id());
#endif
}

EvHndlr* NatEval32::makeFuncCallHandler(uint32_t retAddr) {
    auto* w32 = dynamic_cast<W32Proc*>(proc);
    return w32 && w32->evHndlrs ? new FCallHndlr(w32, retAddr, this) : nullptr;
}

void NatEval32::runFuncCallHandler() {
    if (auto* h = dynamic_cast<FCallHndlr*>(fcallHndlr)) h->runFunc();
}

NatEval32::ADDRESS NatEval32::startFuncCall() {
    if (!_evalThread) dbkAssertFct("(_evalThread)", __FILE__, __LINE__);
    auto* t = dynamic_cast<NatThread*>(_evalThread);
    if (!t || !proc) return 0;
    if (t->suspendedByApp()) {
        if (dbkDebugEnabled) dbkOds(" trying to execute  a function call in thread suspended by app");
        return 0;
    }
    if (t->frozenCount() > 0) {
        if (dbkDebugEnabled) dbkOds(" trying to execute  a function call in ide-frozen thread");
        return 0;
    }
    if (t->callBarredAtException()) return 0;
    if (args.nStartFuncCall > 0) {
        ++args.nStartFuncCall;
        return proc->loaderBreakAddress();
    }
    SafeCallParm* area = proc->stackArea();
    if (area && !area->safeCallCode) initSafeCall(true);
    if (!area || area->step != 4 || !area->pageStart || !area->safeCallCode) {
        if (dbkDebugEnabled) dbkOds("safeCall information not available");
        return 0;
    }
    uint32_t retAddr = proc->loaderBreakAddress();
    EvHndlrs* handlers = evHndlrsOf(*proc);
    EvHndlr* h = handlers ? makeFuncCallHandler(retAddr) : nullptr;
    // Without a handler to run it no call can be made.
    if (!h) return 0;
    saveThreadForCall();
    fcallHndlr = h;
    proc->fcallEval = this;
    DbkRetVal rv = handlers->addHndlr(h);
    args.deferredRet = rv;
    ++args.nStartFuncCall;
    return retAddr;
}

void NatEval32::doneFuncCall() {
    if (!fcallHndlr || args.ncallFuncs != 0) return;
    // Cancelling lets the handler forget itself; it is removed all the same.
    EvHndlr* h = fcallHndlr;
    h->cancel();
    if (EvHndlrs* handlers = proc ? evHndlrsOf(*proc) : nullptr) handlers->delHndlr(h, false);
    fcallHndlr = nullptr;
    if (proc && proc->fcallEval == this) proc->fcallEval = nullptr;
    args.busy = 0;
    if (!args.callAborted && !_evalThread) dbkAssertFct("(_evalThread)", __FILE__, __LINE__);
}

int NatEval32::callFunction(ADDRESS addr) {
    if (!_evalThread) dbkAssertFct("(_evalThread)", __FILE__, __LINE__);
    uint32_t caller = currentThreadId();
    if (evThreadId != caller) {
        if (dbkDebugEnabled)
            dbkOds("Eval32::callFunction: wrong thread: expecting id %lu, not %lu",
                   static_cast<unsigned long>(evThreadId), static_cast<unsigned long>(caller));
        args.callAborted = true;
        return 0;
    }
    auto* t = dynamic_cast<NatThread*>(_evalThread);
    if (t && t->frozenCount() > 0) {
        if (dbkDebugEnabled)
            dbkOds("Eval32::callFunction: attempted fCall in frozen thread dbkTID %d", int(t->_dbkThreadId));
        args.callAborted = true;
        return 0;
    }
    SafeCallParm* area = proc ? proc->stackArea() : nullptr;
    args.callAddr = addr ? uint32_t(addr) : (area ? area->safeCallCode : 0u);
    args.callAborted = false;
    ++args.ncallFuncs;
    kvn::SetEvent(evalDone);
    kvn::WaitForSingleObject(evalPending, kNatInfinite);
    kvn::ResetEvent(evalPending);
    if (!stayAlive) args.callAborted = true;
    return args.callAborted ? 0 : 1;
}

void NatEval32::terminateEval() {
    if (!_evalThread) dbkAssertFct("(_evalThread)", __FILE__, __LINE__);
    dbkAssertFct("DBK not implemented: Eval32::terminateEval", __FILE__, __LINE__);
}

}  // namespace kvn
