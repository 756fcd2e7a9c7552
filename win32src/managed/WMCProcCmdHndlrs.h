// The handlers behind the process commands run, stop and terminate.
#pragma once

#include "WMCEvHndlr.h"

// Continues a process whose threads are all stopped; completes at once.
class WMCProcRunHndlr : public WMCEvHndlr {
public:
    WMCProcRunHndlr(IProc* proc, WMCProcServices* services, bool reportCompletion);
    void cancel() override {}
    void advance(DbgEvent* ev) override;
    EvHndlrState_t start(DbkRetVal& rv) override;
};

// Asks the server to stop the mapped process and keeps it stopped once it has.
class WMCProcStopHndlr : public WMCEvHndlr {
public:
    WMCProcStopHndlr(IProc* proc, WMCProcServices* services, bool reportCompletion);
    void cancel() override;
    void advance(DbgEvent* ev) override;
    EvHndlrState_t start(DbkRetVal& rv) override;
};

// Asks the server to end the mapped process and waits for its end.
class WMCProcTerminateHndlr : public WMCEvHndlr {
public:
    WMCProcTerminateHndlr(IProc* proc, WMCProcServices* services, bool reportCompletion);
    void cancel() override;
    void advance(DbgEvent* ev) override;
    EvHndlrState_t start(DbkRetVal& rv) override;
};
