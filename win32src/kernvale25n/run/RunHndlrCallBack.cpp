/*
 * Forwards a fragment breakpoint's hit through a hook table that is built on first use and starts
 * out holding the run coordinator's callback.
 */
#include "RunHndlrCallBack.h"

#include "BackEndHooks.h"
#include "RunHndlr.h"

namespace kvn {

RunHndlrHooks& runHndlrHooks() {
    static RunHndlrHooks hooks{&RunHndlr::addrBreakCallBack};
    return hooks;
}

int runHndlrAddrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread) {
    if (AddrBreakCallBackFn fn = runHndlrHooks().addrBreakCallBack) return fn(addr, context, proc, thread);
    natNotImplemented("RunHndlr::addrBreakCallBack");
    return 0;
}

}  // namespace kvn
