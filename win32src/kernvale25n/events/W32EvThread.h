// The session's debug-event thread "ev32": the only thread that creates or attaches debuggees and
// waits for and continues their Win32 debug events. It posts each event to the synchronisation
// window (1814, 1816 for a process the debuggee spawned), waits until the session has handled it,
// applies the continues the session queued, detaches on request and reports a debuggee that
// vanished without an exit event by a made-up exit with its real exit code.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "DbgEvThread.h"
#include "DbgEvent.h"
#include "NatDebugApi.h"
#include "NatSortedVec.h"

namespace kvn {

class NatSession;
class NatProc;
class W32Proc;

// Kernel messages of the synchronisation window.
constexpr uint32_t DBK_EV_WIN32_MESSAGE = 1814;
constexpr uint32_t DBK_EV_WIN32_PROC_CREATE = 1816;
constexpr uint32_t DBK_EV_WIN16_MESSAGE = 1818;

// The kernel-wide serial number of debug events; next() counts one more and answers it.
uint32_t natDbgEventSerial();
uint32_t natNextDbgEventSerial();
// Whether ended debuggees are looked for is decided once per module, from the platform the first
// event thread finds; tests undo the decision.
void natResetDeadProcessScan();

class W32EvThread : public DbgEvThread {
public:
    // Stores an event of a monitored process as the current event and answers nonzero, or continues
    // or drops what it does not pass on and answers 0.
    using WaitFn = uint32_t (*)(W32EvThread& thread, uint32_t timeOut, void* blockedApi);
    struct PidToIgnore {
        uint32_t pid;
        uint32_t spare;
    };

    W32EvThread(NatSession& session, const char* name, uint32_t group, WaitFn waitFn, uint32_t timeOutWhenBlocked,
                uint32_t timeOut);
    ~W32EvThread() override;

    // The thread's body.
    static uint32_t threadMain(DbgEvThread& record);
    // Fills the current event with an exit of proc, with the exit code of processHandle.
    bool synthesizeProcExit(NatProc& proc, NatHandle processHandle);
    // Reports one watched process that ended without its exit event.
    bool scanForDeadProcesses();
    // Nothing calls it.
    void pumpEvents();

    // The processes whose current OS event waits for its continue: the system reports nothing of
    // them until it is continued. Kept by the thread itself, as it takes and continues events.
    void eventHeld(uint32_t pid);
    void eventContinued(uint32_t pid);
    // Whether every debuggee holds such an event: a wait for the system would only hold the
    // session's next continue back until it timed out.
    bool allEventsHeld() const;
    std::vector<uint32_t> heldPids;

    // Processes whose events are continued unseen (kept sorted by pid).
    void addIgnoredPid(uint32_t pid);
    bool isIgnoredPid(uint32_t pid);
    void removeIgnoredPid(uint32_t pid);

    // Requests, each taken with one exchange.
    std::atomic<W32Proc*> detachRequest{nullptr};
    std::atomic<uint32_t> stopDebugPid{0};
    std::atomic<NatHandle> stopDebugProcess{nullptr};

    // The current event, and the record the handler list dispatches.
    DbgEvent event;
    uint32_t evKind = 0;  // 2: a Win32 debug event
    uint32_t evPid = 0;
    uint32_t evTid = 0;
    W32DebugEvent osEvent{};
    bool syntheticEvent = false;  // made up here: never continued with the OS
    std::atomic<bool> waitingForHandled{false};
    std::thread::id runningOn;  // the thread's id once it runs

    std::atomic<uint32_t> eventCount{0};
    std::atomic<int32_t> nProcsMonitored{0};
    std::vector<uint32_t> watchedPids;
    std::vector<NatHandle> watchedProcesses;  // one array: its tails go whole to the wait
    WaitFn waitFn;
    int32_t dbgEvHandledCount = 0;
    uint32_t pendingPost = 0;  // a message whose post failed, tried again at the next pass
    uint32_t timeOutWhenBlocked;
    uint32_t timeOut;

private:
    std::mutex ignoredLock;  // filled from the session's thread, read here
    NatSortedVec<PidToIgnore, uint32_t, &PidToIgnore::pid> pidsToIgnore;
    // A process leaves the watch lists (its handle closed).
    void unwatchAt(size_t index);
    void unwatchPid(uint32_t pid);
    void detachStep(W32Proc& proc);
    void stopDebugStep();
    void exitStep();
    void afterEvent(bool& procJustCreated, bool wasBlocked);
};

}  // namespace kvn
