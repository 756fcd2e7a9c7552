// The evaluator thread of a managed evaluator and its hand-over: a requester sets the request
// code and signals "evalPending"; the thread runs the request through the evaluator's runner and
// answers through "evalDoneOrDeferred".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

constexpr uint32_t WMCEvalReq_EXIT = 1;

class WMCEvalThread {
public:
    WMCEvalThread();
    // Ends the thread if stop was not called.
    ~WMCEvalThread();
    WMCEvalThread(const WMCEvalThread&) = delete;
    WMCEvalThread& operator=(const WMCEvalThread&) = delete;

    // Asks the thread to leave unless the evaluator is busy, then waits at most timeoutMs. True when
    // it left; otherwise it is abandoned, blocked, with the hand-over state it shares kept alive.
    bool stop(bool evaluatorBusy, int timeoutMs);
    uint32_t threadId() const;
    // What the thread does with a request other than leaving; set before the first request.
    void setRunner(std::function<void(uint32_t)> runner);
    // Posts the request and waits until the thread has finished it or deferred it; false (and no
    // wait) when the thread has left.
    bool post(uint32_t code);

    // The hand-over of a call in the debuggee: the thread signals doneOrDeferred once it has
    // finished its operation (operationComplete set) or started the next call; the call's handler
    // waits for it.
    void signalDoneOrDeferred(bool complete);
    void waitDoneOrDeferred();
    bool operationComplete() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    std::thread thread;
};
