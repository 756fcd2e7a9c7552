// Runs a managed thread until its current function has returned: one server step out of the
// function's IL range.
#pragma once

#include "DbkProcAddr.h"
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
    bool waitOnInstrStep(int32_t ilSize);
};
