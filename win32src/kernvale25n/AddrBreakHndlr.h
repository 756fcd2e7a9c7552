// The handler of one code address of a native process: the breakpoint byte it planted there and the
// byte that byte replaced. Its page summary owns it, so the handler list never deletes it.
#pragma once

#include <cstdint>

#include "EvHndlr.h"

namespace kvn {

class AddrBreakHndlr : public EvHndlr {
public:
    AddrBreakHndlr(NatProc* proc, uint32_t addrArg) : EvHndlr(EvHndlrOp_ADDR_BREAK, proc, false), addr(addrArg) {
        mask = 8;  // reduce events only
    }

    // Hits reach the handler as reduce events; until it takes them it hands every event on.
    int advance(DbgEvent&) override { return kEvNotHandled; }
    void cancel() override {}
    EvHndlrState_t start(DbkRetVal*) override { return EvHndlrState_ACTIVE; }

    uint32_t deleted = 0;   // removed; freed with the rest of its page's handlers
    uint8_t savedByte = 0;  // the debuggee byte the breakpoint byte replaced
    uint32_t _isSet = 0;    // the breakpoint byte is in the debuggee
    uint32_t addr;
};

}  // namespace kvn
