// A client drives the whole native kernel with nothing in between but the fake debuggee and the
// stand-in evaluator library: the session in poll mode, the process and its debug-event thread,
// the window procedure, the handler list, the breakpoints, the steppers and the evaluator host, over
// a real i686 program running in unicorn. Every address, length and line start comes from the
// program's own listings, moved to the base the module event reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BackEndHooks.h"
#include "ChainListings.h"
#include "EvalFixtures.h"
#include "FakeW32ProcLife.h"
#include "FakeW32ProcTable.h"
#include "MissingPrerequisite.h"
#include "NatRecordingClient.h"
#include "NatSession.h"
#include "PlatformVersion.h"
#include "ProxyW32Debuggee.h"
#include "W32ExceptHook.h"
#include "W32Proc.h"

#if !defined(_WIN32)

namespace {

using Strings = std::vector<std::string>;

// A thread's client: its notices join the process client's log.
class ChainThreadClient final : public IDbkThreadClntOps {
public:
    ChainThreadClient(Strings& log, DbkThreadId_t id) : log(log), id(id) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        static const char* const names[] = {"CREATE", "INTERP_INIT", "STOP", "RUNNABLE", "BLOCK"};
        log.push_back(std::string("thread ") + (ev < 5 ? names[ev] : "?"));
        if (ev == DbkThreadEv_STOP) ++stops;
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t code, int32_t* doStop) override {
        firstChances.push_back(code);
        *doStop = 1;
        return S_OK;
    }
    Strings& log;
    DbkThreadId_t id;
    int refs = 1;
    int stops = 0;
    std::vector<uint32_t> firstChances;
};

// The process's client: every notice in order in one log.
class ChainProcClient : public IDbkProcClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL ntfyNewEventLogData() override {
        ++logNotices;
        return S_OK;
    }
    HRESULT DBK_CALL ntfyProcGone() override {
        log.push_back("procGone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t) override {
        log.push_back("threadGone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t id, IDbkThreadClntOps** cb) override {
        log.push_back("newThread");
        threads.push_back(std::make_unique<ChainThreadClient>(log, id));
        *cb = threads.back().get();
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t* at, IDbkThread*, DbkShouldStop_t* stop) override {
        log.push_back("firstAddr");
        firstAddr = at ? at->u.a32.off : 0;
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t, BOOL, IDbkEvaluatorClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR name, BOOL*, LPSTR*) override {
        const std::string path = name ? name : "";
        log.push_back("preLoad " + path.substr(path.find_last_of("\\/") + 1));
        return S_OK;
    }
    int stops() const {
        int n = 0;
        for (const auto& t : threads) n += t->stops;
        return n;
    }

    int refs = 1;
    int logNotices = 0;
    uint32_t firstAddr = 0;
    Strings log;
    std::vector<std::unique_ptr<ChainThreadClient>> threads;
};

// An address breakpoint's client: stops at every hit and keeps where.
class ChainBkPtClient : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ULONG(++refs); }
    ULONG DBK_CALL Release() override { return ULONG(--refs); }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* at, IDbkThread*, DbkShouldStop_t* stop) override {
        hits.push_back(at ? at->u.a32.off : 0);
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    int refs = 1;
    std::vector<uint32_t> hits;
};

// The stand-in evaluator's reading of "add(a,b)": a call of the program's add through the kernel's
// safe-call routine, its arguments in the call page; the result is the call's EAX.
struct ChainCall {
    uint32_t callee = 0, argsAt = 0;
    int calls = 0;
    char text[32] = {};
};
ChainCall& chainCall() {
    static ChainCall c;
    return c;
}
const char* chainEvaluate(dbeval32::DbEval32ClntOps* ops, const char* expr) {
    ChainCall& c = chainCall();
    uint32_t args[2] = {};
    if (std::sscanf(expr, "add(%u,%u)", &args[0], &args[1]) != 2) return nullptr;
    const uint32_t ret = uint32_t(ops->startFuncCall());
    if (!ret) return "no call";
    ops->setDebugMem(c.argsAt, args, sizeof args);
    dbeval32::REGISTERS r{};
    ops->getRegisters(&r);
    r.r32.ebx = c.callee;
    r.r32.esi = 2;
    r.r32.edi = c.argsAt;
    r.r32.ebp = ret;
    ops->setRegisters(&r);
    ++c.calls;
    const int called = ops->callFunction(0);
    ops->getRegisters(&r);
    ops->doneFuncCall();
    if (called != 1) return "call failed";
    std::snprintf(c.text, sizeof c.text, "%u", unsigned(r.r32.eax));
    return c.text;
}

DbkProcAddr_t chainAddr(uint32_t a) {
    DbkProcAddr_t out{};
    out.form = DAF_32;
    out.u.a32.off = a;
    return out;
}

class NativeChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = kvn::setNatDebugApi(&dbg);
        kvn::natResetDeadProcessScan();
        savedVersion = kvn::platformVersion;
        // A platform from Windows Vista on: the kernel watches its debuggees and ends them itself.
        kvn::platformVersion = [] { return kvn::NatPlatformVersion{0x17700006u, 6, 0}; };
        savedExcept = kvn::w32ExceptHooks();
        kvn::w32ExceptHooks().systemBreakAddr = [] { return fakew32::FakeW32Debuggee::systemBreakAddress(); };
    }
    void TearDown() override {
        for (const auto& box : client.boxes) ADD_FAILURE() << box.title << ": " << box.text;
        if (session) {
            session->destruct();
            session->Release();
        }
        kvn::setNatDebugApi(saved);
        kvn::platformVersion = savedVersion;
        kvn::w32ExceptHooks() = savedExcept;
        kvn::natResetDeadProcessScan();
        forgetCompilerDll();
    }
    // The program, its listings, the evaluator library and a started session; false (skipped or
    // failed) when one is missing.
    void needRunnable() {
        if (!fakew32::FakeW32Debuggee::executes()) SKIP_OR_FAIL_MISSING("unicorn (libunicorn-dev)");
        if (!std::ifstream(CHAIN_PROG)) SKIP_OR_FAIL_MISSING(CHAIN_PROG);
    }
    bool ready() {
        needRunnable();
        if (IsSkipped() || HasFailure()) return false;
        EXPECT_TRUE(listing.read(CHAIN_PROG)) << "the listings of " << CHAIN_PROG;
        useFakeEvalModule(client);
        if (HasFailure()) return false;
        threadsBefore = processThreads();
        session = new kvn::NatSession;
        kvn::NatSession::setCurrent(session);
        EXPECT_EQ(session->start(&client, DbkEventSync_POLL, nullptr), S_OK);
        return !HasFailure();
    }
    // The client's loop: waits for kernel work and runs it until done holds (false after 20 s).
    bool pumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            BOOL waiting = FALSE;
            session->waitForNextCallback(20, &waiting);
            if (waiting) session->processEvents();
        }
        return true;
    }
    // createProcess of the program, run to its first stop.
    bool createStopped() {
        std::string path = CHAIN_PROG;
        EXPECT_EQ(session->createProcess(&pid, &procClient, 0, path.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         DbkDebugAs_WIN32_NATIVE),
                  S_OK);
        EXPECT_EQ(session->getProc(pid, &proc), S_OK);
        if (!proc) return false;
        proc->Release();  // the session keeps it
        EXPECT_TRUE(pumpUntil([&] { return procClient.stops() >= 1; })) << ::testing::PrintToString(procClient.log);
        return !HasFailure();
    }
    IDbkThread* thread(size_t i = 0) {
        DbkThreadId_t ids[8] = {};
        int32_t n = 0;
        proc->getThreadIds(ids, 8, &n);
        if (size_t(n) <= i) return nullptr;
        IDbkThread* t = nullptr;
        proc->getThread(ids[i], &t);
        if (t) t->Release();
        return t;
    }
    IDbkThread* threadById(DbkThreadId_t id) {
        IDbkThread* t = nullptr;
        proc->getThread(id, &t);
        if (t) t->Release();
        return t;
    }
    // The threads of this test program.
    static size_t processThreads() {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
        return n;
    }
    template <typename Cond>
    static bool eventually(Cond cond) {
        for (int i = 0; i < 1000; ++i) {
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return cond();
    }
    static regs32 regsOf(IDbkThread* t) {
        IDbkTContext* c = nullptr;
        regs32 out{};
        if (t->getContext(&c) != S_OK || !c) return out;
        RegState* r = nullptr;
        if (c->regs(&r) == S_OK && r) out = r->r32;
        c->Release();
        return out;
    }
    static int32_t why(IDbkThread* t) {
        int32_t w = 0;
        t->whyStoppedMask(&w);
        return w;
    }
    uint32_t word(uint32_t at) {
        DbkProcAddr_t a = chainAddr(at);
        uint32_t v = 0;
        int32_t n = 0;
        EXPECT_EQ(proc->getMem(&a, 4, reinterpret_cast<uint8_t*>(&v), &n), S_OK);
        EXPECT_EQ(n, 4);
        return v;
    }
    void setWord(uint32_t at, uint32_t v) {
        DbkProcAddr_t a = chainAddr(at);
        int32_t n = 0;
        EXPECT_EQ(proc->setMem(&a, 4, reinterpret_cast<uint8_t*>(&v), &n), S_OK);
        EXPECT_EQ(n, 4);
    }
    // The event log's entries so far, as "<type> <text>".
    Strings takeLog() {
        Strings out;
        for (;;) {
            DbkLogEvent ev{};
            ev.structSize = DBK_LOG_EVENT_SIZE;
            BOOL got = FALSE;
            if (proc->getNextEvent(&ev, &got) != S_OK || !got) break;
            std::string text;
            switch (ev.evTy) {
                case DbkEv_ODS: text = std::string("ods ") + ev.data.odsEv.odsStr; break;
                case DbkEv_PROC_START: text = "procStart"; break;
                case DbkEv_PROC_EXIT: text = "procExit"; break;
                case DbkEv_THREAD_START: text = "threadStart"; break;
                case DbkEv_THREAD_EXIT: text = "threadExit"; break;
                case DbkEv_MOD_LOAD: {
                    const std::string m = ev.data.modLoad.modName;
                    text = "modLoad " + m.substr(m.find_last_of("\\/") + 1);
                    modBases.push_back(ev.data.modLoad.baseAddress.u.a32.off);
                    break;
                }
                default: text = "event " + std::to_string(uint32_t(ev.evTy)); break;
            }
            out.push_back(text);
        }
        return out;
    }
    IDbkAddrBkPt* newBkPt(ChainBkPtClient& c, uint32_t addr, DbkMemAcc_t acc = DbkMemAcc_EXECUTE, int32_t len = 1) {
        DbkProcAddr_t a = chainAddr(addr);
        IDbkAddrBkPt* bp = nullptr;
        EXPECT_EQ(proc->newAddrBkPt(&c, &a, len, acc, &bp), S_OK);
        return bp;
    }
    // run, and the client's loop until the next stop reported.
    bool runToStop() {
        const int before = procClient.stops();
        const HRESULT hr = proc->run();
        // At once, or later once the thread has stepped off a breakpoint it stood on.
        EXPECT_TRUE(hr == S_OK || uint32_t(hr) >> 30 == 1u) << std::hex << hr;
        return pumpUntil([&] { return procClient.stops() > before; });
    }
    // A thread command that completes later: deferred, then one completion, OK.
    void deferred(const std::function<HRESULT()>& command, const char* what) {
        const size_t before = client.completions.size();
        const HRESULT hr = command();
        EXPECT_EQ(uint32_t(hr) >> 30, 1u) << what << std::hex << " answered " << hr;
        EXPECT_TRUE(pumpUntil([&] { return client.completions.size() > before; })) << what;
        ASSERT_EQ(client.completions.size(), before + 1) << what;
        EXPECT_EQ(client.completions.back().errVal, uint32_t(DbkRet_OK)) << what;
    }
    // The writes of one byte of int3 in the fake's log since it was cleared.
    size_t int3Writes() {
        size_t n = 0;
        for (const std::string& c : dbg.named("write "))
            if (c.size() > 5 && c.compare(c.size() - 5, 5, " 0xcc") == 0) ++n;
        return n;
    }
    // A listing's address where the program was loaded.
    uint32_t at(const std::string& symbol) { return listing.rebase(listing.sym(symbol), base); }
    uint32_t moved(uint32_t linked) { return listing.rebase(linked, base); }
    uint32_t eip(size_t i = 0) { return regsOf(thread(i)).eip; }

    ProxyW32Debuggee dbg;
    FakeW32ProcTable machineLibs;  // the fake machine's libraries for the kernel's by-name lookups
    NatRecordingClient client;
    ChainProcClient procClient;
    ChainProcClient secondClient;  // a second process's, alive until the session's end
    ChainListings listing;
    kvn::NatSession* session = nullptr;
    DbkProcId_t pid = 0;
    IDbkProc* proc = nullptr;
    uint32_t base = 0;
    std::vector<uint32_t> modBases;
    size_t threadsBefore = 0;

private:
    kvn::NatDebugApi* saved = nullptr;
    kvn::NatPlatformVersionFn savedVersion = nullptr;
    kvn::W32ExceptHooks savedExcept;
};

TEST_F(NativeChainTest, AClientDebugsTheProgramFromCreateProcessToDestruct) {
    if (!ready()) return;
    ASSERT_TRUE(createStopped());
    const Strings startLog = takeLog();
    // The OS's order: the process event brings the image and the thread, kernel32 loads, the
    // loader's breakpoint passes, the start address stops.
    EXPECT_EQ(procClient.log, (Strings{"preLoad chain_i686_prog.exe", "newThread", "thread CREATE",
                                       "preLoad kernel32.dll", "firstAddr", "thread STOP"}));
    // The fake's kernel32 has no file the kernel could read its name from.
    EXPECT_EQ(startLog, (Strings{"threadStart", "procStart", "modLoad chain_i686_prog.exe", "modLoad UNKNOWN"}));
    ASSERT_FALSE(modBases.empty());
    base = modBases[0];
    IDbkThread* main = thread();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(procClient.firstAddr, at("entry"));
    EXPECT_EQ(eip(), at("entry"));

    // Breakpoints on two exported functions: hit in the program's order, each stop at its address.
    ChainBkPtClient firstBp, secondBp;
    IDbkAddrBkPt* bp1 = newBkPt(firstBp, at("chain_first"));
    IDbkAddrBkPt* bp2 = newBkPt(secondBp, at("chain_second"));
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(firstBp.hits, std::vector<uint32_t>{at("chain_first")});
    EXPECT_TRUE(secondBp.hits.empty());
    EXPECT_EQ(why(main), int32_t(DbkTStop_AT_BP));
    EXPECT_EQ(eip(), at("chain_first"));
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(secondBp.hits, std::vector<uint32_t>{at("chain_second")});
    EXPECT_EQ(why(main), int32_t(DbkTStop_AT_BP));
    EXPECT_EQ(eip(), at("chain_second"));
    EXPECT_EQ(proc->delBkPt(bp1), S_OK);
    EXPECT_EQ(proc->delBkPt(bp2), S_OK);

    // The global as the program set it, then the value it will end with.
    EXPECT_EQ(word(at("chain_global")), 7u);
    setWord(at("chain_global"), 42);
    EXPECT_EQ(word(at("chain_global")), 42u);

    // Five frames deep in the recursion: the stop and the return addresses of the listing.
    ChainBkPtClient deepBp;
    IDbkAddrBkPt* bp3 = newBkPt(deepBp, at("chain_deepest"));
    ASSERT_TRUE(runToStop());
    ASSERT_EQ(eip(), at("chain_deepest"));
    const std::vector<uint32_t> afterDeepest = listing.returnsFromCalls("chain_recurse", "chain_deepest");
    const std::vector<uint32_t> afterRecurse = listing.returnsFromCalls("chain_recurse", "chain_recurse");
    ASSERT_EQ(afterDeepest.size(), 1u);
    ASSERT_EQ(afterRecurse.size(), 1u);
    int32_t depth = 0;
    EXPECT_EQ(main->getCallCount(&depth), S_OK);
    EXPECT_GE(depth, 5);
    const std::vector<uint32_t> expectedFrames = {at("chain_deepest"), moved(afterDeepest[0]), moved(afterRecurse[0]),
                                                  moved(afterRecurse[0]), moved(afterRecurse[0])};
    std::vector<uint32_t> frames;
    for (uint32_t i = 1; i <= 5 && int32_t(i) <= depth; ++i) {
        CodePos fs{}, fe{}, cp{};
        int32_t frameNo = 0;
        DbkProcAddr_t a{};
        EXPECT_EQ(main->getCallPos(i, &fs, &fe, &frameNo, &a, &cp), S_OK) << i;
        frames.push_back(a.u.a32.off);
    }
    EXPECT_EQ(frames, expectedFrames);
    EXPECT_EQ(proc->delBkPt(bp3), S_OK);

    // Back into the caller, at the instruction after the call.
    deferred([&] { return main->returnFromFunction(); }, "returnFromFunction");
    EXPECT_EQ(eip(), moved(afterDeepest[0]));

    // The straight line: one instruction of it by its listed length, then a statement step over to
    // the next line with one planted int3.
    ChainBkPtClient straightBp;
    IDbkAddrBkPt* bp4 = newBkPt(straightBp, at("chain_straight"));
    ASSERT_TRUE(runToStop());
    ASSERT_EQ(eip(), at("chain_straight"));
    EXPECT_EQ(proc->delBkPt(bp4), S_OK);
    const uint32_t body = listing.nextLineStart(listing.sym("chain_straight"));
    ASSERT_NE(body, 0u);
    deferred([&] { return main->stmtStepOver(FALSE); }, "stmtStepOver into the body");
    ASSERT_EQ(eip(), moved(body));
    const uint32_t len = listing.insnLength(body);
    ASSERT_GT(len, 0u);
    deferred([&] { return main->instrStep(); }, "instrStep");
    EXPECT_EQ(eip(), moved(body) + len);
    const uint32_t nextLine = listing.nextLineStart(body);
    ASSERT_NE(nextLine, 0u);
    EXPECT_GE(listing.insnsOf("chain_straight").size(), 3u);
    dbg.clearLog();
    deferred([&] { return main->stmtStepOver(FALSE); }, "stmtStepOver");
    EXPECT_EQ(eip(), moved(nextLine));
    EXPECT_EQ(int3Writes(), 1u) << ::testing::PrintToString(dbg.calls()) << [&] {
        std::string o;
        for (auto& t : procClient.threads) {
            IDbkThread* x = threadById(t->id);
            o += " tid " + std::to_string(t->id) + " stops " + std::to_string(t->stops) +
                 (x ? " why " + std::to_string(why(x)) + " eip " + std::to_string(regsOf(x).eip) : " gone");
        }
        return o;
    }();

    // add(2,3) called in the program through the safe-call routine; the thread as before after.
    auto* w32 = dynamic_cast<kvn::W32Proc*>(proc);
    ASSERT_NE(w32, nullptr);
    // The fake has no ntdll: its kernel32 brings the RtlUnwind the safe-call routine calls.
    w32->rtlUnwindAddr = dbg.fake().kernel32Export("RtlUnwind");
    chainCall() = ChainCall{};
    chainCall().callee = at("add");
    chainCall().argsAt = w32->safeCall.pageStart + 0x500;
    fakeScript().onEvaluateExpr = chainEvaluate;
    const regs32 before = regsOf(main);
    char result[64] = "unset", type[64] = "unset";
    int32_t canModify = -1, size = -1, rc = -1;
    DbkProcAddr_t resultAddr{};
    const size_t completed = client.completions.size();
    std::string expr = "add(2,3)";
    const HRESULT hr = main->evaluate(expr.data(), result, sizeof result, &canModify, 1, CodePos{0, 0, 0}, nullptr,
                                      &resultAddr, &size, type, sizeof type, &rc);
    EXPECT_EQ(uint32_t(hr) & 0xFFFF0000u, 0x60000000u) << std::hex << hr;
    ASSERT_TRUE(pumpUntil([&] { return client.completions.size() > completed; }));
    ASSERT_EQ(client.completions.size(), completed + 1);
    EXPECT_STREQ(client.completions.back().errInfo.evalResultInfo.resultStr, "5");
    EXPECT_EQ(chainCall().calls, 1);
    const regs32 after = regsOf(main);
    EXPECT_EQ(after.eip, before.eip);
    EXPECT_EQ(after.esp, before.esp);
    EXPECT_EQ(after.ebp, before.ebp);
    EXPECT_EQ(after.eax, before.eax);
    fakeScript().onEvaluateExpr = nullptr;

    // A write watch on the global the writer sets: the writer stops after its write.
    ChainBkPtClient watch;
    IDbkAddrBkPt* bp5 = newBkPt(watch, at("chain_watched"), DbkMemAcc_WRITE, 4);
    ASSERT_TRUE(runToStop());
    EXPECT_EQ(watch.hits.size(), 1u);
    EXPECT_NE(why(main) & DbkTStop_AT_BP, 0);
    const std::vector<uint32_t> writer = listing.insnsOf("chain_writer");
    uint32_t afterWrite = 0;
    for (size_t i = 0; i + 1 < writer.size(); ++i)
        if (listing.lineAt(writer[i]) == listing.lineAt(listing.nextLineStart(listing.sym("chain_writer"))) &&
            listing.lineAt(writer[i + 1]) != listing.lineAt(writer[i]))
            afterWrite = writer[i + 1];
    EXPECT_EQ(eip(), moved(afterWrite));
    EXPECT_EQ(word(at("chain_watched")), 43u);
    EXPECT_EQ(proc->delBkPt(bp5), S_OK);

    // The raised exception stops at its first chance (its code in the range set), and the
    // program's handler catches it once continued.
    DbkExcptRange_t range{0xE0C0FFEEu, 0xE0C0FFEEu};
    DbkOption opt{};
    opt.dbkOptionStructSize = sizeof opt;
    opt.optionCode = DbkProcOpt_STOP_ON_1STCHANCE_EXCPT;
    opt.optionSetting.stopOn1stChanceExcpt.nRangesSet = 1;
    opt.optionSetting.stopOn1stChanceExcpt.nRanges = 1;
    opt.optionSetting.stopOn1stChanceExcpt.ranges = &range;
    EXPECT_EQ(proc->setOpt(&opt), S_OK);
    ASSERT_TRUE(runToStop());
    EXPECT_NE(why(main) & DbkTStop_1STCHANCE, 0);
    EXPECT_EQ(procClient.threads[0]->firstChances, std::vector<uint32_t>{0xE0C0FFEEu});
    EXPECT_EQ(word(at("chain_caught")), 0xFFFFFFFFu);
    // The second thread, started while the main thread stands: it spins until let go.
    dbg.underLock([&](fakew32::FakeW32Debuggee& f) { f.addThread(at("chain_spinner")); });
    takeLog();

    // On to the main thread's end; the spinner keeps the process alive until stopped.
    EXPECT_EQ(proc->run(), S_OK);
    ASSERT_TRUE(pumpUntil([&] {
        return procClient.threads.size() == 2 &&
               std::count(procClient.log.begin(), procClient.log.end(), std::string("threadGone")) == 1;
    })) << ::testing::PrintToString(procClient.log);
    EXPECT_EQ(word(at("chain_caught")), 1u) << "the program's handler caught it";
    const Strings runLog = takeLog();
    EXPECT_NE(std::find(runLog.begin(), runLog.end(), "ods chain debuggee says hello"), runLog.end())
        << ::testing::PrintToString(runLog);
    // The stop breaks into the spinning program: the spinner stands inside its loop.
    const int stopsBefore = procClient.stops();
    EXPECT_EQ(proc->stop(), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() > stopsBefore; }))
        << ::testing::PrintToString(procClient.log);
    IDbkThread* spinner = threadById(procClient.threads[1]->id);
    ASSERT_NE(spinner, nullptr);
    DbkTState_t state{};
    EXPECT_EQ(spinner->threadState(&state), S_OK);
    EXPECT_EQ(state, DbkTState_STOPPED);
    const std::vector<uint32_t> spin = listing.insnsOf("chain_spinner");
    const uint32_t spinnerEip = regsOf(spinner).eip;
    EXPECT_GE(spinnerEip, moved(spin.front()));
    EXPECT_LE(spinnerEip, moved(spin.back()));

    // Let go, the spinner ends the process with the global as its exit code; the break-in thread's
    // own break is the system's and stops nothing.
    setWord(at("chain_spin"), 0);
    const int stopsAtStop = procClient.stops();
    EXPECT_EQ(proc->run(), S_OK);
    ASSERT_TRUE(pumpUntil([&] {
        return std::count(procClient.log.begin(), procClient.log.end(), std::string("procGone")) == 1;
    })) << ::testing::PrintToString(procClient.log);
    EXPECT_EQ(procClient.stops(), stopsAtStop);
    // Every thread the client was told of, the break-in thread among them, was reported gone.
    EXPECT_EQ(std::count(procClient.log.begin(), procClient.log.end(), std::string("threadGone")),
              std::count(procClient.log.begin(), procClient.log.end(), std::string("newThread")))
        << ::testing::PrintToString(procClient.log);
    uint32_t code = 0;
    EXPECT_TRUE(dbg.getExitCodeProcess(nullptr, &code));
    EXPECT_EQ(code, 42u);

    // destruct leaves no thread of the kernel behind and no event without its continue.
    session->destruct();
    session->Release();
    session = nullptr;
    EXPECT_TRUE(eventually([&] { return processThreads() == threadsBefore; }))
        << processThreads() << " threads, " << threadsBefore << " before";
    bool outstanding = true;
    dbg.underLock([&](fakew32::FakeW32Debuggee& f) { outstanding = f.eventOutstanding(); });
    EXPECT_FALSE(outstanding);
}

TEST_F(NativeChainTest, ADebuggeeEndedFromOutsideWhileStoppedIsGoneAfterTheNextRunAndASecondOneIsDebugged) {
    if (!ready()) return;
    ASSERT_TRUE(createStopped());
    dbg.underLock([](fakew32::FakeW32Debuggee& f) { EXPECT_TRUE(f.terminateProcess(nullptr, 3)); });
    procClient.log.clear();
    EXPECT_EQ(proc->run(), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return !client.deleted.empty(); })) << ::testing::PrintToString(procClient.log);
    EXPECT_EQ(procClient.log, (Strings{"thread RUNNABLE", "threadGone", "procGone"}));
    ASSERT_EQ(client.deleted.size(), 1u);
    EXPECT_EQ(client.deleted[0], proc);

    // The session goes on: a second start of the program reaches its first stop.
    ChainProcClient& second = secondClient;
    std::string path = CHAIN_PROG;
    DbkProcId_t secondPid = 0;
    ASSERT_EQ(session->createProcess(&secondPid, &second, 0, path.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                     DbkDebugAs_WIN32_NATIVE),
              S_OK);
    EXPECT_NE(secondPid, pid);
    ASSERT_TRUE(pumpUntil([&] { return second.stops() == 1; })) << ::testing::PrintToString(second.log);
    EXPECT_EQ(dbg.starts, 2);
    EXPECT_EQ(second.firstAddr, listing.rebase(listing.sym("entry"), listing.imageBase));
}

// destruct while the program runs: the event thread ends, the debuggee goes as it came (a created
// one terminated, an attached one let go) and the kernel leaves no thread behind.
TEST_F(NativeChainTest, DestructDuringARunEndsTheEventThreadAndLetsTheDebuggeeGoAsItCame) {
    if (!ready()) return;
    struct Case {
        const char* name;
        bool attach;
        const char* expected;
    };
    for (const Case& c : {Case{"created", false, "terminateProcess"}, Case{"attached", true, "detach 0x1a4"}}) {
        SCOPED_TRACE(c.name);
        if (!session) {
            ASSERT_TRUE(ready());
        }
        std::string path = CHAIN_PROG;
        ChainProcClient own;
        if (c.attach) {
            // The program runs undebugged until the attach (a fresh one: the last case's has ended).
            kvn::NatStartedProcess started;
            ASSERT_TRUE(dbg.createProcess(path.c_str(), nullptr, 0, nullptr, nullptr, started))
                << dbg.fake().loadError();
            ASSERT_EQ(session->attachProcess(&pid, &own, 0, 0x1A4, 0, nullptr, DbkDebugAs_WIN32_NATIVE), S_OK);
        } else {
            ASSERT_EQ(session->createProcess(&pid, &own, 0, path.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                             DbkDebugAs_WIN32_NATIVE),
                      S_OK);
        }
        ASSERT_EQ(session->getProc(pid, &proc), S_OK);
        proc->Release();
        ASSERT_TRUE(pumpUntil([&] { return own.stops() >= 1; })) << ::testing::PrintToString(own.log);
        // The spinner keeps the program running.
        dbg.underLock([&](fakew32::FakeW32Debuggee& f) {
            f.addThread(listing.rebase(listing.sym("chain_spinner"), listing.imageBase));
        });
        const HRESULT hr = proc->run();
        EXPECT_TRUE(hr == S_OK || uint32_t(hr) >> 30 == 1u) << std::hex << hr;
        ASSERT_TRUE(pumpUntil([&] { return own.threads.size() >= 2; })) << ::testing::PrintToString(own.log);
        dbg.clearLog();
        session->destruct();
        session->Release();
        session = nullptr;
        EXPECT_TRUE(eventually([&] { return processThreads() == threadsBefore; }))
            << processThreads() << " threads, " << threadsBefore << " before";
        const Strings calls = dbg.calls();
        EXPECT_NE(
            std::find_if(calls.begin(), calls.end(), [&](const std::string& x) { return x.rfind(c.expected, 0) == 0; }),
            calls.end())
            << ::testing::PrintToString(calls);
        uint32_t code = 0;
        EXPECT_TRUE(dbg.getExitCodeProcess(nullptr, &code));
        EXPECT_EQ(code != 259, !c.attach) << "a detached program runs on";
    }
}

}  // namespace

#endif
