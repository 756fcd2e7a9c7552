// A poll-mode session on the scripted machine whose window side the test plays: the posts of the
// debug-event thread are recorded with the event they carry, continues are queued through the
// continue hook and applied by the thread, and the test says when an event has been handled.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "BackEndHooks.h"
#include "DbkEventSyncHandler.h"
#include "NatRecordingClient.h"
#include "NatSession.h"
#include "PlatformVersion.h"
#include "ScriptedW32Machine.h"
#include "W32EvThread.h"
#include "W32Proc.h"

class W32RecordingSync : public kvn::DbkEventSyncHandler {
public:
    struct Post {
        uint32_t msg = 0;
        uintptr_t wParam = 0;
        kvn::W32EvThread* thread = nullptr;
        uint32_t code = 0, pid = 0, tid = 0, exitCode = 0, exceptionCode = 0;
        bool synthetic = false;
        int32_t monitored = 0;
    };
    explicit W32RecordingSync(kvn::NatSession& s) : DbkEventSyncHandler(s) {}
    bool init() override { return true; }
    bool processEvents() override { return true; }
    bool waitForNextCallback(uint32_t) override { return false; }
    bool post(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        auto* t = reinterpret_cast<kvn::W32EvThread*>(lParam);
        std::lock_guard<std::mutex> g(lock);
        if (failures > 0) {
            --failures;
            ++failed;
            return false;
        }
        Post p;
        p.msg = msg;
        p.wParam = wParam;
        p.thread = t;
        p.code = t->osEvent.dwDebugEventCode;
        p.pid = t->evPid;
        p.tid = t->evTid;
        p.synthetic = t->syntheticEvent;
        p.monitored = t->nProcsMonitored.load();
        p.exitCode = p.code == kvn::kW32ExitProcessEvent ? t->osEvent.u.ExitProcess.dwExitCode : 0;
        p.exceptionCode = p.code == kvn::kW32ExceptionEvent ? t->osEvent.u.Exception.ExceptionRecord.ExceptionCode : 0;
        posts.push_back(p);
        changed.notify_all();
        return true;
    }
    // Waits until n posts have come (false after 10 s).
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(10), [&] { return posts.size() >= n; });
    }
    Post at(size_t i) {
        std::lock_guard<std::mutex> g(lock);
        return posts.at(i);
    }
    size_t count() {
        std::lock_guard<std::mutex> g(lock);
        return posts.size();
    }
    int failures = 0;
    int failed = 0;

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Post> posts;
};

class W32EvTest : public ::testing::Test {
protected:
    void SetUp() override {
        self() = this;
        savedHooks = kvn::backEnd();
        savedVersion = kvn::platformVersion;
        kvn::backEnd().applyContinues = [](kvn::NatSession&) -> uint32_t {
            self()->applyQueued();
            return 0;
        };
        saved = kvn::setNatDebugApi(&machine);
        kvn::natResetDeadProcessScan();
    }
    // Starts the session; on a platform from Windows Vista on, ended debuggees are looked for.
    void startSession(bool vista) {
        kvn::platformVersion = vista ? &W32EvTest::vistaVersion : &W32EvTest::xpVersion;
        session = new kvn::NatSession;
        kvn::NatSession::setCurrent(session);
        ASSERT_EQ(session->start(&client, DbkEventSync_POLL, nullptr), S_OK);
        sync = new W32RecordingSync(*session);
        delete session->eventSyncHandler;
        session->eventSyncHandler = sync;
    }
    void TearDown() override {
        // No assertion or warning was reported to the client.
        for (const auto& box : client.boxes) ADD_FAILURE() << box.text;
        if (session) {
            session->destruct();
            session->Release();
        }
        kvn::setNatDebugApi(saved);
        kvn::backEnd() = savedHooks;
        kvn::platformVersion = savedVersion;
        kvn::natResetDeadProcessScan();
        self() = nullptr;
    }

    // A created debuggee of the session (listed as the session lists it).
    kvn::W32Proc* create(const char* path = "C:\\d\\p.exe", const char* args = "a b") {
        auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
        std::string pa(path), ar(args ? args : "");
        const uint32_t rc = p->init(pa.data(), args ? ar.data() : nullptr, nullptr, nullptr);
        EXPECT_EQ(session->acceptProcess(p, rc, false, nullptr), rc);
        return rc == 0 ? p : nullptr;
    }
    // A process the debuggee spawned, as the window makes it for a 1816 post.
    kvn::W32Proc* spawned(uint32_t pid) {
        auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
        EXPECT_EQ(p->initAttach(pid, DbkPCreate_SPAWN), 0u);
        session->acceptProcess(p, 0, false, nullptr);
        return p;
    }
    // The window's part for a post: the event's thread awaits its continue, the continue is queued
    // and the event thread is told that the event has been handled.
    void handle(const W32RecordingSync::Post& post, kvn::W32Proc* proc, kvn::ContVal_t contVal) {
        {
            std::lock_guard<std::mutex> g(queueLock);
            if (proc) {
                proc->pushBlockingThread(post.tid);
                queued.emplace_back(proc, contVal);
            }
        }
        kvn::SetEvent(post.thread->wakeEvent);
    }
    // The continues the event thread has applied to the end: the system's continue is recorded before
    // the process has let go of its event, so a test that next releases the process waits for this.
    size_t continuesApplied() const { return applied.load(); }
    kvn::W32EvThread* evThread() { return static_cast<kvn::W32EvThread*>(session->currEvThread); }
    // Waits until cond holds (false after 10 s).
    template <typename Cond>
    static bool eventually(Cond cond) {
        for (int i = 0; i < 2000; ++i) {
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return cond();
    }

    ScriptedW32Machine machine;
    NatRecordingClient client;
    kvn::NatSession* session = nullptr;
    W32RecordingSync* sync = nullptr;

private:
    void applyQueued() {
        std::vector<std::pair<kvn::W32Proc*, kvn::ContVal_t>> now;
        {
            std::lock_guard<std::mutex> g(queueLock);
            now.swap(queued);
        }
        for (auto& [proc, contVal] : now) {
            proc->applyContinue(contVal);
            ++applied;
        }
    }
    static kvn::NatPlatformVersion vistaVersion() { return {0x17700006u, 6, 0}; }
    static kvn::NatPlatformVersion xpVersion() { return {0x0A280105u, 5, 1}; }
    static W32EvTest*& self() {
        static W32EvTest* current = nullptr;
        return current;
    }
    std::mutex queueLock;
    std::vector<std::pair<kvn::W32Proc*, kvn::ContVal_t>> queued;
    std::atomic<size_t> applied{0};
    kvn::NatBackEnd savedHooks;
    kvn::NatPlatformVersionFn savedVersion = nullptr;
    kvn::NatDebugApi* saved = nullptr;
};
