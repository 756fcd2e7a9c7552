// The process's stop command. On NT a break-in thread is made in the debuggee: the process stops
// when that thread arrives. Elsewhere the run coordinator's running protection makes the next
// instruction of every thread fault, and the first fault stops the process.
#pragma once

#include "EvHndlr.h"

namespace kvn {

class W32Proc;

class StopHndlr : public EvHndlr {
public:
    explicit StopHndlr(W32Proc* proc);
    int advance(DbgEvent& ev) override;
    void cancel() override;
    EvHndlrState_t start(DbkRetVal* ret) override;

    // The handler holds an entry in the run coordinator's waiting list.
    bool waiting = false;
};

}  // namespace kvn
