// The process's terminate command, and its restart: the process is killed with exit code 99 (off
// NT its stopped threads leave through ExitThread first) and the handler ends at the process's
// exit event; a restart then starts the same program again once the exit has been handled.
#pragma once

#include "EvHndlr.h"

namespace kvn {

class W32Proc;

class TerminateHndlr : public EvHndlr {
public:
    TerminateHndlr(W32Proc* proc, bool restart);
    int advance(DbgEvent& ev) override;
    void cancel() override {}
    EvHndlrState_t start(DbkRetVal* ret) override;

    bool restart;
};

}  // namespace kvn
