#include "WMCEvalThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "DbkComSem.h"
#include "DbkOs.h"

struct WMCEvalThread::Shared {
    DbkComSem evalPending{"evalPending"};
    DbkComSem evalDoneOrDeferred{"evalDoneOrDeferred"};
    std::atomic<uint32_t> requestCode{0};
    std::atomic<uint32_t> threadId{0};
    std::atomic<bool> opComplete{false};
    std::mutex m;
    std::condition_variable cv;
    bool exited = false;
};

namespace {

void wmcEvalThreadMain(std::shared_ptr<WMCEvalThread::Shared> s) {
    s->threadId = os_threadid();
    for (;;) {
        s->evalPending.waitFor();
        if (s->requestCode == WMCEvalReq_EXIT) break;
        // Requests other than leaving are not served yet: the requester is released at once.
        s->evalDoneOrDeferred.signal();
    }
    std::lock_guard<std::mutex> lock(s->m);
    s->exited = true;
    s->cv.notify_all();
}

}  // namespace

WMCEvalThread::WMCEvalThread() : shared(std::make_shared<Shared>()), thread(wmcEvalThreadMain, shared) {}

WMCEvalThread::~WMCEvalThread() {
    if (thread.joinable()) stop(false, 2000);
}

bool WMCEvalThread::stop(bool evaluatorBusy, int timeoutMs) {
    if (!thread.joinable()) return true;
    if (!evaluatorBusy) {
        shared->requestCode = WMCEvalReq_EXIT;
        shared->evalPending.signal();
    }
    bool exited;
    {
        std::unique_lock<std::mutex> lock(shared->m);
        exited = shared->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return shared->exited; });
    }
    if (exited)
        thread.join();
    else
        thread.detach();
    return exited;
}

uint32_t WMCEvalThread::threadId() const { return shared->threadId; }

void WMCEvalThread::signalDoneOrDeferred(bool complete) {
    shared->opComplete = complete;
    shared->evalDoneOrDeferred.signal();
}

void WMCEvalThread::waitDoneOrDeferred() { shared->evalDoneOrDeferred.waitFor(); }

bool WMCEvalThread::operationComplete() const { return shared->opComplete; }
