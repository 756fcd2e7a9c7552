// The session: start, options, process creation and routing, abort, exceptions and the lock.
#include <atomic>
#include <stdexcept>
#include <thread>

#include "Fixtures.h"

namespace {

DbkOption option(DbkOption_t code) {
    DbkOption o;
    std::memset(&o, 0, sizeof o);
    o.dbkOptionStructSize = int32_t(sizeof(DbkOption));
    o.optionCode = code;
    return o;
}

class Session : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        s = new TestSession;
    }
    void TearDown() override {
        if (s) static_cast<IDbkSession*>(s)->Release();
        LogTest::TearDown();
    }
    // Hands the session its client as a start would.
    void connect() {
        client.AddRef();
        s->callBacks = &client;
    }
    TestSession* s = nullptr;
    TestClient client;
    TestProcClient procClient;
};

TEST_F(Session, SecondStartIsRefusedEvenByANewSession) {
    bool firstInThisLibrary = IDbk::startCount() == 0;
    int64_t fd = 0;
    EXPECT_EQ(s->start(&client, DbkEventSync_POLL, &fd), S_OK);
    EXPECT_EQ(s->internalStarts, firstInThisLibrary ? 1 : 0);
    setMark();
    EXPECT_EQ(s->start(&client, DbkEventSync_POLL, &fd), INVALID_REQUEST);
    EXPECT_TRUE(anyContains(linesSinceMark(), "ERROR duplicate sesssion "));
    static_cast<IDbkSession*>(s)->Release();
    s = new TestSession;
    EXPECT_EQ(s->start(&client, DbkEventSync_POLL, &fd), INVALID_REQUEST);
    EXPECT_EQ(s->internalStarts, 0);
}

TEST_F(Session, OptionDefaults) {
    struct Case {
        DbkOption_t code;
        int32_t expected;
    } cases[] = {
        {DbkOpt_MONITOR_SPAWNED_PROCS, 1},
        {DbkOpt_DEFAULT_EVALTYPE, int32_t(DbkEval_OSTREL)},
        {DbkOpt_DEBUG_PRIVILEGE, 0},
#ifdef _WIN32
        {DbkOpt_CAN_DETACH, 1},  // every supported Windows exports DebugActiveProcessStop
#else
        {DbkOpt_CAN_DETACH, 0},
#endif
    };
    for (const Case& c : cases) {
        DbkOption o = option(c.code);
        o.optionSetting.monitorSpawnedProcs.onOff = 99;
        EXPECT_EQ(s->getOpt(&o), S_OK) << c.code;
        EXPECT_EQ(o.optionSetting.monitorSpawnedProcs.onOff, c.expected) << c.code;
    }
    for (DbkOption_t code : {DbkOpt_JAVA_VM_PARAMS, DbkOpt_JAVA_LAUNCHER_PATH, DbkOpt_JAVA_VM_IGNOREDPACKAGES}) {
        char buf[8] = "xxxxxxx";
        DbkOption o = option(code);
        o.optionSetting.jvmParams.paramSize = int32_t(sizeof buf);
        o.optionSetting.jvmParams.params = buf;
        EXPECT_EQ(s->getOpt(&o), S_OK);
        EXPECT_STREQ(buf, "") << code;
    }
}

TEST_F(Session, OptionRecordsOfTheWrongSizeOrCodeAreRefused) {
    for (int32_t size : {0, int32_t(sizeof(DbkOption)) - 4, int32_t(sizeof(DbkOption)) + 4}) {
        DbkOption o = option(DbkOpt_MONITOR_SPAWNED_PROCS);
        o.dbkOptionStructSize = size;
        EXPECT_EQ(s->getOpt(&o), INVALID_GETOPT_ARG) << size;
        EXPECT_EQ(s->setOpt(&o), INVALID_GETOPT_ARG) << size;
    }
    EXPECT_EQ(s->getOpt(nullptr), INVALID_GETOPT_ARG);
    EXPECT_EQ(s->setOpt(nullptr), INVALID_GETOPT_ARG);
    // Process option codes are not the session's: get refuses them, set ignores them.
    DbkOption o = option(DbkProcOpt_TRACED_EVENTS_MASK);
    EXPECT_EQ(s->getOpt(&o), INVALID_GETOPT_ARG);
    o.optionSetting.tracedEvents.evMask = 1;
    EXPECT_EQ(s->setOpt(&o), S_OK);
    // canDetach is a fact of the system, not a setting.
    DbkOption d = option(DbkOpt_CAN_DETACH);
    s->getOpt(&d);
    BOOL before = d.optionSetting.canDetach.onOff;
    d.optionSetting.canDetach.onOff = !before;
    EXPECT_EQ(s->setOpt(&d), S_OK);
    d.optionSetting.canDetach.onOff = 5;
    s->getOpt(&d);
    EXPECT_EQ(d.optionSetting.canDetach.onOff, before);
}

TEST_F(Session, StringOptionsAreCopiedAndCutToTheCallersBuffer) {
    char value[] = "abcdef";
    DbkOption set = option(DbkOpt_JAVA_VM_PARAMS);
    set.optionSetting.jvmParams.paramSize = 7;
    set.optionSetting.jvmParams.params = value;
    EXPECT_EQ(s->setOpt(&set), S_OK);
    value[0] = 'Z';  // the session keeps its own copy
    EXPECT_EQ(s->iDbkOpts.jvmParamsSize, 7);

    char small[4] = {'q', 'q', 'q', 'q'};
    DbkOption get = option(DbkOpt_JAVA_VM_PARAMS);
    get.optionSetting.jvmParams.paramSize = 4;
    get.optionSetting.jvmParams.params = small;
    EXPECT_EQ(s->getOpt(&get), S_OK);
    EXPECT_EQ(std::string(small, 4), std::string("abc\0", 4));

    // Size 0 keeps the old value.
    char other[] = "other";
    set.optionSetting.jvmParams.paramSize = 0;
    set.optionSetting.jvmParams.params = other;
    EXPECT_EQ(s->setOpt(&set), S_OK);
    char big[16];
    get.optionSetting.jvmParams.paramSize = 16;
    get.optionSetting.jvmParams.params = big;
    s->getOpt(&get);
    EXPECT_STREQ(big, "abcdef");

    // A buffer of size 0 is not touched.
    char untouched = 'u';
    get.optionSetting.jvmParams.paramSize = 0;
    get.optionSetting.jvmParams.params = &untouched;
    EXPECT_EQ(s->getOpt(&get), S_OK);
    EXPECT_EQ(untouched, 'u');

    DbkOption pk = option(DbkOpt_JAVA_VM_IGNOREDPACKAGES);
    char pkgs[] = "java.lang";
    pk.optionSetting.jvmIgnoredPackages.packagesSize = 10;
    pk.optionSetting.jvmIgnoredPackages.packages = pkgs;
    setMark();
    EXPECT_EQ(s->setOpt(&pk), S_OK);
    EXPECT_TRUE(anyContains(linesSinceMark(), "IDbk::setOpt DbkOpt_JAVA_VM_IGNOREDPACKAGES bufSize 10 buf 0x"));
    char back[32];
    pk.optionSetting.jvmIgnoredPackages.packagesSize = 32;
    pk.optionSetting.jvmIgnoredPackages.packages = back;
    s->getOpt(&pk);
    EXPECT_STREQ(back, "java.lang");

    DbkOption mon = option(DbkOpt_MONITOR_SPAWNED_PROCS);
    mon.optionSetting.monitorSpawnedProcs.onOff = 0;
    setMark();
    s->setOpt(&mon);
    EXPECT_TRUE(anyContains(linesSinceMark(), "IDbk::setOpt MONITOR_SPAWNED_PROCS FALSE"));
}

TEST_F(Session, CreatedProcessesAreListedAndFailedOnesReleased) {
    DbkProcId_t pid = 0;
    char path[] = "C:\\app.exe";
    char empty[] = "";
    setMark();
    EXPECT_EQ(s->createProcess(&pid, &procClient, 0, path, empty, nullptr, nullptr, nullptr, nullptr,
                               DbkDebugAs_WIN32_MANAGED),
              S_OK);
    EXPECT_EQ(pid, 1u);
    auto lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "host 0 path C:\\app.exe launcher null dbgAs 2"));
    EXPECT_TRUE(anyContains(lines, "new proc dbkPID 1"));
    ASSERT_NE(s->proc(1), nullptr);
    EXPECT_EQ(s->proc(1)->debugAs, DbkDebugAs_WIN32_MANAGED);

    s->mode = TestSession::MkMode::error;
    DbkProcId_t pid2 = 0;
    setMark();
    EXPECT_EQ(s->createProcess(&pid2, &procClient, 0, path, nullptr, nullptr, nullptr, nullptr, nullptr,
                               DbkDebugAs_WIN32_MANAGED),
              HRESULT(0xE0000001u));
    EXPECT_TRUE(anyContains(linesSinceMark(), "ERROR IDbk::newProcess process creation failed : process deleted"));
    EXPECT_EQ(s->proc(pid2), nullptr);

    s->mode = TestSession::MkMode::ok;
    DbkProcId_t pid3 = 0;
    EXPECT_EQ(s->attachProcess(&pid3, &procClient, 0, 1234, 5, nullptr, DbkDebugAs_WIN32_MANAGED), S_OK);
    EXPECT_EQ(pid3, 3u);

    int32_t n = -1;
    DbkProcId_t ids[4] = {0, 0, 0, 0};
    EXPECT_EQ(s->getProcIds(ids, 0, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(s->getProcIds(ids, 1, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 0u);

    IDbkProc* p = nullptr;
    EXPECT_EQ(s->getProc(3, &p), S_OK);
    EXPECT_EQ(p, static_cast<IDbkProc*>(s->proc(3)));
    p->Release();
    setMark();
    EXPECT_EQ(s->getProc(9, &p), S_OK);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(anyContains(linesSinceMark(), "bogus DbkProcId_t passed to IDbk::getProc: 9"));
}

TEST_F(Session, RemovedProcessIsReportedToTheClient) {
    connect();
    DbkProcId_t pid = 0;
    s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     DbkDebugAs_WIN32_MANAGED);
    TestProc* p = s->proc(pid);
    ASSERT_NE(p, nullptr);
    s->removeProc(p);
    ASSERT_EQ(client.deleted.size(), 1u);
    EXPECT_EQ(client.deleted[0], static_cast<IDbkProc*>(p));
    EXPECT_EQ(s->proc(pid), nullptr);
}

// A sub-kernel whose session is another test session.
class FakeSubKernel : public SubSessionBinding {
public:
    explicit FakeSubKernel(TestSession* s) : sub(s) {}
    ~FakeSubKernel() override { static_cast<IDbkSession*>(sub)->Release(); }
    bool handlesDebugKind(DbkDebugAs_t k) override { return k == DbkDebugAs_WIN32_NATIVE; }
    IDbkSession* session() override {
        loaded = loaded || loads;
        return loads ? sub : nullptr;
    }
    IDbkSession* loadedSession() override { return loaded ? sub : nullptr; }
    void shutdown() override { ++shutdowns; }
    TestSession* sub;
    bool loads = true;
    bool loaded = false;
    int shutdowns = 0;
};

TEST_F(Session, OptionsAndTheEventPumpDoNotLoadTheSubKernel) {
    auto* subSession = new TestSession;
    auto* binding = new FakeSubKernel(subSession);
    static_cast<IDbkSession*>(s)->Release();
    s = new TestSession;
    s->subSession = binding;

    DbkOption o = option(DbkOpt_DEBUG_PRIVILEGE);
    o.optionSetting.debugPrivilege.onOff = 1;
    EXPECT_EQ(s->setOpt(&o), S_OK);
    EXPECT_FALSE(binding->loaded);
    EXPECT_EQ(subSession->iDbkOpts.debugPrivilege, 0);
    EXPECT_EQ(s->iDbkOpts.debugPrivilege, 1);
    EXPECT_EQ(s->processEvents(), S_OK);
    EXPECT_FALSE(binding->loaded);
    EXPECT_EQ(subSession->eventPumps, 0);
    EXPECT_EQ(s->eventPumps, 1);
}

TEST_F(Session, NativeRequestsGoToTheSubKernelWhenItLoads) {
    auto* subSession = new TestSession;
    auto* binding = new FakeSubKernel(subSession);
    static_cast<IDbkSession*>(s)->Release();
    s = new TestSession;  // the current session again
    s->subSession = binding;

    DbkProcId_t pid = 0;
    char sym[] = "sym";
    setMark();
    EXPECT_EQ(s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, sym,
                               DbkDebugAs_WIN32_NATIVE),
              S_OK);
    EXPECT_TRUE(anyContains(linesSinceMark(), "create handled by subSession"));
    EXPECT_EQ(s->mkProcCalls, 0);
    EXPECT_EQ(subSession->mkProcCalls, 1);
    EXPECT_EQ(s->attachProcess(&pid, &procClient, 0, 9, 0, sym, DbkDebugAs_WIN32_NATIVE), S_OK);
    EXPECT_EQ(subSession->mkProcCalls, 2);
    // Managed processes stay here.
    s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     DbkDebugAs_WIN32_MANAGED);
    EXPECT_EQ(s->mkProcCalls, 1);
    // Options go to the sub-kernel too; the event pump runs both.
    DbkOption o = option(DbkOpt_DEBUG_PRIVILEGE);
    o.optionSetting.debugPrivilege.onOff = 1;
    s->setOpt(&o);
    EXPECT_EQ(subSession->iDbkOpts.debugPrivilege, 1);
    EXPECT_EQ(s->processEvents(), S_OK);
    EXPECT_EQ(subSession->eventPumps, 1);
    EXPECT_EQ(s->eventPumps, 1);

    // When the library cannot be loaded nothing here debugs a native process: the request is not
    // supported and the session makes no process of its own for it.
    binding->loads = false;
    EXPECT_EQ(s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               DbkDebugAs_WIN32_NATIVE),
              HRESULT(0xE0000011u));
    EXPECT_EQ(s->attachProcess(&pid, &procClient, 0, 9, 0, sym, DbkDebugAs_WIN32_NATIVE), HRESULT(0xE0000011u));
    EXPECT_EQ(s->mkProcCalls, 1);
    EXPECT_EQ(subSession->mkProcCalls, 2);
}

TEST_F(Session, OsProcessLists) {
    IDbkOsProcInfo* it = nullptr;
    EXPECT_EQ(s->getOsProcs(1, DbkDebugAs_WIN32_MANAGED, &it), HOST_DISCONNECTED);
    EXPECT_EQ(it, nullptr);
    EXPECT_EQ(s->getOsProcs(0, DbkDebugAs_WIN32_NATIVE, &it), S_OK);
    EXPECT_EQ(it, nullptr);

    s->osProcs = {{"C:\\a.exe", 10}, {"C:\\b.exe", 11}, {"C:\\c.exe", 12}};
    ASSERT_EQ(s->getOsProcs(0, DbkDebugAs_WIN32_MANAGED, &it), S_OK);
    ASSERT_NE(it, nullptr);
    DbkOsProcInfo recs[4];
    int32_t n = -1;
    EXPECT_EQ(it->next(recs, 0, &n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(it->skip(1), S_OK);
    EXPECT_EQ(it->next(recs, 4, &n), S_OK);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(recs[0].exePath, "C:\\b.exe");
    EXPECT_EQ(recs[0].osPid, 11u);
    EXPECT_EQ(recs[0].procTy, DbkProcTy_WIN32_MANAGED);
    EXPECT_STREQ(recs[1].exePath, "C:\\c.exe");
    EXPECT_EQ(it->next(recs, 4, &n), S_OK);
    EXPECT_EQ(n, 0);
    it->Release();
}

TEST_F(Session, EvaluateAndLastErrorOfTheBase) {
    char result[8];
    int32_t evalResult = 0;
    EXPECT_EQ(s->evaluate(nullptr, result, 8, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, &evalResult),
              EVAL_FAILED);
    EXPECT_STREQ(result, "???");
    EXPECT_EQ(evalResult, 1);
    DbkErrInfo info;
    std::memset(&info, 0x55, sizeof info);
    info.dbkErrInfoStructSize = int32_t(sizeof info);
    EXPECT_EQ(s->getLastErrInfo(&info), S_OK);
    EXPECT_EQ(info.errVal, 0u);
    EXPECT_EQ(info.errCode, 0u);
    EXPECT_EQ(info.errInfoTy, 0u);
    EXPECT_EQ(info.errNum, 0);
}

// ---- abort, exceptions and the message routine

TEST_F(Session, AfterAnAbortEveryCallAnswersNotConnectedUntraced) {
    DbkProcId_t pid = 0;
    s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     DbkDebugAs_WIN32_MANAGED);
    TestProc* p = s->proc(pid);
    auto* e = static_cast<TestEvaluator*>(p->loadEvaluator(DbkEval_OSTREL));
    auto* lu = new TestLinkUnit(e, "x", true);
    e->addLinkUnit(lu);
    auto* t = new TestThread(s, p, s->newDbkThreadId(), 100);
    p->addThread(t);

    s->setSessionAbort();
    EXPECT_EQ(e->goneCalls, std::vector<bool>{true});
    setMark();
    DbkOption o = option(DbkOpt_MONITOR_SPAWNED_PROCS);
    int64_t fd = 0;
    int32_t n = 0;
    DbkProcId_t id = 0;
    IDbkProc* ip = nullptr;
    IDbkOsProcInfo* osp = nullptr;
    DbkPState_t ps;
    DbkThreadId_t tid;
    DbkEvalTy_t ety;
    DbkLinkUnitId_t luid;
    DbkErrInfo info;
    info.dbkErrInfoStructSize = int32_t(sizeof info);
    std::vector<std::pair<const char*, HRESULT>> calls = {
        {"start", s->start(&client, DbkEventSync_POLL, &fd)},
        {"createProcess", s->createProcess(&id, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           DbkDebugAs_WIN32_MANAGED)},
        {"attachProcess", s->attachProcess(&id, &procClient, 0, 1, 0, nullptr, DbkDebugAs_WIN32_MANAGED)},
        {"getProcIds", s->getProcIds(nullptr, 0, &n)},
        {"getProc", s->getProc(pid, &ip)},
        {"getLastErrInfo", s->getLastErrInfo(&info)},
        {"getOpt", s->getOpt(&o)},
        {"setOpt", s->setOpt(&o)},
        {"getOsProcs", s->getOsProcs(0, DbkDebugAs_WIN32_MANAGED, &osp)},
        {"processEvents", s->processEvents()},
        {"IProc::procState", p->procState(&ps)},
        {"IProc::getOpt", p->getOpt(&o)},
        {"IThread::dbkThreadId", t->dbkThreadId(&tid)},
        {"IThread::getCallCount", t->getCallCount(&n)},
        {"IEvaluator::evalTy", e->evalTy(&ety)},
        {"ILinkUnit::linkUnitId", lu->linkUnitId(&luid)},
    };
    for (const auto& c : calls) EXPECT_EQ(c.second, NOT_CONNECTED) << c.first;
    EXPECT_EQ(s->mkProcCalls, 1);
    EXPECT_FALSE(anyContains(linesSinceMark(), "[API->"));
}

TEST_F(Session, AnExceptionEndsTheCallAndFreesTheLock) {
    s->mode = TestSession::MkMode::throws;
    DbkProcId_t pid = 0;
    setMark();
    EXPECT_EQ(s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               DbkDebugAs_WIN32_MANAGED),
              NOT_CONNECTED);
    auto lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "api aborted by exception"));
    EXPECT_TRUE(anyContains(lines, "<-API] IDbk::createProcess"));
    EXPECT_FALSE(s->inApi);
    bool locked = false;
    std::thread other([&] {
        locked = s->apiLock.try_lock();
        if (locked) s->apiLock.unlock();
    });
    other.join();
    EXPECT_TRUE(locked);
    // A plain exception does not abort the session.
    EXPECT_FALSE(s->isSessionAborted());
    s->mode = TestSession::MkMode::ok;
    EXPECT_EQ(s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               DbkDebugAs_WIN32_MANAGED),
              S_OK);
}

TEST_F(Session, AnAssertionAsksTheClientAbortsTheSessionAndEndsTheCall) {
    connect();
    s->mode = TestSession::MkMode::assertFails;
    DbkProcId_t pid = 0;
    setMark();
    EXPECT_EQ(s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               DbkDebugAs_WIN32_MANAGED),
              NOT_CONNECTED);
    auto lines = linesSinceMark();
    EXPECT_TRUE(s->isSessionAborted());
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].find("Debugger Assertion Failure: \"!\"mkProc assertion\"\""), std::string::npos)
        << client.boxes[0];
    EXPECT_NE(client.boxes[0].find("|Continue execution?\n"), std::string::npos);
    EXPECT_EQ(client.presetAnswers[0], DbkMsgBtn_NO);
    EXPECT_TRUE(anyContains(lines, "callback msgBox title "));
    EXPECT_TRUE(anyContains(lines, "ERROR:  unexpected msgBox return : raising terminating exception"));
    EXPECT_TRUE(anyContains(lines, "api aborted by exception"));
    EXPECT_FALSE(s->inApi);
    // The session stays aborted.
    EXPECT_EQ(s->processEvents(), NOT_CONNECTED);
    EXPECT_EQ(s->eventPumps, 0);
}

TEST_F(Session, AssertingStubsEndTheirCall) {
    DbkHostId_t host = 0;
    char addr[] = "h";
    // No API guard around these, yet the terminating exception does not leave them.
    EXPECT_EQ(s->connectToHost(addr, nullptr, &host), NOT_CONNECTED);
    EXPECT_TRUE(s->isSessionAborted());
    LPSTR name = nullptr;
    EXPECT_EQ(s->getConnectionInfo(1, &name), NOT_CONNECTED);
    EXPECT_STREQ(name, "???");
}

TEST_F(Session, DestructReleasesTheClientAndShutsTheSubKernelDown) {
    auto* subSession = new TestSession;
    auto* binding = new FakeSubKernel(subSession);
    binding->loads = false;
    static_cast<IDbkSession*>(s)->Release();
    s = new TestSession;
    s->subSession = binding;
    connect();
    int refsBefore = client.refs;
    EXPECT_EQ(s->destruct(), S_OK);
    s = nullptr;  // the destruct released the class factory's reference
    EXPECT_EQ(binding->shutdowns, 1);
    EXPECT_EQ(client.refs, refsBefore - 1);
}

TEST_F(Session, AnArmedAssertionEndsTheCallWithoutAbortingTheSession) {
    connect();
    s->mode = TestSession::MkMode::assertFails;
    assertRaiseOn();
    DbkProcId_t pid = 0;
    HRESULT rc = s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  DbkDebugAs_WIN32_MANAGED);
    assertRaiseOff();
    EXPECT_EQ(rc, NOT_CONNECTED);
    EXPECT_TRUE(client.boxes.empty());
    EXPECT_FALSE(s->isSessionAborted());
}

class W64Host : public W64SessionBinding {
public:
    DbkHostId_t hostId() override { return 7; }
};

class W64Session : public TestSession {
public:
    DbkRetVal mkProc(DbkProcId_t* dbkPid, DbkHostId_t host, IProc** proc, IDbkProcClntOps* cb, LPSTR, LPSTR,
                     DbkEnvBlock*, LPSTR, LPSTR, LPSTR, DbkDebugAs_t) override {
        hosts.push_back(host);
        return make(dbkPid, proc, cb);
    }
    DbkRetVal mkProc(DbkHostId_t host, IProc** proc, IDbkProcClntOps* cb, LPSTR, uint32_t, DbkDebugAs_t,
                     DbkProcId_t* dbkPid) override {
        hosts.push_back(host);
        return make(dbkPid, proc, cb);
    }
    std::vector<DbkHostId_t> hosts;
    int made = 0;

protected:
    W64SessionBinding* newW64SessionMgr() override {
        ++made;
        return new W64Host;
    }
};

TEST_F(Session, Win64ProcessesGoToTheWin64Host) {
    static_cast<IDbkSession*>(s)->Release();
    auto* w = new W64Session;
    s = w;
    DbkProcId_t pid = 0;
    setMark();
    EXPECT_EQ(w->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               DbkDebugAs_WIN64_NATIVE),
              S_OK);
    EXPECT_TRUE(anyContains(linesSinceMark(), "using w64HostId 7"));
    EXPECT_EQ(w->attachProcess(&pid, &procClient, 0, 5, 0, nullptr, DbkDebugAs_WIN64_NATIVE), S_OK);
    w->createProcess(&pid, &procClient, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     DbkDebugAs_WIN64_NATIVE);
    w->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     DbkDebugAs_WIN32_MANAGED);
    EXPECT_EQ(w->hosts, (std::vector<DbkHostId_t>{7, 7, 3, 0}));
    EXPECT_EQ(w->made, 1);
    DbkHostId_t host = 0;
    w->proc(1)->dbkHostId(&host);
    EXPECT_EQ(host, 7u);
}

// ---- the lock

class SlowSession : public TestSession {
public:
    DbkRetVal internalProcessEvents() override {
        int now = ++active;
        if (now > maxActive) maxActive = now;
        if (!inApi) inApiMissing = true;
        dbkOds("body in");
        std::this_thread::yield();
        dbkOds("body out");
        --active;
        return DbkRetVal();
    }
    std::atomic<int> active{0};
    int maxActive = 0;
    bool inApiMissing = false;
};

TEST_F(Session, CallsFromTwoThreadsAreSerialisedByTheLock) {
    static_cast<IDbkSession*>(s)->Release();
    auto* slow = new SlowSession;
    s = slow;
    auto worker = [&] {
        for (int i = 0; i < 200; ++i) slow->processEvents();
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(slow->maxActive, 1);
    EXPECT_FALSE(slow->inApiMissing);

    // Inside the lock a body and its exit trace come from one thread with nothing of another
    // thread's call between them; only entry traces (written before the lock) may interleave.
    std::string all = log();
    std::stringstream ss(all);
    std::string line, ownerTid;
    int bodies = 0;
    while (std::getline(ss, line)) {
        auto close = line.find(':');
        std::string tid = line.substr(1, close - 1);
        if (line.find("[API-> ") != std::string::npos) continue;
        if (line.find("body in") != std::string::npos) {
            EXPECT_EQ(ownerTid, "") << line;
            ownerTid = tid;
            ++bodies;
        } else if (line.find("body out") != std::string::npos) {
            EXPECT_EQ(tid, ownerTid) << line;
        } else if (line.find("<-API] IDbk::processEvents") != std::string::npos) {
            EXPECT_EQ(tid, ownerTid) << line;
            ownerTid.clear();
        }
    }
    EXPECT_EQ(bodies, 400);
}

TEST_F(Session, TheEvaluationThreadEntersWithoutTheLock) {
    s->apiLock.lock();  // the client thread waits for an evaluation
    HRESULT rc = E_FAIL;
    setMark();
    std::thread evalThread([&] {
        s->evalThreadId = os_threadid();
        rc = s->processEvents();
    });
    evalThread.join();
    s->apiLock.unlock();
    EXPECT_EQ(rc, S_OK);
    EXPECT_EQ(s->eventPumps, 1);
    auto lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "[API-> IDbk::processEvents [CL=00000220]"));
    EXPECT_FALSE(anyContains(lines, "<-API] IDbk::processEvents"));
}

}  // namespace
