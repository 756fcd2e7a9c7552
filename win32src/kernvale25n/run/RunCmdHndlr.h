// The process's run command (and run to the first source line): its start lets every stopped
// thread run through the run coordinator, answering OK when they run at once and DEFERRED when a
// thread must first be stepped over a breakpoint or source must be reached; it ends when the
// coordinator wakes it.
#pragma once

#include "EvHndlr.h"

namespace kvn {

class W32Proc;

class RunCmdHndlr : public EvHndlr {
public:
    RunCmdHndlr(W32Proc* proc, bool toSource);
    int advance(DbgEvent& ev) override;
    void cancel() override;
    EvHndlrState_t start(DbkRetVal* ret) override;

    bool toSource;
};

}  // namespace kvn
