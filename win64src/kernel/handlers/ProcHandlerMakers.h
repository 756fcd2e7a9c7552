// Makers of the Win64 process handlers that the event machinery and the process's control entries
// start: run (also what an instruction step or breakpoint no handler took resumes with), init (the
// first event of a process), stop, run to source, and terminate or detach. Each answers a new
// handler for the manager's addHndlr, or null while that handler does not exist in this build;
// the caller then reports the operation as not available. The makers in use can be replaced, so
// that the machinery can be driven with other handlers.
#pragma once

#include "EvHndlr.h"
#include "W64EventOwners.h"

namespace w64 {

class ProcHandlerMakers {
public:
    virtual ~ProcHandlerMakers() = default;
    virtual EvHndlr* newProcRunHndlr(W64EventProcess& proc, bool doCallBack, bool onlyStepOverBkPt);
    virtual ProcInitEvHndlr* newProcInitHndlr(W64EventProcess& proc, W64EventThread* thread);
    virtual EvHndlr* newProcStopHndlr(W64EventProcess& proc, bool doCallBack);
    // thread: the thread that is to reach source, or null for any.
    virtual EvHndlr* newProcRunToSrcHndlr(W64EventProcess& proc, W64EventThread* thread);
    virtual EvHndlr* newProcTerminateHndlr(W64EventProcess& proc, bool doDetach);
};

// The makers in use: the built-in ones unless others were installed.
ProcHandlerMakers& procHandlerMakers();
// Installs other makers (the built-in ones again when null); answers the previous ones.
ProcHandlerMakers* setProcHandlerMakers(ProcHandlerMakers* makers);

}  // namespace w64
