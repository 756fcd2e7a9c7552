// The run coordinator of a native process: handlers that need the process's threads to run, a
// thread to reach source, or any thread to stop wait in its list and are woken by a reduce event
// when their condition holds. Letting the threads run first steps a thread that stands on a
// breakpoint over it alone; running to source and (off NT) stopping a running process are done by
// protecting the process's code pages.
#pragma once

#include <cstdint>
#include <vector>

#include "EvHndlr.h"

namespace kvn {

struct NatBackEnd;
class W32Proc;
class W32Thread;

enum RunWaitKind : uint32_t {
    RunWaitKind_ALL_RUN = 0,
    RunWaitKind_ANY_AT_SOURCE = 1,
    RunWaitKind_ONE_AT_SOURCE = 2,
    RunWaitKind_ANY_STOPPED = 3,
};

const char* runWaitKindStr(uint32_t kind);

class RunHndlr : public EvHndlr {
public:
    struct WaitEntry {
        EvHndlr* hndlr;
        RunWaitKind kind;
        W32Thread* ifThread;
    };

    explicit RunHndlr(W32Proc* proc);

    void printHndlr() override;
    int advance(DbgEvent& ev) override;
    // Never called: the handler lives as long as its process.
    void cancel() override;
    EvHndlrState_t start(DbkRetVal* ret) override;

    // OK when the threads run now (no entry is kept), else DEFERRED with the entry kept.
    DbkRetVal addWaitingHndlr(RunWaitKind kind, EvHndlr* hndlr, W32Thread* ifThread);
    void delWaitingHndlr(EvHndlr* hndlr);
    // Whether every stopped thread was resumed and nothing holds the run back.
    bool runThreads();
    void stopThreads();
    // A stop was reported: pending runs and steps end and the protections are lifted.
    void procHandleNoContinue();
    // The process is gone.
    void procReset();
    // The callback of the first-source breakpoints of source protection (context: the coordinator).
    static int addrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread);

    std::vector<WaitEntry> waiting;
    bool srcProt = false;
    bool runningProt = false;
    bool protectRequested = false;
    W32Thread* threadToStep = nullptr;
    // Written by the process's exception routine before it reduces PROTECT_FAULT here.
    uint32_t protectFaultAddr = 0;

private:
    W32Proc& proc();
    // Both protections go unless a waiting entry still needs one.
    void liftUnneededProtection();
    // Wakes the waiting entries that r satisfies for thread t; whether any was woken.
    bool matchWaiters(uint32_t r, W32Thread* t, DbgEvent& ev);
    void removeEntriesOf(EvHndlr* hndlr);
};

// Posts the null window message (0, both parameters 0) to every window of the thread, so that a
// thread waiting for a message runs on.
void postNullMessageToThreadWindows(uint32_t osThreadId);

// The process's run coordinator (null when it has none).
RunHndlr* runHndlrOf(W32Proc& proc);
// Fills the back end's hook through which a reported stop reaches the run coordinator.
void fillRunHooks(NatBackEnd& b);

}  // namespace kvn
