// The run handler's address-break callback, which every fragment breakpoint of the source page
// protection registers with the process's run handler as its context. The hook holds the run
// handler's callback; tests put their own in its place. An emptied hook traces
// "DBK not implemented: RunHndlr::addrBreakCallBack" and asks for no stop.
#pragma once

#include <cstdint>

#include "AddrBreakHndlr.h"

namespace kvn {

struct RunHndlrHooks {
    AddrBreakCallBackFn addrBreakCallBack = nullptr;
};

// The hooks in force; tests and the run handler fill them.
RunHndlrHooks& runHndlrHooks();

// The callback the fragment breakpoints register: the same function whatever the hook holds, so that
// a removal always finds what was registered.
int runHndlrAddrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread);

}  // namespace kvn
