// What the tests of the whole Win64 chain share: the folder installed with the server, the listener,
// the root kernel, the Win64 kernel and its host fixture and the debuggee; the client objects that
// record the debuggee's events in order; the pump that hands the client the worker's events; and
// the reading of a process's event log.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DbkRemoteManager.h"
#include "DbkRetVal.h"
#include "DebugAgentTest.h"
#include "MissingPrerequisite.h"
#include "RemoteEventMessages.h"
#include "RemoteFixtures.h"
#include "SessionClients.h"
#include "memory_console.h"
#include "server_process.h"
#include "session_client.h"
#include "tcp_server.h"

// Records each hit of an address breakpoint with its thread and stops the process there.
class ChainBkPtClient : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* address, IDbkThread* thread, DbkShouldStop_t* stop) override {
        hits.push_back(address ? address->u.a64.off : 0);
        DbkThreadId_t id = 0;
        if (thread) thread->dbkThreadId(&id);
        threads.push_back(id);
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    std::vector<uint64_t> hits;
    std::vector<DbkThreadId_t> threads;
};

// The parent of a process of this machine, or 0 when it is not found.
inline DWORD chainParentOf(DWORD pid) {
    DWORD parent = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snap, &entry); more; more = Process32Next(snap, &entry))
        if (entry.th32ProcessID == pid) parent = entry.th32ParentProcessID;
    CloseHandle(snap);
    return parent;
}

// When a process of this machine started (0 for one that is gone or cannot be asked).
inline uint64_t chainStartTime(DWORD pid) {
    uint64_t start = 0;
    if (HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        FILETIME created{}, exited{}, kernelTime{}, userTime{};
        if (GetProcessTimes(h, &created, &exited, &kernelTime, &userTime))
            start = (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
        CloseHandle(h);
    }
    return start;
}

inline std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

inline bool portIsFree(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    closesocket(s);
    return free;
}

// Waits until nothing holds the port, at most ms milliseconds; whether it is free.
inline bool awaitFreePort(uint16_t port, DWORD ms) {
    DWORD start = GetTickCount();
    while (!portIsFree(port)) {
        if (GetTickCount() - start >= ms) return false;
        Sleep(20);
    }
    return true;
}

// The Win64 host's port is fixed and machine-wide: a program that holds it would take the root
// kernel's connection and never answer. A host of an earlier test may still be letting it go.
constexpr uint16_t chainHostPort = 64448;
constexpr DWORD chainPortWaitMs = 60000;

// Waits for the port; when it stays held the test is skipped, or under CI fails (the caller
// looks at the test's state afterwards).
inline void requireFreeChainPort(DWORD waitMs) {
    if (!awaitFreePort(chainHostPort, waitMs))
        SKIP_OR_FAIL_MISSING("a free port 64448: another program holds it (netstat -anbo names it)");
}

// Every record the process's event log holds now.
inline std::vector<DbkLogEvent> drainEventLog(IDbkProc* proc) {
    std::vector<DbkLogEvent> out;
    for (int i = 0; i < 1000; ++i) {
        auto ev = std::make_unique<DbkLogEvent>();
        std::memset(ev.get(), 0, sizeof *ev);
        ev->structSize = DBK_LOG_EVENT_SIZE;
        BOOL got = FALSE;
        EXPECT_EQ(proc->getNextEvent(ev.get(), &got), S_OK);
        if (!got) break;
        out.push_back(*ev);
    }
    return out;
}

// Records, in the order they arrive, every callback of the debuggee's process and threads.
class ChainThreadClient : public IDbkThreadClntOps {
public:
    explicit ChainThreadClient(std::vector<std::string>& log) : events(log) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        events.push_back("thread " + std::to_string(unsigned(ev)));
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t code, int32_t* doStop) override {
        char text[40];
        std::snprintf(text, sizeof text, "exception 0x%08X", unsigned(code));
        events.push_back(text);
        *doStop = 1;
        return S_OK;
    }
    std::vector<std::string>& events;
};

class ChainProcClient : public ProcClient {
public:
    HRESULT DBK_CALL ntfyProcGone() override {
        events.push_back("gone");
        ++gone;
        return S_OK;
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t) override {
        events.push_back("thread gone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t id, IDbkThreadClntOps** out) override {
        events.push_back("new thread");
        threadIds.push_back(id);
        *out = &threadClient;
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) override {
        events.push_back("first address");
        ++firstStops;
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR name, BOOL*, LPSTR*) override {
        events.push_back(std::string("module ") + (name ? name : ""));
        return S_OK;
    }
    std::vector<std::string> events;
    std::vector<DbkThreadId_t> threadIds;  // as announced
    ChainThreadClient threadClient{events};
    int gone = 0;
    int firstStops = 0;
};

// The Win64 chain (and the managed one over it) runs in the 64-bit build, the only one with tests.
static_assert(sizeof(void*) == 8, "the chain's tests are built for Win64 only");

class ChainTest : public DebugAgentTest {
protected:
    void SetUp() override {
        startWinsock();
        requireFreeChainPort(chainPortWaitMs);
        if (HasFatalFailure() || IsSkipped()) return;
        std::string bin = narrow(tarn::testing::TestProgramDir());
        std::string chain = bin + "chain_fixture\\";
        folder = narrow(dir.Path());
        // The worker of the listener loads its default kernel, the root kernel beside it.
        for (const char* name : {"DBK_RDBGSRV_KERNEL", "DBK_RDBGSRV_KERNEL_CLASS"})
            SetEnvironmentVariableA(name, nullptr);
        record = folder + "w64host.txt";
        SetEnvironmentVariableA("BREVKERN26_RECORD", record.c_str());
        CreateDirectoryA((folder + "trace").c_str(), nullptr);
        SetEnvironmentVariableA("DBK_DEBUG", traced ? "rcomm,entrytrace" : nullptr);
        SetEnvironmentVariableA("DBK_DEBUG_OUTDIR", (folder + "trace").c_str());
        for (std::string name : {"tarnserver.exe", "rellisten.exe", "rellisten26.exe", "kernvale26.dll",
                                 "brevkern64.dll", "brevsrv64.dll", "brevkern64.exe"}) {
            if (name == "rellisten26.exe" && !withServerProgram) continue;
            ASSERT_TRUE(CopyFileA((bin + name).c_str(), (folder + name).c_str(), FALSE)) << name;
        }
        if (withHost) {
            for (std::string name : {"brevkern26.exe", "win64_kernel_class.dll"})
                ASSERT_TRUE(CopyFileA((chain + name).c_str(), (folder + name).c_str(), FALSE)) << name;
        }
        ASSERT_TRUE(CopyFileA((chain + "dbgee_chain.exe").c_str(), (folder + "dbgee_chain.exe").c_str(), FALSE));
        // The native sub-kernel lies outside the delivered files as the Win64 host does; where a
        // site has one, its stand-in (which knows no process) sits beside the root kernel.
        if (withSubKernel) {
            ASSERT_TRUE(CopyFileA((bin + "kernvale_fixture\\subkernel\\kernvale26n.dll").c_str(),
                                  (folder + "kernvale26n.dll").c_str(), FALSE));
        }
        // The Win64 kernel asks its client for the Ostrel and the KVC evaluators at the first stop;
        // they come with the compiler, which is not built: where a site has them, the Win64
        // kernel's own fake evaluator stands in for both.
        if (withEvaluators) {
            for (std::string name : {"QUORLEX32.DLL", "VARNEL32X.DLL"})
                ASSERT_TRUE(CopyFileA((bin + "fakedbeval64.dll").c_str(), (folder + name).c_str(), FALSE)) << name;
        }

        ASSERT_NO_FATAL_FAILURE(connectThroughServer());
        conn->sessionProxy->clntOps = &sessionClient;
        kernel = conn->sessionProxy;
    }

    void TearDown() override {
        if (server && !ended) {
            rpc.reset();
            server->Send("q");
            server->Wait(120000);
        }
        endHost();
        manager.reset();
        if (session) session->Release();
        for (const char* name : {"DBK_DEBUG", "DBK_DEBUG_OUTDIR", "BREVKERN26_RECORD"})
            SetEnvironmentVariableA(name, nullptr);
    }

    // The Win64 kernel host goes on by itself after the session: the test ends it, its listener and
    // what they started. The listener's workers inherit its socket on port 64448: one left running
    // would hold the port for every later chain.
    void endHost() {
        std::vector<DWORD> tree = hostProcesses();
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snap != INVALID_HANDLE_VALUE) {
            std::vector<std::pair<DWORD, DWORD>> all;  // process, parent
            PROCESSENTRY32 entry{};
            entry.dwSize = sizeof entry;
            for (BOOL more = Process32First(snap, &entry); more; more = Process32Next(snap, &entry))
                all.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
            CloseHandle(snap);
            // A process names its parent by a number the system hands out again once that parent
            // has ended: only one started after its parent is its child (the test program's own
            // long-gone parent may share a number with a host started later).
            for (size_t i = 0; i < tree.size(); ++i)
                for (const auto& [pid, parent] : all)
                    if (parent == tree[i] && pid != GetCurrentProcessId() &&
                        std::find(tree.begin(), tree.end(), pid) == tree.end() &&
                        chainStartTime(pid) >= chainStartTime(tree[i]))
                        tree.push_back(pid);
        }
        for (DWORD pid : tree) {
            if (pid == GetCurrentProcessId()) continue;
            if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
                TerminateProcess(h, 0);
                WaitForSingleObject(h, 60000);
                CloseHandle(h);
            }
        }
    }

    // The processes the Win64 kernel host fixture recorded: each host started and its listener.
    std::vector<DWORD> hostProcesses() const {
        std::vector<DWORD> pids;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) pids.push_back(DWORD(std::strtoul(line.c_str(), nullptr, 10)));
        return pids;
    }

    // Hands the client every announced event of the worker until `done` holds (two minutes at
    // most: the chain starts programs and a debuggee under load). The worker's events come as
    // messages posted to this thread: between them it waits for the next one, not for a while.
    bool pumpUntil(const std::function<bool()>& done) {
        constexpr DWORD limitMs = 120000;
        const DWORD start = GetTickCount();
        while (!done()) {
            MSG m{};
            if (PeekMessageW(&m, session->wnd, DBK_EV_REMOTE_EVENT_MESSAGE, DBK_EV_REMOTE_EVENT_MESSAGE, PM_REMOVE)) {
                onRemoteEventMessage(*session, manager.get(), m.wParam, m.lParam);
                continue;
            }
            DWORD spent = GetTickCount() - start;
            if (spent >= limitMs) break;
            // Ends for a message posted after the look above; a message of another kind that
            // waits already does not end it. Bounded, so that `done` is asked now and then.
            MsgWaitForMultipleObjectsEx(0, nullptr, std::min<DWORD>(limitMs - spent, 100), QS_POSTMESSAGE, 0);
        }
        return done();
    }

    std::string events() const {
        std::string all;
        for (const auto& e : procClient.events) all += e + "\n";
        return all;
    }

    // A thread's report of its stop: each thread of a stopped process makes one.
    static std::string stopEvent() { return "thread " + std::to_string(unsigned(DbkThreadEv_STOP)); }
    int countEvents(const std::string& event) const {
        return int(std::count(procClient.events.begin(), procClient.events.end(), event));
    }
    // Waits for the process's next stop after an order that resumed it: each of its live threads
    // reports its own stop.
    void awaitStop(int stopsBefore) {
        ASSERT_TRUE(pumpUntil([&] {
            int live = countEvents("new thread") - countEvents("thread gone");
            return countEvents(stopEvent()) >= stopsBefore + std::max(live, 1);
        })) << events()
            << traces();
    }
    // An order that resumes the process is taken when it succeeds or is answered later.
    static bool accepted(HRESULT hr) { return SUCCEEDED(hr) || DbkRetVal(uint32_t(hr)).isDeferred(); }

    // An address breakpoint at `at` reported to `client`, then the process run to its next stop.
    void breakAtAndRun(IDbkProc* proc, ChainBkPtClient& client, uint64_t at, IDbkAddrBkPt** bp) {
        DbkProcAddr_t where = address64(at);
        ASSERT_EQ(proc->newAddrBkPt(&client, &where, 1, DbkMemAcc_EXECUTE, bp), S_OK);
        ASSERT_NE(*bp, nullptr);
        int stops = countEvents(stopEvent());
        ASSERT_TRUE(accepted(proc->run()));
        ASSERT_NO_FATAL_FAILURE(awaitStop(stops));
    }

    // dbgee_chain.exe created as a Win64 process of the session and stopped at its first address:
    // its proxy (the connection's first process proxy) and its OS process, held open for its exit
    // code.
    void startChainDebuggee(LP_IDbkProc*& proc, HANDLE& os) {
        std::string path = folder + "dbgee_chain.exe";
        DbkProcId_t pid = 0;
        ASSERT_EQ(kernel->createProcess(&pid, &procClient, DbkHostId_local, path.data(), nullptr, nullptr, nullptr,
                                        nullptr, nullptr, DbkDebugAs_WIN64_NATIVE),
                  S_OK)
            << traces();
        ASSERT_NO_FATAL_FAILURE(awaitStop(0));
        proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
        ASSERT_NE(proc, nullptr);
        uint32_t osPid = 0;
        DbkProcAddr_t start{};
        ASSERT_EQ(proc->procOsInfo(nullptr, &osPid, &start), S_OK);
        os = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, osPid);
        ASSERT_NE(os, nullptr) << osPid;
    }
    // The exit code of a process held open, once it has ended; the handle is closed.
    static DWORD exitCodeOf(HANDLE os) {
        EXPECT_EQ(WaitForSingleObject(os, 120000), DWORD(WAIT_OBJECT_0));
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(os, &code));
        CloseHandle(os);
        return code;
    }

    static DbkProcAddr_t address64(uint64_t at) {
        DbkProcAddr_t a{};
        a.form = DAF_64;
        a.u.a64.off = at;
        return a;
    }
    // The debuggee's memory at `at`, read or written in full.
    template <class T>
    static T readMemory(IDbkProc* proc, uint64_t at) {
        T value{};
        DbkProcAddr_t a = address64(at);
        int32_t got = 0;
        EXPECT_EQ(proc->getMem(&a, int32_t(sizeof value), reinterpret_cast<uint8_t*>(&value), &got), S_OK);
        EXPECT_EQ(got, int32_t(sizeof value));
        return value;
    }
    template <class T>
    static void writeMemory(IDbkProc* proc, uint64_t at, T value) {
        DbkProcAddr_t a = address64(at);
        int32_t moved = 0;
        EXPECT_EQ(proc->setMem(&a, int32_t(sizeof value), reinterpret_cast<uint8_t*>(&value), &moved), S_OK);
        EXPECT_EQ(moved, int32_t(sizeof value));
    }

    bool withHost = true;
    // The libraries a site may lack: the native sub-kernel and the compiler's evaluators.
    bool withSubKernel = true;
    bool withEvaluators = true;
    // The process-control server program the root kernel starts beside itself.
    bool withServerProgram = true;
    // The listener and its workers write their traces (a measurement runs without: they cost
    // a file write per call).
    bool traced = true;
    std::string folder;
    std::string record;
    IDbkSession* kernel = nullptr;
    SessionClient sessionClient;
    ChainProcClient procClient;
};
