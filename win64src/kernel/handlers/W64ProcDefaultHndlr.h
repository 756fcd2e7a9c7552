// The process's default handler: registered before every other handler, it receives the process
// start and end, thread ends, signals, system calls and the Win32 events that no more specific
// handler took, and hands them to the process.
#pragma once

#include "W64EvHndlr.h"
#include "W64EventOwners.h"

namespace w64 {

class W64ProcDefaultHndlr : public W64EvHndlr {
public:
    explicit W64ProcDefaultHndlr(W64EventProcess& proc);
    // Makes the process's default handler and adds it, before any other handler, as the
    // manager's procDefaultHndlr; a process does this once, when it is created or attached.
    static W64ProcDefaultHndlr* install(W64EventProcess& proc);

    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    // It never ends on its own, and a cancellation leaves nothing to undo.
    void cancel() override {}

    W64EventProcess& proc;
};

}  // namespace w64
