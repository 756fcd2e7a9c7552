// Stopping a running Win64 process: the server breaks into the debuggee, and the int3 that results
// ends the stop.
#pragma once

#include "W64EvHndlr.h"

namespace w64 {

class W64Proc;

class W64ProcStopHndlr : public W64EvHndlr {
public:
    W64ProcStopHndlr(W64Proc& proc, bool doCallBack);

    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;

    W64Proc& proc;
};

}  // namespace w64
