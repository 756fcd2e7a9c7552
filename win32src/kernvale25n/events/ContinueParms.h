// The session's record of continue decisions: what the handlers of one dispatch decided for the
// processes of the current event. The debug-event thread applies the continues between the
// window side's "handled" signal and its wait for "applied"; the stops are reported to the client
// afterwards, so that a stop is seen only after every continue of the same dispatch went to the OS.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Kernel32Calls.h"
#include "NatProc.h"

namespace kvn {

struct NatBackEnd;
class NatSession;
class NatThread;
class W32EvThread;

constexpr int32_t MAX_PROCS_PENDING_APPLY = 10;

class ContinueParms {
public:
    struct Pending {
        ContVal_t contVal;
        NatProc* proc;
        NatThread* thread;
    };

    explicit ContinueParms(NatSession& session);
    ~ContinueParms();
    ContinueParms(const ContinueParms&) = delete;
    ContinueParms& operator=(const ContinueParms&) = delete;

    // The process goes on with contVal.
    void set(ContVal_t contVal, NatProc& proc);
    // The thread's process stays stopped; the thread's stop is reported.
    void setNoContinue(NatThread& thread);
    // A process the session declines: its event is continued and its later events are dropped.
    void addIgnoredProc(W32EvThread& evThread, uint32_t pid, uint32_t tid);
    // On the debug-event thread: continues the processes that are to run.
    void apply(W32EvThread& evThread);
    // What apply does when no continue is queued, on any thread: the stops to report are counted.
    void countStops();
    // Called with cSect held: leaves it and waits until apply has run.
    void WaitOnApply();
    // Waits for apply of what is queued, unless or until the event thread waits for one of its own
    // events to be handled (that event's dispatch then applies it).
    void waitOnApplyUnless(const std::atomic<bool>& evThreadWaitsForHandled);
    // Whether a stop is queued (its report waits for apply).
    bool stopQueued();
    // Whether a continue waits to be applied (a stop's entry waits for its report instead).
    bool continuesQueued();
    // On the window side after a dispatch: the queued stops reach their threads' clients.
    void doStoppedCallBacks();

    void pushProcPendingApply(NatProc* proc, ContVal_t contVal, NatThread* thread);
    bool popProcPendingApply(Pending& out);
    int32_t nPending();

    NatSession& iDbk;
    NatHandle parmsApplied;
    int32_t nStoppedCallBacks = 0;
    uint32_t ignoreProcContinue = 0;
    uint32_t ignoredPid = 0;
    uint32_t ignoredTid = 0;
    // Grows past the ten decisions one dispatch is expected to make rather than lose one.
    std::vector<Pending> pending;
    // Waits for parmsApplied not yet answered: apply signals only these, one each, so the event is
    // never left signalled for a later wait and needs no reset.
    int32_t applyWaiters = 0;
    std::recursive_mutex cSect;
};

// The session's continue record, made on first use.
ContinueParms& continueParmsOf(NatSession& session);
// Fills the back end's continue hooks with the continue record.
void fillContinueHooks(NatBackEnd& b);

}  // namespace kvn
