// The continue decision of a managed process for its current OS event: how one event reaches the
// handlers, how their votes combine, and how the decision is carried out (continue, an instruction
// step, or stay stopped), with the instruction steppers waiting to be issued.
#pragma once

#include <cstdint>
#include <functional>
#include <list>

#include "WMCContVal.h"

class IProc;
class IThread;
class WMCEvHndlrMgr;
class WMCOSEvent;
class WMCProcServices;
class WMCThread;

class WMCProcDecision {
public:
    struct PendingStepper {
        int32_t id;
        WMCThread* thread;
        bool stepInto;
        int32_t ilLow;
        int32_t ilHigh;
    };

    WMCProcDecision(IProc* proc, WMCProcServices* services, WMCEvHndlrMgr* mgr);
    ~WMCProcDecision();
    WMCProcDecision(const WMCProcDecision&) = delete;
    WMCProcDecision& operator=(const WMCProcDecision&) = delete;

    // One OS event: queued, the threads marked stopped, dispatched, the decision carried out.
    int32_t handleOsEvent(const WMCOSEvent& ev);
    void setProcContinue(ContVal_t contVal, int32_t stepperId);
    int32_t applyStopOrContinue();

    void addPendingStepper(int32_t id, WMCThread* thread, bool stepInto, int32_t ilLow, int32_t ilHigh);
    void clearPendingStepper(int32_t id);
    PendingStepper* findPendingStepper(int32_t id);

    // Posts (wParam, lParam) as message 1827 to the session's synchronisation window.
    std::function<void(uintptr_t, uint32_t)> postOsEvent;

    IProc* proc;
    WMCProcServices* services;
    WMCEvHndlrMgr* mgr;
    IThread* eventThread = nullptr;
    ContVal_t contVal = ContVal_NOT_SET;
    int32_t stepperId = 0;
    bool continueFailed = false;
    std::list<PendingStepper> pendingSteppers;
};
