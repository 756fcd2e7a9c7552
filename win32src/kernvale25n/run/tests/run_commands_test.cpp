// The process commands run, run to first source, stop, terminate, restart and detach, and the
// default handler, with the fake's events passing the real debug-event thread, window procedure,
// handler list, continues and the process's own exception routine (poll mode), and unicorn running
// the debuggee. The unknown event code plays on the scripted machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ContinueParms.h"
#include "DbgEvent.h"
#include "EvHndlrs.h"
#include "EvalFixtures.h"
#include "FakeW32ProcLife.h"
#include "FakeW32Memory.h"
#include "FakeW32ProcTable.h"
#include "HLInfo.h"
#include "MissingPrerequisite.h"
#include "NatTraceCapture.h"
#include "ProxyW32Debuggee.h"
#include "RunHndlr.h"
#include "SynchWndProc.h"
#include "W32EvFixture.h"
#include "W32ExceptHook.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

#if !defined(_WIN32)

#include "FakeW32SceneRun.h"

namespace {

using Strings = std::vector<std::string>;

// Builds one line as the debuggee proxy logs its calls, so that a test can look for it. Both
// numbers are passed even when the format takes one: "suspend 0x%x" with 0x100 and 0 gives
// "suspend 0x100", and the 0 goes unused. The text is cut at 63 characters.
std::string runHex(const char* fmt, uint32_t a, uint32_t b) {
    char t[64];
    std::snprintf(t, sizeof t, fmt, unsigned(a), unsigned(b));
    return t;
}

using RunThreadClient = NatTestThreadClient;  // keeps its thread's notices

// A process client that logs what the process tells it and gives every thread a recording client.
class RunProcClient : public IDbkProcClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are kept but free nothing: the client is a member of the test fixture, which owns
    // it, so a Release down to 0 must not delete it.
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL ntfyNewEventLogData() override {
        log.push_back("log");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyProcGone() override {
        log.push_back("procGone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t) override { return S_OK; }
    // Each thread gets its own recording client, added in order of birth, so threads[0] is the
    // first thread announced. The unique_ptr keeps a client's address steady when the vector
    // grows, which matters because the process is handed the bare pointer.
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t id, IDbkThreadClntOps** cb) override {
        log.push_back("newThread");
        threads.push_back(std::make_unique<RunThreadClient>());
        ids.push_back(id);
        *cb = threads.back().get();
        return S_OK;
    }
    // Answers that the process shall stop at its first address. Tests that leave the thread's
    // start address alone wait for this stop as stops() == 1 before they give a command.
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) override {
        log.push_back("stopOnFirstAddr");
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t, BOOL, IDbkEvaluatorClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR name, BOOL*, LPSTR*) override {
        const std::string path = name ? name : "";
        // Only the file name is logged, so the tests don't depend on the folder. With no slash in
        // the path, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole text.
        log.push_back("preLoad " + path.substr(path.find_last_of("\\/") + 1));
        return S_OK;
    }
    // How many stops the threads' clients were told of.
    size_t stops() const {
        size_t n = 0;
        // The sum is taken afresh from the clients now in the list. Clearing threads therefore
        // starts the count at 0 again, as the run-to-first-source test does between its cases.
        for (const auto& t : threads) n += size_t(std::count(t->events.begin(), t->events.end(), DbkThreadEv_STOP));
        return n;
    }

    int refs = 1;
    Strings log;
    std::vector<std::unique_ptr<RunThreadClient>> threads;
    std::vector<DbkThreadId_t> ids;
};

// A breakpoint callback that stops the thread; the test may act at the first hit.
std::function<void()>& runFirstHitAction() {
    // One slot shared by the tests and runStopCallBack, which is a plain function and can't
    // capture anything of a test.
    static std::function<void()> action;
    return action;
}
int runStopCallBack(uint32_t, void*, kvn::NatProc*, kvn::NatThread*) {
    // The action is moved out and then called, and the slot is emptied afterwards, so it runs at
    // the first hit only. An action that sets a new one while it runs loses it to the line below.
    if (auto a = std::move(runFirstHitAction())) a();
    runFirstHitAction() = nullptr;
    return 1;
}

// Lets a test act at the loader's breakpoint (the debuggee is still) and then hands the exception
// to the process's own routine.
class LoaderBreakWatch {
public:
    // Saves the whole hook table before putting in its own routine. The hook is a plain function
    // pointer, so watch finds the object through self(), and just one watch may exist at a time.
    LoaderBreakWatch() {
        saved = kvn::w32ExceptHooks();
        self() = this;
        kvn::w32ExceptHooks().handleExcept = &LoaderBreakWatch::watch;
    }
    ~LoaderBreakWatch() {
        kvn::w32ExceptHooks() = saved;
        self() = nullptr;
    }
    LoaderBreakWatch(const LoaderBreakWatch&) = delete;
    LoaderBreakWatch& operator=(const LoaderBreakWatch&) = delete;

    // Called before the process handles the loader's breakpoint, so what it plants or changes is
    // in place when the program's own code starts. When empty, the exception simply passes
    // through.
    std::function<void(kvn::W32Proc&, kvn::W32Thread&)> atLoaderBreak;

private:
    static int watch(kvn::W32Proc& proc, kvn::DbgEvent& ev, kvn::ContVal_t* contVal) {
        auto* t = dynamic_cast<kvn::W32Thread*>(ev.threadOf());
        // A breakpoint counts as the loader's only while the process has recorded no
        // initialBkPtAddr. Later ones, such as those the tests plant, come with that address set
        // and are left alone, as are those met while a terminate is pending.
        const bool loaderBreak = ev.osEvent->u.Exception.ExceptionRecord.ExceptionCode == kvn::kW32Breakpoint &&
                                 !proc.initialBkPtAddr && !proc.terminatePending;
        if (loaderBreak && t && self()->atLoaderBreak) self()->atLoaderBreak(proc, *t);
        // The hook is empty while HandleExcept runs, so the call takes the process's own path and
        // can't come back into watch. It is set again afterwards because the next exceptions must
        // pass here too.
        kvn::w32ExceptHooks().handleExcept = nullptr;
        const int answer = proc.HandleExcept(ev, contVal);
        kvn::w32ExceptHooks().handleExcept = &LoaderBreakWatch::watch;
        return answer;
    }
    static LoaderBreakWatch*& self() {
        static LoaderBreakWatch* current = nullptr;
        return current;
    }
    kvn::W32ExceptHooks saved;
};

// Runs a W32Proc against the proxied debuggee. A test calls start, then plays the window's part
// with pumpUntil, gives a command, and checks the two clients' records and the proxy's call log.
// The event thread works on its own, so what it does after a post has to be waited for.
class RunCmdsTest : public W32EvTest {
protected:
    void SetUp() override {
        W32EvTest::SetUp();
        kvn::fillContinueHooks(kvn::backEnd());
        kvn::fillDispatchHooks(kvn::backEnd());
        kvn::fillRunHooks(kvn::backEnd());
        // The proxy becomes the debug API before a test can start a program, so the start and all
        // calls after it land in dbg and its log.
        kvn::setNatDebugApi(&dbg);
        runFirstHitAction() = nullptr;
        startSession(false);
    }
    void TearDown() override {
        // The action captures locals of the test body by reference, and that body has ended by
        // now, so it must not survive into a later hit or the next test.
        runFirstHitAction() = nullptr;
        W32EvTest::TearDown();
        forgetCompilerDll();
    }
    // Skips (fails under CI) when the debuggee cannot run here.
    void needRunnable(const char* program) {
        if (!fakew32::FakeW32Debuggee::executes()) SKIP_OR_FAIL_MISSING("unicorn (libunicorn-dev)");
        if (!std::ifstream(program)) SKIP_OR_FAIL_MISSING(program);
    }
    // needRunnable can report only through the test's state, because leaving it doesn't leave the
    // test. This turns that state into an answer, and a test returns at once on false.
    bool runnable(const char* program) {
        needRunnable(program);
        return !IsSkipped() && !HasFailure();
    }
    // The program started by the kernel, with the test's process client.
    kvn::W32Proc* start(const std::string& program) {
        // The process is handed to the session with init's result, whether it started or not, and
        // acceptProcess is expected to give that same result back. On failure the caller gets
        // null, so each test asserts on the pointer before using it.
        auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), &procClient);
        // init takes a writable char pointer, hence the copy of the name.
        std::string path = program;
        const uint32_t rc = p->init(path.data(), nullptr, nullptr, nullptr);
        EXPECT_EQ(session->acceptProcess(p, rc, false, nullptr), rc);
        EXPECT_EQ(rc, 0u) << dbg.fake().loadError();
        return rc == 0 ? p : nullptr;
    }
    // Plays the window for the event thread's posts until done holds (false when no post came).
    bool pumpUntil(const std::function<bool()>& done) {
        // The condition is tested before each post is taken, so a call whose condition already
        // holds plays nothing. nextPost carries over between calls, which means that each post is
        // played once and in order, however many calls a test makes.
        while (!done()) {
            // waitFor takes a number of posts, not an index: with nextPost at 3 it waits for the
            // fourth post, which is then read at index 3.
            if (!sync->waitFor(nextPost + 1)) return false;
            const W32RecordingSync::Post post = sync->at(nextPost++);
            // Only debug events enter codes. Other messages, such as a handler's advance, are
            // played like the rest but leave no code, so codes can be compared with a plain list
            // of events.
            if (post.msg == kvn::DBK_EV_WIN32_MESSAGE) codes.push_back(post.code);
            kvn::synchWndProc(*session, nullptr, post.msg, post.wParam, intptr_t(post.thread));
        }
        return true;
    }
    // Entry i of the address table behind the program's first jump.
    uint32_t tableAt(int i) { return dbg.fake().memory().peek32(dbg.fake().image().entry + 8 + 4 * uint32_t(i)); }
    // Null when the process has no such thread, or when it isn't a W32Thread. It reads proc, so it
    // can be used only after start has returned.
    kvn::W32Thread* threadOf(uint32_t tid) { return dynamic_cast<kvn::W32Thread*>(proc->findThreadByOsId(tid)); }
    // The main thread starts at addr once the loader's breakpoint is continued.
    void startAt(uint32_t addr, kvn::W32Thread& t) {
        RegState* regs = nullptr;
        t.context->regs(&regs);
        // The address goes into eax and not eip: the thread still stands inside the loader's
        // breakpoint and has to go on from there, and the start-up that follows takes its target
        // from eax.
        regs->r32.eax = addr;
    }
    // The index of the first log entry equal to text at or after from; -1 for none.
    static int indexOf(const Strings& log, const std::string& text, int from = 0) {
        // A negative from turns into a huge index, so the loop never runs and the answer is -1.
        // Callers still assert that an earlier result was found before they search on from it.
        for (size_t i = size_t(from); i < log.size(); ++i)
            if (log[i] == text) return int(i);
        return -1;
    }

    ProxyW32Debuggee dbg;
    RunProcClient procClient;
    // Set by the tests that act at the loader's breakpoint.
    std::unique_ptr<LoaderBreakWatch> watchLoaderBreak;
    kvn::W32Proc* proc = nullptr;
    // Index of the next post to play; nextPost - 1 is the last one played.
    size_t nextPost = 0;
    std::vector<uint32_t> codes;
};

TEST_F(RunCmdsTest, AProgramRunsToItsEndEveryEventThroughItsRoutineAndContinuedOnce) {
    if (!runnable(FAKE_W32_MINGW_PROG)) return;
    proc = start(FAKE_W32_MINGW_PROG);
    ASSERT_NE(proc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));
    // A run that can resume at once: OK and no later notice.
    EXPECT_EQ(proc->run(), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return !codes.empty() && codes.back() == kvn::kW32ExitProcessEvent; }));
    // The loader's breakpoint, the three of the safe-call page's set-up, the start address's.
    const std::vector<uint32_t> expected = {
        kvn::kW32CreateProcessEvent, kvn::kW32LoadDllEvent,     kvn::kW32ExceptionEvent,
        kvn::kW32ExceptionEvent,     kvn::kW32ExceptionEvent,   kvn::kW32ExceptionEvent,
        kvn::kW32ExceptionEvent,     kvn::kW32DebugStringEvent, kvn::kW32ExitProcessEvent};
    // The whole order is compared, so an extra or missing event fails. Nine events are expected,
    // five of them exceptions: 1 for the loader, 3 for the page's set-up and 1 for the start
    // address.
    EXPECT_EQ(codes, expected);
    EXPECT_TRUE(client.completions.empty());
    // Each routine left its mark: the thread and images announced, the first stop asked, the debug
    // string logged, the exit told.
    for (const char* mark : {"newThread", "preLoad kernel32.dll", "stopOnFirstAddr", "log", "procGone"})
        EXPECT_NE(std::find(procClient.log.begin(), procClient.log.end(), mark), procClient.log.end())
            << mark << " in " << ::testing::PrintToString(procClient.log);
    // The event thread continues the exit event on its own time after the window procedure has
    // answered, so the ninth continue has to be waited for.
    ASSERT_TRUE(eventually([&] { return dbg.named("continue").size() == expected.size(); }));
    EXPECT_EQ(dbg.named("continue").size(), expected.size()) << "one continue per event";
    ASSERT_EQ(client.deleted.size(), 1u);
    // The client was given the interface pointer, whose address may differ from the W32Proc's own,
    // so the cast comes before the comparison. Only the address is compared; the object itself
    // isn't touched.
    EXPECT_EQ(client.deleted[0], static_cast<IDbkProc*>(proc));
}

TEST_F(RunCmdsTest, ARunFromABreakpointStepsTheReportingThreadOverItAloneThenRunsAll) {
    if (!runnable(FAKE_W32_SCENES)) return;
    uint32_t loopBody = 0, spinTid = 0, mainTid = 0;
    watchLoaderBreak = std::make_unique<LoaderBreakWatch>();
    watchLoaderBreak->atLoaderBreak = [&](kvn::W32Proc& p, kvn::W32Thread& t) {
        mainTid = t.osThreadId();
        loopBody = tableAt(LOOP_BODY);
        startAt(tableAt(SCENE_LOOP), t);
        p.evHndlrs->addAddrBreakHndlr(loopBody, runStopCallBack, nullptr, nullptr, true);
        // The second thread exists before the first stop, so the run from the breakpoint has a
        // thread to hold back.
        spinTid = dbg.fake().addThread(tableAt(SCENE_SPIN));
    };
    proc = start(FAKE_W32_SCENES);
    ASSERT_NE(proc, nullptr);
    uint32_t bornTid = 0;
    // This thread is created while the breakpoint's hit is being handled. The process learns of it
    // only once it goes on, which is in the middle of the step over the breakpoint.
    runFirstHitAction() = [&] { bornTid = dbg.fake().addThread(tableAt(SCENE_SPIN)); };
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));
    kvn::W32Thread* mainT = threadOf(mainTid);
    kvn::W32Thread* spinT = threadOf(spinTid);
    ASSERT_TRUE(mainT && spinT);
    EXPECT_EQ(mainT->context->currIp(), loopBody);

    // Every stopped thread frozen: OK, and nothing resumes.
    ASSERT_EQ(mainT->stop(), S_OK);
    ASSERT_EQ(spinT->stop(), S_OK);
    dbg.clearLog();
    EXPECT_EQ(proc->run(), S_OK);
    EXPECT_TRUE(dbg.calls().empty());
    // Both threads are let go again; otherwise the next run would also find nothing to resume and
    // would answer OK at once.
    ASSERT_EQ(mainT->run(), S_OK);
    ASSERT_EQ(spinT->run(), S_OK);

    dbg.clearLog();
    const HRESULT deferred = proc->run();
    // The top two bits tell the kinds of answer apart. S_OK gives 0, a refusal such as 0xE0000003
    // gives 3, and 1 means that the command has begun and its result will come later through the
    // client's completion.
    EXPECT_EQ(uint32_t(deferred) >> 30, 1u) << std::hex << deferred;
    EXPECT_EQ(uint32_t(proc->run()), 0xE0000003u) << "a second run while one is pending";
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_OK));
    // The low 16 bits pair a completion with the command that began it, so they must equal those
    // of the deferred answer.
    EXPECT_EQ(uint32_t(client.completions[0].errNum) & 0xFFFF, uint32_t(deferred) & 0xFFFF);
    EXPECT_EQ(uint32_t(proc->run()), 0xE0000003u) << "no thread is stopped";

    const Strings log = dbg.calls();
    const std::string suspendSpin = runHex("suspend 0x%x", spinTid, 0);
    // Writing 0x83, the instruction's own first byte, takes the breakpoint out, and writing 0xCC
    // puts it back. Between the two writes any other thread could run through the address
    // unnoticed, so the checks below want the others suspended for that whole span.
    const int restore = indexOf(log, runHex("write 0x%x 0x%x", loopBody, 0x83));  // add eax, 0x11
    const int cc = indexOf(log, runHex("write 0x%x 0x%x", loopBody, 0xCC), restore + 1);
    ASSERT_GE(restore, 0) << ::testing::PrintToString(log);
    ASSERT_GT(cc, restore) << ::testing::PrintToString(log);
    const int stepContinue = indexOf(log, runHex("continue 0x%x 0x%x", mainTid, kvn::kW32DbgContinue), restore);
    EXPECT_GT(stepContinue, restore);
    EXPECT_LT(stepContinue, cc) << "the reporting thread alone steps over the restored byte";
    EXPECT_GE(indexOf(log, suspendSpin), 0);
    EXPECT_LT(indexOf(log, suspendSpin), restore);
    ASSERT_NE(bornTid, 0u);
    // The new thread can't be suspended before the step begins, since the process doesn't know of
    // it yet. It must still be held before the breakpoint goes back in.
    const int suspendBorn = indexOf(log, runHex("suspend 0x%x", bornTid, 0));
    EXPECT_GT(suspendBorn, restore) << "the thread born meanwhile is held";
    EXPECT_LT(suspendBorn, cc);
    for (uint32_t tid : {spinTid, bornTid}) {
        // The search starts at the top of the log, so a resume that came too early would be the
        // one found and would fail the check.
        const int resumed = indexOf(log, runHex("resume 0x%x", tid, 0));
        EXPECT_GT(resumed, cc) << std::hex << tid << " runs only after the step";
    }
    // The first continue lets the thread do its single step; this second one, after the breakpoint
    // is back, sets the whole program running.
    EXPECT_GT(indexOf(log, runHex("continue 0x%x 0x%x", mainTid, kvn::kW32DbgContinue), cc), cc);
    for (kvn::W32Thread* t : {mainT, spinT}) EXPECT_EQ(t->_threadState, DbkTState_RUNNABLE);
}

TEST_F(RunCmdsTest, RunToFirstSourceStopsAtALineStartOrFailsWhenNoSourceCanBeFound) {
    if (!runnable(SRC_PROTECT_PROG)) return;
    ASSERT_NO_FATAL_FAILURE(useFakeEvalModule(client));
    struct Case {
        const char* name;
        bool symbols;
        uint32_t errVal, errCode;
    };
    const Case cases[] = {{"with symbols", true, DbkRet_OK, DbkErr_NO_ERROR},
                          {"nothing to refine", false, DbkRet_ERR, DbkErr_INCONSISTENT_IMAGE_LIST}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder. The second one holds only the program, so the symbol files
        // written for the first can't be found there.
        TempDir dir;
        const std::filesystem::path exe = dir.path / "protect.exe";
        std::filesystem::copy_file(SRC_PROTECT_PROG, exe);
        fakeScript().reset();
        uint32_t mainTid = 0, func = 0, line2 = 0;
        if (c.symbols) {
            // Read before the start: the table comes from the program's own file.
            fakew32::FakeW32Debuggee probe;
            kvn::NatStartedProcess none;
            // A separate fake debuggee loads the program just to read its address table. The one
            // under test, and its call log, stay untouched.
            ASSERT_TRUE(probe.createProcess(exe.string().c_str(), nullptr, 0, nullptr, nullptr, none));
            const uint32_t base = probe.image().base;
            auto at = [&](int i) { return probe.memory().peek32(probe.image().entry + 8 + 4 * uint32_t(i)); };
            func = at(1), line2 = at(2);
            const uint32_t line3 = at(3), ret = at(4);
            natWriteFile(dir, "protect.rsm", "symbols");
            char lines[256];
            // Each row holds start, end, line number and file, with addresses as hex offsets from
            // the image base. The end is the next row's start: with base 0x400000, line2 at
            // 0x401010 and line3 at 0x401015, the first row is "1010 1015 10 p.pas". The last row
            // covers one byte, at ret.
            std::snprintf(lines, sizeof lines, "%x %x 10 p.pas\n%x %x 11 p.pas\n%x %x 12 p.pas\n", line2 - base,
                          line3 - base, line3 - base, ret - base, ret - base, ret + 1 - base);
            natWriteFile(dir, "protect.lines", lines);
            FakeEvalScript& s = fakeScript();
            // The length counts the byte at ret as well, hence the + 1, in step with the last row
            // of the lines file.
            s.codeRanges[s.nCodeRanges++] = {func, int(ret + 1 - func)};
            s.lineStarts[s.nLineStarts++] = {CodePos{1, 10, 0}, line2};
            s.lineStarts[s.nLineStarts++] = {CodePos{1, 11, 0}, line3};
            s.lineStarts[s.nLineStarts++] = {CodePos{1, 12, 0}, ret};
        }
        client.completions.clear();
        // Dropping the first case's clients sets stops() back to 0, so the same counts hold in
        // both rounds.
        procClient.threads.clear();
        proc = start(exe.string());
        ASSERT_NE(proc, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));
        // Stopped at the program's start, the thread is sent to the function.
        {
            IListIter<IThread> threads(proc->threads);
            auto* t = dynamic_cast<kvn::W32Thread*>(threads.next());
            ASSERT_NE(t, nullptr);
            mainTid = t->osThreadId();
            RegState* regs = nullptr;
            t->context->regs(&regs);
            // Here eip is written directly, unlike in startAt: the thread is stopped in the
            // program's own code and goes on from whatever eip says.
            regs->r32.eip = tableAt(0);
        }
        // Without symbols the process's code is protected as a whole, and no fault can be refined
        // into line starts.
        if (!c.symbols) proc->protectAllCode(true, 0);
        const HRESULT hr = proc->runToFirstSource();
        EXPECT_EQ(uint32_t(hr) >> 30, 1u) << std::hex << hr;
        ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
        EXPECT_EQ(client.completions[0].errVal, c.errVal);
        EXPECT_EQ(client.completions[0].errCode, c.errCode);
        // The first stop was at the program's start and the second ends the command. The thread
        // stops in the failing case too, though the completion carries an error.
        EXPECT_EQ(procClient.stops(), 2u) << "the thread stops";
        kvn::W32Thread* t = threadOf(mainTid);
        ASSERT_NE(t, nullptr);
        int32_t why = 0;
        EXPECT_EQ(t->whyStoppedMask(&why), S_OK);
        if (c.symbols) {
            EXPECT_EQ(why, int32_t(DbkTStop_STEP_DONE));
            // The code range begins at func, but the stop must be at line2, the first address
            // listed as a line start.
            EXPECT_EQ(t->context->currIp(), line2);
            EXPECT_NE(dbg.fake().memory().page(func)->protect, kvn::kW32PageNoAccess) << "protection lifted";
        }
        // The process is ended inside the round, before the folder with its program goes away and
        // the next round starts another.
        EXPECT_EQ(proc->terminate(FALSE) >> 30, 1u);
        ASSERT_TRUE(pumpUntil([&] { return client.completions.size() == 2; }));
        EXPECT_EQ(client.completions[1].errVal, uint32_t(DbkRet_OK));
    }
}

TEST_F(RunCmdsTest, StopBreaksIntoASpinningProgramOnNt) {
    if (!runnable(FAKE_W32_SCENES)) return;
    uint32_t mainTid = 0;
    watchLoaderBreak = std::make_unique<LoaderBreakWatch>();
    watchLoaderBreak->atLoaderBreak = [&](kvn::W32Proc&, kvn::W32Thread& t) {
        mainTid = t.osThreadId();
        startAt(tableAt(SCENE_SPIN), t);
    };
    proc = start(FAKE_W32_SCENES);
    ASSERT_NE(proc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return proc->initialBkPtAddr != 0; }));
    // The three continues answer the process's creation, the DLL load and the loader's breakpoint.
    // After them the program is spinning and raises nothing by itself, so the stop below has to
    // break into running code.
    ASSERT_TRUE(eventually([&] { return dbg.named("continue").size() >= 3; }));
    dbg.clearLog();
    // OK comes at once although the threads stop later, which is why no completion is expected
    // further down.
    EXPECT_EQ(proc->stop(), S_OK);
    EXPECT_EQ(uint32_t(proc->stop()), 0xE0000003u) << "a stop is pending";
    EXPECT_EQ(dbg.named("debugBreakProcess").size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));
    EXPECT_TRUE(client.completions.empty()) << "nobody is called back";
    ASSERT_EQ(procClient.threads.size(), 2u);
    EXPECT_EQ(procClient.threads[1]->events.back(), DbkThreadEv_STOP) << "the break-in thread reports the stop";
    kvn::W32Thread* breakIn = nullptr;
    IListIter<IThread> it(proc->threads);
    // The test has just seen two threads announced, so the one whose id isn't the main thread's is
    // the break-in thread.
    while (IThread* x = it.next())
        if (x->osThreadId() != mainTid) breakIn = dynamic_cast<kvn::W32Thread*>(x);
    ASSERT_NE(breakIn, nullptr);
    int32_t why = 0;
    EXPECT_EQ(breakIn->whyStoppedMask(&why), S_OK);
    EXPECT_EQ(why, int32_t(DbkTStop_STEP_DONE));
    // The main thread is stopped along with the process, though the break-in thread is the one
    // that reports it.
    EXPECT_EQ(threadOf(mainTid)->_threadState, DbkTState_STOPPED);
    // Once that stop is done, a stop that can make no break-in thread is refused with the OS error.
    dbg.failBreakIn = true;
    EXPECT_EQ(uint32_t(proc->stop()), 0xE0010009u) << "no break-in can come: refused with the OS error";
    DbkErrInfo info{};
    info.dbkErrInfoStructSize = DBK_ERR_INFO_SIZE;
    ASSERT_EQ(session->getLastErrInfo(&info), S_OK);
    EXPECT_EQ(info.errInfo.osErrInfo.osErrNum, 127);

    // This process was never started, so its stop is refused with a different error. The session
    // hasn't accepted it either, and the test gives back the reference itself.
    auto* unmapped = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    EXPECT_EQ(uint32_t(unmapped->stop()), 0xE0000005u);
    unmapped->Release();
}

TEST_F(RunCmdsTest, StopOffNtProtectsTheCodeAndTheFirstFaultStopsTheProcess) {
    if (!runnable(FAKE_W32_SCENES)) return;
    // This must come before start, so that the process lives under the off-NT rules from its first
    // event.
    session->multiProcOk = false;
    uint32_t mainTid = 0, spin = 0;
    watchLoaderBreak = std::make_unique<LoaderBreakWatch>();
    watchLoaderBreak->atLoaderBreak = [&](kvn::W32Proc&, kvn::W32Thread& t) {
        mainTid = t.osThreadId();
        spin = tableAt(SCENE_SPIN);
        startAt(spin, t);
    };
    proc = start(FAKE_W32_SCENES);
    ASSERT_NE(proc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return proc->initialBkPtAddr != 0; }));
    ASSERT_TRUE(eventually([&] { return dbg.named("continue").size() >= 3; }));
    // Clears the low 12 bits to get the start of the 4 KB page: 0x401234 becomes 0x401000.
    // Protection works on whole pages, so the log names the page and not the spinning address.
    const uint32_t page = spin & ~0xFFFu;
    const uint32_t codeProtect = dbg.fake().memory().page(page)->protect;
    dbg.clearLog();
    const HRESULT hr = proc->stop();
    EXPECT_EQ(uint32_t(hr) >> 30, 1u) << std::hex << hr;
    EXPECT_TRUE(dbg.named("debugBreakProcess").empty());
    EXPECT_GE(indexOf(dbg.calls(), runHex("protect 0x%x 0x%x", page, kvn::kW32PageNoAccess)), 0)
        << "the running protection covers the spinning code";
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(uint32_t(client.completions[0].errNum) & 0xFFFF, uint32_t(hr) & 0xFFFF);
    EXPECT_EQ(procClient.stops(), 1u);
    kvn::W32Thread* t = threadOf(mainTid);
    ASSERT_NE(t, nullptr);
    int32_t why = 0;
    EXPECT_EQ(t->whyStoppedMask(&why), S_OK);
    EXPECT_EQ(why, int32_t(DbkTStop_STEP_DONE));
    // The fault comes when the instruction is fetched, before it runs, so the thread still stands
    // at the loop's address.
    EXPECT_EQ(t->context->currIp(), spin);
    EXPECT_EQ(dbg.fake().memory().page(page)->protect, codeProtect) << "the running protection is lifted";
}

TEST_F(RunCmdsTest, TerminateEndsTheProcessWithCode99AndARefusalCarriesTheOsError) {
    if (!runnable(FAKE_W32_SCENES)) return;
    proc = start(FAKE_W32_SCENES);
    ASSERT_NE(proc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));

    dbg.failTerminate = true;
    EXPECT_EQ(uint32_t(proc->terminate(FALSE)), 0xE0010002u);
    DbkErrInfo info{};
    info.dbkErrInfoStructSize = DBK_ERR_INFO_SIZE;
    ASSERT_EQ(session->getLastErrInfo(&info), S_OK);
    EXPECT_EQ(info.errInfo.osErrInfo.osErrNum, 5);
    dbg.failTerminate = false;

    const HRESULT hr = proc->terminate(FALSE);
    EXPECT_EQ(uint32_t(hr) >> 30, 1u) << std::hex << hr;
    // The refused call is in the log as well, so two lines are expected, both asking for exit code
    // 99.
    EXPECT_EQ(dbg.named("terminateProcess"), (Strings{"terminateProcess 99", "terminateProcess 99"}));
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(uint32_t(client.completions[0].errNum) & 0xFFFF, uint32_t(hr) & 0xFFFF);
    EXPECT_EQ(codes.back(), kvn::kW32ExitProcessEvent);
    ASSERT_EQ(client.deleted.size(), 1u) << "the exit still reached the default handler";

    // An attached process has no program to start again.
    kvn::W32Thread* t = nullptr;
    // No program runs behind this process. It is made as already mapped and marked as attached,
    // which is all the refusal depends on.
    kvn::W32Proc* attached = newMappedW32Proc(*session, nullptr, 0x10, t);
    attached->_howCreated = DbkPCreate_ATTACH;
    EXPECT_EQ(uint32_t(attached->reStart(nullptr)), 0xE0000012u);
    dropW32Proc(attached);
}

// A terminate the system refuses leaves the program running under the debugger as before: its
// breakpoint, met again, stops it rather than being passed over as if the program were ending.
TEST_F(RunCmdsTest, ARefusedTerminateLeavesTheProgramDebuggedAsBefore) {
    if (!runnable(FAKE_W32_SCENES)) return;
    uint32_t loopBody = 0, mainTid = 0;
    watchLoaderBreak = std::make_unique<LoaderBreakWatch>();
    watchLoaderBreak->atLoaderBreak = [&](kvn::W32Proc& p, kvn::W32Thread& t) {
        mainTid = t.osThreadId();
        loopBody = tableAt(LOOP_BODY);
        startAt(tableAt(SCENE_LOOP), t);
        p.evHndlrs->addAddrBreakHndlr(loopBody, runStopCallBack, nullptr, nullptr, true);
    };
    proc = start(FAKE_W32_SCENES);
    ASSERT_NE(proc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));
    kvn::W32Thread* t = threadOf(mainTid);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->context->currIp(), loopBody);

    dbg.failTerminate = true;
    EXPECT_EQ(uint32_t(proc->terminate(FALSE)), 0xE0010002u);
    dbg.failTerminate = false;
    // The thread was let go for the terminate: it meets its breakpoint again. (A passed-over
    // breakpoint sends it into the rest of the instruction, which faults again and again.)
    const size_t eventsBefore = codes.size();
    ASSERT_TRUE(pumpUntil([&] {
        // Besides the wanted second stop, two other ends are allowed, because a thread sent past
        // its breakpoint would fault without end and keep the pump going. More than 20 further
        // events, or the exit, ends the wait, and the assertion below then tells which it was.
        return procClient.stops() == 2 || codes.size() > eventsBefore + 20 ||
               (!codes.empty() && codes.back() == kvn::kW32ExitProcessEvent);
    }));
    ASSERT_EQ(procClient.stops(), 2u) << "the breakpoint was passed over";
    EXPECT_EQ(t->context->currIp(), loopBody);
    // Memory is little-endian, so the low byte of the word is the byte at loopBody itself.
    EXPECT_EQ(dbg.fake().memory().peek32(loopBody) & 0xFF, 0xCCu) << "the breakpoint stays planted";

    // A terminate then still ends it.
    const HRESULT hr = proc->terminate(FALSE);
    EXPECT_EQ(uint32_t(hr) >> 30, 1u) << std::hex << hr;
    ASSERT_TRUE(pumpUntil([&] { return client.deleted.size() == 1; }));
    EXPECT_EQ(codes.back(), kvn::kW32ExitProcessEvent);
}

// The stopped thread's continue may reach the system before the terminate does, and the program
// may end by itself in between: the terminate then fails, yet the process is ending.
TEST_F(RunCmdsTest, TerminateOfAProgramThatEndedFirstCompletesAtItsExit) {
    if (!runnable(FAKE_W32_SCENES)) return;
    proc = start(FAKE_W32_SCENES);
    ASSERT_NE(proc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));
    dbg.endsBeforeTerminate = true;
    const HRESULT hr = proc->terminate(FALSE);
    EXPECT_EQ(uint32_t(hr) >> 30, 1u) << std::hex << hr;
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(uint32_t(client.completions[0].errNum) & 0xFFFF, uint32_t(hr) & 0xFFFF);
    EXPECT_EQ(codes.back(), kvn::kW32ExitProcessEvent);
    // The last post played is the exit event. Its code is 0 where a terminate would have given 99,
    // which shows that the program ended by itself and the command still completed with OK.
    EXPECT_EQ(sync->at(nextPost - 1).exitCode, 0u) << "the program's own end";
    EXPECT_EQ(client.deleted.size(), 1u);
}

TEST_F(RunCmdsTest, TerminateOffNtSendsTheStoppedThreadsThroughExitThread) {
    if (!runnable(FAKE_W32_SCENES)) return;
    session->multiProcOk = false;
    // Off NT the kernel counts the process's threads in the system's snapshot.
    FakeW32ProcTable table;
    table.platformId = 1;
    table.threads = {{0x1A4, {0x100}}};
    proc = start(FAKE_W32_SCENES);
    ASSERT_NE(proc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));
    IListIter<IThread> threads(proc->threads);
    IThread* stopped = threads.next();
    ASSERT_NE(stopped, nullptr);
    // The id is taken before the terminate, because the thread's registers are looked up by it
    // afterwards.
    const uint32_t mainTid = stopped->osThreadId();
    const HRESULT hr = proc->terminate(FALSE);
    EXPECT_EQ(uint32_t(hr) >> 30, 1u) << std::hex << hr;
    EXPECT_TRUE(dbg.named("terminateProcess").empty()) << "the threads leave first";
    EXPECT_EQ(proc->terminatePending, 1u);
    kvn::W32Context c{};
    // The flags say which registers to fetch and must be set before the call; a zeroed value would
    // ask for none.
    c.ContextFlags = kvn::kW32ContextFull;
    ASSERT_TRUE(dbg.getThreadContext(dbg.fake().threadHandle(mainTid), c));
    EXPECT_EQ(c.Eip, dbg.fake().kernel32Export("ExitThread"));
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(codes.back(), kvn::kW32ExitProcessEvent);
}

// A debuggee's run-time memory checker keeps two flags that the kernel set; ending the process
// clears both off NT, where the checker's exit code still runs, and leaves them alone elsewhere.
struct CheckerFlagsCase {
    const char* name;
    bool onNt;
    bool withChecker;
    // True only when the process is off NT and also has a checker.
    bool cleared;
};
void PrintTo(const CheckerFlagsCase& c, std::ostream* os) { *os << c.name; }

class TerminateCheckerFlagsTest : public RunCmdsTest, public ::testing::WithParamInterface<CheckerFlagsCase> {};

TEST_P(TerminateCheckerFlagsTest, ClearsBothFlagsOnlyOffNtAndTheProcessStillEnds) {
    const CheckerFlagsCase& c = GetParam();
    if (!runnable(FAKE_W32_SCENES)) return;
    // Off NT the kernel counts the process's threads in the system's snapshot.
    FakeW32ProcTable table;
    if (!c.onNt) {
        session->multiProcOk = false;
        table.platformId = 1;
        table.threads = {{0x1A4, {0x100}}};
    }
    proc = start(FAKE_W32_SCENES);
    ASSERT_NE(proc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));

    // The checker's data: the break flag, a word between, the being-debugged flag.
    fakew32::FakeW32Memory& mem = dbg.fake().memory();
    const uint32_t data = mem.findFree(fakew32::kPageSize);
    ASSERT_NE(data, 0u);
    ASSERT_TRUE(mem.commit(data, fakew32::kPageSize, kvn::kW32PageReadWrite));
    // All three words start at 1, so a cleared flag and a stray write to the word between them
    // both show.
    for (uint32_t at : {data, data + 4, data + 8}) mem.poke32(at, 1);
    // The process is told only the two flags' addresses, data and data + 8. Without a checker
    // hlInfo stays as it was, and the words are then ordinary memory that must not change.
    if (c.withChecker) proc->hlInfo = std::make_unique<kvn::HLInfo>(kvn::HLInfo{data, data + 8});

    const HRESULT hr = proc->terminate(FALSE);
    EXPECT_EQ(uint32_t(hr) >> 30, 1u) << std::hex << hr;
    const uint32_t flag = c.cleared ? 0 : 1;
    // The words are read before the exit event is played, while the debuggee's memory is still
    // there to look at.
    EXPECT_EQ(mem.peek32(data), flag) << "break flag";
    EXPECT_EQ(mem.peek32(data + 8), flag) << "being-debugged flag";
    EXPECT_EQ(mem.peek32(data + 4), 1u) << "only the flags' own words are written";

    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(uint32_t(client.completions[0].errNum) & 0xFFFF, uint32_t(hr) & 0xFFFF);
    EXPECT_EQ(codes.back(), kvn::kW32ExitProcessEvent);
    EXPECT_EQ(client.deleted.size(), 1u);
}

// The first case meets both conditions. Each of the others changes just one of them, so a failure
// points to the condition that was ignored.
INSTANTIATE_TEST_SUITE_P(Cases, TerminateCheckerFlagsTest,
                         ::testing::Values(CheckerFlagsCase{"OffNtWithChecker", false, true, true},
                                           CheckerFlagsCase{"OnNtWithChecker", true, true, false},
                                           CheckerFlagsCase{"OffNtWithoutChecker", false, false, false}),
                         [](const ::testing::TestParamInfo<CheckerFlagsCase>& info) { return info.param.name; });

TEST_F(RunCmdsTest, RestartEndsTheProgramAndStartsItAgainInTheLiveSession) {
    if (!runnable(FAKE_W32_SCENES)) return;
    proc = start(FAKE_W32_SCENES);
    ASSERT_NE(proc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));
    const HRESULT hr = proc->reStart(nullptr);
    EXPECT_EQ(uint32_t(hr) >> 30, 1u) << std::hex << hr;
    // The exit posts the handler's advance; the window's turn with it starts the program again.
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    EXPECT_TRUE(client.boxes.empty()) << "nothing is reported";
    EXPECT_FALSE(session->sessionAbort) << "the session goes on";
    // One start came from the test and the other from the restart.
    EXPECT_EQ(dbg.starts, 2) << "the program started again";
    EXPECT_FALSE(proc->restartPending);
    EXPECT_TRUE(client.deleted.empty()) << "the process object is the restarted program's";
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(uint32_t(client.completions[0].errNum) & 0xFFFF, uint32_t(hr) & 0xFFFF);

    // The restarted program runs to its first stop like the first one, and is debugged on.
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 2; }));
    EXPECT_EQ(proc->_procState, DbkPState_MAPPED);
    // The handler that waited for the old program's exit must be gone, or it could take the next
    // exit for its own. The terminate below shows that an exit now ends the process for good.
    EXPECT_EQ(proc->evHndlrs->findHndlr(kvn::EvHndlrOp_TERMINATE), nullptr);
    const HRESULT ended = proc->terminate(FALSE);
    EXPECT_EQ(uint32_t(ended) >> 30, 1u) << std::hex << ended;
    ASSERT_TRUE(pumpUntil([&] { return client.completions.size() == 2; }));
    EXPECT_EQ(client.completions[1].errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(client.deleted.size(), 1u);
}

TEST_F(RunCmdsTest, DetachFromAStoppedProcessContinuesItsEventThenLetsTheDebuggeeGo) {
    if (!runnable(FAKE_W32_SCENES)) return;
    proc = start(FAKE_W32_SCENES);
    ASSERT_NE(proc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 1; }));
    // Read while the process is still there, since the log is searched for it after the debuggee
    // has been let go.
    const uint32_t pid = proc->osProcId();
    dbg.clearLog();
    // The answer is OK at once, but the detach itself is still to come: detachPending is set, and
    // the system call appears in the log only as the event thread's posts are played.
    EXPECT_EQ(proc->detach(), S_OK);
    EXPECT_TRUE(proc->detachPending);
    ASSERT_TRUE(pumpUntil([&] { return !dbg.named("detach").empty(); }));
    const Strings log = dbg.calls();
    const int detached = indexOf(log, runHex("detach 0x%x", pid, 0));
    ASSERT_GE(detached, 0) << ::testing::PrintToString(log);
    const std::vector<std::string> conts = dbg.named("continue");
    ASSERT_FALSE(conts.empty()) << "the stopped event is continued";
    // The event has to be continued before the detach, so the first continue in the log must stand
    // ahead of it.
    EXPECT_LT(indexOf(log, conts.front()), detached);
    EXPECT_FALSE(proc->continueOnDetach);
}

}  // namespace

#endif

namespace {

// The default handler meets an event code no routine has: it is traced and continued.
class DefHndlrScriptedTest : public W32EvTest {
protected:
    // No proxy is set as the debug API here, so the calls go to the scripted machine, where a test
    // can queue an event of its own making.
    void SetUp() override {
        W32EvTest::SetUp();
        kvn::fillContinueHooks(kvn::backEnd());
        kvn::fillDispatchHooks(kvn::backEnd());
        kvn::fillRunHooks(kvn::backEnd());
        startSession(false);
    }
};

TEST_F(DefHndlrScriptedTest, AnEventOfAnUnknownCodeIsTracedAndContinued) {
    NatTraceCapture trace;
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(sync->waitFor(1));
    kvn::synchWndProc(*session, nullptr, sync->at(0).msg, 0, intptr_t(sync->at(0).thread));
    // The first continue must be out before the odd event is queued. The second one counted below
    // can then only be the answer to that event.
    ASSERT_TRUE(eventually([&] { return machine.named("ContinueDebugEvent").size() == 1; }));
    kvn::W32DebugEvent odd{};
    // The Win32 debug events are numbered 1 to 9, so 10 is the first code past them. The process
    // and thread ids are real ones, which leaves the code as the only thing unknown about the
    // event.
    odd.dwDebugEventCode = 10;
    odd.dwProcessId = p->osProcId();
    odd.dwThreadId = sync->at(0).tid;
    machine.queueEvent(odd);
    ASSERT_TRUE(sync->waitFor(2));
    EXPECT_EQ(sync->at(1).code, 10u);
    kvn::synchWndProc(*session, nullptr, sync->at(1).msg, 0, intptr_t(sync->at(1).thread));
    ASSERT_TRUE(eventually([&] { return machine.named("ContinueDebugEvent").size() == 2; }));
    const auto conts = machine.named("ContinueDebugEvent");
    // In the recorded call b is the thread id and c the continue status: the event is answered for
    // its own thread, with the plain continue.
    EXPECT_EQ(conts[1].b, odd.dwThreadId);
    EXPECT_EQ(conts[1].c, kvn::kW32DbgContinue);
    EXPECT_NE(trace.text().find("unexecpted debug event code: 0xa\n"), std::string::npos);
    // With the log on, the warning is shown too.
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("unexpected debug event code"), std::string::npos);
    client.boxes.clear();
}

}  // namespace
