// The base of a managed process's event handlers: the argument check of registrations made with
// data (a breakpoint's address, a completed handler, a stepper id).
#pragma once

#include "EvHndlr.h"

class WMCProcServices;

class WMCEvHndlr : public EvHndlr {
public:
    WMCEvHndlr(IProc* proc, WMCProcServices* services, EvHndlrOp_t op) : EvHndlr(proc, op), services(services) {}
    bool checkCallArg(DbgEvent* ev, void* data) override;

    WMCProcServices* services;

protected:
    // A start that ends at once: its result answers the call, so no completion is reported later.
    EvHndlrState_t refuse(EvHndlrState_t ended) {
        doCallBack = false;
        return state = ended;
    }
};
