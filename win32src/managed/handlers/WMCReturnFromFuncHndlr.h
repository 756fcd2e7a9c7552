// Runs a managed thread until its current function has returned: one server step out of the
// function's IL range.
#pragma once

#include "DbkProcAddr.h"
#include "DbkRetVal.h"
#include "WMCEvHndlr.h"

class WMCInstrStepHndlr;
class WMCThread;

class WMCReturnFromFuncHndlr : public WMCEvHndlr {
public:
    WMCReturnFromFuncHndlr(IProc* proc, WMCProcServices* services, WMCThread* thread);

    void cancel() override {}
    void advance(DbgEvent* ev) override;
    IThread* inThread() override;
    EvHndlrState_t start(DbkRetVal& rv) override;

    WMCThread* thread;
    WMCInstrStepHndlr* pendingInstrStep = nullptr;
    DbkProcAddr_t startAddr{};

private:
    // Deferred once the server step is asked for; otherwise the refusal.
    DbkRetVal waitOnInstrStep(int32_t ilSize);
};
