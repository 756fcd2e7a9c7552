// A statement step of a managed thread, into or over calls: instruction steps of the server's
// source stepper until the thread stands at the start of another line with source. Steps through
// code without source go on for a while, then run to the call site recorded on the way, and a
// static class constructor the step enters is stepped out of.
#pragma once

#include <cstdint>

#include "DbkProcAddr.h"
#include "DbkRetVal.h"
#include "DbkRecords.h"
#include "WMCEvHndlr.h"

class WMCInstrStepHndlr;
class WMCThread;

class WMCStmtStepHndlr : public WMCEvHndlr {
public:
    WMCStmtStepHndlr(IProc* proc, WMCProcServices* services, WMCThread* thread, bool stepInto);

    void cancel() override {}
    void advance(DbgEvent* ev) override;
    IThread* inThread() override;
    EvHndlrState_t start(DbkRetVal& rv) override;

    // Consecutive stops without source outside the start function after which the step runs to
    // its call site (or stops).
    static constexpr int32_t maxSourceLessSteps = 50;

    WMCThread* thread;
    bool stepInto;
    WMCInstrStepHndlr* pendingInstrStep = nullptr;
    int32_t nSourceLess = 0;
    bool callSiteSet = false;
    // The call-site breakpoint's registration points here, so it stays put while registered.
    DbkProcAddr_t callSite{};
    DbkProcAddr_t startAddr{};
    CodePos startPos{};
    bool lineChanged = false;
    bool atSource = false;
    bool inStaticClassCtor = false;

private:
    // Deferred once the server step is asked for; otherwise the refusal.
    DbkRetVal waitOnInstrStep();
    void waitOnRun();
    void finish();
    void continueStepping(bool isCall, uint32_t instrLen, const DbkProcAddr_t& here);
};
