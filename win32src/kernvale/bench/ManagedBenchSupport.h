// What the managed benchmarks of the root kernel share (Windows only): the kernel's session,
// process and thread clients, the wait for the kernel's callbacks and the kernel's process stopped
// at its first source line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "DbkInterfaces.h"
#include "PCntrlBenchSupport.h"
#include "PCntrlCodes.h"
#include "StandInImport.h"
#include "WMCShMemPCntrl.h"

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
    HRESULT DBK_CALL ntfyProcGone() override {
        gone = true;
        return S_OK;
    }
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
    bool gone = false;
};

inline BenchSessionClient sessionClient;
inline BenchProcClient procClient;

template <class Done>
inline bool benchPumpUntil(IDbkSession* session, Done done, DWORD ms) {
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
inline IDbkThread* benchKernelStopped(IDbkSession* session, const std::string& calc, IDbkProc** procOut) {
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

// A session of the root kernel beside the benchmark, loaded as its clients load it and started
// with the benchmark's client; null, told on stderr, when there is none.
inline IDbkSession* benchRootSession(const std::string& dir) {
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
        return nullptr;
    }
    factory->Release();
    auto* session = static_cast<IDbkSession*>(made);
    session->start(&sessionClient, DbkEventSync_MSGLOOP, nullptr);
    return session;
}

// Where the bare client's debuggee stopped: its main thread and the module id of Calc.exe.
struct BareStop {
    uint32_t osTid = 0;
    uint32_t calcModId = 0;
};

// The bare client's own debuggee started under its server and run to the breakpoint on Main, set
// while Calc.exe's load waits as the kernel sets its first one. False, told on stderr, when it did
// not get there; verbose tells the events on stderr.
inline bool benchBareStoppedAtMain(WMCShMemPCntrl& bare, HWND window, const std::string& dir, bool verbose,
                                   std::unique_ptr<WMCProcStartReply>& started, BareStop& stop) {
    std::string debuggee = dir + "standin_debuggee.exe";
    uint32_t mainTok = StandInImport(dir + "Calc.exe").findToken(0x06, "Main");
    started.reset(bare.serverGone ? nullptr : bare.startProc(3, debuggee.c_str(), "", nullptr, "", "", "", -1));
    if (!started || !started->rc.isOk()) {
        std::fprintf(stderr, "the bare client's debuggee was not started\n");
        return false;
    }
    for (;;) {
        MSG msg{};
        if (!benchNextEvent(msg, window)) {
            std::fprintf(stderr, "the bare client's debuggee did not reach Main\n");
            return false;
        }
        uint32_t kind = uint32_t(msg.lParam) >> 27;
        if (verbose) std::fprintf(stderr, "bare event %u data %u\n", unsigned(kind), unsigned(msg.wParam));
        if (kind == WMCOsEv_CREATE_THREAD) stop.osTid = uint32_t(msg.wParam);
        if (kind == WMCOsEv_LOAD_MODULE) {
            std::unique_ptr<WMCPathReply> modPath(bare.modulePath(3, uint32_t(msg.wParam)));
            std::string loaded = modPath && modPath->path ? modPath->path : "";
            if (loaded.size() >= 8 && _stricmp(loaded.c_str() + loaded.size() - 8, "Calc.exe") == 0) {
                stop.calcModId = uint32_t(msg.wParam);
                delete bare.procFuncBkPt(3, stop.calcModId, mainTok, 0, true, true, 0);
            }
        }
        if (kind == WMCOsEv_BREAKPOINT) return true;
        delete bare.doContinue(3, false);
    }
}
