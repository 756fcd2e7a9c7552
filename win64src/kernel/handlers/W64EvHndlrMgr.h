// The event-handler manager of a Win64 process: turns each OS debug event into internal events,
// queues the completions of handlers, drops the registrations that waited for a completed
// handler, and decides what happens to an event no handler took.
#pragma once

#include "EvHndlrMgr.h"
#include "W64EventOwners.h"
#include "W64OSEvent.h"

namespace w64 {

class W64EvHndlrMgr : public EvHndlrMgr {
public:
    explicit W64EvHndlrMgr(W64EventProcess& proc);

    // Appends the internal events of one OS event, in order, to the pending events.
    void mapOSEvent(W64OSEvent* ev);

    void addCompletionEvent(EvHndlr* h) override;
    void unregisterInterestInOneTimeEvent(DbgEvent* ev) override;
    void handleUnmatchedEvent(DbgEvent* ev) override;

    W64EventProcess& w64Proc;
};

}  // namespace w64
