// Breakpoint hit-and-continue round trips per second over the whole remote chain (this program as
// the kernel client → the listener started by tarnserver's Debug → the root kernel → the Win64 host
// fixture → brevkern64 → dbgee_chain.exe), beside the same loop run against brevkern64 loaded into
// this program, and beside the managed chain (the root kernel → its process-control server → the
// stand-in .NET runtime playing Calc.exe, one TCP hop shorter). A measurement, not a test: it is not
// registered with ctest; run it with WINEDLLOVERRIDES=mscoree=n for the managed loop.
//
//   chain_round_trips [hits] [chain|inproc|interleaved|managed]
//       an address breakpoint on chainTick of "dbgee_chain.exe <hits + 1>"; after its first hit,
//       `run` on every hit until <hits> more arrived, timed; then on to the process's end. Prints
//       hits per second of each loop and, in interleaved mode (the default), their ratio: the two
//       loops take turns in chunks of 50 hits, so a change of the machine's load falls on both.
//       managed: the Win64 chain's loop takes turns with a source breakpoint on Calc's Add, which
//       the stand-in runtime reports hit after each continue; the ratio is managed/chain. The
//       program running in Calc's place ends by itself a minute after its start: keep the run
//       shorter than that (500 hits on a loaded machine).
#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <stdexcept>

#include "DebuggeeListing.h"
#include "ManagedChainTest.h"

namespace {

int hitsWanted = 2000;
std::string mode = "interleaved";
constexpr int chunkHits = 50;

// Stops the process at every hit; as a source breakpoint's client, Add's first line.
class StoppingBkPtClient : public IDbkSrcBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* shouldStop) override {
        ++hits;
        *shouldStop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    HRESULT DBK_CALL getFn(LPSTR* fn) override {
        *fn = file.data();
        return S_OK;
    }
    HRESULT DBK_CALL getLn(int32_t* ln) override {
        *ln = 24;
        return S_OK;
    }
    int hits = 0;
    std::string file = "Program.cs";
};

class CountingThreadClient : public IDbkThreadClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        if (ev == DbkThreadEv_STOP) ++stops;
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t, int32_t* doStop) override {
        *doStop = 0;
        return S_OK;
    }
    int stops = 0;
};

class CountingProcClient : public ProcClient {
public:
    HRESULT DBK_CALL ntfyProcGone() override {
        ++gone;
        return S_OK;
    }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t, IDbkThreadClntOps** out) override {
        *out = &threadClient;
        return S_OK;
    }
    // Stopped there, so that the breakpoint is placed before the program runs.
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) override {
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    CountingThreadClient threadClient;
    int gone = 0;
};

// The in-process session's client: the evaluators come from the installed folder, as the Win64
// host's worker loads them for the chain, so that both loops do the same work at a stop.
class InProcessSessionClient : public SessionClient {
public:
    HRESULT DBK_CALL evalDllHandle(DbkEvalTy_t ty, DbkHMODULE* handle) override {
        const char* name = ty == DbkEval_OSTREL ? "QUORLEX32.DLL" : ty == DbkEval_KVC ? "VARNEL32X.DLL" : nullptr;
        *handle = name ? LoadLibraryA((folder + name).c_str()) : nullptr;
        return S_OK;
    }
    std::string folder;
};

// One debuggee under one kernel session: started, stopped at its first hit of chainTick, and
// then continued from hit to hit.
class HitLoop {
public:
    HitLoop(const char* name, IDbkSession* session, std::function<bool(DWORD)> pump,
            std::function<IDbkProc*(DbkProcId_t)> procOf)
        : name(name), session(session), pumpOnce(std::move(pump)), procOf(std::move(procOf)) {}

    void start(const std::string& path, int hits, uint64_t rva) {
        std::string args = std::to_string(hits + 1);
        DbkProcId_t id = 0;
        HRESULT hr = session->createProcess(&id, &client, DbkHostId_local, const_cast<char*>(path.c_str()), nullptr,
                                            args.data(), nullptr, nullptr, nullptr, DbkDebugAs_WIN64_NATIVE);
        if (hr != S_OK) fail("createProcess", hr);
        if (!(proc = procOf(id))) fail("no process object", hr);
        waitFor([&] { return client.threadClient.stops >= 1; }, "the first address");
        DbkProcAddr_t at{};
        at.form = DAF_64;
        at.u.a64.off = bkPtAt = imageBase(path) + rva;
        hr = proc->newAddrBkPt(&bkPt, &at, 1, DbkMemAcc_EXECUTE, &bp);
        if (hr != S_OK || !bp) fail("newAddrBkPt", hr);
        continueToHit();
    }

    // Calc.exe as a managed process, its breakpoint on Add's first line set at the first stop, run
    // to the first hit.
    void startManaged(const std::string& path) {
        DbkProcId_t id = 0;
        HRESULT hr = session->createProcess(&id, &client, DbkHostId_local, const_cast<char*>(path.c_str()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr, DbkDebugAs_WIN32_MANAGED);
        if (hr != S_OK) fail("createProcess", hr);
        if (!(proc = procOf(id))) fail("no process object", hr);
        waitFor([&] { return client.threadClient.stops >= 1; }, "the first address");
        IDbkSrcBkPt* src = nullptr;
        hr = proc->newSrcBkPt(&bkPt, FALSE, &src);
        if (hr != S_OK || !src) fail("newSrcBkPt", hr);
        continueToHit();
    }

    // Seconds for n more hits.
    double hits(int n) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) continueToHit();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    void runToEnd(int hitsExpected) {
        HRESULT hr = proc->run();
        if (FAILED(hr)) fail("run", hr);
        waitFor([&] { return client.gone > 0; }, "the process's end");
        if (bkPt.hits != hitsExpected) {
            std::fprintf(stderr, "%s: %d hits, %d expected\n", name, bkPt.hits, hitsExpected);
            throw std::runtime_error("hit count");
        }
    }

private:
    void continueToHit() {
        int stops = client.threadClient.stops;
        HRESULT hr = proc->run();
        if (FAILED(hr)) fail("run", hr);
        waitFor([&] { return client.threadClient.stops > stops || client.gone; }, "a hit");
        if (client.gone) {
            char text[160];
            std::snprintf(text, sizeof text, "%s: the debuggee ended after %d hits (breakpoint at 0x%llx)", name,
                          bkPt.hits, (unsigned long long)bkPtAt);
            throw std::runtime_error(text);
        }
    }

    // Where the image of that path was loaded, from the process's event log (which names a
    // module by its file name without the extension).
    uint64_t imageBase(const std::string& path) {
        std::string file = path.substr(path.rfind('\\') + 1);
        file = file.substr(0, file.rfind('.'));
        uint64_t base = 0;
        for (const DbkLogEvent& ev : drainEventLog(proc)) {
            const auto& load = ev.data.modLoad;
            std::string module(load.modName, strnlen(load.modName, sizeof load.modName));
            if (ev.evTy == DbkEv_MOD_LOAD && _stricmp(module.c_str(), file.c_str()) == 0)
                base = load.baseAddress.u.a64.off;
        }
        if (!base) throw std::runtime_error(std::string(name) + ": no load event of " + file);
        return base;
    }

    // No progress for a minute: the chain is stuck.
    template <class Done>
    void waitFor(Done done, const char* what) {
        DWORD last = GetTickCount();
        while (!done()) {
            if (pumpOnce(1000))
                last = GetTickCount();
            else if (GetTickCount() - last > 60000)
                throw std::runtime_error(std::string(name) + ": no " + what + " within a minute");
        }
    }
    [[noreturn]] void fail(const char* call, HRESULT hr) {
        char text[120];
        std::snprintf(text, sizeof text, "%s: %s answered 0x%08X", name, call, unsigned(hr));
        throw std::runtime_error(text);
    }

    const char* name;
    IDbkSession* session;
    std::function<bool(DWORD)> pumpOnce;
    std::function<IDbkProc*(DbkProcId_t)> procOf;
    CountingProcClient client;
    StoppingBkPtClient bkPt;
    IDbkProc* proc = nullptr;
    IDbkAddrBkPt* bp = nullptr;
    uint64_t bkPtAt = 0;
};

// The in-process session ends this program (its server's DESTRUCT ends the process), so it is
// destructed only after the chain has been shut down.
IDbkSession* inProcessSession = nullptr;

class ChainRoundTrips : public ManagedChainTest {
protected:
    // CHAIN_ROUND_TRIPS_TRACE set: the listener and its workers trace (to see where time goes).
    ChainRoundTrips() { traced = std::getenv("CHAIN_ROUND_TRIPS_TRACE") != nullptr; }

    // Hands the client the worker's next announced event, waiting for one up to `ms`.
    bool pumpChain(DWORD ms) {
        MSG m{};
        if (PeekMessageW(&m, session->wnd, DBK_EV_REMOTE_EVENT_MESSAGE, DBK_EV_REMOTE_EVENT_MESSAGE, PM_REMOVE)) {
            onRemoteEventMessage(*session, manager.get(), m.wParam, m.lParam);
            return true;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_POSTMESSAGE);
        return false;
    }

    IDbkSession* startInProcess() {
        HMODULE kernel = LoadLibraryA((folder + "brevkern64.dll").c_str());
        if (!kernel) throw std::runtime_error("brevkern64.dll did not load");
        auto start =
            reinterpret_cast<IDbkSession* (*)(int)>(reinterpret_cast<void*>(GetProcAddress(kernel, "libStart")));
        IDbkSession* s = start ? start(0) : nullptr;
        if (!s) throw std::runtime_error("libStart gave no session");
        inProcessClient.folder = folder;
        HRESULT hr = s->start(&inProcessClient, DbkEventSync_t(0), nullptr);
        if (hr != S_OK) throw std::runtime_error("the in-process session did not start");
        return inProcessSession = s;
    }

    static bool pumpInProcess(DWORD ms) {
        BOOL waiting = FALSE;
        if (inProcessSession->waitForNextCallback(ms, &waiting) != S_OK)
            throw std::runtime_error("waitForNextCallback failed");
        if (waiting && inProcessSession->processEvents() != S_OK) throw std::runtime_error("processEvents failed");
        return waiting != FALSE;
    }

    InProcessSessionClient inProcessClient;
};

TEST_F(ChainRoundTrips, BreakpointHitAndContinue) {
    const std::string path = folder + "dbgee_chain.exe";
    DebuggeeListing listing;
    listing.load(narrow(tarn::testing::TestProgramDir()) + "chain_fixture\\");
    const uint64_t tick = listing.at("chainTick");
    ASSERT_NE(tick, 0u) << "chainTick is not in the debuggee's symbol table";
    const bool overChain = mode != "inproc", managed = mode == "managed", inProcess = !managed && mode != "chain";
    // The stand-in reports the breakpoint on Add hit after each continue, then the program's end.
    describe(R"(, {"event": "Breakpoint", "domain": 1, "thread": 501, "module": "$CALC", "method": "Add", "repeat": )" +
             std::to_string(hitsWanted + 1) + R"(}, {"event": "ExitProcess"})");
    try {
        // The client's session proxy does not look processes up: the process proxy made for the
        // connection's first createProcess is the connection's second object, for the second the
        // next one.
        HitLoop chain(
            "chain", kernel, [this](DWORD ms) { return pumpChain(ms); },
            [this](DbkProcId_t) { return dynamic_cast<LP_IDbkProc*>(conn->findProxy(2)); });
        HitLoop managedLoop(
            "managed", kernel, [this](DWORD ms) { return pumpChain(ms); },
            [this](DbkProcId_t) { return dynamic_cast<LP_IDbkProc*>(conn->findProxy(conn->newCallbackId)); });
        std::unique_ptr<HitLoop> local;
        if (inProcess) {
            IDbkSession* s = startInProcess();
            local = std::make_unique<HitLoop>("in-process", s, &pumpInProcess, [s](DbkProcId_t id) {
                IDbkProc* p = nullptr;
                return s->getProc(id, &p) == S_OK ? p : nullptr;
            });
        }
        if (overChain) chain.start(path, hitsWanted, tick);
        if (inProcess) local->start(path, hitsWanted, tick);
        if (managed) managedLoop.startManaged(folder + "Calc.exe");
        double chainSecs = 0, localSecs = 0, managedSecs = 0;
        for (int done = 0; done < hitsWanted; done += chunkHits) {
            int n = std::min(chunkHits, hitsWanted - done);
            if (overChain) chainSecs += chain.hits(n);
            if (inProcess) localSecs += local->hits(n);
            if (managed) managedSecs += managedLoop.hits(n);
        }
        if (overChain) chain.runToEnd(hitsWanted + 1);
        if (inProcess) local->runToEnd(hitsWanted + 1);
        if (managed) managedLoop.runToEnd(hitsWanted + 1);
        std::printf("breakpoint hits per second (%d hits, %s):", hitsWanted, mode.c_str());
        if (overChain) std::printf(" chain %.0f", hitsWanted / chainSecs);
        if (inProcess) std::printf(" in-process %.0f", hitsWanted / localSecs);
        if (managed) std::printf(" managed %.0f", hitsWanted / managedSecs);
        if (overChain && inProcess) std::printf(" ratio chain/in-process %.3f", localSecs / chainSecs);
        if (managed) std::printf(" ratio managed/chain %.3f", chainSecs / managedSecs);
        std::printf("\n");
        if (traced) std::printf("%s", traces().c_str());
        std::fflush(stdout);
    } catch (const std::exception& e) {
        FAIL() << e.what() << "\n" << traces();
    } catch (...) {
        FAIL() << "an exception from the kernels\n" << traces();
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) hitsWanted = std::atoi(argv[1]);
    if (argc > 2) mode = argv[2];
    if (hitsWanted <= 0 || (mode != "chain" && mode != "inproc" && mode != "interleaved" && mode != "managed")) {
        std::fprintf(stderr, "usage: chain_round_trips [hits] [chain|inproc|interleaved|managed]\n");
        return 4;
    }
    int failed = RUN_ALL_TESTS();
    if (!failed && inProcessSession) inProcessSession->destruct();
    return failed;
}
