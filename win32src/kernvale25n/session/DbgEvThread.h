// The record of a kernel event thread (the debug-event thread derives from it): its thread, which
// starts suspended, the events that wake it, and the end that waits 500 ms for the thread before it
// terminates it with exit code 42.
#pragma once

#include <atomic>
#include <cstdint>
#ifndef _WIN32
#include <thread>
#endif

#include "Kernel32Calls.h"

namespace kvn {

class NatSession;

class DbgEvThread {
public:
    using ThreadProc = uint32_t (*)(DbgEvThread& record);

    DbgEvThread(uint32_t group, const char* name, NatSession& session, ThreadProc proc);
    virtual ~DbgEvThread();
    DbgEvThread(const DbgEvThread&) = delete;
    DbgEvThread& operator=(const DbgEvThread&) = delete;

    // Lets the thread, made suspended, begin.
    void resume();
    // Clears the keep-running word, wakes the thread, waits 500 ms for it and else terminates it
    // (a host build joins its thread). A derived record calls it first in its destructor, so that
    // the thread never runs on a half-destroyed record; later calls do nothing.
    void stopThread();
    // Something was asked of the thread (a process to start, a continue, a detach, its end): a
    // thread idle for want of anything to wait for is woken at once.
    void requestPending();
    // Waits at most timeOut ms for requestPending, unless pending says a request is there already;
    // answers whether one came.
    template <typename Pending>
    bool idleUntilRequest(uint32_t timeOut, Pending pending) {
        idle.store(true);
        if (pending()) {
            idle.store(false);
            return true;
        }
        const bool woken = kvn::WaitForSingleObject(secondEvent, timeOut) == kNatWaitObject0;
        idle.store(false);
        if (woken) kvn::ResetEvent(secondEvent);
        return woken;
    }

    uint32_t eventGroup;
    std::atomic<uint32_t> started{0};  // the thread sets it when it begins
    const char* name;
    std::atomic<uint32_t> running{1};  // the thread ends when it finds 0
    void* threadHandle = nullptr;
    uint32_t threadId = 0;
    NatHandle wakeEvent;  // manual reset
    uint32_t spare0 = 0;
    std::atomic<void*> pendingProc{nullptr};  // the process waitOnInit hands to the thread
    uint32_t spare1 = 0, spare2 = 0, spare3 = 0;
    NatHandle secondEvent;          // auto reset: wakes the idle thread for a request
    std::atomic<bool> idle{false};  // the thread waits for a request (secondEvent)
    // Its event was handled without a signal, as nothing waits for the thread but the next request:
    // it stays in its wait for the handling (wakeEvent) until one comes.
    std::atomic<bool> parked{false};
    void* handlerTable = nullptr;
    NatSession& session;
    uint32_t counter = 0;

private:
    ThreadProc proc;
    bool stopped = false;
#ifdef _WIN32
    static unsigned __stdcall threadEntry(void* arg);
#else
    std::thread hostThread;  // builds without Windows threads start it at resume
#endif
};

}  // namespace kvn
