// The handlers behind the process commands run, stop and terminate.
#pragma once

#include "DbgEvent.h"
#include "WMCEvHndlr.h"

class WMCGenericReply;
class WMCPCntrl;

// Continues a process whose threads are all stopped; completes at once.
class WMCProcRunHndlr : public WMCEvHndlr {
public:
    WMCProcRunHndlr(IProc* proc, WMCProcServices* services, bool reportCompletion);
    void cancel() override {}
    void advance(DbgEvent* ev) override;
    EvHndlrState_t start(DbkRetVal& rv) override;
};

// Sends a command to the server for the mapped process and waits for the one event that ends it;
// a process that is not mapped, or a refused command, leaves nothing to wait for (the refusal is
// the handler's result).
class WMCProcAwaitHndlr : public WMCEvHndlr {
public:
    void cancel() override { state = EvHndlrState_COMPLETED; }
    void advance(DbgEvent* ev) override;
    EvHndlrState_t start(DbkRetVal& rv) override;

protected:
    // unexpected: the assertion text reported for any other event.
    WMCProcAwaitHndlr(IProc* proc, WMCProcServices* services, EvHndlrOp_t op, bool reportCompletion, DbgEv_t awaited,
                      const char* unexpected);
    virtual WMCGenericReply* send(WMCPCntrl* pc, uint32_t dbkProcId) = 0;
    virtual void ended() {}

private:
    DbgEv_t awaited;
    const char* unexpected;
};

// Stops the process; once the server has, every thread is stopped and the process stays so.
class WMCProcStopHndlr : public WMCProcAwaitHndlr {
public:
    WMCProcStopHndlr(IProc* proc, WMCProcServices* services, bool reportCompletion);

protected:
    WMCGenericReply* send(WMCPCntrl* pc, uint32_t dbkProcId) override;
    void ended() override;
};

// Ends the process and waits for its end.
class WMCProcTerminateHndlr : public WMCProcAwaitHndlr {
public:
    WMCProcTerminateHndlr(IProc* proc, WMCProcServices* services, bool reportCompletion);

protected:
    WMCGenericReply* send(WMCPCntrl* pc, uint32_t dbkProcId) override;
};
