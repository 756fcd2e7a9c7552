// The built-in makers of the process handlers. The handlers they would make do not exist in this
// build yet: each makes nothing, so that no caller takes the absence for a run, stop,
// initialisation or termination that happened.
#include "ProcHandlerMakers.h"

namespace w64 {

namespace {

ProcHandlerMakers builtIn;
ProcHandlerMakers* current = &builtIn;

}  // namespace

EvHndlr* ProcHandlerMakers::newProcRunHndlr(W64EventProcess&, bool, bool) { return nullptr; }
ProcInitEvHndlr* ProcHandlerMakers::newProcInitHndlr(W64EventProcess&, W64EventThread*) { return nullptr; }
EvHndlr* ProcHandlerMakers::newProcStopHndlr(W64EventProcess&, bool) { return nullptr; }
EvHndlr* ProcHandlerMakers::newProcRunToSrcHndlr(W64EventProcess&, W64EventThread*) { return nullptr; }
EvHndlr* ProcHandlerMakers::newProcTerminateHndlr(W64EventProcess&, bool) { return nullptr; }

ProcHandlerMakers& procHandlerMakers() { return *current; }

ProcHandlerMakers* setProcHandlerMakers(ProcHandlerMakers* makers) {
    ProcHandlerMakers* previous = current;
    current = makers ? makers : &builtIn;
    return previous;
}

}  // namespace w64
