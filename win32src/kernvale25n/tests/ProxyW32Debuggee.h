// The fake debuggee behind a proxy that logs the calls that run, stop and end the debuggee
// (continues, suspends and resumes, single-byte writes, protection changes, break-ins and
// terminations) and serialises every call, so that a test thread may stop or end the debuggee
// while the debug-event thread runs it. A start after the debuggee's end starts a fresh fake, as a
// program started again. The test can refuse terminations and break-ins, or have the program end
// just before a termination.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeW32Debuggee.h"
#include "NatDebugApi.h"

// A recursive lock that serves its waiters in the order they came. The debug-event thread waits
// for events in a loop, each wait under the lock: with an unfair lock it takes the lock again at
// once, and a test thread waiting for it may never get it (the system's calls do not exclude
// each other).
class FairRecursiveLock {
public:
    void lock() {
        std::unique_lock<std::mutex> g(m);
        const std::thread::id me = std::this_thread::get_id();
        if (depth > 0 && owner == me) {
            ++depth;
            return;
        }
        const uint64_t ticket = next++;
        turn.wait(g, [&] { return serving == ticket; });
        owner = me;
        depth = 1;
    }
    void unlock() {
        std::lock_guard<std::mutex> g(m);
        if (--depth > 0) return;
        owner = std::thread::id();
        ++serving;
        turn.notify_all();
    }

private:
    std::mutex m;
    std::condition_variable turn;
    std::thread::id owner;
    int depth = 0;
    uint64_t next = 0, serving = 0;
};

class ProxyW32Debuggee : public kvn::NatDebugApi {
public:
    ProxyW32Debuggee() { fresh(); }

    fakew32::FakeW32Debuggee& fake() { return *inner; }
    // The log so far, and its entries that begin with prefix.
    std::vector<std::string> calls() {
        std::lock_guard<FairRecursiveLock> g(lock);
        return log;
    }
    std::vector<std::string> named(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : calls())
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    void clearLog() {
        std::lock_guard<FairRecursiveLock> g(lock);
        log.clear();
    }
    // The OS thread id behind a thread handle of the fake (0 for none).
    uint32_t tidOf(kvn::NatHandle h) {
        for (uint32_t tid = 0x100; tid < 0x200; tid += 4)
            if (inner->threadHandle(tid) == h) return tid;
        return 0;
    }

    // Runs f on the fake while no other call can, for changes the test makes behind the kernel.
    template <typename F>
    void underLock(F f) {
        Changed changed(*this);
        std::lock_guard<FairRecursiveLock> g(lock);
        f(*inner);
    }

    bool failTerminate = false;
    // The program ends by itself (exit code 0) just before a termination reaches it.
    bool endsBeforeTerminate = false;
    bool failBreakIn = false;
    int starts = 0;

    bool createProcess(const char* app, char* cmd, uint32_t flags, void* env, const char* dir,
                       kvn::NatStartedProcess& out) override {
        Changed changed(*this);
        std::lock_guard<FairRecursiveLock> g(lock);
        restartIfEnded();
        ++starts;
        return inner->createProcess(app, cmd, flags, env, dir, out);
    }
    bool createProcessW(const char16_t* app, char16_t* cmd, bool inherit, uint32_t flags, const char16_t* env,
                        const char16_t* dir, const kvn::NatStartupInfo& si, kvn::NatStartedProcess& out) override {
        Changed changed(*this);
        std::lock_guard<FairRecursiveLock> g(lock);
        restartIfEnded();
        ++starts;
        return inner->createProcessW(app, cmd, inherit, flags, env, dir, si, out);
    }
    bool debugActiveProcess(uint32_t pid) override {
        return call([&] { return inner->debugActiveProcess(pid); });
    }
    bool debugActiveProcessStop(uint32_t pid) override {
        return call([&] {
            note("detach 0x%x", pid);
            return inner->debugActiveProcessStop(pid);
        });
    }
    // A wait with nothing to report blocks for its time-out, as the system's does, and gives the
    // other threads their turn meanwhile: the call of one of them may give it an event.
    bool waitForDebugEvent(kvn::W32DebugEvent& ev, uint32_t ms) override {
        return call([&] { return inner->waitForDebugEvent(ev, ms); });
    }
    bool continueDebugEvent(uint32_t pid, uint32_t tid, uint32_t status) override {
        return call([&] {
            note("continue 0x%x 0x%x", tid, status);
            return inner->continueDebugEvent(pid, tid, status);
        });
    }
    bool readProcessMemory(kvn::NatHandle h, uint64_t a, void* b, size_t n, size_t* done) override {
        return call([&] { return inner->readProcessMemory(h, a, b, n, done); });
    }
    bool writeProcessMemory(kvn::NatHandle h, uint64_t a, const void* b, size_t n, size_t* done) override {
        return call([&] {
            if (n == 1) note("write 0x%x 0x%x", uint32_t(a), *static_cast<const uint8_t*>(b));
            return inner->writeProcessMemory(h, a, b, n, done);
        });
    }
    bool virtualProtectEx(kvn::NatHandle h, uint64_t a, size_t n, uint32_t p, uint32_t* old) override {
        return call([&] {
            note("protect 0x%x 0x%x", uint32_t(a), p);
            return inner->virtualProtectEx(h, a, n, p, old);
        });
    }
    size_t virtualQueryEx(kvn::NatHandle h, uint64_t a, kvn::NatMemoryInfo& info) override {
        std::lock_guard<FairRecursiveLock> g(lock);
        return inner->virtualQueryEx(h, a, info);
    }
    uint64_t virtualAllocEx(kvn::NatHandle h, uint64_t a, size_t n, uint32_t ty, uint32_t p) override {
        Changed changed(*this);
        std::lock_guard<FairRecursiveLock> g(lock);
        return inner->virtualAllocEx(h, a, n, ty, p);
    }
    bool getThreadContext(kvn::NatHandle h, kvn::W32Context& c) override {
        return call([&] { return inner->getThreadContext(h, c); });
    }
    bool setThreadContext(kvn::NatHandle h, const kvn::W32Context& c) override {
        return call([&] { return inner->setThreadContext(h, c); });
    }
    uint32_t suspendThread(kvn::NatHandle h) override {
        Changed changed(*this);
        std::lock_guard<FairRecursiveLock> g(lock);
        note("suspend 0x%x", tidOf(h));
        return inner->suspendThread(h);
    }
    uint32_t resumeThread(kvn::NatHandle h) override {
        Changed changed(*this);
        std::lock_guard<FairRecursiveLock> g(lock);
        note("resume 0x%x", tidOf(h));
        return inner->resumeThread(h);
    }
    bool debugBreakProcess(kvn::NatHandle h) override {
        return call([&] {
            note("debugBreakProcess");
            if (failBreakIn) return failWith(127);
            return inner->debugBreakProcess(h);
        });
    }
    bool terminateProcess(kvn::NatHandle h, uint32_t code) override {
        return call([&] {
            note("terminateProcess %u", code);
            if (failTerminate) return failWith(5);
            if (endsBeforeTerminate) inner->terminateProcess(h, 0);
            return inner->terminateProcess(h, code);
        });
    }
    bool getExitCodeProcess(kvn::NatHandle h, uint32_t* code) override {
        return call([&] { return inner->getExitCodeProcess(h, code); });
    }
    bool getExitCodeThread(kvn::NatHandle h, uint32_t* code) override {
        return call([&] { return inner->getExitCodeThread(h, code); });
    }
    bool closeHandle(kvn::NatHandle h) override {
        return call([&] { return inner->closeHandle(h); });
    }
    // The fake's process as the system lets a debugger watch it: its one process handle, which
    // tells when the process has ended.
    kvn::NatHandle duplicateProcessHandle(kvn::NatHandle h, uint32_t) override {
        std::lock_guard<FairRecursiveLock> g(lock);
        uint32_t code = 0;
        return inner->getExitCodeProcess(h, &code) ? h : nullptr;
    }
    uint32_t waitForAnyProcess(const kvn::NatHandle* hs, uint32_t count) override {
        std::lock_guard<FairRecursiveLock> g(lock);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t code = 0;
            if (inner->getExitCodeProcess(hs[i], &code) && code != 259) return i;
        }
        return kvn::kNatWaitTimeout;
    }
    bool getThreadSelectorEntry(kvn::NatHandle h, uint32_t sel, kvn::W32LdtEntry& e) override {
        return call([&] { return inner->getThreadSelectorEntry(h, sel, e); });
    }
    bool processorFeaturePresent(uint32_t f) override {
        return call([&] { return inner->processorFeaturePresent(f); });
    }
    uint32_t lastError() override {
        std::lock_guard<FairRecursiveLock> g(lock);
        uint32_t own = ownError[std::this_thread::get_id()];
        return own ? own : inner->lastError();
    }

private:
    template <typename F>
    bool call(F f) {
        Changed changed(*this);
        std::lock_guard<FairRecursiveLock> g(lock);
        ownError[std::this_thread::get_id()] = 0;
        return f();
    }
    // Marks a call that may have changed the fake once it is done: a blocked wait looks again.
    struct Changed {
        explicit Changed(ProxyW32Debuggee& p) : proxy(p) {}
        ~Changed() {
            {
                std::lock_guard<std::mutex> g(proxy.changeLock);
                ++proxy.changes;
            }
            proxy.changed.notify_all();
        }
        ProxyW32Debuggee& proxy;
    };
    // The blocked wait of the thread that holds the lock: the lock is let go until a change or the
    // deadline.
    bool idleUntilChange(bool forever, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> g(changeLock);
        const uint64_t seen = changes;
        lock.unlock();
        bool moved = true;
        if (forever)
            changed.wait(g, [&] { return changes != seen; });
        else
            moved = changed.wait_until(g, deadline, [&] { return changes != seen; });
        g.unlock();
        lock.lock();
        return moved;
    }
    bool failWith(uint32_t e) {
        ownError[std::this_thread::get_id()] = e;
        return false;
    }
    template <typename... A>
    void note(const char* fmt, A... args) {
        if constexpr (sizeof...(A) == 0) {
            log.push_back(fmt);
        } else {
            char b[96];
            std::snprintf(b, sizeof b, fmt, unsigned(args)...);
            log.push_back(b);
        }
    }
    void fresh() {
        inner = std::make_unique<fakew32::FakeW32Debuggee>();
        inner->idleWait = [this](bool forever, std::chrono::steady_clock::time_point deadline) {
            return idleUntilChange(forever, deadline);
        };
        // Short waits: a call of the test waits for a wait of the event thread to end.
        inner->stepBudget = 20000;
    }
    void restartIfEnded() {
        uint32_t code = 0;
        if (inner->getExitCodeProcess(nullptr, &code) && code != 259) fresh();
    }
    FairRecursiveLock lock;
    std::mutex changeLock;
    std::condition_variable changed;
    uint64_t changes = 0;
    std::unique_ptr<fakew32::FakeW32Debuggee> inner;
    std::vector<std::string> log;
    // The error of each thread's last failed call, as the system keeps it: the event thread's calls
    // in between must not take the test thread's error away.
    std::map<std::thread::id, uint32_t> ownError;
};
