// The event-handler manager of a managed process: turns each managed OS event into one internal
// event, counts the server breakpoints behind breakpoint registrations and decides what happens
// to events no handler took.
#pragma once

#include <cstdint>

#include "EvHndlrMgr.h"

class IProc;
class IThread;
class WMCOSEvent;
class WMCProcServices;

class WMCEvHndlrMgr : public EvHndlrMgr {
public:
    WMCEvHndlrMgr(IProc* proc, WMCProcServices* services);

    // Queues the internal event of an OS event and answers its thread; kinds without one queue
    // nothing and answer null.
    IThread* queueOsEvent(const WMCOSEvent& ev);

    void addCompletionEvent(EvHndlr* h) override;
    void unregisterInterestInOneTimeEvent(DbgEvent* ev) override;
    void handleUnmatchedEvent(DbgEvent* ev) override;

    WMCProcServices* services;

protected:
    // A breakpoint registration's client data is a managed code address (DbkProcAddr_t*): one
    // server breakpoint per address, counted by its registrations.
    bool takeBkPtRef(BkPtAddr addr) override;
    void dropBkPtRef(BkPtAddr addr) override;
};
