// Makers of the Win64 process handlers that the event machinery starts on its own: the run
// handler (an instruction step or breakpoint no handler took resumes the process) and the init
// handler (the first event of a process). Each answers a new handler for the manager's addHndlr,
// or null when it cannot make one.
#pragma once

#include "EvHndlr.h"
#include "W64EventOwners.h"

namespace w64 {

EvHndlr* newProcRunHndlr(W64EventProcess& proc, bool doCallBack, bool onlyStepOverBkPt);
ProcInitEvHndlr* newProcInitHndlr(W64EventProcess& proc, W64EventThread* thread);

}  // namespace w64
