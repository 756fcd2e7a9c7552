// A native process's life events handed to it as the default handler hands them over: creation
// (the initial thread, the first stop at the start address or where the maker's start-up block
// says, the main image now or at that stop, a spawned child nobody wants), threads that come and
// go (a stop under way, the debug registers, the stop on a thread's exit), debug strings, the exit
// and the clean-up after it. Over the fake debuggee with events made by the test, and on the host
// a maker-signed i686 program run in the fake up to its first stop.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AddrBreakHndlr.h"
#include "DbgEvent.h"
#include "EvHndlrs.h"
#include "EvRecordingHndlr.h"
#include "FakeW32Debuggee.h"
#include "IAddrBkPt.h"
#include "IEvaluator.h"
#include "LogEvMgr.h"
#include "DbkList.h"
#include "NatEval32.h"
#include "NatProcFixtures.h"
#include "ScriptedW32Machine.h"
#include "TestEnv.h"
#include "W32LifeHooks.h"
#include "W32Proc.h"
#include "W32Thread.h"

#if defined(FAKE_W32_MAKER_PROG) && !defined(_WIN32)
#include "FakeW32SceneRun.h"
#endif

namespace {

using Strings = std::vector<std::string>;

// How many elements a process list holds.
template <class T>
size_t lifeCount(const IListOfPtrs<T>& list) {
    size_t n = 0;
    IListIter<T> it(list);
    while (it.next()) ++n;
    return n;
}

std::string lifeHex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", unsigned(v));
    return b;
}

// A process client that logs what it is told in order and answers the first stop.
class LifeProcClient : public IDbkProcClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override {
        log.push_back("procGone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t id) override {
        log.push_back("threadGone " + std::to_string(id));
        return S_OK;
    }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t id, IDbkThreadClntOps** cb) override {
        log.push_back("newThread " + std::to_string(id));
        threadClient.AddRef();
        *cb = &threadClient;
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t* at, IDbkThread*, DbkShouldStop_t* stop) override {
        log.push_back("stopOnFirstAddr " + lifeHex(at->u.a32.off));
        *stop = firstStop;
        return S_OK;
    }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t, BOOL, IDbkEvaluatorClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR, BOOL*, LPSTR*) override { return S_OK; }

    int refs = 1;
    Strings log;
    NatTestThreadClient threadClient;
    DbkShouldStop_t firstStop = DbkShouldStop_STOP;
};

// An evaluator that logs what the process tells it into a shared log, and its end.
class LifeEvaluator : public IEvaluator {
public:
    LifeEvaluator(IProc* p, DbkEvalTy_t ty, std::string name, Strings& log)
        : IEvaluator(p, ty), name(std::move(name)), log(log) {}
    ~LifeEvaluator() override { log.push_back(name + " released"); }
    bool init() override { return true; }
    void handleNewExeFile(void*) override {}
    void handleProcGone(bool abort) override { log.push_back(name + " gone " + std::to_string(int(abort))); }
    std::string name;
    Strings& log;
};

// The maker's start-up block: a jump, the text from byte 16 and the stop address at byte 32
// (whose low bytes end the text).
std::vector<uint8_t> lifeStartBlock(const char* text, uint32_t stopAt) {
    std::vector<uint8_t> b(68, 0x90);
    std::memcpy(b.data() + 16, text, 16);
    std::memcpy(b.data() + 32, &stopAt, 4);
    return b;
}

class LifeEventsTest : public NatProcSessionTest {
protected:
    static constexpr uint32_t kBase = 0x00400000;
    static constexpr uint32_t kStart = 0x00401000;
    static constexpr uint32_t kOwnCode = 0x00420031;  // "1" and the terminator in its low bytes
    static constexpr uint32_t kPid = 0x74;

    void SetUp() override {
        NatProcSessionTest::SetUp();
        savedLife = kvn::w32LifeHooks();
        fake = std::make_unique<fakew32::FakeW32Debuggee>();
        kvn::setNatDebugApi(fake.get());
        session->multiProcOk = true;
        ASSERT_TRUE(fake->memory().commit(kStart, 0x1000, kvn::kW32PageExecuteRead));
        ASSERT_TRUE(fake->memory().commit(kOwnCode & ~0xFFFu, 0x1000, kvn::kW32PageExecuteRead));
        procClient.log.clear();
        procClient.threadClient.events.clear();
        procClient.firstStop = DbkShouldStop_STOP;
        proc = new kvn::W32Proc(*session, session->newDbkProcId(), &procClient);
        proc->procInfo.processId = kPid;
    }
    void TearDown() override {
        for (const auto& box : client.boxes) ADD_FAILURE() << box.text;
        if (proc) proc->Release();
        kvn::w32LifeHooks() = savedLife;
        proc = nullptr;
        kvn::setNatDebugApi(nullptr);
        fake.reset();
        NatProcSessionTest::TearDown();
    }
    // The record the default handler hands over for an OS event.
    kvn::DbgEvent& event(const kvn::W32DebugEvent& os) {
        osEvents.push_back(std::make_unique<kvn::W32DebugEvent>(os));
        events.push_back(std::make_unique<kvn::DbgEvent>());
        kvn::DbgEvent& ev = *events.back();
        ev.iDbk = session;
        ev.group = kvn::DbgEvent::WIN32_EV;
        ev.code = os.dwDebugEventCode;
        ev.pid = os.dwProcessId;
        ev.tid = os.dwThreadId;
        ev.osEvent = osEvents.back().get();
        ev.iProc = proc;
        return ev;
    }
    kvn::W32DebugEvent osEvent(uint32_t code, uint32_t tid) {
        kvn::W32DebugEvent os{};
        os.dwDebugEventCode = code;
        os.dwProcessId = kPid;
        os.dwThreadId = tid;
        return os;
    }
    // The creation of the process: its main thread starts at start (0: no start address).
    kvn::ContVal_t create(uint32_t start) {
        mainTid = fake->addThread(start ? start : kStart);
        kvn::W32DebugEvent os = osEvent(kvn::kW32CreateProcessEvent, mainTid);
        os.u.CreateProcessInfo.hProcess = 0x1000;
        os.u.CreateProcessInfo.hThread = uint32_t(uintptr_t(fake->threadHandle(mainTid)));
        os.u.CreateProcessInfo.lpBaseOfImage = kBase;
        os.u.CreateProcessInfo.lpStartAddress = start;
        return proc->handleCreateProcess(event(os));
    }
    kvn::W32Thread* threadOf(uint32_t tid) { return dynamic_cast<kvn::W32Thread*>(proc->findThreadByOsId(tid)); }
    // A thread of the process made by a thread-creation event.
    kvn::W32Thread* newThread(kvn::DbgEvent** evOut = nullptr, kvn::ContVal_t* contVal = nullptr) {
        const uint32_t tid = fake->addThread(kStart);
        kvn::W32DebugEvent os = osEvent(kvn::kW32CreateThreadEvent, tid);
        os.u.CreateThread.hThread = uint32_t(uintptr_t(fake->threadHandle(tid)));
        os.u.CreateThread.lpStartAddress = kStart;
        kvn::DbgEvent& ev = event(os);
        kvn::ContVal_t cv = kvn::ContVal_NOT_SET;
        EXPECT_EQ(proc->handleCreateThread(ev, &cv), 2);
        if (evOut) *evOut = &ev;
        if (contVal) *contVal = cv;
        return threadOf(tid);
    }
    size_t images() { return lifeCount(proc->exeFiles); }
    // The kinds of the log records waiting, with the text of a debug string.
    Strings logRecords() {
        Strings out;
        DbkLogEvent rec{};
        rec.structSize = DBK_LOG_EVENT_SIZE;
        while (proc->logEvMgr->popFirstEvent(&rec)) {
            out.push_back(rec.evTy == DbkEv_ODS ? "ods " + std::string(rec.data.odsEv.odsStr)
                                                : std::to_string(rec.evTy));
            rec.structSize = DBK_LOG_EVENT_SIZE;
        }
        return out;
    }

    std::unique_ptr<fakew32::FakeW32Debuggee> fake;
    LifeProcClient procClient;
    kvn::W32Proc* proc = nullptr;
    uint32_t mainTid = 0;
    std::vector<std::unique_ptr<kvn::W32DebugEvent>> osEvents;
    std::vector<std::unique_ptr<kvn::DbgEvent>> events;
    kvn::W32LifeHooks savedLife;
};

// The virtualisation notification as a test plays it.
struct LifeXeno {
    static LifeXeno*& current() {
        static LifeXeno* x = nullptr;
        return x;
    }
    void install() {
        current() = this;
        kvn::W32LifeHooks& h = kvn::w32LifeHooks();
        h.xenoActive = [](kvn::NatSession&) { return current()->active; };
        h.xenoExpect = [](kvn::NatSession&, uint32_t pid) { current()->expected = pid; };
        h.xenoWaitsFor = [](kvn::NatSession&, uint32_t pid) { return current()->expected == pid; };
        h.xenoProcStart = [](kvn::NatSession&, uint32_t pid, uint32_t entry) {
            current()->started.push_back(lifeHex(pid) + " " + lifeHex(entry));
            current()->expected = 0;
        };
    }
    bool active = false;
    uint32_t expected = 0;
    Strings started;
};

TEST_F(LifeEventsTest, TheFirstStopIsAtTheStartAddressOrWhereTheMakersBlockSays) {
    struct Row {
        const char* what;
        bool hasStart;
        std::vector<uint8_t> block;  // at the start address; empty: none
        bool virtualised;
        uint32_t stopAt;  // 0: no first-stop handler
        size_t imagesNow;
        bool firstBreakPending;
    } rows[] = {
        {"no start address", false, {}, false, 0, 1, true},
        {"plain start", true, std::vector<uint8_t>(68, 0x90), false, kStart, 1, false},
        {"signed", true, lifeStartBlock("Tovrandel image ", kOwnCode), false, kOwnCode, 0, false},
        {"signed in capitals", true, lifeStartBlock("TOVRANDEL IMAGE ", kOwnCode), false, kOwnCode, 0, false},
        {"another text", true, lifeStartBlock("Tovrandel image ", 0x00420032), false, kStart, 1, false},
        {"virtualised", true, std::vector<uint8_t>(68, 0x90), true, 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        LifeXeno xeno;
        xeno.install();
        xeno.active = r.virtualised;
        if (!r.block.empty()) fake->memory().poke(kStart, r.block.data(), r.block.size());
        uint8_t original = 0;
        if (r.stopAt) fake->memory().peek(r.stopAt, &original, 1);

        EXPECT_EQ(create(r.hasStart ? kStart : 0), kvn::ContVal_CONTINUE);

        kvn::W32Thread* t = threadOf(mainTid);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(proc->nThread, 1);
        EXPECT_EQ(t->_stopMask, uint32_t(DbkTStop_TINIT));
        EXPECT_EQ(proc->_procState, DbkPState_MAPPED);
        EXPECT_EQ(procClient.log, Strings{"newThread " + std::to_string(t->_dbkThreadId)});
        EXPECT_EQ(procClient.threadClient.events, std::vector<DbkThreadEv_t>{DbkThreadEv_CREATE});
        // The main image made at creation is recorded after the process's start.
        Strings records{std::to_string(DbkEv_PROC_START)};
        if (r.imagesNow) records.push_back(std::to_string(DbkEv_MOD_LOAD));
        EXPECT_EQ(logRecords(), records);
        EXPECT_EQ(proc->firstBreakPending, r.firstBreakPending ? 1u : 0u);
        EXPECT_EQ(images(), r.imagesNow);

        kvn::EvHndlr* h = proc->evHndlrs->firstHndlr();
        if (r.stopAt) {
            kvn::AddrBreakHndlr* abh = proc->evHndlrs->findAddrBreakHndlr(r.stopAt, 0);
            ASSERT_NE(abh, nullptr);
            EXPECT_EQ(h, abh) << "the only handler";
            EXPECT_TRUE(abh->_isSet);
            uint8_t planted = 0;
            fake->memory().peek(r.stopAt, &planted, 1);
            EXPECT_EQ(planted, 0xCC);
            EXPECT_EQ(abh->savedByte, original);
        } else {
            EXPECT_EQ(h, proc->runHndlr) << "only the process's own handlers";
        }
        if (r.stopAt == kOwnCode) {
            EXPECT_EQ(proc->makerImage, 1u);
            EXPECT_EQ(proc->deferredImageBase, kBase);
        }
        if (r.virtualised) {
            EXPECT_EQ(proc->xenoStartAddr, kStart);
            EXPECT_EQ(xeno.expected, kPid) << "the notification waits for the process";
        }
    }
}

TEST_F(LifeEventsTest, ARegisteredFirstStopAddsTheDeferredImageAsksTheClientAndGoesAway) {
    struct Row {
        bool signed_;
        DbkShouldStop_t answer;
    } rows[] = {{true, DbkShouldStop_STOP}, {false, DbkShouldStop_RESUME}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.signed_);
        TearDown();
        SetUp();
        const std::vector<uint8_t> block =
            r.signed_ ? lifeStartBlock("Tovrandel image ", kOwnCode) : std::vector<uint8_t>(68, 0x90);
        fake->memory().poke(kStart, block.data(), block.size());
        create(kStart);
        const uint32_t stopAt = r.signed_ ? kOwnCode : kStart;
        procClient.log.clear();
        procClient.firstStop = r.answer;
        EXPECT_EQ(kvn::W32Proc::firstInstrHndlr(stopAt, nullptr, proc, threadOf(mainTid)),
                  r.answer == DbkShouldStop_STOP ? 1 : 0);
        EXPECT_EQ(procClient.log, Strings{"stopOnFirstAddr " + lifeHex(stopAt)});
        ASSERT_EQ(images(), 1u);
        EXPECT_EQ(proc->exeFiles.first()->baseAddr(), kBase) << "the deferred base";
        EXPECT_EQ(proc->evHndlrs->findAddrBreakHndlr(stopAt, 0), nullptr) << "it stops once";
    }
}

TEST_F(LifeEventsTest, AThreadMadeWhileAStopIsUnderWayIsTheOneThatBreaksIn) {
    struct Row {
        const char* what;
        bool stopHandler;
        kvn::EvHndlrState_t stopState;
        kvn::ReduceVal_t reduceVal;
        bool toStop;
        kvn::ContVal_t contVal;
    } rows[] = {
        {"live stop handler", true, kvn::EvHndlrState_ACTIVE, kvn::ReduceVal_ANY_STOPPED, true, kvn::ContVal_NOT_SET},
        {"completed stop handler", true, kvn::EvHndlrState_COMPLETED, kvn::ReduceVal_THREAD_CREATE, false,
         kvn::ContVal_CONTINUE},
        {"no stop handler", false, kvn::EvHndlrState_ACTIVE, kvn::ReduceVal_THREAD_CREATE, false,
         kvn::ContVal_CONTINUE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        SetUp();
        create(0);
        Strings hlog;
        auto* run = new EvRecordingHndlr(proc, hlog, "run", 0);
        proc->evHndlrs->addHndlr(run);
        proc->runHndlr = run;
        EvRecordingHndlr* stopper = nullptr;
        if (r.stopHandler) {
            stopper = new EvRecordingHndlr(proc, hlog, "stop", 0);
            stopper->op = kvn::EvHndlrOp_STOP;
            proc->evHndlrs->addHndlr(stopper);
            stopper->state = r.stopState;
        }
        kvn::DbgEvent* ev = nullptr;
        kvn::ContVal_t contVal = kvn::ContVal_NOT_SET;
        kvn::W32Thread* t = newThread(&ev, &contVal);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(proc->nThread, 2);
        EXPECT_EQ(t->_stopMask, uint32_t(DbkTStop_TINIT));
        EXPECT_EQ(procClient.log.back(), "newThread " + std::to_string(t->_dbkThreadId));
        ASSERT_EQ(ev->group, uint32_t(kvn::DbgEvent::REDUCE));
        ASSERT_EQ(ev->reduceEv.nInst, 1);
        EXPECT_EQ(ev->reduceEv.first->toHndlr, r.toStop ? static_cast<kvn::EvHndlr*>(stopper) : run);
        EXPECT_EQ(ev->reduceEv.first->reduceVal, uint32_t(r.reduceVal));
        EXPECT_EQ(ev->iThread, t);
        EXPECT_EQ(proc->expectAttachBreak, r.toStop ? 1u : 0u);
        EXPECT_EQ(contVal, r.contVal);
        proc->runHndlr = nullptr;
    }
}

TEST_F(LifeEventsTest, ANewThreadGetsTheFirstThreadsDebugRegistersUnlessAHitIsPending) {
    for (bool hitPending : {false, true}) {
        SCOPED_TRACE(hitPending);
        TearDown();
        SetUp();
        setEnv("VESSIK_NOHARDBP", nullptr);
        kvn::DataBkPtSummary::forgetNoHardBp();
        ASSERT_TRUE(fake->memory().commit(0x00500000, 0x1000, kvn::kW32PageReadWrite));
        create(0);
        auto* bp = new IAddrBkPt(0x00500010, DbkMemAcc_WRITE, 4, nullptr, nullptr);
        ASSERT_TRUE(proc->dataBkPts().addBkPt(bp));
        ASSERT_TRUE(bp->boundToDataReg);
        if (hitPending) proc->dataBkPts().faultBkPt = bp;
        kvn::W32Thread* t = newThread();
        ASSERT_NE(t, nullptr);
        kvn::W32Context first{}, made{};
        first.ContextFlags = made.ContextFlags = kvn::kW32ContextDebugRegisters;
        ASSERT_TRUE(fake->getThreadContext(fake->threadHandle(mainTid), first));
        ASSERT_TRUE(fake->getThreadContext(t->threadHandle, made));
        EXPECT_NE(first.Dr7, 0u);
        EXPECT_EQ(made.Dr7, hitPending ? 0u : first.Dr7);
        EXPECT_EQ(made.Dr3, hitPending ? 0u : 0x00500010u);
        proc->dataBkPts().faultBkPt = nullptr;
        EXPECT_TRUE(proc->dataBkPts().delBkPt(bp));
        bp->Release();
    }
}

TEST_F(LifeEventsTest, AThreadsExitReachesItsHandlersAndTheClientAndMayKeepTheProcessStopped) {
    for (bool stopOnExit : {false, true}) {
        SCOPED_TRACE(stopOnExit);
        TearDown();
        SetUp();
        create(0);
        kvn::W32Thread* t = newThread();
        ASSERT_NE(t, nullptr);
        Strings hlog;
        struct Bound : EvRecordingHndlr {
            using EvRecordingHndlr::EvRecordingHndlr;
            kvn::NatThread* inThread() override { return bound; }
            kvn::NatThread* bound = nullptr;
        };
        auto* run = new EvRecordingHndlr(proc, hlog, "run", 0);
        auto* mine = new Bound(proc, hlog, "mine", 0);
        mine->bound = t;
        auto* other = new Bound(proc, hlog, "other", 0);
        other->bound = threadOf(mainTid);
        for (kvn::EvHndlr* h :
             {static_cast<kvn::EvHndlr*>(run), static_cast<kvn::EvHndlr*>(mine), static_cast<kvn::EvHndlr*>(other)})
            proc->evHndlrs->addHndlr(h);
        proc->runHndlr = run;
        proc->iProcOpts.stopOnThreadExit = stopOnExit;
        auto* host = new kvn::NatEval32(DbkEval_OSTREL, *proc);
        proc->evaluators.append(host);
        host->setEvalThread(t);
        procClient.log.clear();

        kvn::DbgEvent& ev = event(osEvent(kvn::kW32ExitThreadEvent, t->osThreadId()));
        kvn::ContVal_t contVal = kvn::ContVal_NOT_SET;
        EXPECT_EQ(proc->HandleExitThread(ev, &contVal), 2);

        std::vector<kvn::EvHndlr*> reducedTo;
        for (kvn::ReduceInstance* i = ev.reduceEv.first; i; i = i->next) {
            reducedTo.push_back(i->toHndlr);
            EXPECT_EQ(i->reduceVal, uint32_t(kvn::ReduceVal_THREAD_EXIT));
        }
        EXPECT_EQ(reducedTo, (std::vector<kvn::EvHndlr*>{mine, run}));
        EXPECT_EQ(procClient.log, Strings{"threadGone " + std::to_string(t->_dbkThreadId)});
        EXPECT_EQ(host->evalThread(), nullptr) << "the evaluator forgot the thread";
        if (stopOnExit) {
            EXPECT_EQ(contVal, kvn::ContVal_NO_CONTINUE);
            EXPECT_EQ(t->_stopMask, uint32_t(DbkTStop_THREAD_EXIT));
        } else {
            EXPECT_EQ(contVal, kvn::ContVal_CONTINUE);
            EXPECT_EQ(t->_threadState, DbkTState_NONE);
        }
        proc->evaluators.unlink(host);
        host->DbkRelease();
        proc->runHndlr = nullptr;
    }
}

TEST_F(LifeEventsTest, TheExitTellsTheClientAndTheCleanUpLeavesNothingOfTheProcess) {
    create(0);
    kvn::W32Thread* second = newThread();
    ASSERT_NE(second, nullptr);
    proc->addPEFile(0, 0x10000000, "C:\\d\\lib.dll");
    ASSERT_EQ(images(), 2u);
    Strings elog;
    proc->evaluators.append(new LifeEvaluator(proc, DbkEval_ASM, "asm", elog));
    proc->evaluators.append(new LifeEvaluator(proc, DbkEval_OSTREL, "ostrel", elog));
    logRecords();
    procClient.log.clear();
    kvn::W32Thread* main = threadOf(mainTid);

    EXPECT_EQ(proc->HandleExitProcess(event(osEvent(kvn::kW32ExitProcessEvent, mainTid))), kvn::ContVal_CONTINUE);
    // The second thread ended with the process without an exit of its own: the client hears of it
    // as of the thread that ended the process, before the process.
    EXPECT_EQ(procClient.log, (Strings{"threadGone " + std::to_string(second->_dbkThreadId),
                                       "threadGone " + std::to_string(main->_dbkThreadId), "procGone"}));
    EXPECT_EQ(second->_threadState, DbkTState_NONE);
    EXPECT_EQ(proc->_procState, DbkPState_NONE);
    EXPECT_TRUE(proc->procExitDone);
    EXPECT_EQ(proc->exitThread, main);
    EXPECT_EQ(logRecords(), Strings{std::to_string(DbkEv_PROC_EXIT)});

    proc->procExitCleanup();
    EXPECT_EQ(elog, (Strings{"asm gone 1", "ostrel gone 1", "asm gone 0", "asm released", "ostrel gone 0",
                             "ostrel released"}));
    EXPECT_EQ(images(), 0u);
    EXPECT_EQ(lifeCount(proc->evaluators), 0u);
    EXPECT_EQ(proc->nThread, 0);
    EXPECT_EQ(lifeCount(proc->threads), 0u);
    EXPECT_EQ(proc->exitThread, nullptr);
}

TEST_F(LifeEventsTest, ADebugStringReachesTheLogAsItsFirst1023Bytes) {
    constexpr uint32_t kText = 0x00401100;
    const std::string longText(2000, 'x');
    struct Row {
        const char* what;
        std::string text;
        uint32_t at;
        Strings logged;
    } rows[] = {
        {"2000 bytes", longText, kText, {"ods " + longText.substr(0, 1023)}},
        {"short", "hello", kText, {"ods hello"}},
        {"unreadable", "lost", 0x7FFF0000, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.at == kText) fake->memory().poke(kText, r.text.c_str(), r.text.size() + 1);
        proc->flushMemCache();
        kvn::W32DebugEvent os = osEvent(kvn::kW32DebugStringEvent, 0x99);
        os.u.DebugString.lpDebugStringData = r.at;
        os.u.DebugString.nDebugStringLength = uint16_t(r.text.size() + 1);
        proc->procCreateInfo.hProcess = 0x1000;
        EXPECT_EQ(proc->HandleOds(event(os)), kvn::ContVal_CONTINUE);
        EXPECT_EQ(logRecords(), r.logged);
    }
}

TEST_F(LifeEventsTest, AVirtualisedProgramsEntryComesInADebugString) {
    constexpr uint32_t kText = 0x00401100;
    struct Row {
        const char* text;
        bool waiting;
        Strings started;
    } rows[] = {
        {"<VirtualizedProcessInformation><EntryPoint>0x00401234</EntryPoint>", true, {"0x74 0x401234"}},
        {"<VirtualizedProcessInformation><EntryPoint>401234</EntryPoint>", true, {"0x74 0x401234"}},
        {"<VirtualizedProcessInformation><EntryPoint>0x00401234</EntryPoint>", false, {}},
        {"<EntryPoint>0x00401234</EntryPoint><VirtualizedProcessInformation>", true, {}},
        {"<VirtualizedProcessInformation><EntryPoint>0</EntryPoint>", true, {}},
    };
    proc->procCreateInfo.hProcess = 0x1000;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        LifeXeno xeno;
        xeno.install();
        xeno.expected = r.waiting ? kPid : 0;
        fake->memory().poke(kText, r.text, std::strlen(r.text) + 1);
        proc->flushMemCache();
        kvn::W32DebugEvent os = osEvent(kvn::kW32DebugStringEvent, 0x99);
        os.u.DebugString.lpDebugStringData = kText;
        os.u.DebugString.nDebugStringLength = uint16_t(std::strlen(r.text) + 1);
        proc->HandleOds(event(os));
        EXPECT_EQ(xeno.started, r.started);
        EXPECT_EQ(logRecords(), Strings{"ods " + std::string(r.text)}) << "logged all the same";
    }
}

TEST_F(LifeEventsTest, WithTheCheckerConsoleAskedForEveryNewProcessGetsOne) {
    static int consoles = 0;
    for (bool asked : {true, false}) {
        SCOPED_TRACE(asked);
        setEnv("VESSIK_HLCONSOLE", asked ? "1" : nullptr);
        kvn::w32ForgetHLConsole();
        consoles = 0;
        for (int i = 0; i < 2; ++i) {
            TearDown();
            SetUp();
            kvn::w32LifeHooks().hlConsole = [](kvn::W32Proc&) { ++consoles; };
            create(0);
        }
        EXPECT_EQ(consoles, asked ? 2 : 0);
    }
    setEnv("VESSIK_HLCONSOLE", nullptr);
    kvn::w32ForgetHLConsole();
}

// A spawned child whose creation the client answers without callbacks.
class LifeSpawnTest : public NatProcSessionTest {
protected:
    void TearDown() override {
        kvn::setNatDebugApi(nullptr);
        NatProcSessionTest::TearDown();
    }
};

TEST_F(LifeSpawnTest, ARefusedSpawnedChildIsDetachedOrElseKilledAndGetsNoThread) {
    struct Row {
        const char* what;
        bool hasStop, stopFails;
        Strings calls;
    } rows[] = {
        {"detached", true, false, {"DebugActiveProcessStop 0x600"}},
        {"detach fails", true, true, {"DebugActiveProcessStop 0x600", "TerminateProcess 0x600 99"}},
        {"no detach", false, false, {"TerminateProcess 0x600 99"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ScriptedW32Machine machine;
        machine.hasStop = r.hasStop;
        machine.stopFails = r.stopFails;
        kvn::setNatDebugApi(&machine);
        auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
        p->_howCreated = DbkPCreate_SPAWN;
        p->procInfo.processId = 0x600;
        kvn::W32DebugEvent os = machine.createEvent(0x600, 0x604);
        os.u.CreateProcessInfo.lpStartAddress = 0x00401000;
        kvn::DbgEvent ev;
        ev.iDbk = session;
        ev.group = kvn::DbgEvent::WIN32_EV;
        ev.code = os.dwDebugEventCode;
        ev.pid = os.dwProcessId;
        ev.tid = os.dwThreadId;
        ev.osEvent = &os;
        EXPECT_EQ(p->handleCreateProcess(ev), kvn::ContVal_CONTINUE);
        Strings calls;
        for (const auto& c : machine.calls()) {
            if (c.name == "DebugActiveProcessStop") calls.push_back(c.name + " " + lifeHex(c.a));
            if (c.name == "TerminateProcess") calls.push_back(c.name + " " + lifeHex(c.a) + " " + std::to_string(c.b));
        }
        EXPECT_EQ(calls, r.calls);
        EXPECT_EQ(p->nThread, 0);
        EXPECT_EQ(lifeCount(p->exeFiles), 0u);
        EXPECT_EQ(p->evHndlrs->firstHndlr(), p->runHndlr) << "only the process's own handlers";
        EXPECT_EQ(p->_procState, DbkPState_NONE);
        p->Release();
        kvn::setNatDebugApi(nullptr);
    }
}

#if defined(FAKE_W32_MAKER_PROG) && !defined(_WIN32)

// The maker-signed i686 program in the fake: it stops first at its own code, and its main image
// is registered only there.
class LifeMakerProgramTest : public NatProcSessionTest, public FakeW32SceneRun {
protected:
    void TearDown() override {
        for (const auto& box : client.boxes) ADD_FAILURE() << box.text;
        if (proc) proc->Release();
        kvn::setNatDebugApi(nullptr);
        NatProcSessionTest::TearDown();
    }
    kvn::W32Proc* proc = nullptr;
    LifeProcClient procClient;
};

TEST_F(LifeMakerProgramTest, TheProgramStopsFirstAtTheAddressItsStartBlockGives) {
    start(FAKE_W32_MAKER_PROG);
    if (IsSkipped() || HasFatalFailure()) return;
    kvn::setNatDebugApi(fake.get());
    proc = new kvn::W32Proc(*session, session->newDbkProcId(), &procClient);
    proc->procInfo.processId = started.processId;
    const uint32_t entry = fake->image().entry;
    const uint32_t ownCode = word(entry + 32);
    ASSERT_NE(ownCode, entry);
    ASSERT_GT(ownCode, fake->image().base);
    ASSERT_LT(ownCode, fake->image().base + fake->image().size);

    kvn::W32DebugEvent created = next();
    ASSERT_EQ(created.dwDebugEventCode, kvn::kW32CreateProcessEvent);
    kvn::DbgEvent ev;
    ev.iDbk = session;
    ev.group = kvn::DbgEvent::WIN32_EV;
    ev.pid = created.dwProcessId;
    ev.tid = created.dwThreadId;
    ev.osEvent = &created;
    proc->handleCreateProcess(ev);
    EXPECT_EQ(proc->makerImage, 1u);
    EXPECT_EQ(lifeCount(proc->exeFiles), 0u) << "not before the first stop";
    kvn::AddrBreakHndlr* h = proc->evHndlrs->findAddrBreakHndlr(ownCode, 0);
    ASSERT_NE(h, nullptr);

    // The DLL load and the loader's breakpoint go by; the thread then runs into the stop.
    for (int i = 0; i < 2; ++i) {
        cont();
        next();
    }
    ASSERT_EQ(last.dwDebugEventCode, kvn::kW32ExceptionEvent);
    cont();
    const kvn::W32DebugEvent hit = next();
    ASSERT_EQ(hit.dwDebugEventCode, kvn::kW32ExceptionEvent);
    EXPECT_EQ(hit.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32Breakpoint);
    EXPECT_EQ(hit.u.Exception.ExceptionRecord.ExceptionAddress, ownCode);

    auto* thread = dynamic_cast<kvn::W32Thread*>(proc->findThreadByOsId(hit.dwThreadId));
    ASSERT_NE(thread, nullptr);
    proc->pushBlockingThread(hit.dwThreadId);
    proc->suspendedByEvent(hit.dwThreadId);
    kvn::DbgEvent reduced;
    reduced.iDbk = session;
    reduced.reduce(nullptr, h, kvn::ReduceVal_AT_BKPT, proc, thread);
    EXPECT_EQ(h->advance(reduced), kvn::kEvHandled);

    EXPECT_EQ(procClient.log.back(), "stopOnFirstAddr " + lifeHex(ownCode));
    ASSERT_EQ(lifeCount(proc->exeFiles), 1u);
    EXPECT_EQ(proc->exeFiles.first()->baseAddr(), fake->image().base);
    EXPECT_EQ(proc->evHndlrs->findAddrBreakHndlr(ownCode, 0), nullptr);
    uint8_t code = 0;
    fake->readProcessMemory(nullptr, ownCode, &code, 1, nullptr);
    EXPECT_EQ(code, 0x31) << "xor eax, eax is back";
}

#endif

}  // namespace
