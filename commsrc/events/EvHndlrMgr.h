// The event handler manager every process owns: queued internal events, handlers and their
// registrations by event code, the dispatch that offers events to handlers in a fixed order,
// and the process's execution breakpoints.
#pragma once

#include <cstdint>

#include "DbgEvent.h"
#include "DbkList.h"
#include "DbkRetVal.h"
#include "EvHndlr.h"
#include "ExecBkPt.h"
#include "HndlrCallParm.h"
#include "SkipList.h"
#include "VecOf.h"

class IProc;
class IThread;

class EvHndlrMgr {
public:
    using HndlrCallParm = ::HndlrCallParm;
    using HndlrCallList = ::HndlrCallList;

    explicit EvHndlrMgr(IProc* proc);
    virtual ~EvHndlrMgr();
    EvHndlrMgr(const EvHndlrMgr&) = delete;
    EvHndlrMgr& operator=(const EvHndlrMgr&) = delete;

    // Hooks of each back end's manager: a handler completed or was cancelled; a completion event
    // was dispatched; no handler consumed an event.
    virtual void addCompletionEvent(EvHndlr* h) = 0;
    virtual void unregisterInterestInOneTimeEvent(DbgEvent* ev) = 0;
    virtual void handleUnmatchedEvent(DbgEvent* ev) = 0;

    // Queues an event; the manager owns it from now on.
    void enqueueEvent(DbgEvent* ev);
    DbkRetVal addHndlr(EvHndlr* h);
    // A deferred registration becomes effective after the event now being dispatched. False when
    // an execution breakpoint cannot be set; then nothing is left behind.
    bool registerHndlr(DbgEv_t code, EvHndlr* h, IThread* thread, void* clientData, bool defer);
    bool registerHndlr(HndlrCallParm* cp);
    void unregisterHndlr(DbgEv_t code, EvHndlr* h, IThread* thread, void* clientData);
    void unregisterAllCalls(EvHndlr* h);
    void dispatchEvents();
    void cancelHndlr(EvHndlr* h);
    void cancelHndlrs(IThread* thread);
    // The thread has gone: its thread-bound operations end, the others go on.
    void markThreadHndlrsComplete(IThread* thread);
    EvHndlr* findHndlr(EvHndlrOp_t op, IThread* thread);
    void unlinkCompletedHndlr(EvHndlr* h);
    void printHndlrs(const char* title);

    // Execution breakpoints.
    ExecBkPtCluster* findCluster(BkPtAddr addr, bool addIt);
    ExecBkPt* findBkPt(BkPtAddr addr);
    ExecBkPt* findBkPtInRange(BkPtAddr start, int32_t count);
    bool testBreakLoc(BkPtAddr addr, ExecBkPt*& bkPt, bool& isMemProt);
#ifndef DBK_WIN64_EVENTS
    // Puts the replaced bytes back into a copy of memory read from start; buffer[0] is at start.
    void patchBkPts(BkPtAddr start, int32_t length, uint8_t* buffer);
#endif
    void disableAllBkPts();
    void enableAllBkPts();
    // The registrations of one code; none, after an assertion, for a code outside the table.
    HndlrCallList* callList(DbgEv_t code) const;

    SkipList<ExecBkPtCluster, BkPtAddr, true> execBkPtClusters;
    ProcInitEvHndlr* procInitHndlr = nullptr;
    IListOfPtrs<DbgEvent> pendingEvents;  // oldest first
    IListOfPtrs<EvHndlr> completedHndlrs;
    IListOfPtrs<EvHndlr> hndlrs;  // most recently started first
    VecOf<HndlrCallList> registeredHndlrCalls;
    IListOfPtrs<HndlrCallParm> pendingCallParms;
    ListOf<HndlrCallParm*> inactiveCallParms;  // still linked in their code's list
    IProc* iProc;
    EvHndlr* procDefaultHndlr = nullptr;

protected:
    // The breakpoint behind a DbgEv_EXEC_BKPT registration's client data: a back end whose
    // breakpoints live elsewhere (the managed one's in the process-control server) counts them there.
    virtual bool takeBkPtRef(BkPtAddr addr);
    virtual void dropBkPtRef(BkPtAddr addr);

private:
    void cleanupCallParms();
    void delCompletedHndlrs();
};
