// The built-in makers of the process handlers: run, init, stop, terminate or detach, and run to
// source for a Win64 process.
#include "ProcHandlerMakers.h"

#include "W64Proc.h"
#include "W64ProcInitHndlr.h"
#include "W64ProcRunHndlr.h"
#include "W64ProcStopHndlr.h"
#include "W64ProcRunToSrcHndlr.h"
#include "W64ProcTerminateHndlr.h"

namespace w64 {

namespace {

// Creates the concrete Win64 handlers for callers that know only the event-side interfaces. A
// caller goes through procHandlerMakers() to the object current points at; each built-in maker
// then casts the process down to W64Proc, and where one applies the thread to W64Thread, before
// constructing. A process of another class gives null instead of a handler, so results must be
// checked.
ProcHandlerMakers builtIn;
ProcHandlerMakers* current = &builtIn;

W64Proc* w64ProcOf(W64EventProcess& proc) { return dynamic_cast<W64Proc*>(proc.eventProc()); }

W64Thread* w64ThreadOf(W64EventThread* thread) {
    // A null thread stays null, which the run-to-source maker takes as any thread.
    return thread ? dynamic_cast<W64Thread*>(thread->eventThread()) : nullptr;
}

}  // namespace

EvHndlr* ProcHandlerMakers::newProcRunHndlr(W64EventProcess& proc, bool doCallBack, bool onlyStepOverBkPt) {
    W64Proc* p = w64ProcOf(proc);
    return p ? new W64ProcRunHndlr(*p, doCallBack, onlyStepOverBkPt) : nullptr;
}

ProcInitEvHndlr* ProcHandlerMakers::newProcInitHndlr(W64EventProcess& proc, W64EventThread* thread) {
    W64Proc* p = w64ProcOf(proc);
    return p ? new W64ProcInitHndlr(*p, w64ThreadOf(thread)) : nullptr;
}

EvHndlr* ProcHandlerMakers::newProcStopHndlr(W64EventProcess& proc, bool doCallBack) {
    W64Proc* p = w64ProcOf(proc);
    return p ? new W64ProcStopHndlr(*p, doCallBack) : nullptr;
}

EvHndlr* ProcHandlerMakers::newProcRunToSrcHndlr(W64EventProcess& proc, W64EventThread* thread) {
    W64Proc* p = w64ProcOf(proc);
    return p ? new W64ProcRunToSrcHndlr(*p, w64ThreadOf(thread)) : nullptr;
}

EvHndlr* ProcHandlerMakers::newProcTerminateHndlr(W64EventProcess& proc, bool doDetach) {
    W64Proc* p = w64ProcOf(proc);
    return p ? new W64ProcTerminateHndlr(*p, doDetach) : nullptr;
}

ProcHandlerMakers& procHandlerMakers() { return *current; }

ProcHandlerMakers* setProcHandlerMakers(ProcHandlerMakers* makers) {
    ProcHandlerMakers* previous = current;
    // Null selects builtIn, so current is never null. The installed object is neither copied nor
    // deleted here: it must outlive its use, and the returned pointer can be passed back to
    // restore the earlier makers.
    current = makers ? makers : &builtIn;
    return previous;
}

}  // namespace w64
