// The evaluator thread of a managed evaluator and its hand-overs: a requester sets the request code
// and signals "evalPending"; the thread runs the request through the evaluator's runner and answers
// through "evalDoneOrDeferred". A request that runs a call in the debuggee waits on "fCallPending"
// until the call's handler has seen the call end. At process end the thread is aborted: every one of
// these waits returns, the request running ends and the thread leaves; it is never terminated.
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

    // Aborts the thread (a request running ends at its next wait) and asks it to leave, then waits at
    // most timeoutMs, without limit when it is negative. True when it left; otherwise it is abandoned
    // with the hand-over state it shares kept alive, and a later stop waits for it again.
    bool stop(int timeoutMs);
    uint32_t threadId() const;
    // What the thread does with a request other than leaving; set before the first request.
    void setRunner(std::function<void(uint32_t)> runner);
    // Posts the request and waits until the thread has finished it or deferred it; false (and no
    // wait) when the thread has left.
    bool post(uint32_t code);
    // Whether the thread was aborted: no call in the debuggee is waited for any more.
    bool aborted() const;

    // The hand-over of a call in the debuggee: the thread signals doneOrDeferred once it has
    // finished its operation (operationComplete set) or started the next call; the call's handler
    // waits for it. After an abort no wait blocks.
    void signalDoneOrDeferred(bool complete);
    void waitDoneOrDeferred();
    bool operationComplete() const;
    // The call's handler signals the end of the call; the thread waits for it.
    void signalCallEnded();
    void waitCallEnded();

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    std::thread thread;
};
