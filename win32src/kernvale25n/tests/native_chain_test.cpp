// A client drives the whole native kernel with nothing in between but the fake debuggee and the
// stand-in evaluator library: the session in poll mode, the process and its debug-event thread,
// the window procedure, the handler list, the breakpoints, the steppers and the evaluator host, over
// a real i686 program running in unicorn. Every address, length and line start comes from the
// program's own listings, moved to the base the module event reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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
#include "MissingPrerequisite.h"
#include "NatRecordingClient.h"
#include "NatSession.h"
#include "PlatformVersion.h"
#include "ProxyW32Debuggee.h"
#include "W32Proc.h"

#if !defined(_WIN32)

namespace {

using Strings = std::vector<std::string>;

// A thread's client: its notices join the process client's log.
class ChainThreadClient : public IDbkThreadClntOps {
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
        kvn::platformVersion = [] { return kvn::NatPlatformVersion{0x0A280105u, 5, 1}; };
    }
    void TearDown() override {
        for (const auto& box : client.boxes) ADD_FAILURE() << box.title << ": " << box.text;
        if (session) {
            session->destruct();
            session->Release();
        }
        kvn::setNatDebugApi(saved);
        kvn::platformVersion = savedVersion;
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
    // A listing's address where the program was loaded.
    uint32_t at(const std::string& symbol) { return listing.rebase(listing.sym(symbol), base); }
    uint32_t moved(uint32_t linked) { return listing.rebase(linked, base); }
    uint32_t eip(size_t i = 0) { return regsOf(thread(i)).eip; }

    ProxyW32Debuggee dbg;
    NatRecordingClient client;
    ChainProcClient procClient;
    ChainListings listing;
    kvn::NatSession* session = nullptr;
    DbkProcId_t pid = 0;
    IDbkProc* proc = nullptr;
    uint32_t base = 0;
    std::vector<uint32_t> modBases;

private:
    kvn::NatDebugApi* saved = nullptr;
    kvn::NatPlatformVersionFn savedVersion = nullptr;
};

TEST_F(NativeChainTest, AClientDebugsTheProgramFromCreateProcessToDestruct) {
    if (!ready()) return;
    ASSERT_TRUE(createStopped());
    const Strings startLog = takeLog();
    EXPECT_EQ(procClient.log, (Strings{"newThread", "thread CREATE"})) << ::testing::PrintToString(procClient.log);
    EXPECT_EQ(startLog, (Strings{"procStart"})) << ::testing::PrintToString(startLog);
    ASSERT_FALSE(modBases.empty());
    base = modBases[0];
}

}  // namespace

#endif
