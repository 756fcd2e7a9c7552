// The debug-event thread on the scripted machine: what it posts for each event, which events it
// continues unseen, the continues it applies, detaching, processes that vanish without an exit
// event, what it leaves behind when it ends, and the wait-chain session it keeps from Vista on;
// over the fake debuggee, that it waits for the session rather than the system while its debuggee
// waits for a continue.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "EventPathFixture.h"
#include "FakeW32Debuggee.h"
#include "FakeW32WaitChains.h"
#include "MissingPrerequisite.h"
#include "NatProcFixtures.h"
#include "W32EvFixture.h"

namespace {

// Tests the debug-event thread from both ends: a test queues raw debug events or ends a process,
// waits for the resulting post in the recording sync, answers it with handle(), and then checks
// the system calls the machine noted. The order is fixed: the session starts first, then the
// process is created, and a later event is posted only once the pending one has been handled.
// Counts taken from the call log therefore also prove what the thread did not do. The last tests
// replace the scripted machine with a fake debuggee that runs programs.
kvn::W32DebugEvent w32Event(uint32_t code, uint32_t pid, uint32_t tid) {
    kvn::W32DebugEvent ev{};
    ev.dwDebugEventCode = code;
    ev.dwProcessId = pid;
    ev.dwThreadId = tid;
    return ev;
}

// A thread of a process, as the process's life events would add it.
void w32AddThread(kvn::NatSession& s, kvn::W32Proc* p, uint32_t osTid) {
    p->addThread(new NatTestThread(s, p, s.newDbkThreadId(), osTid));
}

TEST_F(W32EvTest, PostsTheCreatedProcessAsAWin32EventAndASpawnedOneAsAProcessCreation) {
    startSession(false);
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    const uint32_t pid = p->osProcId();
    ASSERT_TRUE(sync->waitFor(1));
    W32RecordingSync::Post first = sync->at(0);
    EXPECT_EQ(first.msg, kvn::DBK_EV_WIN32_MESSAGE);
    EXPECT_EQ(first.code, kvn::kW32CreateProcessEvent);
    EXPECT_EQ(first.pid, pid);
    // The monitored count is the one in force at the post: 1 with the created process, 2 once the
    // child appears, and 1 again in the child's exit post, so an exit is already subtracted when
    // it is posted.
    EXPECT_EQ(first.monitored, 1);
    EXPECT_EQ(first.thread, evThread());
    handle(first, p, kvn::ContVal_CONTINUE);

    // No create() went before this pid, and that is what makes the same kind of event arrive as
    // DBK_EV_WIN32_PROC_CREATE instead of a plain message.
    machine.queueEvent(machine.createEvent(0x900, 0x904));
    ASSERT_TRUE(sync->waitFor(2));
    W32RecordingSync::Post child = sync->at(1);
    EXPECT_EQ(child.msg, kvn::DBK_EV_WIN32_PROC_CREATE);
    EXPECT_EQ(child.pid, 0x900u);
    EXPECT_EQ(child.monitored, 2);
    // The child's process object is fetched after its creation post has arrived, and the same
    // object serves again for its exit below.
    kvn::W32Proc* c = spawned(0x900);
    handle(child, c, kvn::ContVal_CONTINUE);

    machine.queueEvent(w32Event(kvn::kW32ExitProcessEvent, 0x900, 0x904));
    ASSERT_TRUE(sync->waitFor(3));
    W32RecordingSync::Post exit = sync->at(2);
    EXPECT_EQ(exit.msg, kvn::DBK_EV_WIN32_MESSAGE);
    EXPECT_EQ(exit.monitored, 1);
    handle(exit, c, kvn::ContVal_CONTINUE);

    // Each event was continued once, for its own process and thread, after it was handled.
    ASSERT_TRUE(eventually([&] { return machine.named("ContinueDebugEvent").size() == 3; }));
    auto conts = machine.named("ContinueDebugEvent");
    // Each row is a process and thread id. The scripted main thread of the created process is pid
    // + 4; the last two rows are equal because the child's creation and exit both come from thread
    // 0x904.
    const uint32_t expected[][2] = {{pid, pid + 4}, {0x900, 0x904}, {0x900, 0x904}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(conts[i].a, expected[i][0]);
        EXPECT_EQ(conts[i].b, expected[i][1]);
        EXPECT_EQ(conts[i].c, kvn::kW32DbgContinue);
    }
    // An event's thread blocks its process until the continue is applied, so zero on both sides
    // shows that no event is still held.
    EXPECT_EQ(p->_nBlockEventThreadIds, 0);
    EXPECT_EQ(c->_nBlockEventThreadIds, 0);
    // Every wait and every call came from the event thread.
    for (const auto& call : machine.calls()) EXPECT_EQ(call.thread, evThread()->runningOn) << call.name;
    // Windows reports debug events only to the thread that created or attached to the debuggee, so
    // a wait from a second thread would never see them.
    EXPECT_EQ(machine.waitThreads(), std::set<std::thread::id>{evThread()->runningOn});
}

TEST_F(W32EvTest, ContinuesDictionaryLoadsAndIgnoredProcessesUnseen) {
    startSession(false);
    // The setting is made through a static call, so it is not tied to this test's session; the
    // last line of the test changes it again for whatever runs next.
    kvn::W32Proc::setIgnoreDllNameCheck(1);
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(sync->waitFor(1));
    handle(sync->at(0), p, kvn::ContVal_CONTINUE);
    const uint32_t pid = p->osProcId();

    // The image's name: a pointer in the debuggee to its UTF-16 text.
    const std::u16string dic = u"C:\\ime\\IMJP.DIC";
    const uint32_t namePtr = 0x5000, text = 0x5100;
    // The event names its image through two steps: the four bytes at 0x5000 hold 0x5100, and the
    // text starts there. The 15 characters and their terminator take 16 * 2 = 32 bytes.
    machine.poke(namePtr, &text, 4);
    machine.poke(text, dic.c_str(), (dic.size() + 1) * 2);
    kvn::W32DebugEvent load = w32Event(kvn::kW32LoadDllEvent, pid, 0x70);
    load.u.LoadDll.lpImageName = namePtr;
    // Marks the text as UTF-16, matching the two bytes per character written above.
    load.u.LoadDll.fUnicode = 1;
    machine.queueEvent(load);

    // The pid is registered before its first event is queued; otherwise the thread could fetch one
    // of them while the process still counted as an ordinary one.
    evThread()->addIgnoredPid(0xA00);
    // Pairs an event with the status the thread must pass to ContinueDebugEvent for it.
    struct Case {
        kvn::W32DebugEvent ev;
        uint32_t status;
    };
    auto fault = [](uint32_t code, uint32_t firstChance) {
        kvn::W32DebugEvent ev = w32Event(kvn::kW32ExceptionEvent, 0xA00, 0xA04);
        ev.u.Exception.ExceptionRecord.ExceptionCode = code;
        ev.u.Exception.dwFirstChance = firstChance;
        return ev;
    };
    kvn::W32DebugEvent ignoredLoad = w32Event(kvn::kW32LoadDllEvent, 0xA00, 0xA04);
    // A load event hands the debugger an open file handle that the debugger has to close. The
    // event gets a handle from the machine, narrowed to the 32-bit field, so that the close shows
    // up in the call log.
    ignoredLoad.u.LoadDll.hFile = uint32_t(reinterpret_cast<uintptr_t>(machine.handleOf(0xA00)));
    // A first-chance access violation goes back to the program's own handlers as not handled. A
    // breakpoint is swallowed, and so is a second-chance fault (first chance 0). Events that are
    // not exceptions are simply continued. The exit stands last because it takes the pid off the
    // ignored list.
    const Case cases[] = {
        {fault(kvn::kW32AccessViolation, 1), kvn::kW32DbgExceptionNotHandled},
        {fault(kvn::kW32Breakpoint, 1), kvn::kW32DbgContinue},
        {fault(kvn::kW32AccessViolation, 0), kvn::kW32DbgContinue},
        {ignoredLoad, kvn::kW32DbgContinue},
        {w32Event(kvn::kW32ExitProcessEvent, 0xA00, 0xA04), kvn::kW32DbgContinue},
    };
    for (const Case& c : cases) machine.queueEvent(c.ev);
    // Seven continues in all: one for the creation, one for the dictionary load and five for the
    // cases. Hence index 1 is the dictionary and case i is found at 2 + i.
    ASSERT_TRUE(eventually([&] { return machine.named("ContinueDebugEvent").size() == 2 + std::size(cases); }));
    auto conts = machine.named("ContinueDebugEvent");
    EXPECT_EQ(conts[1].a, pid);
    EXPECT_EQ(conts[1].c, kvn::kW32DbgContinue);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(conts[2 + i].a, 0xA00u);
        EXPECT_EQ(conts[2 + i].c, cases[i].status);
    }
    EXPECT_FALSE(machine.named("CloseHandle").empty());  // the ignored load's image file
    EXPECT_FALSE(evThread()->isIgnoredPid(0xA00));       // its exit ends the ignoring
    // Just the creation was posted; the other six events were continued without the session
    // hearing of them.
    EXPECT_EQ(sync->count(), 1u);
    kvn::W32Proc::setIgnoreDllNameCheck(-1);
}

TEST_F(W32EvTest, AFailedPostIsTriedAgainBeforeTheThreadWaitsForItsHandling) {
    startSession(false);
    // Set before create(), because the creation event is the first post the thread attempts.
    sync->failures = 3;
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    // A later event is there while the posts fail: it must not be fetched over the pending one.
    machine.queueEvent(w32Event(kvn::kW32DebugStringEvent, p->osProcId(), p->osProcId() + 4));
    ASSERT_TRUE(sync->waitFor(1));
    EXPECT_EQ(sync->failed, 3);
    W32RecordingSync::Post post = sync->at(0);
    EXPECT_EQ(post.code, kvn::kW32CreateProcessEvent);
    // A single wait shows that the queued debug string was still with the system after three
    // failed posts and the successful fourth.
    EXPECT_EQ(machine.named("WaitForDebugEvent").size(), 1u);
    handle(post, p, kvn::ContVal_CONTINUE);
    ASSERT_TRUE(sync->waitFor(2));
    EXPECT_EQ(sync->at(1).code, kvn::kW32DebugStringEvent);
    handle(sync->at(1), p, kvn::ContVal_CONTINUE);
    ASSERT_TRUE(eventually([&] { return machine.named("ContinueDebugEvent").size() == 2; }));
}

TEST_F(W32EvTest, AProcessThatEndsWithoutAnEventIsReportedWithItsExitCode) {
    // The argument is the Vista switch, as the wait-chain test further down passes it.
    startSession(true);
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(sync->waitFor(1));
    // The thread keeps a process handle of its own, through which it can notice an end that no
    // debug event announces.
    EXPECT_EQ(machine.named("DuplicateHandle").size(), 1u);
    const uint32_t pid = p->osProcId();
    // The system supplies no thread id for an end without an event. The process is given a thread
    // 0x88 here, and the made-up exit below must carry exactly that id.
    p->_procState = DbkPState_MAPPED;
    w32AddThread(*session, p, 0x88);
    handle(sync->at(0), p, kvn::ContVal_CONTINUE);

    // Ends the process with code 7 and queues no exit event, so the next post can only come from
    // the watch on the process handle.
    machine.endProcess(pid, 7);
    ASSERT_TRUE(sync->waitFor(2));
    W32RecordingSync::Post exit = sync->at(1);
    EXPECT_EQ(exit.msg, kvn::DBK_EV_WIN32_MESSAGE);
    EXPECT_EQ(exit.code, kvn::kW32ExitProcessEvent);
    EXPECT_EQ(exit.pid, pid);
    EXPECT_EQ(exit.tid, 0x88u);
    EXPECT_EQ(exit.exitCode, 7u);
    EXPECT_TRUE(exit.synthetic);
    handle(exit, p, kvn::ContVal_CONTINUE);
    // The made-up exit is never continued with the OS.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(machine.named("ContinueDebugEvent").size(), 1u);
    // The ended pid must leave the watch list, since a process handle stays signalled after the
    // end and would be found again at the next look.
    EXPECT_TRUE(evThread()->watchedPids.empty());
}

TEST_F(W32EvTest, AmongSeventyWatchedProcessesTheSixtyEighthThatEndedIsFound) {
    startSession(true);
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(sync->waitFor(1));
    handle(sync->at(0), p, kvn::ContVal_CONTINUE);
    // The first process counts as number one, so i = 1 to 69 brings the total to 70. Post i
    // belongs to process i + 1, and each is handled before the next event is queued.
    for (uint32_t i = 1; i < 70; ++i) {
        machine.queueEvent(machine.createEvent(0x1000 + 8 * i, 0x1004 + 8 * i));
        ASSERT_TRUE(sync->waitFor(i + 1));
        handle(sync->at(i), nullptr, kvn::ContVal_CONTINUE);
    }
    ASSERT_TRUE(eventually([&] { return evThread()->watchedPids.size() == 70; }));
    // The 68th process has i = 67: pid 0x1000 + 536 = 0x1218 and thread 0x121C. It lies beyond the
    // first 64, so a thread that looked at one full group of handles would miss it.
    const uint32_t pid68 = 0x1000 + 8 * 67;
    kvn::W32Proc* c = spawned(pid68);
    c->_procState = DbkPState_MAPPED;
    w32AddThread(*session, c, 0x1004 + 8 * 67);
    machine.endProcess(pid68, 7);
    // Seventy creation posts come first, which makes the exit the 71st post, at index 70.
    ASSERT_TRUE(sync->waitFor(71));
    W32RecordingSync::Post exit = sync->at(70);
    EXPECT_EQ(exit.pid, pid68);
    EXPECT_EQ(exit.exitCode, 7u);
    EXPECT_EQ(evThread()->watchedPids.size(), 69u);
    // WaitForMultipleObjects accepts at most 64 handles, so seventy processes have to be looked at
    // in more than one call.
    for (const auto& w : machine.named("WaitForMultipleObjects")) EXPECT_LE(w.a, 64u);
}

TEST_F(W32EvTest, DetachContinuesStopsDebuggingAndReportsAnExitThatIsNotContinued) {
    startSession(true);
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(sync->waitFor(1));
    const uint32_t pid = p->osProcId();
    p->_procState = DbkPState_MAPPED;
    w32AddThread(*session, p, pid + 4);
    // The event stays pending (no continue queued) and the process is detached.
    {
        W32RecordingSync::Post post = sync->at(0);
        // Does by hand what a handled event needs, but leaves out the continue: the thread id is
        // marked as blocking, so the detach finds an event still pending.
        p->pushBlockingThread(post.tid);
        p->detachPending = true;
        p->continueOnDetach = true;
        // The flags are set before the process is handed over, and the request is in place before
        // the wake event is signalled. In another order the thread could wake and find no request,
        // or one without its flags.
        evThread()->detachRequest.exchange(p);
        kvn::SetEvent(post.thread->wakeEvent);
    }
    ASSERT_TRUE(sync->waitFor(2));
    W32RecordingSync::Post exit = sync->at(1);
    EXPECT_EQ(exit.code, kvn::kW32ExitProcessEvent);
    EXPECT_TRUE(exit.synthetic);
    EXPECT_EQ(exit.monitored, 0);
    // Restricts the log to the calls whose order matters. TerminateProcess is among them although
    // it is not expected, so that a termination would break the comparison.
    const std::set<std::string> watched = {"CreateProcessW",        "DuplicateHandle",        "ContinueDebugEvent",
                                           "FlushInstructionCache", "DebugActiveProcessStop", "TerminateProcess"};
    std::vector<std::string> order;
    for (const auto& c : machine.calls())
        if (watched.count(c.name)) order.push_back(c.name);
    // The pending event is continued before debugging stops, with the instruction cache flushed in
    // between.
    const std::vector<std::string> expected = {"CreateProcessW", "DuplicateHandle", "ContinueDebugEvent",
                                               "FlushInstructionCache", "DebugActiveProcessStop"};
    EXPECT_EQ(order, expected);
    handle(exit, p, kvn::ContVal_CONTINUE);
    // Gives a wrong second continue time to appear; the one counted belongs to the creation event.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(machine.named("ContinueDebugEvent").size(), 1u);
    // The debuggee outlives the session.
    session->destruct();
    // The pointer is cleared as soon as the reference is given up, so nothing can use the session
    // through it afterwards.
    session->Release();
    session = nullptr;
    EXPECT_TRUE(machine.named("TerminateProcess").empty());
}

// A released process whose detach is pending: the thread stops debugging it, and ends it with 99
// when it cannot.
TEST_F(W32EvTest, AFailedDetachAtReleaseEndsTheDebuggeeWith99) {
    struct Case {
        const char* what;
        // The first flag says whether the system offers the detach call, the second whether that
        // call fails, and the last whether the debuggee must be terminated as a result.
        bool hasStop, stopFails, ended;
    };
    const Case cases[] = {
        {"the detach works", true, false, false},
        {"the detach fails", true, true, true},
        {"kernel32 cannot detach", false, false, true},
    };
    startSession(false);
    // All cases share one session and one log. Each adds one post and one continue, so the running
    // number serves as the expected count for both.
    size_t posts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvn::W32Proc* p = create();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(sync->waitFor(++posts));
        handle(sync->at(posts - 1), p, kvn::ContVal_CONTINUE);
        // The release must not overtake the creation event: the case begins only when its continue
        // has been applied and nothing is pending.
        ASSERT_TRUE(eventually([&] { return continuesApplied() == posts; }));
        ASSERT_EQ(machine.named("ContinueDebugEvent").size(), posts);
        const uint32_t pid = p->osProcId();
        // TerminateProcess works on a handle, not on a pid; the create info holds one here,
        // narrowed to 32 bits.
        p->procCreateInfo.hProcess = uint32_t(reinterpret_cast<uintptr_t>(machine.handleOf(pid)));
        p->detachPending = true;
        // The machine's behaviour is chosen before the release, because the thread may act on it
        // at once.
        machine.hasStop = c.hasStop;
        machine.stopFails = c.stopFails;
        const size_t stopsBefore = machine.named("DebugActiveProcessStop").size();
        const size_t termsBefore = machine.named("TerminateProcess").size();
        // The process leaves the session's list before its reference is dropped, so that the list
        // does not keep a pointer to a released object.
        session->procList.unlink(p);
        p->DbkRelease();
        // The last call the thread makes for the case.
        ASSERT_TRUE(eventually([&] {
            return c.ended ? machine.named("TerminateProcess").size() > termsBefore
                           : machine.named("DebugActiveProcessStop").size() > stopsBefore;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing else comes
        auto stops = machine.named("DebugActiveProcessStop");
        // A failing detach is still a logged call. With no detach call in the system none is made,
        // and the thread goes straight to termination.
        EXPECT_EQ(stops.size(), stopsBefore + (c.hasStop ? 1 : 0));
        if (c.hasStop) {
            EXPECT_EQ(stops.back().a, pid);
        }
        auto term = machine.named("TerminateProcess");
        ASSERT_EQ(term.size(), termsBefore + (c.ended ? 1 : 0));
        if (c.ended) {
            EXPECT_EQ(term.back().a, pid);
            EXPECT_EQ(term.back().b, 99u);
        }
    }
    // Puts back a detach that exists and works for whatever still runs after the loop.
    machine.hasStop = true;
    machine.stopFails = false;
}

TEST_F(W32EvTest, AtItsEndTheThreadEndsCreatedDebuggeesAndDetachesAttachedOnes) {
    startSession(true);
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(sync->waitFor(1));
    handle(sync->at(0), p, kvn::ContVal_CONTINUE);
    auto* a = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    // Attaches by pid and must return 0. The process is then handed to the session before its
    // creation event is queued, so the event finds an owner.
    ASSERT_EQ(a->initAttach(0xB00, DbkPCreate_ATTACH), 0u);
    session->acceptProcess(a, 0, false, nullptr);
    machine.queueEvent(machine.createEvent(0xB00, 0xB04));
    ASSERT_TRUE(sync->waitFor(2));
    EXPECT_EQ(sync->at(1).msg, kvn::DBK_EV_WIN32_MESSAGE);  // the attach's own process
    handle(sync->at(1), a, kvn::ContVal_CONTINUE);
    ASSERT_TRUE(eventually([&] { return machine.named("ContinueDebugEvent").size() == 2; }));
    // Read now, because the process object must not be touched after the session is gone.
    const uint32_t created = p->osProcId();
    session->destruct();
    session->Release();
    session = nullptr;
    auto stops = machine.named("DebugActiveProcessStop");
    // Both debuggees are detached, but only the one the session created is also terminated. Its
    // exit code is 0xFFFFFFFF, unlike the 99 of a detach that failed at release.
    ASSERT_EQ(stops.size(), 2u);
    auto term = machine.named("TerminateProcess");
    ASSERT_EQ(term.size(), 1u);
    EXPECT_EQ(term[0].a, created);
    EXPECT_EQ(term[0].b, 0xFFFFFFFFu);
}

TEST_F(W32EvTest, FromVistaOnTheThreadKeepsAWaitChainSessionForItsLifetime) {
    for (bool vista : {false, true}) {
        SCOPED_TRACE(vista);
        kvn::natResetDeadProcessScan();
        // Built anew in each round, so its counters start at zero, and it lives until the end of
        // the round, after the session has closed.
        WctMachine wct;
        // The call log runs on across both rounds, so the continue is counted from here.
        const size_t continued = machine.named("ContinueDebugEvent").size();
        startSession(vista);
        kvn::W32Proc* p = create();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(sync->waitFor(1));
        // Checked at the first post: the wait-chain session is already open before any event is
        // handled.
        EXPECT_EQ(wct.opens.load(), vista ? 1 : 0);
        EXPECT_EQ(session->waitChainInfo.session, vista ? &wct.wctSession : nullptr);
        handle(sync->at(0), p, kvn::ContVal_CONTINUE);
        ASSERT_TRUE(eventually([&] { return machine.named("ContinueDebugEvent").size() == continued + 1; }));
        session->destruct();
        session->Release();
        session = nullptr;
        EXPECT_EQ(wct.closes.load(), vista ? 1 : 0);
        // Releasing the session also gives back the library, exactly once; before Vista nothing is
        // opened, closed or freed.
        EXPECT_EQ(wct.freed, vista ? std::vector<void*>{&wct.advapi32} : std::vector<void*>{});
    }
}

#ifndef _WIN32

// The fake 32-bit debuggee runs an i686 program: its events reach the window in the OS's order and
// its exit carries the program's code.
class W32EvFakeTest : public W32EvTest {
protected:
    void SetUp() override {
        W32EvTest::SetUp();
        // Comes after the base set-up so that the fake takes the place of the debug interface
        // chosen there, and before a session starts to use it.
        kvn::setNatDebugApi(&fake);
    }
    fakew32::FakeW32Debuggee fake;
};

TEST_F(W32EvFakeTest, RunsAnI686ProgramFromItsCreationToItsExit) {
    if (!fakew32::FakeW32Debuggee::executes()) SKIP_OR_FAIL_MISSING("unicorn (libunicorn-dev)");
    if (!std::ifstream(FAKE_W32_MINGW_PROG)) SKIP_OR_FAIL_MISSING("i686-w64-mingw32-gcc");
    startSession(false);
    kvn::W32Proc* p = create(FAKE_W32_MINGW_PROG, nullptr);
    ASSERT_NE(p, nullptr) << fake.loadError();
    std::vector<uint32_t> codes;
    uint32_t exitCode = 0;
    // The loop ends at a nonzero exit code, which works because the program ends with 5. The limit
    // of 50 stops a run whose exit never comes.
    for (size_t i = 0; i < 50 && exitCode == 0; ++i) {
        ASSERT_TRUE(sync->waitFor(i + 1));
        W32RecordingSync::Post post = sync->at(i);
        EXPECT_EQ(post.msg, kvn::DBK_EV_WIN32_MESSAGE);
        EXPECT_EQ(post.pid, p->osProcId());
        codes.push_back(post.code);
        if (post.code == kvn::kW32ExitProcessEvent) exitCode = post.exitCode;
        // Each event has to be answered before the debuggee can run on to the next one.
        handle(post, p, kvn::ContVal_CONTINUE);
    }
    const std::vector<uint32_t> expected = {kvn::kW32CreateProcessEvent, kvn::kW32LoadDllEvent, kvn::kW32ExceptionEvent,
                                            kvn::kW32DebugStringEvent, kvn::kW32ExitProcessEvent};
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(exitCode, 5u);
    EXPECT_EQ(evThread()->nProcsMonitored.load(), 0);
}

// The seam over the fake that notes every wait for an event the thread makes while the debuggee's
// event still waits for its continue.
class HeldWaitsDebuggee : public ProxyW32Debuggee {
public:
    bool waitForDebugEvent(kvn::W32DebugEvent& ev, uint32_t ms) override {
        bool held = false;
        // The state is read under the fake's lock and noted under a separate one, and both are
        // free again before the wait. Holding either through the wait would stall the test's own
        // reads.
        underLock([&](fakew32::FakeW32Debuggee& f) { held = f.eventOutstanding(); });
        {
            std::lock_guard<std::mutex> g(notes);
            ++waits;
            if (held) heldWaits.push_back(ms);
        }
        return ProxyW32Debuggee::waitForDebugEvent(ev, ms);
    }
    std::vector<uint32_t> waitsWhileHeld() {
        // Returns a copy made under the lock, since the event thread may add to the list
        // meanwhile.
        std::lock_guard<std::mutex> g(notes);
        return heldWaits;
    }
    std::mutex notes;
    std::vector<uint32_t> heldWaits;
    int waits = 0;
};

class W32EvHeldTest : public EventPathTest {
protected:
    // Makes the base fixture run its debuggee through the noting seam.
    ProxyW32Debuggee* debuggee() override { return &held; }
    HeldWaitsDebuggee held;
};

TEST_F(W32EvHeldTest, WhileTheDebuggeeWaitsForItsContinueTheThreadWaitsForTheSessionNotTheSystem) {
    if (!runnable(FAKE_W32_SCENES)) return;
    kvn::W32Proc* p = startStopped(FAKE_W32_SCENES);
    ASSERT_NE(p, nullptr);
    // The stopped debuggee stays so for a while: the system has nothing to report meanwhile, and
    // a wait for it would hold the client's next command back until it timed out.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The address and the stop count are taken before the step, so that the wait below cannot be
    // satisfied by the stop that is already there.
    const uint32_t pc = firstThread()->context->currIp();
    const size_t before = procClient.stops();
    // Looks at the top two bits of the result alone: any value from 0x40000000 to 0x7FFFFFFF
    // passes.
    ASSERT_EQ(uint32_t(firstThread()->instrStep()) >> 30, 1u);
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() > before; }));
    EXPECT_NE(firstThread()->context->currIp(), pc) << "the step ran";
    // The debuggee is stopped again after the step; this gives the thread time to make a wrong
    // wait in that state too.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (uint32_t ms : held.waitsWhileHeld()) EXPECT_EQ(ms, 0u) << "at most a look at the system, no wait";
    EXPECT_GT(held.waits, 0) << "the thread waited for the system while the debuggee ran";
}

#endif

}  // namespace
