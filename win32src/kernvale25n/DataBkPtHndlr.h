// What the data-breakpoint summary needs of the process's data-breakpoint event handler: the
// summary makes one with the first data breakpoint and adds it to the process's handlers, arms it
// at the instruction that touched a watched page, and cancels its pending step when the breakpoint
// of the current hit goes. The handler's decisions are its own.
#pragma once

#include <cstdint>

#include "EvHndlr.h"

namespace kvn {

class W32Proc;

class DataBkPtHndlr : public EvHndlr {
public:
    // The handler list owns it.
    explicit DataBkPtHndlr(NatProc* proc) : EvHndlr(EvHndlrOp_DATA_BREAKPOINT, proc, true) {}

    // The instruction at site touched a watched page, which is open now: it is to run once more
    // under the handler's control.
    virtual void armSite(uint32_t site) = 0;

    // Makes the handler of a process; empty until the handler is built, and the summary then
    // makes none.
    static DataBkPtHndlr* (*make)(W32Proc& proc);
};

}  // namespace kvn
