// Ending the debug session of a Win64 process: the server terminates the debuggee or detaches from
// it, and the client's call completes when the process has ended.
#pragma once

#include "W64EvHndlr.h"

namespace w64 {

class W64Proc;

class W64ProcTerminateHndlr : public W64EvHndlr {
public:
    W64ProcTerminateHndlr(W64Proc& proc, bool doDetach);
    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override {}

    W64Proc& proc;
    int32_t nThreads = 0;
    bool doDetach;
};

}  // namespace w64
