// Statement steps of a managed thread (not a test; run by hand under wine64 from
// bin/kernvale_managed with WINEDLLOVERRIDES=mscoree=n): the root kernel beside this program
// steps the stand-in runtime's Calc.exe with stmtStepOver through a long Main, each step ending
// at once on the next line; beside it, as the bare baseline of the same server and runtime in the
// same run, a shared-memory client of its own asks the server for the same steps itself
// (THREAD_INSTR_STEP, with which the server continues the process) and waits for each step's
// completion message (1827), and once more each followed by the context fetch the kernel makes at
// every event. They take turns in blocks. Prints the rates and the kernel's ratio to the bare ones.
//
//   managed_step_bench [STEPS [v]]   (v: the bare client's start-up events on stderr)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "DbkInterfaces.h"
#include "PCntrlBenchSupport.h"
#include "PCntrlCodes.h"
#include "StandInImport.h"
#include "StandInRegistration.h"
#include "WMCShMemPCntrl.h"

namespace {

// The stand-in's Calc.exe whose Main has a line every two bytes of IL and whose main thread's
// path ends each step over on the next one; the script reports each step as it runs.
std::string benchDescription(const std::string& dir, int steps) {
    std::string calc = benchJsonPath(dir + "Calc.exe"), corlib = benchJsonPath(dir + "mscorlib.dll");
    std::string points, path;
    for (int i = 0; i <= steps; ++i) {
        points += (i ? ", [" : "[") + std::to_string(2 * i) + ", " + std::to_string(100 + i) + ", 1, 0]";
        if (i)
            path += std::string(i > 1 ? ", " : "") + R"({"step": "over", "frames": [{"module": ")" + calc +
                    R"(", "method": "Main", "il": )" + std::to_string(2 * i) + "}]}";
    }
    return R"({"binder": "new", "processes": [{"start": true, "name": "Calc.exe",
      "program": ")" +
           benchJsonPath(dir + "standin_debuggee.exe") +
           R"(",
      "domains": [{"id": 1, "name": "Calc.exe"}],
      "modules": [{"name": ")" +
           corlib +
           R"(", "file": "mscorlib.dll", "base": 2097152, "domain": 1},
                  {"name": ")" +
           calc +
           R"(", "file": "Calc.exe", "base": 4194304, "domain": 1,
                   "symbols": {"file": "D:\\build\\Calc\\Calc.pdb", "documents": ["D:\\build\\Calc\\Calc.cs"],
                               "methods": {"Main": {"points": [)" +
           points + R"(], "scope": {"start": 0, "end": )" + std::to_string(2 * steps + 2) + R"(}}}}}],
      "threads": [{"id": 501, "main": true, "chains": [[{"module": ")" +
           calc + R"(", "method": "Main", "il": 0}]],
                   "path": [)" +
           path + R"(]}],
      "script": [{"event": "CreateProcess"}, {"event": "CreateAppDomain", "domain": 1},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
           corlib + R"("},
                 {"event": "LoadModule", "domain": 1, "module": ")" +
           calc + R"("},
                 {"event": "CreateThread", "domain": 1, "thread": 501},
                 {"event": "Breakpoint", "domain": 1, "thread": 501, "module": ")" +
           calc + R"(", "method": "Main"},
                 {"event": "StepComplete", "domain": 1, "thread": 501, "awaitStep": true, "repeat": )" +
           std::to_string(steps) + R"(},
                 {"event": "ExitProcess"}]}]})";
}

// The kernel's client: counts the completions of deferred calls and the thread's stops, and asks
// the process to stop at its first address.
class BenchSessionClient : public IDbkSessionClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL apiComplete(DbkErrInfo*) override {
        ++completions;
        return S_OK;
    }
    HRESULT DBK_CALL evalDllHandle(DbkEvalTy_t, DbkHMODULE* h) override {
        if (h) *h = nullptr;
        return S_OK;
    }
    HRESULT DBK_CALL procSpawn(IDbkProc*, IDbkProcClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyProcObjectDeleted(IDbkProc*) override { return S_OK; }
    HRESULT DBK_CALL ntfyHostDisconnected(DbkHostId_t) override { return S_OK; }
    HRESULT DBK_CALL getSubSessionAPI(SubSessionOps**, SubSessionCallbacks*) override { return E_NOTIMPL; }
    HRESULT DBK_CALL eventsPending() override { return S_OK; }
    HRESULT DBK_CALL msgBox(LPCSTR, LPCSTR, LPCSTR, uint32_t, DbkMsgBtn_t* answer) override {
        if (answer) *answer = DbkMsgBtn_NO;
        return S_OK;
    }
    int completions = 0;
};

class BenchThreadClient : public IDbkThreadClntOps {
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
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t, int32_t*) override { return S_OK; }
    int stops = 0;
};

class BenchProcClient : public IDbkProcClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override { return S_OK; }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t) override { return S_OK; }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t, IDbkThreadClntOps** ops) override {
        if (ops) *ops = &threads;
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) override {
        firstAddr = true;
        if (stop) *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t, BOOL, IDbkEvaluatorClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR, BOOL*, LPSTR*) override { return S_OK; }
    BenchThreadClient threads;
    bool firstAddr = false;
};

BenchSessionClient sessionClient;
BenchProcClient procClient;

template <class Done>
bool benchPumpUntil(IDbkSession* session, Done done, DWORD ms) {
    ULONGLONG deadline = GetTickCount64() + ms;
    while (!done()) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        BOOL ready = FALSE;
        if (session->waitForNextCallback(uint32_t(deadline - now), &ready) != S_OK) return false;
        if (ready) session->processEvents();
    }
    return true;
}

// The kernel's session over the stand-in, stopped at Main's first line: its thread, or null.
IDbkThread* benchKernelStopped(IDbkSession* session, const std::string& calc, IDbkProc** procOut) {
    DbkProcId_t pid = 0;
    std::string path = calc;
    if (session->createProcess(&pid, &procClient, 0, path.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                               DbkDebugAs_WIN32_MANAGED) != S_OK)
        return nullptr;
    IDbkProc* proc = nullptr;
    session->getProc(pid, &proc);
    if (!proc || !benchPumpUntil(
                     session, [] { return procClient.firstAddr; }, 60000))
        return nullptr;
    *procOut = proc;
    int stops = procClient.threads.stops;
    proc->runToFirstSource();
    if (!benchPumpUntil(
            session, [stops] { return procClient.threads.stops > stops; }, 60000))
        return nullptr;
    DbkThreadId_t tids[4] = {};
    int32_t n = 0;
    proc->getThreadIds(tids, 4, &n);
    IDbkThread* thread = nullptr;
    if (n > 0) proc->getThread(tids[0], &thread);
    return thread;
}

}  // namespace

int main(int argc, char** argv) {
    int steps = argc > 1 ? std::atoi(argv[1]) : 2000;
    bool verbose = argc > 2;
    std::string dir = benchOwnDir();
    std::string description = dir + "step_bench_description.json";
    std::ofstream(description, std::ios::binary)
        << benchDescription(dir, 2 * steps);  // the bare client steps twice as often
    SetEnvironmentVariableA("STANDIN_RUNTIME", description.c_str());
    // The listener makes the symbol binder as a registered class: the stand-in serves it.
    StandInClasses classes(dir + "mscoree.dll");
    if (!classes.registered()) {
        std::fprintf(stderr, "the stand-in's classes could not be registered\n");
        return 1;
    }

    // The root kernel, as its clients load it.
    HMODULE lib = LoadLibraryA((dir + "kernvale26.dll").c_str());
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject =
        lib ? reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(lib, "DllGetClassObject")))
            : nullptr;
    const CLSID rootClass = {0x6B228DF3, 0x1165, 0x4A36, {0xB1, 0xD0, 0x65, 0xC7, 0x93, 0x8E, 0x52, 0xE0}};
    IClassFactory* factory = nullptr;
    void* made = nullptr;
    if (!getClassObject || getClassObject(rootClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK ||
        factory->CreateInstance(nullptr, IID_IDbkSession, &made) != S_OK) {
        std::fprintf(stderr, "no root kernel beside the benchmark\n");
        return 1;
    }
    factory->Release();
    auto* session = static_cast<IDbkSession*>(made);
    session->start(&sessionClient, DbkEventSync_MSGLOOP, nullptr);
    IDbkProc* proc = nullptr;
    IDbkThread* thread = benchKernelStopped(session, dir + "Calc.exe", &proc);
    if (!thread) {
        std::fprintf(stderr, "the kernel's process did not stop at its first line\n");
        return 1;
    }

    // The bare client: its own server, started by it, with its own debuggee stopped at Main.
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    auto* bare = new WMCShMemPCntrl(window);
    std::string debuggee = dir + "standin_debuggee.exe";
    uint32_t mainTok = StandInImport(dir + "Calc.exe").findToken(0x06, "Main");
    std::unique_ptr<WMCProcStartReply> started(
        bare->serverGone ? nullptr : bare->startProc(3, debuggee.c_str(), "", nullptr, "", "", "", -1));
    if (!started || !started->rc.isOk()) {
        std::fprintf(stderr, "the bare client's debuggee was not started\n");
        return 1;
    }
    uint32_t osTid = 0;
    for (;;) {
        MSG msg{};
        if (!benchNextEvent(msg, window)) {
            std::fprintf(stderr, "the bare client's debuggee did not reach Main\n");
            return 1;
        }
        uint32_t kind = uint32_t(msg.lParam) >> 27;
        if (verbose) std::fprintf(stderr, "bare event %u data %u\n", unsigned(kind), unsigned(msg.wParam));
        if (kind == WMCOsEv_CREATE_THREAD) osTid = uint32_t(msg.wParam);
        // Main's breakpoint is set while Calc.exe's load waits, as the kernel sets its first one.
        if (kind == WMCOsEv_LOAD_MODULE) {
            std::unique_ptr<WMCPathReply> modPath(bare->modulePath(3, uint32_t(msg.wParam)));
            std::string loaded = modPath && modPath->path ? modPath->path : "";
            if (loaded.size() >= 8 && _stricmp(loaded.c_str() + loaded.size() - 8, "Calc.exe") == 0)
                delete bare->procFuncBkPt(3, uint32_t(msg.wParam), mainTok, 0, true, true, 0);
        }
        if (kind == WMCOsEv_BREAKPOINT) break;
        delete bare->doContinue(3, false);
    }
    std::unique_ptr<WMCGenericReply> stepper(bare->threadCreateStepper(3, osTid, true));
    if (!stepper || !stepper->rc.isOk()) {
        std::fprintf(stderr, "the bare client got no stepper\n");
        return 1;
    }
    uint32_t stepperId = stepper->val1;

    const int blocks = 20;
    double kernelSeconds = 0, bareSeconds = 0, contextSeconds = 0;
    int kernelSteps = 0, bareSteps = 0, contextSteps = 0;
    bool stalled = false;
    for (int b = 0; b < blocks && !stalled; ++b) {
        int end = steps * (b + 1) / blocks;
        LARGE_INTEGER t0, t1, t2, t3;
        QueryPerformanceCounter(&t0);
        for (; kernelSteps < end; ++kernelSteps) {
            int before = sessionClient.completions;
            HRESULT hr = thread->stmtStepOver(0);
            if ((uint32_t(hr) >> 30) != 1 ||
                !benchPumpUntil(
                    session, [before] { return sessionClient.completions > before; }, 30000)) {
                stalled = true;
                break;
            }
        }
        QueryPerformanceCounter(&t1);
        auto bareStep = [&] {
            std::unique_ptr<WMCGenericReply> r(bare->threadInstrStep(3, osTid, stepperId, false, 0, 0));
            MSG msg{};
            return r && r->rc.isOk() && benchNextEvent(msg, window) &&
                   (uint32_t(msg.lParam) >> 27) == WMCOsEv_THREAD_INSTR_STEP_COMPLETED;
        };
        for (; !stalled && bareSteps < end; ++bareSteps) stalled = !bareStep();
        QueryPerformanceCounter(&t2);
        // The same with the context fetch the kernel makes at every event of a known thread.
        for (; !stalled && contextSteps < end; ++contextSteps) {
            stalled = !bareStep();
            delete bare->threadGetContext(3, osTid);
        }
        QueryPerformanceCounter(&t3);
        kernelSeconds += benchSeconds(t0, t1);
        bareSeconds += benchSeconds(t1, t2);
        contextSeconds += benchSeconds(t2, t3);
    }

    double kernelRate = kernelSteps / kernelSeconds, bareRate = bareSteps / bareSeconds;
    std::printf("statement steps through the kernel (stmtStepOver): %d in %.3f s = %.0f/s\n", kernelSteps,
                kernelSeconds, kernelRate);
    std::printf("bare steps (THREAD_INSTR_STEP, wait for 1827):     %d in %.3f s = %.0f/s\n", bareSteps, bareSeconds,
                bareRate);
    double contextRate = contextSteps / contextSeconds;
    std::printf("bare steps, each with THREAD_GET_CONTEXT:          %d in %.3f s = %.0f/s\n", contextSteps,
                contextSeconds, contextRate);
    std::printf("kernel rate / bare rate: %.2f (/ bare rate with the context: %.2f)\n", kernelRate / bareRate,
                kernelRate / contextRate);
    std::fflush(stdout);

    thread->Release();
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(started->osPid))) {
        TerminateProcess(h, 0);
        CloseHandle(h);
    }
    bare->destruct();
    proc->terminate(FALSE);
    proc->Release();
    session->destruct();
    session->Release();
    DeleteFileA(description.c_str());
    return stalled ? 1 : 0;
}
