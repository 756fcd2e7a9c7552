#include "WMCEvalThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "DbkComSem.h"
#include "DbkOs.h"

// A semaphore of at most one count whose waits all return once it is opened for good.
class WMCEvalHandOver {
public:
    void signal() {
        std::lock_guard<std::mutex> lock(m);
        signalled = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return signalled || open; });
        signalled = false;
    }
    void openForGood() {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool signalled = false;
    bool open = false;
};

struct WMCEvalThread::Shared {
    DbkComSem evalPending{"evalPending"};
    WMCEvalHandOver evalDoneOrDeferred;
    WMCEvalHandOver fCallPending;
    std::atomic<uint32_t> requestCode{0};
    std::atomic<uint32_t> threadId{0};
    std::atomic<bool> opComplete{false};
    std::atomic<bool> leave{false};
    std::atomic<bool> aborted{false};
    std::mutex m;
    std::condition_variable cv;
    bool exited = false;
    std::function<void(uint32_t)> runner;
};

namespace {

void wmcEvalThreadMain(std::shared_ptr<WMCEvalThread::Shared> s) {
    s->threadId = os_threadid();
    for (;;) {
        s->evalPending.waitFor();
        uint32_t code = s->requestCode;
        if (code == WMCEvalReq_EXIT || s->leave) break;
        if (s->runner) s->runner(code);
        s->requestCode = 0;
        s->opComplete = true;
        s->evalDoneOrDeferred.signal();
        if (s->leave) break;
    }
    // A handler still waiting for this thread is not left waiting.
    s->evalDoneOrDeferred.openForGood();
    std::lock_guard<std::mutex> lock(s->m);
    s->exited = true;
    s->cv.notify_all();
}

}  // namespace

WMCEvalThread::WMCEvalThread() : shared(std::make_shared<Shared>()), thread(wmcEvalThreadMain, shared) {}

WMCEvalThread::~WMCEvalThread() {
    if (thread.joinable()) stop(2000);
}

bool WMCEvalThread::stop(int timeoutMs) {
    shared->aborted = true;
    shared->leave = true;
    shared->fCallPending.openForGood();
    shared->evalPending.signal();
    bool exited;
    {
        // A thread abandoned by an earlier stop is waited for again: it may still be running.
        std::unique_lock<std::mutex> lock(shared->m);
        auto hasExited = [this] { return shared->exited; };
        if (timeoutMs < 0) {
            shared->cv.wait(lock, hasExited);
            exited = true;
        } else {
            exited = shared->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), hasExited);
        }
    }
    if (thread.joinable()) {
        if (exited)
            thread.join();
        else
            thread.detach();
    }
    return exited;
}

uint32_t WMCEvalThread::threadId() const { return shared->threadId; }

void WMCEvalThread::setRunner(std::function<void(uint32_t)> runner) { shared->runner = std::move(runner); }

bool WMCEvalThread::post(uint32_t code) {
    // A thread that has left (or was abandoned) serves nothing: the requester must not wait.
    if (!thread.joinable() || shared->leave) return false;
    shared->opComplete = false;
    shared->requestCode = code;
    shared->evalPending.signal();
    shared->evalDoneOrDeferred.wait();
    return true;
}

bool WMCEvalThread::aborted() const { return shared->aborted; }

void WMCEvalThread::signalDoneOrDeferred(bool complete) {
    shared->opComplete = complete;
    shared->evalDoneOrDeferred.signal();
}

void WMCEvalThread::waitDoneOrDeferred() { shared->evalDoneOrDeferred.wait(); }

bool WMCEvalThread::operationComplete() const { return shared->opComplete; }

void WMCEvalThread::signalCallEnded() { shared->fCallPending.signal(); }

void WMCEvalThread::waitCallEnded() { shared->fCallPending.wait(); }
