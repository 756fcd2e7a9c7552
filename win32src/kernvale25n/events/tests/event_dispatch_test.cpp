// The native event dispatch: the handler list's order and its reduce and advance events, the
// continue decisions that reach the debug-event thread before a stop is reported, and the
// synchronisation window's queue, peer checks and declined spawns, on the scripted machine.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ContinueParms.h"
#include "EvHndlrs.h"
#include "EvRecordingHndlr.h"
#include "FakeW32Debuggee.h"
#include "FakeW32ProcTable.h"
#include "MissingPrerequisite.h"
#include "LogEvMgr.h"
#include "NatProcFixtures.h"
#include "SynchWndProc.h"
#include "W32EvFixture.h"
#include "XenoNotify.h"

namespace {

using Strings = std::vector<std::string>;

// A thread client that notes, at each notice, how many events the OS had been told to continue.
class ContinueCountingClient : public NatTestThreadClient {
public:
    explicit ContinueCountingClient(ScriptedW32Machine& m) : machine(m) {}
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        continuesAtNotice.push_back(machine.named("ContinueDebugEvent").size());
        if (session) inProgressAtNotice.push_back(session->eventInProgress);
        return NatTestThreadClient::ntfyThread(ev);
    }
    ScriptedW32Machine& machine;
    std::vector<size_t> continuesAtNotice;
    kvn::NatSession* session = nullptr;
    std::vector<uint32_t> inProgressAtNotice;
};

// What the session's window would receive.
class CapturingSync : public kvn::DbkEventSyncHandler {
public:
    explicit CapturingSync(kvn::NatSession& s) : DbkEventSyncHandler(s) {}
    bool init() override { return true; }
    bool processEvents() override { return true; }
    bool waitForNextCallback(uint32_t) override { return false; }
    bool post(uint32_t m, uintptr_t w, intptr_t l) override {
        msg = m, wParam = w, lParam = l;
        return true;
    }
    uint32_t msg = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class EvDispatchTest : public W32EvTest {
public:
    void SetUp() override {
        W32EvTest::SetUp();
        kvn::fillContinueHooks(kvn::backEnd());
        kvn::fillDispatchHooks(kvn::backEnd());
        startSession(false);
    }
    void TearDown() override {
        kvn::natXenoProcStart = kvn::xenoWindowStart();
        W32EvTest::TearDown();
    }
    // The process's own handlers leave: the list holds only what the test adds.
    static void bareList(kvn::W32Proc* p) {
        for (kvn::EvHndlr* h : {p->runHndlr, p->defHndlr}) p->evHndlrs->delHndlr(h, false);
        p->runHndlr = p->defHndlr = nullptr;
    }
    // A created process with a bare list.
    kvn::W32Proc* create(const char* path = "C:\\d\\p.exe", const char* args = "a b") {
        kvn::W32Proc* p = W32EvTest::create(path, args);
        if (p) bareList(p);
        return p;
    }
    // A listed process with one thread (os id pid + 4), as its creation event would leave it.
    kvn::W32Proc* listed(uint32_t pid) {
        auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
        bareList(p);
        p->procInfo.processId = pid;
        session->acceptProcess(p, 0, false, nullptr);
        addThread(p, pid + 4);
        return p;
    }
    NatTestThread* addThread(kvn::W32Proc* p, uint32_t osTid, IDbkThreadClntOps* ops = nullptr) {
        auto* t = new NatTestThread(*session, p, session->newDbkThreadId(), osTid, ops);
        p->addThread(t);
        return t;
    }
    kvn::DbgEvent osEvent(uint32_t code, uint32_t pid, uint32_t tid) {
        kvn::DbgEvent ev;
        ev.iDbk = session;
        ev.group = kvn::DbgEvent::WIN32_EV;
        ev.code = code;
        ev.pid = pid;
        ev.tid = tid;
        return ev;
    }
    // The window's handling of the event thread's post i.
    void dispatchPost(size_t i) {
        ASSERT_TRUE(sync->waitFor(i + 1));
        W32RecordingSync::Post post = sync->at(i);
        kvn::synchWndProc(*session, nullptr, post.msg, 0, intptr_t(post.thread));
    }
    std::vector<std::unique_ptr<EvRecordingHndlr>> owned;
    Strings log;
    EvRecordingHndlr* hndlr(kvn::W32Proc* p, const char* name, uint32_t mask, EvRecordingHndlr::Action a = nullptr) {
        owned.push_back(std::make_unique<EvRecordingHndlr>(p, log, name, mask, std::move(a)));
        return owned.back().get();
    }
};

// Every case is dispatched with a record of an event thread that never runs: none of them queues
// a decision, so none waits for the decisions to be applied.
TEST_F(EvDispatchTest, TheListOffersEventsNewestFirstAndDeliversReduceAndAdvanceEvents) {
    constexpr uint32_t W = 2, R = 8, A = 16;
    kvn::DbgEvThread idle(2, "idle", *session, [](kvn::DbgEvThread&) -> uint32_t { return 0; });
    struct Case {
        const char* name;
        // Adds the handlers and answers the events to dispatch in turn.
        std::function<std::vector<kvn::DbgEvent*>(EvDispatchTest&, kvn::W32Proc*, kvn::EvHndlrs&)> setUp;
        Strings expected;
    };
    std::vector<std::unique_ptr<kvn::DbgEvent>> events;
    auto win32 = [&](EvDispatchTest& t, kvn::W32Proc* p) {
        events.push_back(
            std::make_unique<kvn::DbgEvent>(t.osEvent(kvn::kW32DebugStringEvent, p->osProcId(), p->osProcId() + 4)));
        return events.back().get();
    };
    const Case cases[] = {
        {"newest first, until one handles it",
         [&](EvDispatchTest& t, kvn::W32Proc* p, kvn::EvHndlrs& l) {
             l.addHndlr(t.hndlr(p, "old", W, [](kvn::DbgEvent&) { return kvn::kEvHandled; }));
             l.addHndlr(t.hndlr(p, "mid", W));
             l.addHndlr(t.hndlr(p, "new", W));
             l.addHndlr(t.hndlr(p, "reduceOnly", R));
             return std::vector<kvn::DbgEvent*>{win32(t, p)};
         },
         {"new", "mid", "old"}},
        {"a handler started during an advance waits for the next event",
         [&](EvDispatchTest& t, kvn::W32Proc* p, kvn::EvHndlrs& l) {
             EvRecordingHndlr* late = t.hndlr(p, "late", W);
             l.addHndlr(t.hndlr(p, "first", W, [&l, late](kvn::DbgEvent&) {
                 if (l.isHndlr(late)) return kvn::kEvHandled;
                 l.addHndlr(late);
                 return kvn::kEvHandled;
             }));
             return std::vector<kvn::DbgEvent*>{win32(t, p), win32(t, p)};
         },
         {"first", "late", "first"}},
        {"every reduce instance is delivered; a completed target is skipped",
         [&](EvDispatchTest& t, kvn::W32Proc* p, kvn::EvHndlrs& l) {
             l.addHndlr(t.hndlr(p, "older", W));
             EvRecordingHndlr* a = t.hndlr(p, "a", R, [](kvn::DbgEvent&) { return kvn::kEvHandled; });
             EvRecordingHndlr* done = t.hndlr(p, "done", R);
             EvRecordingHndlr* b = t.hndlr(p, "b", R);
             for (auto* h : {a, done, b}) l.addHndlr(h);
             done->state = kvn::EvHndlrState_COMPLETED;
             l.addHndlr(t.hndlr(p, "reducer", W, [p, a, done, b](kvn::DbgEvent& ev) {
                 kvn::NatThread* th = ev.threadOf();
                 for (auto* h : {a, done, b}) ev.reduce(nullptr, h, kvn::ReduceVal_AT_BKPT, p, th);
                 return kvn::kEvReduced;
             }));
             return std::vector<kvn::DbgEvent*>{win32(t, p)};
         },
         {"reducer", "a:reduce", "b:reduce"}},
        {"an advance reaches only its handler, and only with the advance bit",
         [&](EvDispatchTest& t, kvn::W32Proc* p, kvn::EvHndlrs& l) {
             EvRecordingHndlr* takes = t.hndlr(p, "takes", A | W);
             EvRecordingHndlr* refuses = t.hndlr(p, "refuses", W);
             l.addHndlr(takes);
             l.addHndlr(refuses);
             l.addHndlr(t.hndlr(p, "bystander", A | W));
             events.push_back(std::make_unique<kvn::DbgEvent>());
             events.back()->setAdvance(takes, 7, p, nullptr);
             kvn::DbgEvent* first = events.back().get();
             events.push_back(std::make_unique<kvn::DbgEvent>());
             events.back()->setAdvance(refuses, 7, p, nullptr);
             return std::vector<kvn::DbgEvent*>{first, events.back().get()};
         },
         {"takes:advance"}},
    };
    uint32_t pid = 0x300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        kvn::W32Proc* p = listed(pid += 0x10);
        for (kvn::DbgEvent* ev : c.setUp(*this, p, *p->evHndlrs)) p->evHndlrs->doEvent(idle, *ev);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(continueParmsOf(*session).nPending(), 0);
        p->evHndlrs->procGone();
    }
}

TEST_F(EvDispatchTest, AHandlerThatCompletesAtItsStartIsNotKeptAndFreedOnlyWhenTheListOwnsIt) {
    kvn::W32Proc* p = listed(0x300);
    int destroyed = 0;
    EvRecordingHndlr kept(p, log, "notOwned", 2);
    kept.startAs = kvn::EvHndlrState_COMPLETED;
    kept.destroyed = &destroyed;
    p->evHndlrs->addHndlr(&kept);
    EXPECT_FALSE(p->evHndlrs->isHndlr(&kept));
    EXPECT_EQ(destroyed, 0);
    auto* owned = new EvRecordingHndlr(p, log, "owned", 2, nullptr, true);
    owned->startAs = kvn::EvHndlrState_COMPLETED;
    owned->destroyed = &destroyed;
    p->evHndlrs->addHndlr(owned);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(p->evHndlrs->firstHndlr(), nullptr);
}

TEST_F(EvDispatchTest, AnUnhandledEventLeavesTheProcessStoppedAndReportsTheStopAfterApply) {
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    ContinueCountingClient threadClient(machine);
    threadClient.session = session;
    addThread(p, p->osProcId() + 4, &threadClient);
    dispatchPost(0);
    EXPECT_EQ(threadClient.events, std::vector<DbkThreadEv_t>{DbkThreadEv_STOP});
    EXPECT_EQ(threadClient.continuesAtNotice, std::vector<size_t>{0});
    // The event is in progress from the window's taking of it until its stop is reported.
    EXPECT_EQ(threadClient.inProgressAtNotice, std::vector<uint32_t>{1});
    EXPECT_EQ(session->eventInProgress, 0u);
    EXPECT_EQ(continueParmsOf(*session).nPending(), 0);
}

TEST_F(EvDispatchTest, AContinueQueuedWithAStopReachesTheOsBeforeTheStopIsReported) {
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    const uint32_t pid = p->osProcId();
    ContinueCountingClient threadClient(machine);
    NatTestThread* t = addThread(p, pid + 4, &threadClient);
    p->evHndlrs->addHndlr(hndlr(p, "both", 2, [this, p, t](kvn::DbgEvent&) {
        continueParmsOf(*session).setNoContinue(*t);
        continueParmsOf(*session).set(kvn::ContVal_CONTINUE, *p);
        return kvn::kEvHandled;
    }));
    dispatchPost(0);
    EXPECT_EQ(threadClient.continuesAtNotice, std::vector<size_t>{1});
    auto conts = machine.named("ContinueDebugEvent");
    ASSERT_EQ(conts.size(), 1u);
    EXPECT_EQ(conts[0].a, pid);
    EXPECT_EQ(conts[0].b, pid + 4);
    EXPECT_EQ(conts[0].c, kvn::kW32DbgContinue);

    // An exit of a thread the process never had reaches no handler and is continued at once.
    log.clear();
    kvn::W32DebugEvent unknownExit{};
    unknownExit.dwDebugEventCode = kvn::kW32ExitThreadEvent;
    unknownExit.dwProcessId = pid;
    unknownExit.dwThreadId = 0x999;
    machine.queueEvent(unknownExit);
    dispatchPost(1);
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(eventually([&] { return machine.named("ContinueDebugEvent").size() == 2; }));
    EXPECT_EQ(machine.named("ContinueDebugEvent")[1].b, 0x999u);
}

TEST_F(EvDispatchTest, ADeclinedSpawnIsContinuedClosedAndNeverHeardOfAgain) {
    session->iDbkOpts.monitorSpawnedProcs = 0;
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    const uint32_t pid = p->osProcId();
    p->evHndlrs->addHndlr(hndlr(p, "runs", 2, [this, p](kvn::DbgEvent&) {
        continueParmsOf(*session).set(kvn::ContVal_CONTINUE, *p);
        return kvn::kEvHandled;
    }));
    dispatchPost(0);
    kvn::W32DebugEvent child = machine.createEvent(0x900, 0x904);
    child.u.CreateProcessInfo.hFile = uint32_t(reinterpret_cast<uintptr_t>(machine.handleOf(0x900)));
    machine.queueEvent(child);
    ASSERT_TRUE(sync->waitFor(2));
    EXPECT_EQ(sync->at(1).msg, kvn::DBK_EV_WIN32_PROC_CREATE);
    dispatchPost(1);
    ASSERT_TRUE(eventually([&] { return machine.named("ContinueDebugEvent").size() == 2; }));
    auto declined = machine.named("ContinueDebugEvent")[1];
    EXPECT_EQ(declined.a, 0x900u);
    EXPECT_EQ(declined.b, 0x904u);
    EXPECT_EQ(declined.c, kvn::kW32DbgContinue);
    bool closed = false;
    for (const auto& c : machine.named("CloseHandle")) closed = closed || c.a == 0x900;
    EXPECT_TRUE(closed);
    EXPECT_EQ(session->findProcByOsId(0x900), nullptr);

    kvn::W32DebugEvent later{};
    later.dwDebugEventCode = kvn::kW32DebugStringEvent;
    later.dwProcessId = 0x900;
    later.dwThreadId = 0x904;
    machine.queueEvent(later);
    later.dwProcessId = pid;
    later.dwThreadId = pid + 4;
    machine.queueEvent(later);
    ASSERT_TRUE(sync->waitFor(3));
    EXPECT_EQ(sync->at(2).pid, pid);
}

TEST_F(EvDispatchTest, AnEventOfAnUnknownProcessIsContinuedAndItsLaterEventsDropped) {
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    p->evHndlrs->addHndlr(hndlr(p, "runs", 2, [this, p](kvn::DbgEvent&) {
        continueParmsOf(*session).set(kvn::ContVal_CONTINUE, *p);
        return kvn::kEvHandled;
    }));
    dispatchPost(0);
    kvn::W32DebugEvent stray{};
    stray.dwDebugEventCode = kvn::kW32DebugStringEvent;
    stray.dwProcessId = 0xA00;
    stray.dwThreadId = 0xA04;
    machine.queueEvent(stray);
    dispatchPost(1);
    ASSERT_TRUE(eventually([&] { return machine.named("ContinueDebugEvent").size() == 2; }));
    auto conts = machine.named("ContinueDebugEvent");
    EXPECT_EQ(conts[1].a, 0xA00u);
    EXPECT_EQ(conts[1].c, kvn::kW32DbgContinue);
    EXPECT_EQ(log, Strings{"runs"});
}

TEST_F(EvDispatchTest, AnEleventhDecisionIsReportedAndKept) {
    kvn::W32Proc* p = listed(0x300);
    kvn::ContinueParms& cp = continueParmsOf(*session);
    for (int i = 0; i < 11; ++i) cp.set(kvn::ContVal_CONTINUE, *p);
    EXPECT_EQ(cp.nPending(), 11);
    EXPECT_EQ(client.boxes.size(), 1u);
    client.boxes.clear();
    cp.pending.clear();
}

// The applied signal is an auto-reset event: one left set for nobody would let the next dispatch's
// wait return before its continues went to the OS, and its stop would be reported first.
TEST_F(EvDispatchTest, TheAppliedSignalIsSetOnlyForASideThatWaits) {
    kvn::W32Proc* p = listed(0x400);
    kvn::ContinueParms& cp = continueParmsOf(*session);
    kvn::W32EvThread applier(*session, "applier", 2, nullptr, 30, 30);
    auto signalled = [&] { return kvn::WaitForSingleObject(cp.parmsApplied, 0) == kvn::kNatWaitObject0; };

    // Decisions of an API call, applied by the event thread's pass: nobody waits.
    p->pushBlockingThread(0x404);  // the event each continue answers
    cp.set(kvn::ContVal_CONTINUE, *p);
    cp.apply(applier);
    EXPECT_EQ(machine.named("ContinueDebugEvent").size(), 1u);
    EXPECT_FALSE(signalled()) << "applied with nobody waiting";

    // An advance's wait that ends because the event thread waits for its own event withdraws.
    std::atomic<bool> evThreadWaits{true};
    p->pushBlockingThread(0x404);
    cp.set(kvn::ContVal_CONTINUE, *p);
    cp.waitOnApplyUnless(evThreadWaits);
    cp.apply(applier);
    EXPECT_EQ(machine.named("ContinueDebugEvent").size(), 2u);
    EXPECT_FALSE(signalled()) << "applied after the advance gave up waiting";

    // A dispatch that waits is woken once, and nothing is left for the next one.
    p->pushBlockingThread(0x404);
    std::thread window([&] {
        cp.cSect.lock();
        cp.set(kvn::ContVal_CONTINUE, *p);
        cp.WaitOnApply();
    });
    // The record's lock is free again only once the window side waits.
    while (cp.nPending() == 0) std::this_thread::yield();
    cp.apply(applier);
    window.join();
    EXPECT_EQ(machine.named("ContinueDebugEvent").size(), 3u);
    EXPECT_FALSE(signalled()) << "the waiting side's signal outlived its wait";
}

// Continues alone need nothing of the window side after the apply: the dispatch returns without
// waiting for it (here the event thread never runs, so a wait would never end).
TEST_F(EvDispatchTest, ADispatchOfContinuesAloneLeavesTheApplyToTheEventThread) {
    kvn::DbgEvThread idle(2, "idle", *session, [](kvn::DbgEvThread&) -> uint32_t { return 0; });
    kvn::W32Proc* p = listed(0x500);
    p->_procState = DbkPState_MAPPED;
    p->evHndlrs->addHndlr(hndlr(p, "goes on", 2, [this, p](kvn::DbgEvent&) {
        continueParmsOf(*session).set(kvn::ContVal_CONTINUE, *p);
        return kvn::kEvHandled;
    }));
    kvn::DbgEvent ev = osEvent(kvn::kW32DebugStringEvent, 0x500, 0x504);
    p->evHndlrs->doEvent(idle, ev);
    EXPECT_EQ(log, Strings{"goes on"});
    EXPECT_EQ(continueParmsOf(*session).nPending(), 1) << "left for the event thread";
    EXPECT_EQ(kvn::WaitForSingleObject(idle.wakeEvent, 0), kvn::kNatWaitObject0) << "the event is marked handled";
    continueParmsOf(*session).pending.clear();
    p->evHndlrs->procGone();
}

// A stop starts the repeat detection of first-chance exceptions afresh, for Win32 processes only.
TEST_F(EvDispatchTest, AStopClearsTheThreadsExceptionRepeatOfAWin32Process) {
    kvn::ContinueParms& cp = continueParmsOf(*session);
    for (bool win32 : {true, false}) {
        SCOPED_TRACE(win32 ? "Win32" : "other");
        kvn::W32Proc* p = listed(win32 ? 0x600 : 0x700);
        if (!win32) p->_procType = DbkProcTy_JAVA;
        NatTestThread* t = addThread(p, p->osProcId() + 8);
        t->exceptRepeat = {0x401000, 1, 5};
        cp.setNoContinue(*t);
        EXPECT_EQ(t->exceptRepeat.lastExAddr, win32 ? 0u : 0x401000u);
        EXPECT_EQ(t->exceptRepeat.isSet, win32 ? 0u : 1u);
        EXPECT_EQ(t->exceptRepeat.count, win32 ? 0u : 5u);
        ASSERT_EQ(cp.nPending(), 1);
        EXPECT_EQ(cp.pending[0].contVal, kvn::ContVal_NO_CONTINUE);
        EXPECT_EQ(cp.pending[0].thread, t);
        cp.pending.clear();
    }
}

// Off NT a terminating process is killed at its continue only once the system's thread snapshot
// shows no thread the kernel has not seen; the check is made again at the next event until then.
TEST_F(EvDispatchTest, OffNtAThreadSnapshotDecidesWhetherEveryThreadWasSeen) {
    struct Case {
        const char* name;
        bool isNt;
        std::vector<uint32_t> osThreads;
        const char* missingFn;
        uint32_t threadSeen;
    };
    const Case cases[] = {
        {"an unreported thread", false, {0x804, 0x808}, nullptr, 0},
        {"every thread reported", false, {0x804}, nullptr, 1},
        {"no snapshot functions", false, {0x804, 0x808}, "Thread32Next", 1},
        {"NT reports every thread", true, {0x804, 0x808}, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeW32ProcTable table;
        table.platformId = c.isNt ? 2 : 1;
        if (c.missingFn) table.missing.insert(c.missingFn);
        table.threads = {{0x700, {0x704, 0x708, 0x70C}}, {0x800, c.osThreads}, {0x900, {0x904}}};
        session->multiProcOk = c.isNt;
        kvn::W32Proc* p = listed(0x800);
        p->terminatePending = 1;
        kvn::DbgEvent ev = osEvent(kvn::kW32DebugStringEvent, 0x800, 0x804);
        EXPECT_TRUE(ev.preface());
        EXPECT_EQ(p->threadSeen, c.threadSeen);
        EXPECT_EQ(table.openHandles, 0) << "the snapshot is closed";
        session->removeProc(p);
    }
    session->multiProcOk = true;
}

// An ended process is cleaned up by the dispatch; only a process nobody holds leaves the session.
TEST_F(EvDispatchTest, AnEndedProcessThatIsStillHeldIsCleanedUpButKept) {
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    addThread(p, p->osProcId() + 4);
    p->releaseWord = 1;
    p->evHndlrs->addHndlr(hndlr(p, "exit", 2, [this, p](kvn::DbgEvent&) {
        p->procExitDone = true;
        p->_procState = DbkPState_NONE;
        continueParmsOf(*session).set(kvn::ContVal_CONTINUE, *p);
        return kvn::kEvHandled;
    }));
    dispatchPost(0);
    EXPECT_EQ(log, Strings{"exit"});
    EXPECT_EQ(machine.named("ContinueDebugEvent").size(), 1u) << "applied before the clean-up";
    EXPECT_EQ(p->evHndlrs->alive, 0u) << "the handlers finished";
    EXPECT_EQ(p->osHandlesClosed, 1u);
    EXPECT_EQ(session->findProcByOsId(p->osProcId()), p);
    EXPECT_TRUE(client.deleted.empty());
    p->releaseWord = 0;
    session->removeProc(p);
}

TEST_F(EvDispatchTest, KernelMessagesArrivingDuringACallOrAMessageRunAfterItInOrder) {
    static std::vector<intptr_t> ran;
    static kvn::NatSession* s = nullptr;
    ran.clear();
    s = session;
    kvn::natXenoProcStart = [](kvn::NatSession&, uint32_t pid) {
        ran.push_back(pid);
        if (pid == 3) {
            EXPECT_EQ(kvn::synchWndProc(*s, nullptr, kvn::DBK_EV_XENO_PROC_START, 0, 4), 0);
        }
    };
    session->inApi = true;
    kvn::synchWndProc(*session, nullptr, kvn::DBK_EV_XENO_PROC_START, 0, 1);
    kvn::synchWndProc(*session, nullptr, kvn::DBK_EV_XENO_PROC_START, 0, 2);
    EXPECT_TRUE(ran.empty());
    session->inApi = false;
    kvn::synchWndProc(*session, nullptr, kvn::DBK_EV_XENO_PROC_START, 0, 3);
    EXPECT_EQ(ran, (std::vector<intptr_t>{3, 1, 2, 4}));

    session->inApi = true;
    kvn::synchWndProc(*session, nullptr, kvn::DBK_EV_XENO_PROC_START, 0, 5);
    session->inApi = false;
    kvn::synchWndProc(*session, nullptr, kvn::DBK_EV_CHECK_QUEUE, 0, 0);
    EXPECT_EQ(ran.back(), 5);
}

TEST_F(EvDispatchTest, OnlyAHookRecordOfADebuggedProcessIsLogged) {
    kvn::W32Proc* p = listed(0x700);
    p->logEvMgr->clearAll();  // its thread's start
    struct Case {
        uint32_t pid, cbData;
        bool withData;
        intptr_t answer;
    } cases[] = {{0x700, 28, true, 1}, {0x701, 28, true, 0}, {0x700, 27, true, 0}, {0x700, 28, false, 0}};
    for (const Case& c : cases) {
        kvn::NatHookRecord rec{c.pid, 0x704, 0x10A0, 1, 0x111, 2, 3};
        kvn::NatCopyData cd{0, c.cbData, c.withData ? &rec : nullptr};
        EXPECT_EQ(kvn::synchWndProc(*session, nullptr, kvn::kNatWmCopyData, 0x10A0, intptr_t(&cd)), c.answer)
            << std::hex << c.pid << " " << c.cbData;
    }
    DbkLogEvent ev{};
    ev.structSize = sizeof ev;
    BOOL more = FALSE;
    EXPECT_EQ(p->logEvMgr->getNextEvent(&ev, &more), S_OK);
    EXPECT_TRUE(more);
    EXPECT_EQ(ev.evTy, DbkEv_WM_SENT);
    EXPECT_EQ(ev.tId, 0x704u);
    EXPECT_EQ(p->logEvMgr->getNextEvent(&ev, &more), S_OK);
    EXPECT_FALSE(more) << "only the debugged process's full record";
}

TEST_F(EvDispatchTest, AnAdvanceRunsOnlyWhenTheSessionPostedIt) {
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    addThread(p, p->osProcId() + 4);
    // The advance lets the stopped process go on: the event thread's next pass continues it.
    EvRecordingHndlr* h = hndlr(p, "adv", 16, [this, p](kvn::DbgEvent&) {
        continueParmsOf(*session).set(kvn::ContVal_CONTINUE, *p);
        return kvn::kEvHandled;
    });
    p->evHndlrs->addHndlr(h);
    dispatchPost(0);  // unhandled: the process stays stopped
    auto* capture = new CapturingSync(*session);
    delete session->eventSyncHandler;
    session->eventSyncHandler = capture;
    sync = nullptr;

    kvn::DbgEvent forged;
    forged.setAdvance(h, 1, p, nullptr);
    kvn::synchWndProc(*session, nullptr, kvn::DBK_EV_ADVANCE_MESSAGE, uintptr_t(&forged),
                      intptr_t(session->currEvThread));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(machine.named("ContinueDebugEvent").empty());

    auto* posted = new kvn::DbgEvent;
    posted->setAdvance(h, 1, p, nullptr);
    ASSERT_TRUE(kvn::postAdvance(*session, posted));
    EXPECT_EQ(capture->msg, kvn::DBK_EV_ADVANCE_MESSAGE);
    kvn::synchWndProc(*session, nullptr, capture->msg, capture->wParam, capture->lParam);
    EXPECT_EQ(log, Strings{"adv:advance"});
    // The dispatch wakes the event thread, whose next pass applies the continue the advance queued.
    EXPECT_TRUE(eventually([&] { return machine.named("ContinueDebugEvent").size() == 1; }))
        << "the advance's continue is never applied";
}

#ifndef _WIN32

// A default handler as the process's life events will have it: threads come and go with their
// events, an exit ends the process, and every event goes on.
class EvTestDefaultHndlr : public kvn::EvHndlr {
public:
    EvTestDefaultHndlr(kvn::NatSession& s, kvn::W32Proc* p) : EvHndlr(kvn::EvHndlrOp_DEFAULT, p, false), session(s) {
        mask = 2;
    }
    int advance(kvn::DbgEvent& ev) override {
        auto* p = static_cast<kvn::W32Proc*>(iProc);
        codes.push_back(ev.code);
        if (ev.code == kvn::kW32CreateProcessEvent || ev.code == kvn::kW32CreateThreadEvent) {
            p->addThread(new NatTestThread(session, p, session.newDbkThreadId(), ev.tid));
            p->_procState = DbkPState_MAPPED;
        } else if (ev.code == kvn::kW32ExitProcessEvent) {
            p->procExitDone = true;
            p->_procState = DbkPState_NONE;
        }
        kvn::continueParmsOf(session).set(kvn::ContVal_CONTINUE, *p);
        return kvn::kEvHandled;
    }
    void cancel() override {}
    kvn::EvHndlrState_t start(DbkRetVal*) override { return kvn::EvHndlrState_ACTIVE; }
    kvn::NatSession& session;
    std::vector<uint32_t> codes;
};

class EvDispatchFakeTest : public EvDispatchTest {
public:
    void SetUp() override {
        EvDispatchTest::SetUp();
        kvn::setNatDebugApi(&fake);
    }
    fakew32::FakeW32Debuggee fake;
};

TEST_F(EvDispatchFakeTest, AnI686ProgramRunsThroughTheWindowAndTheListToItsEnd) {
    if (!fakew32::FakeW32Debuggee::executes()) SKIP_OR_FAIL_MISSING("unicorn (libunicorn-dev)");
    if (!std::ifstream(FAKE_W32_MINGW_PROG)) SKIP_OR_FAIL_MISSING("i686-w64-mingw32-gcc");
    kvn::W32Proc* p = create(FAKE_W32_MINGW_PROG, nullptr);
    ASSERT_NE(p, nullptr) << fake.loadError();
    EvTestDefaultHndlr def(*session, p);
    p->evHndlrs->addHndlr(&def);
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < 50; ++i) {
        ASSERT_TRUE(sync->waitFor(i + 1));
        codes.push_back(sync->at(i).code);
        dispatchPost(i);
        if (codes.back() == kvn::kW32ExitProcessEvent) break;
    }
    const std::vector<uint32_t> expected = {kvn::kW32CreateProcessEvent, kvn::kW32LoadDllEvent, kvn::kW32ExceptionEvent,
                                            kvn::kW32DebugStringEvent, kvn::kW32ExitProcessEvent};
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(def.codes, expected) << "every event reached the handler";
    ASSERT_EQ(client.deleted.size(), 1u);
    EXPECT_EQ(client.deleted[0], static_cast<IDbkProc*>(p));
    EXPECT_EQ(session->procList.first(), nullptr);
}

#endif

}  // namespace
