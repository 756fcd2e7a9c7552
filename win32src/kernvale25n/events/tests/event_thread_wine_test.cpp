// The debug-event thread on the operating system's debug calls (a real 64-bit debuggee under
// wine64; its events reach the kernel narrowed to the 32-bit records, no address is looked at).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "W32EvFixture.h"

namespace {

// The system's binding, with the thread of every call noted.
class WineLoggedDebugApi : public kvn::NatDebugApi {
public:
    // Keeps a reference, not a copy, so the wrapped interface must outlive this object.
    explicit WineLoggedDebugApi(kvn::NatDebugApi& in) : inner(in) {}
    // Hands out a copy made under the lock, because other threads may still be adding to the set.
    std::set<std::thread::id> threads() {
        std::lock_guard<std::mutex> g(lock);
        return seen;
    }
    bool createProcessW(const char16_t* a, char16_t* c, bool i, uint32_t f, const char16_t* e, const char16_t* d,
                        const kvn::NatStartupInfo& s, kvn::NatStartedProcess& o) override {
        // Noted before forwarding, so a call counts even while it blocks. It also means that
        // nothing runs between the system call and the caller's lastError() that could change the
        // thread's error code.
        note();
        return inner.createProcessW(a, c, i, f, e, d, s, o);
    }
    bool createProcess(const char* a, char* c, uint32_t f, void* e, const char* d, kvn::NatStartedProcess& o) override {
        note();
        return inner.createProcess(a, c, f, e, d, o);
    }
    // The comma operator notes the thread first and then yields the inner call's result; the
    // one-line forwards below work the same way.
    bool enableDebugPrivilege() override { return note(), inner.enableDebugPrivilege(); }
    // This query, processorFeaturePresent() and lastError() are passed on without a note, so
    // asking them from another thread does not upset the single-thread check at the end of the
    // test.
    bool hasDebugActiveProcessStop() override { return inner.hasDebugActiveProcessStop(); }
    bool flushInstructionCache(kvn::NatHandle h) override { return note(), inner.flushInstructionCache(h); }
    kvn::NatHandle duplicateProcessHandle(kvn::NatHandle h, uint32_t a) override {
        return note(), inner.duplicateProcessHandle(h, a);
    }
    kvn::NatHandle openProcess(uint32_t a, uint32_t p) override { return note(), inner.openProcess(a, p); }
    uint32_t waitForAnyProcess(const kvn::NatHandle* h, uint32_t n) override {
        return note(), inner.waitForAnyProcess(h, n);
    }
    bool debugActiveProcess(uint32_t p) override { return note(), inner.debugActiveProcess(p); }
    bool debugActiveProcessStop(uint32_t p) override { return note(), inner.debugActiveProcessStop(p); }
    // The thread spends its idle time in here; the lock is taken and released inside note(), so
    // threads() can be read during a long wait.
    bool waitForDebugEvent(kvn::W32DebugEvent& e, uint32_t ms) override {
        return note(), inner.waitForDebugEvent(e, ms);
    }
    bool continueDebugEvent(uint32_t p, uint32_t t, uint32_t s) override {
        return note(), inner.continueDebugEvent(p, t, s);
    }
    bool readProcessMemory(kvn::NatHandle h, uint64_t a, void* b, size_t n, size_t* d) override {
        return note(), inner.readProcessMemory(h, a, b, n, d);
    }
    bool writeProcessMemory(kvn::NatHandle h, uint64_t a, const void* b, size_t n, size_t* d) override {
        return note(), inner.writeProcessMemory(h, a, b, n, d);
    }
    bool virtualProtectEx(kvn::NatHandle h, uint64_t a, size_t n, uint32_t p, uint32_t* o) override {
        return note(), inner.virtualProtectEx(h, a, n, p, o);
    }
    size_t virtualQueryEx(kvn::NatHandle h, uint64_t a, kvn::NatMemoryInfo& i) override {
        return note(), inner.virtualQueryEx(h, a, i);
    }
    uint64_t virtualAllocEx(kvn::NatHandle h, uint64_t a, size_t n, uint32_t t, uint32_t p) override {
        return note(), inner.virtualAllocEx(h, a, n, t, p);
    }
    bool getThreadContext(kvn::NatHandle t, kvn::W32Context& c) override {
        return note(), inner.getThreadContext(t, c);
    }
    bool setThreadContext(kvn::NatHandle t, const kvn::W32Context& c) override {
        return note(), inner.setThreadContext(t, c);
    }
    uint32_t suspendThread(kvn::NatHandle t) override { return note(), inner.suspendThread(t); }
    uint32_t resumeThread(kvn::NatHandle t) override { return note(), inner.resumeThread(t); }
    bool debugBreakProcess(kvn::NatHandle p) override { return note(), inner.debugBreakProcess(p); }
    bool terminateProcess(kvn::NatHandle p, uint32_t c) override { return note(), inner.terminateProcess(p, c); }
    bool getExitCodeProcess(kvn::NatHandle p, uint32_t* c) override { return note(), inner.getExitCodeProcess(p, c); }
    bool getExitCodeThread(kvn::NatHandle t, uint32_t* c) override { return note(), inner.getExitCodeThread(t, c); }
    bool closeHandle(kvn::NatHandle h) override { return note(), inner.closeHandle(h); }
    bool processorFeaturePresent(uint32_t f) override { return inner.processorFeaturePresent(f); }
    uint32_t lastError() override { return inner.lastError(); }

private:
    void note() {
        std::lock_guard<std::mutex> g(lock);
        // A set keeps each thread once, however many calls it makes, so one element means one
        // calling thread.
        seen.insert(std::this_thread::get_id());
    }
    kvn::NatDebugApi& inner;
    std::mutex lock;
    std::set<std::thread::id> seen;
};

class W32EvWineTest : public W32EvTest {
protected:
    void SetUp() override {
        W32EvTest::SetUp();
        // Null selects the system's own binding, which the next line fetches and wraps. Without
        // this step the wrapper would forward to the interface the base set-up left in place.
        kvn::setNatDebugApi(nullptr);
        logged = std::make_unique<WineLoggedDebugApi>(kvn::natDebugApi());
        kvn::setNatDebugApi(logged.get());
    }
    // The kernel is given a bare pointer to this object. As a member of the fixture it is
    // destroyed after the test's tear-down has run.
    std::unique_ptr<WineLoggedDebugApi> logged;
};

TEST_F(W32EvWineTest, ARealProgramsEventsArePostedInOrderAndItsExitHasItsCode) {
    startSession(true);
    const std::string exe = testchild::binDir() + "kvn_thread_exit_prog.exe";
    kvn::W32Proc* p = create(exe.c_str(), nullptr);
    ASSERT_NE(p, nullptr) << exe;
    // Under wine a new console comes with a process of its own, a child of the debuggee: its
    // creation is posted as a spawned process's.
    std::map<uint32_t, kvn::W32Proc*> procs{{p->osProcId(), p}};
    std::vector<uint32_t> codes;  // the program's own events
    uint32_t exitCode = 0;
    // Each post is answered before the next is awaited. The bound of 2000 ends a run in which the
    // program's exit never arrives.
    for (size_t i = 0; i < 2000; ++i) {
        ASSERT_TRUE(sync->waitFor(i + 1)) << "after " << codes.size() << " events";
        W32RecordingSync::Post post = sync->at(i);
        // The spawned process is entered before the lookup below, so its own creation post already
        // finds an owner; a post for an unknown pid ends the test.
        if (post.msg == kvn::DBK_EV_WIN32_PROC_CREATE) procs[post.pid] = spawned(post.pid);
        ASSERT_TRUE(procs.count(post.pid)) << post.pid;
        kvn::ContVal_t contVal = kvn::ContVal_CONTINUE;
        // Breakpoints are consumed as handled, while other exceptions go back to the program,
        // whose own handlers may expect them.
        if (post.code == kvn::kW32ExceptionEvent && post.exceptionCode != kvn::kW32Breakpoint)
            contVal = kvn::ContVal_EXCPT_CONTINUE;
        handle(post, procs[post.pid], contVal);
        // Events of the helper process are handled like the rest, so that it can run on, but they
        // stay out of the program's order, and its exit does not end the loop.
        if (post.pid != p->osProcId()) continue;
        codes.push_back(post.code);
        if (post.code == kvn::kW32ExitProcessEvent) {
            EXPECT_EQ(post.msg, kvn::DBK_EV_WIN32_MESSAGE);
            exitCode = post.exitCode;
            break;
        }
    }
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), kvn::kW32CreateProcessEvent);
    EXPECT_EQ(codes.back(), kvn::kW32ExitProcessEvent);
    EXPECT_EQ(exitCode, 7u);
    // A code that never came gives codes.size(), which lies past every real position. With ten
    // events a missing thread exit would be 10, and the check against 9 below would fail, so the
    // comparisons also prove that the events occurred.
    auto firstOf = [&](uint32_t code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
    const auto dll = firstOf(kvn::kW32LoadDllEvent), thread = firstOf(kvn::kW32CreateThreadEvent),
               threadExit = firstOf(kvn::kW32ExitThreadEvent);
    EXPECT_LT(dll, thread);
    EXPECT_LT(thread, threadExit);
    // The thread's exit has to come before the last event, which is the process's exit.
    EXPECT_LT(threadExit, std::ptrdiff_t(codes.size()) - 1);
    // The loop stops as soon as the exit has been handled, while the thread may still be applying
    // that continue, so the count is awaited, not read once.
    ASSERT_TRUE(eventually([&] { return p->_nBlockEventThreadIds == 0; }));
    // Creating the process, waiting and continuing all came from one thread, as Windows ties a
    // debuggee to the thread that started debugging it.
    EXPECT_EQ(logged->threads(), std::set<std::thread::id>{evThread()->runningOn});
}

}  // namespace
