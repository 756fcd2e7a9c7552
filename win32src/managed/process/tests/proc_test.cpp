// The managed process as the session drives it: its start (domains, modules, the first thread and
// the client's notices), its end, the process commands, its event log, breakpoint verification,
// code positions and the launcher's wait.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "AssertCapture.h"
#include "Fixtures.h"
#include "PCntrlCodes.h"
#include "RecordingPCntrl.h"
#include "TestExe.h"
#include "WMCAppDom.h"
#include "WMCClass.h"
#include "WMCDisasm.h"
#include "WMCEvaluator.h"
#include "WMCExecBkPt.h"
#include "WMCExecBkPtHndlr.h"
#include "WMCModule.h"
#include "WMCNamespace.h"
#include "WMCPCntrlReply.h"
#include "WMCProc.h"
#include "WMCTContext.h"
#include "WMCThread.h"
#include "WMCThreadDisasm.h"

namespace {

// Method token passed to the process's constructor and to the scripted thread contexts. The tests
// also give it to the function Main, so an address of module 1 with this token means Main.
constexpr uint32_t procTestModTok = 0x06000001;

// The notices the client hears, in order, from the process and from its threads; the root
// scope changes its evaluators report, when it takes their notices.
class ProcTestClient : public IDbkProcClntOps, public IDbkThreadClntOps, public IDbkEvaluatorClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The client is a member of the fixture, so the counts are fixed numbers and no Release ever
    // deletes it.
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override {
        notices.push_back("procGone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t id) override {
        notices.push_back("threadGone " + std::to_string(id));
        return S_OK;
    }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t id, IDbkThreadClntOps** ops) override {
        // The id is part of the text so that a test can tell the threads apart. The client also
        // hands itself back as the new thread's callbacks, which puts process and thread notices
        // into one list in their true order.
        notices.push_back("newThread " + std::to_string(id));
        *ops = this;
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) override {
        notices.push_back("stopOnFirstAddr");
        *stop = firstAddrAnswer;
        return S_OK;
    }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t ty, BOOL added, IDbkEvaluatorClntOps** ops) override {
        // The evaluator's type is written as its number, so the expected lists read "evaluator+ 7"
        // for the C#-syntax evaluator and "evaluator+ 8" for the Ostrel one.
        notices.push_back(std::string(added ? "evaluator+ " : "evaluator- ") + std::to_string(int(ty)));
        // Without this the evaluators get no callbacks from the client and rootScopeDeltas stays
        // empty. The flag has to be set before the evaluators are announced.
        if (added && takesEvaluatorNotices) *ops = this;
        return S_OK;
    }
    HRESULT DBK_CALL ntfyLinkUnitDelta(DbkLinkUnitId_t, BOOL, BOOL, IDbkLinkUnitClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyRootScopeDelta(BOOL added) override {
        rootScopeDeltas.push_back(added != 0);
        return S_OK;
    }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR, BOOL*, LPSTR*) override { return S_OK; }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        const char* names[] = {"CREATE", "INTERP_INIT", "STOP", "RUNNABLE", "BLOCK"};
        // The cast to unsigned makes a negative value fail the bound as well, so the name table is
        // not read outside its five entries. The text carries no thread id.
        notices.push_back(std::string("thread ") + (uint32_t(ev) < 5 ? names[ev] : "?"));
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t, int32_t*) override { return S_OK; }

    std::vector<std::string> notices;
    DbkShouldStop_t firstAddrAnswer = DbkShouldStop_t(0);
    bool takesEvaluatorNotices = false;
    std::vector<bool> rootScopeDeltas;
};

// A source breakpoint's client naming a file, or none.
class ProcTestSrcBkPtClient : public IDbkSrcBkPtClntOps {
public:
    explicit ProcTestSrcBkPtClient(const char* f) : file(f) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return S_OK; }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    // Hands out the test's own string, or null for a client without a file. It is not a heap copy,
    // so it must be neither freed nor written to.
    HRESULT DBK_CALL getFn(LPSTR* fileName) override {
        *fileName = const_cast<LPSTR>(file);
        return S_OK;
    }
    HRESULT DBK_CALL getLn(int32_t* lineNo) override {
        *lineNo = 10;
        return S_OK;
    }
    const char* file;
};

// A managed process over a recording process-control client; the messages it would post to the
// session's window are kept.
// The Ostrel evaluator library the next process binds: null for the stand-in beside the tests.
const char* procTestOstrelLibrary = nullptr;

// Puts the real process on top of a client that records commands and plays back scripted replies.
// The accessors open members that the tests have to look at.
class ScriptedManagedProc : public WMCProc {
public:
    // The library path is read while the process is constructed. A test sets procTestOstrelLibrary
    // before makeProc and may reset it afterwards.
    ScriptedManagedProc(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops)
        : WMCProc(new RecordingPCntrl, s, id, ops, procTestModTok, procTestOstrelLibrary) {
        // Takes the place of posting to the session's window. The launcher's exit is reported here
        // from the wait thread, while the test reads posts on its own thread, hence the lock.
        decision.postOsEvent = [this](uintptr_t wp, uint32_t lp) {
            std::lock_guard<std::mutex> lock(postsLock);
            posts.push_back({uint32_t(wp), lp});
        };
    }
    RecordingPCntrl& client() { return *static_cast<RecordingPCntrl*>(_pcntrl); }
    WMCEvaluator* ostrel() { return ostrelEval; }
    // The handle stays the process's own. A test that needs it after the release has to duplicate
    // it first.
    void* waitThread() const { return browserWait.threadHandle(); }
    DisasmProcSite* site() { return &disasmSite; }

    std::mutex postsLock;
    std::vector<std::pair<uint32_t, uint32_t>> posts;
};

// Fixture with a session whose process is a ScriptedManagedProc. No server runs: a test scripts
// the replies in the order in which the commands will ask for them, hands the event straight to
// handleOsEvent, and then looks at the commands sent, the client's notices and the log.
class ManagedProcTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        s = new SessionOf<ScriptedManagedProc>;
        makeProc();
    }
    // Called again by tests that let their process go, so that the next round and the code after
    // it find a fresh one in the session.
    void makeProc() {
        DbkProcId_t pid = 0;
        s->createProcess(&pid, &client, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         DbkDebugAs_WIN32_MANAGED);
        // The cast holds because this session type creates its processes as ScriptedManagedProc.
        p = static_cast<ScriptedManagedProc*>(s->getProc(pid));
    }
    void TearDown() override {
        static_cast<IDbkSession*>(s)->Release();
        LogTest::TearDown();
    }
    // Gives the process its start reply without a server. The id 4321 and the value 0x1C4 come
    // back later through procOsInfo.
    void init() {
        WMCProcStartReply r;
        r.osPid = 4321;
        r.procValue = 0x1C4;
        p->init(r);
    }
    WMCThread* thread(DbkThreadId_t id) { return dynamic_cast<WMCThread*>(p->getThread(id)); }
    // Delivers an OS event with the replies its commands get; a known thread whose context is not
    // loaded fetches it first.
    void deliver(uint32_t kind, uint32_t tid, uint32_t clientData, uint32_t dom, std::vector<uint32_t> plain = {}) {
        RecordingPCntrl& c = p->client();
        // Commands are cleared so that sent() counts this event's alone, and replies so that a
        // leftover from an earlier step cannot answer a new command.
        c.commands.clear();
        c.replies.clear();
        WMCThread* t = tid ? thread(DbkThreadId_t(tid)) : nullptr;
        // The context reply goes first because the fetch comes before the rest of the handling.
        // Behind the plain replies, it would leave the fetch with an answer meant for another
        // command.
        if (t && !t->context->valid()) c.scriptFrameContext(1, procTestModTok);
        for (uint32_t code : plain) c.scriptPlain(code, 0);
        WMCOSEvent ev(p->_dbkProcId, dom, tid, kind, clientData);
        p->handleOsEvent(ev);
    }
    static WMCAppDomReply domainReply(uint32_t id, const char* name) {
        WMCAppDomReply r;
        r.id = id;
        r.name = name;
        return r;
    }
    // Delivers an OS event of no thread or of a thread whose context is loaded, whose handling
    // asks the server once, answered by reply, and then continues.
    void deliverAnswered(WMCPCntrlReply& reply, uint32_t kind, uint32_t tid, uint32_t dom) {
        RecordingPCntrl& c = p->client();
        c.commands.clear();
        c.replies.clear();
        // The order matches the handling: the question about the domain or the log message comes
        // first, then the continue.
        c.script(reply);
        c.scriptPlain(PCS_CONTINUE, 0);
        WMCOSEvent ev(p->_dbkProcId, dom, tid, kind, 0);
        p->handleOsEvent(ev);
    }
    // Counts recorded commands by their first word, which is the command code. The count starts at
    // the last clearing of the list.
    size_t sent(uint32_t code) const {
        size_t n = 0;
        for (const auto& cmd : p->client().commands)
            if (!cmd.empty() && cmd[0] == code) ++n;
        return n;
    }
    // The process started, its domain 1 known, module 1 (C#, image Calc.exe owned by the process)
    // loaded and thread 5 (OS id 0x77) the first thread.
    void start(DbkShouldStop_t firstAddr = DbkShouldStop_t(0)) {
        // The steps build on one another: the process is initialised, then reported as created,
        // then gets its domain, then module 1 in that domain, and last its first thread.
        init();
        deliver(WMCOsEv_CREATE_PROCESS, 0, 0, 0, {PCS_CONTINUE});
        WMCAppDomReply dom = domainReply(1, "Calc.exe");
        deliverAnswered(dom, WMCOsEv_CREATE_APP_DOMAIN, 0, 1);
        addModule(1, 2);
        RecordingPCntrl& c = p->client();
        client.firstAddrAnswer = firstAddr;
        c.replies.clear();
        // Thread 5 is not known yet, so deliver() would not script a context for it. The first
        // thread's event needs its position all the same, so the context is scripted here by hand
        // before the continue.
        c.scriptFrameContext(1, procTestModTok);
        c.scriptPlain(PCS_CONTINUE, 0);
        // For a thread event the last argument is the system's thread id, which osThreadId()
        // returns later.
        WMCOSEvent threadEv(p->_dbkProcId, 1, 5, WMCOsEv_CREATE_THREAD, 0x77);
        c.commands.clear();
        p->handleOsEvent(threadEv);
    }
    // language: 1 Ostrel, 2 C#.
    WMCModule* addModule(uint32_t modId, uint32_t language) {
        WMCModuleReply r;
        r.name = "Calc.exe";
        r.symsPresent = true;
        r.name2 = "";
        // This word holds the module's language and decides which evaluator its code positions
        // belong to.
        r.words[2] = language;
        auto* image = new TestExe("Calc.exe", 0x400000);
        // The image joins the process's list before the evaluator hears of the module. The process
        // owns it from here on, so tests do not delete it.
        p->exeFiles.append(image);
        return p->defaultEvaluator()->addModule(image, modId, r, 1, false, 0x400000);
    }
    // Reads until no event is left, so it also empties the log. Tests call it and drop the result
    // to leave just the records of the next step.
    std::vector<DbkLogEvent> logRecords() {
        std::vector<DbkLogEvent> out;
        for (;;) {
            DbkLogEvent ev{};
            // The record is zeroed on each turn, so its size has to be filled in again before each
            // request.
            ev.structSize = DBK_LOG_EVENT_SIZE;
            BOOL got = FALSE;
            if (p->getNextEvent(&ev, &got) != S_OK || !got) return out;
            out.push_back(ev);
        }
    }
    static size_t countOf(const std::vector<std::string>& v, const std::string& what) {
        size_t n = 0;
        for (const std::string& x : v) n += x == what;
        return n;
    }

    // The session owns the process. Tests set p to null once the process has been released.
    SessionOf<ScriptedManagedProc>* s = nullptr;
    ProcTestClient client;
    ScriptedManagedProc* p = nullptr;
};

TEST_F(ManagedProcTest, TheFirstThreadAnnouncesEvaluatorsAndAsksWhereToStop) {
    struct Case {
        const char* name;
        DbkShouldStop_t answer;
        size_t continues;
        const char* lastNotice;
        DbkTState_t state;
    };
    const Case cases[] = {
        {"stop at the first address", DbkShouldStop_STOP, 0, "thread STOP", DbkTState_STOPPED},
        {"run on", DbkShouldStop_t(0), 1, "thread RUNNABLE", DbkTState_RUNNABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A process starts once, so each case needs a new session and process. The client is a
        // plain member that lives through this, which is why its notices are cleared by hand.
        TearDown();
        SetUp();
        client.notices.clear();
        start(c.answer);
        EXPECT_EQ(p->procState(), DbkPState_MAPPED);
        EXPECT_EQ(client.notices, (std::vector<std::string>{"evaluator+ 7", "evaluator+ 8", "newThread 5",
                                                            "thread CREATE", "stopOnFirstAddr", c.lastNotice}));
        // The default handler votes to continue after the client's answer: the first vote wins.
        EXPECT_EQ(sent(PCS_CONTINUE), c.continues);
        ASSERT_NE(thread(5), nullptr);
        EXPECT_EQ(thread(5)->threadState(), c.state);
        EXPECT_EQ(thread(5)->osThreadId(), 0x77u);
        EXPECT_NE(p->findEvaluator(DbkEval_CSHARP_MSIL), nullptr);
        EXPECT_NE(p->findEvaluator(DbkEval_OSTREL_MSIL), nullptr);
        std::vector<DbkLogEvent> log = logRecords();
        bool started = false;
        // One matching record is enough here; other records of the start may stand around it.
        for (const DbkLogEvent& e : log) started = started || e.evTy == DbkEv_PROC_START;
        EXPECT_TRUE(started);
    }
}

// Without the Ostrel evaluator library the process has the C#-syntax evaluator only: it alone is
// announced, Ostrel modules' positions are its own, and nothing asserts.
TEST_F(ManagedProcTest, WithoutTheOstrelLibraryOnlyTheCSharpEvaluatorIsAnnounced) {
    TearDown();
    std::string missing = ::testing::TempDir() + "no_ostrel_here\\QUORLEXIL26.DLL";
    procTestOstrelLibrary = missing.c_str();
    SetUp();
    procTestOstrelLibrary = nullptr;
    client.notices.clear();
    start(DbkShouldStop_STOP);
    EXPECT_EQ(p->ostrel(), nullptr);
    EXPECT_EQ(client.notices, (std::vector<std::string>{"evaluator+ 7", "newThread 5", "thread CREATE",
                                                        "stopOnFirstAddr", "thread STOP"}));
    EXPECT_EQ(p->findEvaluator(DbkEval_OSTREL_MSIL), nullptr);
    WMCModule* ostrel = addModule(2, 1);
    // The module's language is Ostrel, yet the position goes to the C#-syntax evaluator because
    // there is no other. symtab_no still becomes the module's id, 2.
    CodePos b{1, 10, ostrel->_linkUnitId};
    EXPECT_EQ(p->importCodePos(b), p->defaultEvaluator());
    EXPECT_EQ(b.symtab_no, 2u);
    // The missing library leaves a line in the log and no assertion report.
    EXPECT_NE(log().find("WMCEvaluatorOstrel::init: no library"), std::string::npos);
    EXPECT_EQ(log().find("Debugger Assertion Failure"), std::string::npos);
}

TEST_F(ManagedProcTest, LaterThreadsAreAnnouncedAndTheLastStaysUntilTheEnd) {
    start(DbkShouldStop_STOP);
    client.notices.clear();
    // Drops the records of the start. The one DbkEv_PROC_START counted below was therefore logged
    // for thread 6.
    logRecords();
    deliver(WMCOsEv_CREATE_THREAD, 6, 0x78, 1, {PCS_CONTINUE});
    // The continue resumes the whole process, so thread 5, stopped since start(), becomes runnable
    // along with thread 6. That gives two RUNNABLE notices.
    EXPECT_EQ(client.notices,
              (std::vector<std::string>{"newThread 6", "thread CREATE", "thread RUNNABLE", "thread RUNNABLE"}));
    ASSERT_NE(thread(6), nullptr);
    size_t starts = 0;
    for (const DbkLogEvent& e : logRecords()) starts += e.evTy == DbkEv_PROC_START;
    EXPECT_EQ(starts, 1u);

    client.notices.clear();
    deliver(WMCOsEv_EXIT_THREAD, 6, 0x78, 1, {PCS_CONTINUE});
    EXPECT_EQ(thread(6), nullptr);
    EXPECT_EQ(countOf(client.notices, "threadGone 6"), 1u);
    // The last thread's exit keeps it.
    deliver(WMCOsEv_EXIT_THREAD, 5, 0x77, 1, {PCS_CONTINUE});
    EXPECT_NE(thread(5), nullptr);
    // The exit of a thread the process never saw changes nothing.
    deliver(WMCOsEv_CREATE_THREAD, 7, 0x79, 1, {PCS_CONTINUE});
    // Thread id 0 comes with a system id that the process never saw. The event still has to be
    // answered with a continue, or the program would hang.
    deliver(WMCOsEv_EXIT_THREAD, 0, 0x1234, 1, {PCS_CONTINUE});
    EXPECT_NE(thread(7), nullptr);
    EXPECT_EQ(sent(PCS_CONTINUE), 1u);
}

TEST_F(ManagedProcTest, ExitProcessRemovesModulesLogsTheExitAndEndsOnce) {
    start(DbkShouldStop_STOP);
    logRecords();
    client.notices.clear();
    deliver(WMCOsEv_EXIT_PROCESS, 5, 0, 1, {PCS_CONTINUE});
    EXPECT_EQ(p->procState(), DbkPState_TERMINATING);
    // A continue reply was scripted but no command used it: the event leaves the process
    // terminating, and handleProcEnd finishes the work.
    EXPECT_EQ(sent(PCS_CONTINUE), 0u);
    // The session ends the process after such an event; a second end does nothing.
    p->handleProcEnd();
    p->handleProcEnd();
    EXPECT_EQ(p->procState(), DbkPState_NONE);
    EXPECT_EQ(countOf(client.notices, "procGone"), 1u);
    // The client hears procGone last, after the thread and the evaluators have been reported gone,
    // so nothing about the process follows it.
    EXPECT_EQ(client.notices.back(), "procGone");
    EXPECT_EQ(countOf(client.notices, "threadGone 5"), 1u);
    EXPECT_EQ(countOf(client.notices, "evaluator- 7"), 1u);
    EXPECT_TRUE(p->exeFiles.isEmpty());
    EXPECT_TRUE(p->threads.isEmpty());
    EXPECT_EQ(p->defaultEvaluator(), nullptr);
    std::vector<DbkEvTy_t> kinds;
    for (const DbkLogEvent& e : logRecords())
        if (e.evTy == DbkEv_MOD_UNLOAD || e.evTy == DbkEv_PROC_EXIT) kinds.push_back(e.evTy);
    // Records of other kinds are filtered out. The module's unloading is logged before the
    // process's exit.
    EXPECT_EQ(kinds, (std::vector<DbkEvTy_t>{DbkEv_MOD_UNLOAD, DbkEv_PROC_EXIT}));
}

TEST_F(ManagedProcTest, StopRunAndTerminateGoThroughTheServer) {
    start(DbkShouldStop_STOP);
    deliver(WMCOsEv_CREATE_THREAD, 6, 0x78, 1, {PCS_CONTINUE});
    ASSERT_EQ(thread(6)->threadState(), DbkTState_RUNNABLE);
    RecordingPCntrl& c = p->client();
    c.commands.clear();
    c.replies.clear();
    c.scriptPlain(PCS_PROC_STOP, 0);
    EXPECT_EQ(p->stop(), S_OK);
    EXPECT_EQ(sent(PCS_PROC_STOP), 1u);
    client.notices.clear();
    // The event names thread 5, but the stop counts for the whole process. Both threads end up
    // stopped with the same reason, and the scripted continue is not used.
    deliver(WMCOsEv_STOP_COMPLETED, 5, 0, 1, {PCS_CONTINUE});
    EXPECT_EQ(sent(PCS_CONTINUE), 0u);
    for (DbkThreadId_t id : {5, 6}) {
        int32_t why = 0;
        thread(id)->whyStoppedMask(&why);
        EXPECT_EQ(uint32_t(why), uint32_t(DbkTStop_STEP_DONE)) << id;
        EXPECT_EQ(thread(id)->threadState(), DbkTState_STOPPED) << id;
    }
    // Both threads were running, so each gives one STOP notice.
    EXPECT_EQ(client.notices, (std::vector<std::string>{"thread STOP", "thread STOP"}));

    // A refused stop waits for nothing and says so.
    c.replies.clear();
    c.scriptPlain(PCS_PROC_STOP, 0xE0000009u);
    // The server's refusal is handed back as the result, so the caller learns that no stop will
    // come.
    EXPECT_EQ(p->stop(), HRESULT(0xE0000009u));

    // Run continues a process whose threads are all stopped, and nothing else.
    c.commands.clear();
    c.replies.clear();
    c.scriptPlain(PCS_CONTINUE, 0);
    EXPECT_EQ(p->run(), S_OK);
    EXPECT_EQ(sent(PCS_CONTINUE), 1u);
    EXPECT_EQ(thread(5)->threadState(), DbkTState_RUNNABLE);
    c.commands.clear();
    c.replies.clear();
    // The threads are runnable now, so a second run is refused before any command goes out. That
    // is why no reply is scripted for it.
    EXPECT_EQ(p->run(), HRESULT(0xE0000003u));
    EXPECT_EQ(sent(PCS_CONTINUE), 0u);

    // Terminate waits for the process's end.
    c.scriptPlain(PCS_PROC_TERMINATE, 0);
    EXPECT_EQ(p->terminate(FALSE), S_OK);
    EXPECT_EQ(sent(PCS_PROC_TERMINATE), 1u);
    deliver(WMCOsEv_EXIT_PROCESS, 5, 0, 1);
    EXPECT_EQ(p->procState(), DbkPState_TERMINATING);
    // The handler that terminate left waiting is gone once the exit event has come, so it cannot
    // answer a later event.
    EXPECT_EQ(p->evMgr.findHndlr(EvHndlrOp_PROC_TERMINATE, nullptr), nullptr);
}

TEST_F(ManagedProcTest, LogOutputReachesTheEventLog) {
    start(DbkShouldStop_STOP);
    logRecords();
    WMCLogReply r;
    r.level = 2;
    r.word1 = 1;
    r.message = "hi";
    // Thread 5 has its context loaded since start(), as deliverAnswered requires. Otherwise the
    // fetch would take the log reply.
    deliverAnswered(r, WMCOsEv_LOG_MESSAGE, 5, 1);
    std::vector<DbkLogEvent> log = logRecords();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].evTy, DbkEv_ODS);
    EXPECT_EQ(log[0].tId, DbkThreadId_t(5));
    // The reply's level and message go into one line of text. The switch was not set, so it shows
    // as empty.
    EXPECT_STREQ(log[0].data.odsEv.odsStr, "level 2, msg=\"hi\", switch=\"\"");
    EXPECT_EQ(sent(PCS_CONTINUE), 1u);
}

TEST_F(ManagedProcTest, BreakpointsShareTheServerBreakpointOfTheirAddress) {
    start(DbkShouldStop_STOP);
    WMCEvaluator* cs = p->defaultEvaluator();
    WMCModule* mod = cs->findModule(1);
    ASSERT_NE(mod, nullptr);
    WMCMethodRec rec;
    rec.w[0] = procTestModTok;
    rec.entries = {10, 1, 0};
    WMCClass* cls = cs->currAppDom->rootNs->addClass("Prog", 0x02000002, mod, cs->currAppDom->intern("Prog"));
    mod->newFunction(cls, rec, "Main");
    DbkProcAddr_t at{};
    at.form = DAF_WMCIL;
    at.u.wmcil = {1, procTestModTok, 0x80000000u};
    RecordingPCntrl& c = p->client();
    c.commands.clear();
    c.replies.clear();
    c.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 17);
    // The first call sends the set command and the second one, for the same address, shares its
    // breakpoint. One reply is therefore enough for both.
    WMCExecBkPtHndlr* a = p->verifyWMCFuncBkPt(at, nullptr);
    WMCExecBkPtHndlr* b = p->verifyWMCFuncBkPt(at, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 1u);
    EXPECT_TRUE(p->unVerifyWMCFuncBkPt(a, at));
    // The other breakpoint still uses the address, so taking back the first sends nothing. The
    // remove command goes out with the last user below, and then the evaluator has no breakpoint
    // there.
    EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 1u);
    c.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
    EXPECT_TRUE(p->unVerifyWMCFuncBkPt(b, at));
    EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 2u);
    EXPECT_EQ(cs->findExecBkPt(at), nullptr);

    // A refused set verifies nothing; an address of another form is never sent.
    c.scriptPlain(PCS_PROC_FUNC_BKPT, 0xE0000009u);
    EXPECT_EQ(p->verifyWMCFuncBkPt(at, nullptr), nullptr);
    DbkProcAddr_t flat{};
    flat.form = DbkAddrForm_t(1);
    EXPECT_EQ(p->verifyWMCFuncBkPt(flat, nullptr), nullptr);
    // The three are the set, the removal and the refused set. The flat address added none.
    EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 3u);

    // The client's breakpoint requests: only managed addresses, and no breakpoint object yet.
    IDbkAddrBkPt* made = reinterpret_cast<IDbkAddrBkPt*>(uintptr_t(1));
    EXPECT_EQ(p->newAddrBkPt(nullptr, &flat, 1, DbkMemAcc_t(0), &made), HRESULT(0xE0000009u));
    // The pointer began as a non-null value, so null shows that a refused request writes its
    // output.
    EXPECT_EQ(made, nullptr);
}

TEST_F(ManagedProcTest, CodePositionsOfOstrelModulesBelongToTheOstrelEvaluator) {
    // No events are needed to ask about positions, so the domain is added directly and no thread
    // is started.
    init();
    p->defaultEvaluator()->addAppDom(domainReply(1, "Calc.exe"));
    WMCModule* cs = addModule(1, 2);
    WMCModule* ostrel = addModule(2, 1);
    CodePos none{0, 0, 0};
    EXPECT_EQ(p->importCodePos(none), nullptr);
    // A link unit the process never had: no evaluator, and the session goes on.
    CodePos unknown{1, 10, 0x80000063u};
    EXPECT_EQ(p->importCodePos(unknown), nullptr);
    EXPECT_FALSE(s->isSessionAborted());
    CodePos a{1, 10, cs->_linkUnitId};
    EXPECT_EQ(p->importCodePos(a), p->defaultEvaluator());
    // The import also fills in the symbol table number, which is the module's id: 1 here and 2 for
    // the Ostrel module below.
    EXPECT_EQ(a.symtab_no, 1u);
    CodePos b{1, 10, ostrel->_linkUnitId};
    EXPECT_EQ(p->importCodePos(b), p->ostrel());
    EXPECT_EQ(b.symtab_no, 2u);
    // Managed addresses themselves are the C#-syntax evaluator's.
    DbkProcAddr_t at{};
    at.form = DAF_WMCIL;
    at.u.wmcil = {2, procTestModTok, 0x80000000u};
    EXPECT_EQ(p->evaluatorAtAddr(at), p->defaultEvaluator());
}

TEST_F(ManagedProcTest, DomainsFollowTheServerAndUnknownModulesAreLeftAlone) {
    // Set before start(), because the evaluators are announced there and ask for their callbacks
    // at that moment.
    client.takesEvaluatorNotices = true;
    start(DbkShouldStop_STOP);
    WMCEvaluator* cs = p->defaultEvaluator();
    RecordingPCntrl& c = p->client();
    struct Case {
        const char* name;
        uint32_t kind, dom, clientData;
        bool domainReplied;
        std::vector<uint32_t> domains;  // the evaluator's domains afterwards
        std::vector<bool> rootScope;    // what the evaluator's client heard
    };
    // The cases share one process and build on each other: domain 2 is created in the first and
    // exits in the third. Domain 3 never enters the list because the server refuses to describe
    // it, but the client still hears a root scope change.
    const Case cases[] = {
        {"domain created", WMCOsEv_CREATE_APP_DOMAIN, 2, 0, true, {1, 2}, {true}},
        {"domain the server cannot describe", WMCOsEv_CREATE_APP_DOMAIN, 3, 0, false, {1, 2}, {true}},
        {"domain exited", WMCOsEv_EXIT_APP_DOMAIN, 2, 0, false, {1}, {false}},
        {"unknown module unloaded", WMCOsEv_UNLOAD_MODULE, 1, 9, false, {1}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        client.rootScopeDeltas.clear();
        c.commands.clear();
        c.replies.clear();
        // A created domain leads to a question to the server, so a reply comes before the
        // continue, either a description or a refusal. The other kinds ask nothing, and a spare
        // reply would be taken by the continue.
        if (k.domainReplied) {
            WMCAppDomReply dom = domainReply(k.dom, "Second");
            c.script(dom);
        } else if (k.kind == WMCOsEv_CREATE_APP_DOMAIN) {
            c.scriptPlain(PCS_APP_DOM_INFO, 0xE0000009u);
        }
        c.scriptPlain(PCS_CONTINUE, 0);
        WMCOSEvent ev(p->_dbkProcId, k.dom, 0, k.kind, k.clientData);
        p->handleOsEvent(ev);
        EXPECT_EQ(sent(PCS_CONTINUE), 1u);
        std::vector<uint32_t> domains;
        IListIter<WMCAppDom> it(cs->appDoms);
        while (WMCAppDom* d = it.next()) domains.push_back(d->id);
        EXPECT_EQ(domains, k.domains);
        EXPECT_EQ(client.rootScopeDeltas, k.rootScope);
        // Module 1 has to outlive all the cases, above all the unloading of module 9, which the
        // evaluator does not know.
        EXPECT_NE(cs->findModule(1), nullptr);
    }
}

TEST_F(ManagedProcTest, TheClientsRequestsOfAStartedProcess) {
    start(DbkShouldStop_STOP);
    uint32_t handle = 0, pid = 0;
    DbkProcAddr_t base{};
    // Preset to 5, so that the zero checked below shows that the call wrote the address.
    base.u.wmcil.modId = 5;
    EXPECT_EQ(p->procOsInfo(&handle, &pid, &base), S_OK);
    EXPECT_EQ(handle, 0x1C4u);
    EXPECT_EQ(pid, 4321u);
    EXPECT_EQ(base.form, DAF_WMCIL);
    EXPECT_EQ(base.u.wmcil.modId, 0u);
    // Each output may be left out.
    EXPECT_EQ(p->procOsInfo(nullptr, nullptr, nullptr), S_OK);

    // Breakpoints: a source request without callbacks or file name makes none; only a managed
    // address makes an address breakpoint; the exception breakpoint is one object, handed out
    // again with the new callbacks, whose hits then go to them.
    DbkProcAddr_t at{};
    at.form = DAF_WMCIL;
    at.u.wmcil = {1, procTestModTok, 0x80000000u};
    // A pointer value that no call returns. Outputs start with it, so null afterwards means that
    // the call cleared them.
    void* const unset = reinterpret_cast<void*>(uintptr_t(1));
    IDbkSrcBkPt* src = static_cast<IDbkSrcBkPt*>(unset);
    IDbkAddrBkPt* addr = static_cast<IDbkAddrBkPt*>(unset);
    IDbkXEvBkPt* xev = static_cast<IDbkXEvBkPt*>(unset);
    ProcTestSrcBkPtClient named("a.cs"), unnamed(nullptr);
    struct SrcCase {
        const char* name;
        IDbkSrcBkPtClntOps* ops;
        bool made;
    };
    const SrcCase srcCases[] = {
        {"no callbacks", nullptr, false},
        {"no file name", &unnamed, false},
        {"a file", &named, true},
    };
    for (const SrcCase& k : srcCases) {
        SCOPED_TRACE(k.name);
        src = static_cast<IDbkSrcBkPt*>(unset);
        // The result is S_OK even when no breakpoint is made, so the caller has to look at the
        // pointer.
        EXPECT_EQ(p->newSrcBkPt(k.ops, FALSE, &src), S_OK);
        EXPECT_EQ(src != nullptr, k.made);
        if (src) {
            EXPECT_EQ(p->delBkPt(src), S_OK);
        }
    }
    DbkProcAddr_t flat{};
    flat.form = DbkAddrForm_t(1);
    const DbkProcAddr_t* refusedAddrs[] = {&flat, nullptr};
    for (const DbkProcAddr_t* refused : refusedAddrs) {
        addr = static_cast<IDbkAddrBkPt*>(unset);
        EXPECT_EQ(p->newAddrBkPt(nullptr, refused, 1, DbkMemAcc_t(0), &addr), HRESULT(0xE0000009u));
        EXPECT_EQ(addr, nullptr);
    }
    EXPECT_EQ(p->newAddrBkPt(nullptr, &at, 1, DbkMemAcc_t(0), &addr), S_OK);
    ASSERT_NE(addr, nullptr);
    EXPECT_EQ(p->delBkPt(addr), S_OK);
    EXPECT_EQ(p->setXEvBkPt(nullptr, nullptr), S_OK);
    EXPECT_EQ(p->setXEvBkPt(&named, &xev), S_OK);
    ASSERT_NE(xev, nullptr);
    IDbkXEvBkPt* again = nullptr;
    // The second request returns the same object, and its callbacks take the place of the first
    // ones.
    EXPECT_EQ(p->setXEvBkPt(&unnamed, &again), S_OK);
    EXPECT_EQ(again, xev);
    EXPECT_EQ(p->exceptionBkPtCallbacks(), static_cast<IDbkBkPtClntOps*>(&unnamed));
    // The second request handed out another reference, which is given back before the breakpoint
    // is deleted.
    again->Release();
    EXPECT_EQ(p->delBkPt(xev), S_OK);
    EXPECT_EQ(p->exceptionBkPtCallbacks(), nullptr);
}

// A client's delAllBkPts deletes the process's breakpoints of every kind, without an assertion
// report; a process without breakpoints deletes nothing, and a new one is made as before.
TEST_F(ManagedProcTest, DeletingAllBreakpointsEmptiesTheProcessesLists) {
    // Created before the start, so that it catches assertion reports from the whole test.
    AssertCapture asserts;
    start(DbkShouldStop_STOP);
    DbkProcAddr_t at{};
    at.form = DAF_WMCIL;
    at.u.wmcil = {1, procTestModTok, 0x80000000u};
    ProcTestSrcBkPtClient named("a.cs");
    IDbkSrcBkPt* src = nullptr;
    IDbkAddrBkPt* addr = nullptr;
    IDbkXEvBkPt* xev = nullptr;
    ASSERT_EQ(p->newSrcBkPt(&named, FALSE, &src), S_OK);
    ASSERT_EQ(p->newAddrBkPt(nullptr, &at, 1, DbkMemAcc_t(0), &addr), S_OK);
    ASSERT_EQ(p->setXEvBkPt(&named, &xev), S_OK);
    // At least one list holds something before the call, so the empty lists below come from
    // delAllBkPts.
    EXPECT_FALSE(p->verifiedBkPts.isEmpty() && p->unVerifiedBkPts.isEmpty());

    EXPECT_EQ(p->delAllBkPts(), S_OK);
    EXPECT_TRUE(p->verifiedBkPts.isEmpty());
    EXPECT_TRUE(p->unVerifiedBkPts.isEmpty());
    EXPECT_EQ(p->delAllBkPts(), S_OK);
    IDbkAddrBkPt* again = nullptr;
    // The lists have to stay usable after being emptied twice.
    EXPECT_EQ(p->newAddrBkPt(nullptr, &at, 1, DbkMemAcc_t(0), &again), S_OK);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(p->delBkPt(again), S_OK);
    EXPECT_TRUE(asserts.conditions().empty()) << (asserts.conditions().empty() ? "" : asserts.conditions().front());
}

// Options are refused, never a success that changed nothing; the session is not locked for it.
TEST_F(ManagedProcTest, ProcessOptionsAreRefusedWithoutEffect) {
    start(DbkShouldStop_STOP);
    DbkOption hex{};
    hex.dbkOptionStructSize = int32_t(sizeof hex);
    hex.optionCode = DbkProcOpt_DISASM_HEX_CONST_OPTION;
    hex.optionSetting.disasmHexConstOption_t.formatSpecifier = const_cast<char*>("0%xh");
    DbkOption events{};
    events.dbkOptionStructSize = int32_t(sizeof events);
    events.optionCode = DbkProcOpt_TRACED_EVENTS_MASK;
    // A mask of zero differs from having no effect: if it were taken over, tracedEvents would
    // change and the last check would fail.
    events.optionSetting.tracedEvents.evMask = 0;
    const uint32_t eventsBefore = p->iProcOpts.tracedEvents;
    for (DbkOption* opt : {&hex, &events}) {
        setMark();
        EXPECT_EQ(p->setOpt(opt), HRESULT(0xE0000009u));
        std::vector<std::string> lines = linesSinceMark();
        EXPECT_TRUE(anyContains(lines, "NOT IMPLEMENTED: WMCProc::setOpt"));
        // A call that takes the session's lock leaves such a line in the trace, as the
        // disassembler tests show. Its absence means that the lock was not taken.
        EXPECT_FALSE(anyContains(lines, "[API-> "));
    }
    EXPECT_EQ(p->iProcOpts.disasmHexConstOption, nullptr);
    EXPECT_EQ(p->iProcOpts.tracedEvents, eventsBefore);
}

TEST_F(ManagedProcTest, DetachLetsTheProcessGoOnce) {
    start(DbkShouldStop_STOP);
    // Read before the detach, because the process may be freed by then and p may not be used.
    DbkProcId_t id = p->_dbkProcId;
    RecordingPCntrl& c = p->client();
    c.commands.clear();
    c.replies.clear();
    c.scriptPlain(PCS_PROC_DETACH, 0);
    client.notices.clear();
    EXPECT_EQ(p->detach(), S_OK);
    // The process may be gone now: only the client's record, the trace and the session are asked.
    EXPECT_EQ(countOf(client.notices, "procGone"), 1u);
    EXPECT_NE(log().find("send cmd PROC_DETACH"), std::string::npos);
    EXPECT_EQ(s->getProc(id), nullptr);
}

// What the process's client sent and whether it was freed, watched past the process's release.
struct ProcTestReleaseWatch {
    // Points the recording client at this object's members, so they can still be read after the
    // client is freed. The watch must be made while the client exists, must outlive it and must
    // not be moved.
    explicit ProcTestReleaseWatch(RecordingPCntrl& c) {
        c.alsoSentTo = &sent;
        c.freedFlag = &freed;
    }
    size_t count(uint32_t code) const {
        size_t n = 0;
        for (const auto& cmd : sent) n += !cmd.empty() && cmd[0] == code;
        return n;
    }
    // DESTRUCT went once, as the last command, and the client was freed.
    void expectDestroyedOnceAndLast() const {
        // The sequence is also checked for its end: a command after DESTRUCT would fail the test,
        // even if DESTRUCT went out once.
        EXPECT_EQ(count(PCS_DESTRUCT), 1u);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back()[0], uint32_t(PCS_DESTRUCT));
        EXPECT_TRUE(freed);
    }
    std::vector<std::vector<uint32_t>> sent;
    bool freed = false;
};

size_t procTestLineOf(const std::vector<std::string>& lines, const std::string& what) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(what) != std::string::npos) return i;
    // A missing text gives the number of lines, which is greater than any real index. A caller
    // that compares two positions has to make sure separately that the later one was found.
    return lines.size();
}

TEST_F(ManagedProcTest, TheSessionsReleaseDestroysTheServerSideOnceAndLast) {
    struct Case {
        const char* name;
        bool detached;
    };
    const Case cases[] = {{"removed after its exit", false}, {"detached", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(DbkShouldStop_STOP);
        DbkProcId_t id = p->_dbkProcId;
        // Attached before the process goes, since p and its client cannot be asked afterwards.
        ProcTestReleaseWatch watch(p->client());
        client.notices.clear();
        setMark();
        // Detach ends and releases the process by itself. After an exit event the test does what
        // the session would do: it ends the process and then removes it.
        if (k.detached) {
            p->client().scriptPlain(PCS_PROC_DETACH, 0);
            EXPECT_EQ(p->detach(), S_OK);
        } else {
            deliver(WMCOsEv_EXIT_PROCESS, 5, 0, 1, {PCS_CONTINUE});
            p->handleProcEnd();
            s->removeProc(p);
        }
        p = nullptr;
        std::vector<std::string> lines = linesSinceMark();
        // If the release were not logged, its position would be the number of lines and the
        // comparison would fail. A missing DESTRUCT is caught by the count in the next step.
        EXPECT_LT(procTestLineOf(lines, "WMCProc::DbkRelease()"), procTestLineOf(lines, "send cmd DESTRUCT"));
        watch.expectDestroyedOnceAndLast();
        EXPECT_EQ(countOf(client.notices, "procGone"), 1u);
        EXPECT_EQ(s->getProc(id), nullptr);
        makeProc();
    }
}

TEST_F(ManagedProcTest, TheEvaluatorsAreCleanedUpBeforeTheServerSideGoes) {
    struct Case {
        const char* name;
        bool started;
    };
    const Case cases[] = {{"running with its first thread", true}, {"never started", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.started)
            start();
        else
            init();
        ProcTestReleaseWatch watch(p->client());
        // The session lets go of a process that never ended (its own end, say).
        s->procList.unlink(p);
        setMark();
        // The process was unlinked first, so the session's list does not keep a pointer to it once
        // it is released here.
        p->DbkRelease();
        p = nullptr;
        std::vector<std::string> lines = linesSinceMark();
        size_t destructAt = procTestLineOf(lines, "send cmd DESTRUCT");
        ASSERT_LT(destructAt, lines.size());
        size_t cleanedUp = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find("WMCEvaluator::handleProcEnd()") == std::string::npos) continue;
            // Two clean-ups are expected, one for the C#-syntax evaluator and one for the Ostrel
            // one. Both must come before DESTRUCT, and this holds even for a process that never
            // got an event.
            ++cleanedUp;
            EXPECT_LT(i, destructAt);
        }
        EXPECT_EQ(cleanedUp, 2u);
        watch.expectDestroyedOnceAndLast();
        makeProc();
    }
}

TEST_F(ManagedProcTest, TheReleaseEndsTheLaunchersWaitBeforeTheEvaluatorsGo) {
    // A launcher that never exits on its own: its wait thread is still waiting at the release.
    HANDLE launcher = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(launcher, nullptr);
    // An event that nobody signals plays the launcher. It has to be set before init, which starts
    // the thread that waits for it.
    p->setLauncherProcess(launcher);
    init();
    HANDLE waiter = nullptr;
    // The process may close its own handle to the thread on release, so the test waits on a
    // duplicate.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), p->waitThread(), GetCurrentProcess(), &waiter, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    // A wait of zero only polls: the timeout shows that the thread is still running before the
    // release.
    EXPECT_EQ(WaitForSingleObject(waiter, 0), DWORD(WAIT_TIMEOUT));
    ProcTestReleaseWatch watch(p->client());
    s->procList.unlink(p);
    // The kernel still holds the process after the client's release.
    static_cast<IDbkProc*>(p)->AddRef();
    // The reference added above keeps the object alive, so the wait has to be ended by DbkRelease
    // itself and not by the destructor.
    p->DbkRelease();
    EXPECT_EQ(WaitForSingleObject(waiter, 10000), DWORD(WAIT_OBJECT_0));
    CloseHandle(waiter);
    watch.expectDestroyedOnceAndLast();
    static_cast<IDbkProc*>(p)->Release();
    p = nullptr;
    // The last reference goes without a second DESTRUCT, although the first was sent while the
    // object was still held.
    EXPECT_EQ(watch.count(PCS_DESTRUCT), 1u);
    makeProc();
}

// Ends at once. Its thread handle becomes signalled then, so it can stand for a launcher that
// exits, or show that a new thread is able to run.
DWORD WINAPI procTestLauncherBody(void*) { return 0; }

TEST_F(ManagedProcTest, AReleaseRightAfterTheStartLeavesTheProgramWhole) {
    // The session may let go of the process while its wait thread is still starting: the thread must
    // end without leaving a lock of the run-time held, or the next thread the program makes never runs.
    for (int round = 0; round < 50; ++round) {
        // The outcome depends on how far the wait thread has come when the release arrives, so the
        // start and release are repeated with a new launcher on each round.
        HANDLE launcher = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(launcher, nullptr);
        p->setLauncherProcess(launcher);
        init();
        s->procList.unlink(p);
        p->DbkRelease();
        p = nullptr;
        // A new thread needs the run-time's locks to start and to end, so it shows whether one was
        // left held. The limited wait turns a hang into a failure that names the round.
        HANDLE next = CreateThread(nullptr, 0, procTestLauncherBody, nullptr, 0, nullptr);
        ASSERT_NE(next, nullptr);
        ASSERT_EQ(WaitForSingleObject(next, 10000), DWORD(WAIT_OBJECT_0)) << "round " << round;
        CloseHandle(next);
        makeProc();
    }
}

TEST_F(ManagedProcTest, TheLaunchersExitIsPostedToTheSession) {
    HANDLE launcher = CreateThread(nullptr, 0, procTestLauncherBody, nullptr, 0, nullptr);
    ASSERT_NE(launcher, nullptr);
    p->setLauncherProcess(launcher);
    p->defaultEvaluator()->addAppDom(domainReply(3, "Page"));
    // The posted message carries the current domain's id, so domain 3 is made current before init
    // starts the wait.
    p->defaultEvaluator()->setCurrAppDom(3);
    init();
    ASSERT_NE(p->waitThread(), nullptr);
    // Waiting for the thread's end makes sure that its post has been recorded before the list is
    // counted.
    ASSERT_EQ(WaitForSingleObject(p->waitThread(), 10000), WAIT_OBJECT_0);
    std::lock_guard<std::mutex> lock(p->postsLock);
    ASSERT_EQ(p->posts.size(), 1u);
    EXPECT_EQ(p->posts[0].first, 0u);
    uint32_t kind = 0, pid = 0, appDom = 0, tid = 0;
    // The second message word packs the kind, process, domain and thread, which are taken apart
    // again here. No thread is involved in a launcher's exit, so its id is 0.
    unpackOsEvLParam(p->posts[0].second, &kind, &pid, &appDom, &tid);
    EXPECT_EQ(kind, uint32_t(WMCOsEv_BROWSER_EXIT));
    EXPECT_EQ(pid, uint32_t(p->_dbkProcId));
    EXPECT_EQ(appDom, 3u);
    EXPECT_EQ(tid, 0u);
}

// The process's disassembler: made by the session with the process, answering disasmAt and
// getDisasm, and the site every thread's disassembler reads through.
class ManagedProcDisasmTest : public ManagedProcTest {
protected:
    // Module 1 of the started process gets function Main (token procTestModTok); its details
    // carry push ebp / call +0 / ret, 7 bytes of native code under one IL item.
    void startWithFunction() {
        // The process is stopped at its first address, so the client's disassembly requests are
        // the next to use the replies scripted below.
        start(DbkShouldStop_STOP);
        WMCEvaluator* cs = p->defaultEvaluator();
        WMCAppDom* dom = cs->currAppDom;
        ASSERT_NE(dom, nullptr);
        WMCModule* m = cs->findModule(1);
        ASSERT_NE(m, nullptr);
        WMCClass* cls = dom->rootNs->addClass("Prog", 0x02000002, m, dom->intern("Prog"));
        WMCMethodRec rec;
        rec.w[0] = procTestModTok;
        rec.entries = {10, 1, 0};
        ASSERT_NE(m->newFunction(cls, rec, "Main"), nullptr);
        RecordingPCntrl& c = p->client();
        c.commands.clear();
        c.replies.clear();
        WMCFuncReply info;
        info.nativeSize = int32_t(code.size());
        info.ilSize = 1;
        info.native = PcBlock{info.nativeSize, code.data()};
        WMCNamedWords item;
        // The words are the IL offset, the native start and the native end: IL 0 covers the native
        // bytes 0 to 7.
        item.w[0] = 0;
        item.w[1] = 0;
        item.w[2] = uint32_t(code.size());
        info.map.push_back(item);
        c.script(info);
        // The details and then the refused IL listing are left waiting. They are used by the first
        // call that loads the function, so a test must not clear the replies before that.
        c.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
    }
    static DbkProcAddr_t at(uint32_t off) {
        DbkProcAddr_t a{};
        a.form = DAF_WMCIL;
        a.u.wmcil = {1, procTestModTok, off};
        return a;
    }
    struct Line {
        HRESULT rc;
        int32_t size;
        uint32_t flags;
        std::string text;
    };
    Line disasmAt(uint32_t off) {
        // The outputs begin with values that a correct answer does not have, so one that was not
        // written stands out. The NUL in the last byte keeps the conversion to a string inside the
        // buffer.
        Line l{S_OK, -1, 0xFFu, ""};
        char text[128];
        std::memset(text, 'x', sizeof text);
        text[sizeof text - 1] = '\0';
        const DbkProcAddr_t a = at(off);
        l.rc = p->disasmAt(&a, &l.size, &l.flags, text, int32_t(sizeof text), FALSE);
        l.text = text;
        return l;
    }

    // The push takes 1 byte, the call 5 with its 4-byte displacement, and the ret 1. They start at
    // 0, 1 and 6, and the code ends at 7.
    std::vector<uint8_t> code = {0x55, 0xE8, 0x00, 0x00, 0x00, 0x00, 0xC3};
};

TEST_F(ManagedProcDisasmTest, TheSessionMakesItOnceWithTheProcess) {
    ASSERT_NE(p->disasm, nullptr);
    auto* made = dynamic_cast<WMCDisasm*>(p->disasm);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->iProc, p->site());
    EXPECT_EQ(made->evaluator, p->defaultEvaluator());
    IDbkDisasm* got = nullptr;
    ASSERT_EQ(p->getDisasm(&got), S_OK);
    EXPECT_EQ(got, p->disasm);
    // getDisasm hands out a reference of its own, which is returned here. The process keeps the
    // object.
    got->Release();

    // A second one is an assertion, whose report ends the session's call; the first stays.
    setMark();
    bool ended = false;
    // The assertion's report leaves createDisasm by an exception, so it has to be caught for the
    // test to go on. The check after it proves that the existing object was not replaced.
    try {
        p->createDisasm();
    } catch (...) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(p->disasm, made);
    EXPECT_TRUE(anyContains(linesSinceMark(), "Debugger Assertion Failure: \"disasm == 0\""));
}

// A thread stopped inside a function's return moves past the native code of the last "ret": from
// the call at native offset 1 to the end of the ret at 7, EIP + 6. A position past that end moves
// nothing and writes no register.
TEST_F(ManagedProcDisasmTest, InterpretILMovesPastTheLastRet) {
    start(DbkShouldStop_STOP);
    WMCEvaluator* cs = p->defaultEvaluator();
    WMCModule* m = cs->findModule(1);
    ASSERT_NE(m, nullptr);
    WMCClass* cls = cs->currAppDom->rootNs->addClass("Prog", 0x02000002, m, cs->currAppDom->intern("Prog"));
    WMCMethodRec rec;
    rec.w[0] = procTestModTok;
    ASSERT_NE(m->newFunction(cls, rec, "Main"), nullptr);
    const std::vector<uint8_t> il = {0x00, 0x00, 0x2A};  // nop, nop, ret
    RecordingPCntrl& c = p->client();
    // Offset 1 is inside the code and offset 8 is beyond its end at 7, so the two rounds take the
    // two branches at the bottom.
    for (uint32_t natOff : {1u, 8u}) {
        SCOPED_TRACE(natOff);
        c.commands.clear();
        c.replies.clear();
        // Makes the process ask for the thread's position again, so that it sees this round's
        // native offset.
        thread(5)->context->setValid(false);
        WMCContextReply where;
        where.chainPresent = true;
        where.frameCount = 1;
        where.frame.w[1] = 1;
        where.frame.w[2] = procTestModTok;
        where.frame.w[3] = 1;
        where.frame.w[6] = 1;
        where.frame.w[7] = natOff;
        c.script(where);
        WMCFunction* f = m->findFunctionByToken(procTestModTok);
        // The function's details are loaded once and kept. In the second round a scripted reply
        // for them would stay unread and be taken by the next command.
        if (!f->auxInfo) {
            WMCFuncReply info;
            info.nativeSize = int32_t(code.size());
            info.native = PcBlock{info.nativeSize, code.data()};
            info.ilSize = int32_t(il.size());
            info.il = PcBlock{info.ilSize, il.data()};
            // The triples are IL offset, native start and native end. The ret at IL 2 covers the
            // native bytes 6 to 7, so 7 is where the thread has to arrive.
            for (std::vector<uint32_t> item : {std::vector<uint32_t>{0, 0, 1}, {1, 1, 6}, {2, 6, 7}}) {
                WMCNamedWords w;
                for (size_t i = 0; i < 3; ++i) w.w[i] = item[i];
                info.map.push_back(w);
            }
            c.script(info);
            c.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
        }
        WMCContextReply regs;
        regs.regCount = 9;
        // The first register is EIP. With EIP 0x1001 at native offset 1, the move to offset 7 adds
        // 6 and gives 0x1007.
        regs.regs[0] = 0x1001;
        c.script(regs);
        c.scriptPlain(PCS_THREAD_SET_CONTEXT, 0);
        p->interpretIL(thread(5));
        if (natOff == 1) {
            ASSERT_EQ(sent(PCS_THREAD_SET_CONTEXT), 1u);
            for (const auto& cmd : c.commands) {
                if (cmd[0] == PCS_THREAD_SET_CONTEXT) {
                    EXPECT_EQ(cmd[3], 0x1007u);  // after the process and thread ids: EIP
                }
            }
        } else {
            EXPECT_EQ(sent(PCS_THREAD_SET_CONTEXT), 0u);
            // One context request was sent, for the position. The registers were not asked for,
            // since nothing was to be moved.
            EXPECT_EQ(sent(PCS_THREAD_GET_CONTEXT), 1u);  // the position only
        }
    }
}

TEST_F(ManagedProcDisasmTest, DisasmAtReadsTheFunctionsCodeFromTheServer) {
    startWithFunction();
    struct Case {
        uint32_t off;
        int32_t size;
        uint32_t flags;
        const char* textStart;
        const char* operand;
    };
    // The columns are offset, size, flags, the start of the text and an operand. The sizes lead
    // from one instruction to the next, 0, 1, 6 and 7. Offset 7 is past the code: the call
    // succeeds with size 0 and empty text, and an empty expected text matches anything.
    const Case cases[] = {
        {0, 1, 0, "push", "ebp"}, {1, 5, 1, "call", ""}, {6, 1, 0, "ret", ""}, {7, 0, 0, "", ""},  // past the code
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.off);
        Line l = disasmAt(k.off);
        EXPECT_EQ(l.rc, S_OK);
        EXPECT_EQ(l.size, k.size);
        EXPECT_EQ(l.flags, k.flags);
        EXPECT_EQ(l.text.rfind(k.textStart, 0), 0u) << l.text;
        EXPECT_NE(l.text.find(k.operand), std::string::npos) << l.text;
    }
    // The code came from the server once, with the function's details.
    EXPECT_EQ(sent(PCS_FUNC_INFO), 1u);

    // An address of another function or module finds no code.
    DbkProcAddr_t other = at(0);
    other.u.wmcil.funcTok = procTestModTok + 1;
    int32_t size = -1;
    uint32_t flags = 9;
    char text[16] = "x";
    EXPECT_EQ(p->disasmAt(&other, &size, &flags, text, int32_t(sizeof text), FALSE), S_OK);
    // Finding no code is not an error. The result is S_OK, so a caller has to check the size, and
    // all three outputs are reset from their old values.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_STREQ(text, "");

    // An ended session answers at once.
    s->sessionAbort = true;
    EXPECT_EQ(disasmAt(0).rc, HRESULT(0xE000001Au));
    s->sessionAbort = false;

    // No address is an assertion, whose report ends the call.
    setMark();
    // The report of the missing address ends the call with the same code as an ended session, and
    // no exception reaches the client.
    EXPECT_EQ(p->disasmAt(nullptr, &size, &flags, text, int32_t(sizeof text), FALSE), HRESULT(0xE000001Au));
    EXPECT_TRUE(anyContains(linesSinceMark(), "Debugger Assertion Failure: \"addr\""));
}

TEST_F(ManagedProcDisasmTest, AnEndedProcessFindsNoCode) {
    startWithFunction();
    // Loads the function's code first, so the empty answer after the end is not just a matter of
    // code that was never fetched.
    ASSERT_EQ(disasmAt(0).size, 1);
    deliver(WMCOsEv_EXIT_PROCESS, 5, 0, 1, {PCS_CONTINUE});
    p->handleProcEnd();
    ASSERT_EQ(p->defaultEvaluator(), nullptr);
    p->client().commands.clear();
    Line l = disasmAt(0);
    EXPECT_EQ(l.rc, S_OK);
    EXPECT_EQ(l.size, 0);
    EXPECT_EQ(l.text, "");
    // With the evaluators gone, the request is answered without asking the server.
    EXPECT_TRUE(p->client().commands.empty());
    DbkProcAddr_t next{};
    // Moving a cursor is refused outright, unlike disasmAt, which succeeds with nothing found.
    EXPECT_EQ(p->disasm->toNext(&next), HRESULT(0xE0000009u));
}

TEST_F(ManagedProcDisasmTest, ThreadsDisassembleThroughTheProcess) {
    startWithFunction();
    ASSERT_NE(thread(5), nullptr);
    auto* td = dynamic_cast<WMCThreadDisasm*>(thread(5)->disasm);
    ASSERT_NE(td, nullptr);
    ASSERT_NE(td->iThread, nullptr);
    // The thread's disassembler and the process's share one site, so both read the same function
    // code and take the same lock.
    EXPECT_EQ(td->iThread->procSite(), p->site());
    EXPECT_EQ(td->iProc, p->site());
    EXPECT_EQ(td->evaluator, p->defaultEvaluator());

    // The thread's cursor reads the function's code and holds the session's lock for the call.
    setMark();
    const DbkProcAddr_t a = at(1);
    DbkProcAddr_t pos{};
    ASSERT_EQ(td->toAddress(&a, &pos), S_OK);
    EXPECT_EQ(pos.u.wmcil.off, 1u);
    int32_t isCall = 0;
    // The cursor stands on the call at native offset 1, so a non-zero answer shows that the code
    // was really read through the process.
    ASSERT_EQ(td->isCallLike(&isCall), S_OK);
    EXPECT_NE(isCall, 0);
    EXPECT_TRUE(anyContains(linesSinceMark(), "[API-> WMCDisasm::toAddress"));
    s->sessionAbort = true;
    EXPECT_EQ(td->toNext(&pos), HRESULT(0xE000001Au));
    // Set back so that the tear-down runs in a session that has not ended.
    s->sessionAbort = false;
}

}  // namespace
