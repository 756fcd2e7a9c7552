// Remote debugging end to end: tarnserver's Debug starts the real listener from its install
// directory; this test, as the kernel client, reaches the listener through the remote host
// manager; the listener's worker serves the scripted kernel (named in the server's environment,
// which the listener and its workers inherit); "DTOR" ends the worker and the server's "q" ends
// the listener.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DbkRemoteManager.h"
#include "DebugAgentTest.h"
#include "RemoteEventMessages.h"
#include "ServedThreadFixture.h"
#include "memory_console.h"
#include "server_process.h"
#include "session_client.h"
#include "tcp_server.h"

namespace {

using platform::rpc::Json;

std::string narrowText(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Answers a breakpoint's occurrence only after evaluating "i" on the thread it names: the
// decision is to stop when the evaluation gave "42".
class EvaluatingBkPtClient : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* addr, IDbkThread* thread, DbkShouldStop_t* stop) override {
        std::memcpy(&occurredAt, addr, 4);
        occurredOn = thread;
        char value[16] = {}, type[16] = {};
        int32_t canModify = 0, size = 0, evaluatorResult = 0;
        DbkProcAddr_t at{};
        char exp[] = "i", options[] = "";
        evaluation = thread ? thread->evaluate(exp, value, sizeof value, &canModify, 0, CodePos{}, options, &at, &size,
                                               type, sizeof type, &evaluatorResult)
                            : HRESULT(-1);
        evaluated = value;
        *stop = evaluated == "42" ? DbkShouldStop_STOP : DbkShouldStop_RESUME;
        return HRESULT(0x51);
    }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }

    uint32_t occurredAt = 0;
    IDbkThread* occurredOn = nullptr;
    HRESULT evaluation = HRESULT(-1);
    std::string evaluated;
};

class RemoteDebugging : public DebugAgentTest {
protected:
    // Installs the server and the listener in a directory of their own, asks the server for a
    // debug agent, connects to it as a remote host and creates a process there.
    void start(const std::vector<std::string>& script) {
        startWinsock();
        logPath = narrowText(dir.Path()) + "kernel.log";
        std::string scriptPath = narrowText(dir.Path()) + "kernel.script";
        {
            std::ofstream out(scriptPath);
            for (const auto& line : script) out << line << "\n";
        }
        std::string bin = narrowText(tarn::testing::TestProgramDir());
        SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL", (bin + "scripted_kernel.dll").c_str());
        SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL_CLASS", WorkerProcess::scriptedClass);
        SetEnvironmentVariableA("SCRIPTED_KERNEL_SCRIPT", scriptPath.c_str());
        SetEnvironmentVariableA("SCRIPTED_KERNEL_LOG", logPath.c_str());
        CreateDirectoryA((narrowText(dir.Path()) + "trace").c_str(), nullptr);
        // The traces of the listener and its worker, shown when the test fails.
        SetEnvironmentVariableA("DBK_DEBUG", "rcomm,entrytrace");
        SetEnvironmentVariableA("DBK_DEBUG_OUTDIR", (narrowText(dir.Path()) + "trace").c_str());
        ASSERT_TRUE(tarn::testing::CopyTestProgram(L"tarnserver.exe", dir.Path() + L"tarnserver.exe"));
        ASSERT_TRUE(tarn::testing::CopyTestProgram(L"rellisten.exe", dir.Path() + L"rellisten.exe"));

        ASSERT_NO_FATAL_FAILURE(connectThroughServer());
        conn->sessionProxy->clntOps = &sessionClient;

        DbkProcId_t pid = 0;
        char path[] = "a.exe";
        IDbkSession* s = conn->sessionProxy;
        ASSERT_EQ(
            s->createProcess(&pid, &procClient, 0, path, nullptr, nullptr, nullptr, nullptr, nullptr, DbkDebugAs_t(1)),
            S_OK);
        EXPECT_EQ(pid, 1u);
        proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
        ASSERT_NE(proc, nullptr);
        ASSERT_EQ(proc->getThread(10, &thread), S_OK);
        ASSERT_NE(thread, nullptr);
    }

    void TearDown() override {
        SetEnvironmentVariableA("DBK_DEBUG", nullptr);
        SetEnvironmentVariableA("DBK_DEBUG_OUTDIR", nullptr);
        if (thread) thread->Release();
        // After a failure the listener and its worker still run: the server's end takes them along.
        if (server && !ended) {
            rpc.reset();
            server->Send("q");
            server->Wait(120000);
        }
        manager.reset();
        if (session) session->Release();
    }

    // The kernel's action n (setOpt of option 1 with the value n).
    HRESULT kernelAction(int32_t n) {
        DbkOption opt{};
        opt.dbkOptionStructSize = sizeof opt;
        opt.optionCode = DbkOpt_MONITOR_SPAWNED_PROCS;
        opt.optionSetting.monitorSpawnedProcs.onOff = n;
        return static_cast<IDbkSession*>(conn->sessionProxy)->setOpt(&opt);
    }

    // Waits for the announcement of a held kernel message on the event connection and handles it
    // the way the root session does: the event record is read and the message asked for.
    DbkRetVal handleHeldEvent() {
        MSG m{};
        for (int i = 0; i < 12000; ++i) {
            if (PeekMessageW(&m, session->wnd, DBK_EV_REMOTE_EVENT_MESSAGE, DBK_EV_REMOTE_EVENT_MESSAGE, PM_REMOVE))
                return onRemoteEventMessage(*session, manager.get(), m.wParam, m.lParam);
            Sleep(10);
        }
        ADD_FAILURE() << "no held kernel message was announced";
        return DbkRetVal(DbkErr_NOT_CONNECTED, false);
    }

    std::vector<std::string> kernelLog() const {
        std::vector<std::string> lines;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool logHas(const std::string& want) const {
        for (const auto& line : kernelLog())
            if (line == want) return true;
        return false;
    }
    bool logHasPrefix(const std::string& prefix) const {
        for (const auto& line : kernelLog())
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // The worker's process, named by the kernel when it dispatched a message.
    HANDLE workerProcess() const {
        for (const auto& line : kernelLog()) {
            unsigned msg = 0;
            unsigned long pid = 0;
            if (std::sscanf(line.c_str(), "kernelmsg %u process %lu", &msg, &pid) == 2)
                return OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
        }
        return nullptr;
    }

    // "DTOR" on the live connection ends the worker; the server's "q" ends the listener, which
    // closes the live connection.
    void endWorkerAndListener() {
        HANDLE worker = workerProcess();
        ASSERT_NE(worker, nullptr);
        thread->Release();
        thread = nullptr;
        conn->close();
        EXPECT_EQ(WaitForSingleObject(worker, 120000), DWORD(WAIT_OBJECT_0));
        CloseHandle(worker);

        rpc.reset();
        server->Send("q");
        ended = true;
        EXPECT_EQ(server->Wait(120000), 0) << server->Output() << traces();
        SOCKET live = conn->liveStream->getSock();
        DWORD ms = 120000;
        setsockopt(live, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
        char c;
        EXPECT_LE(recv(live, &c, 1, 0), 0) << "the listener still runs";
    }

    std::string logPath;
    SessionClient sessionClient;
    NewThreadProcClient procClient;
    LP_IDbkProc* proc = nullptr;
    IDbkThread* thread = nullptr;
};

TEST_F(RemoteDebugging, FromTheServersDebugToTheKernelAndBack) {
    ASSERT_NO_FATAL_FAILURE(start({"post=1814"}));
    EXPECT_TRUE(logHas("classobject DBK_RDBGSRV=1"));
    EXPECT_TRUE(logHasPrefix("createProcess host=0 path=a.exe "));

    // The kernel announces a thread; the callbacks the client gives it receive its events.
    ASSERT_EQ(proc->terminate(2001), S_OK);
    EXPECT_TRUE(logHas("ntfyNewThread result=0 ops=given"));
    ASSERT_EQ(thread->stmtStep(3001), S_OK);
    EXPECT_EQ(procClient.threadClient.events, std::vector<uint32_t>{DbkThreadEv_STOP});
    EXPECT_TRUE(logHas("ntfyThread result=0x41"));

    // A message the kernel posts to its own window is held until the client asks for it.
    ASSERT_EQ(kernelAction(1000), S_OK);
    EXPECT_EQ(uint32_t(handleHeldEvent()), 0u);
    EXPECT_TRUE(logHas("wndmsg 1814"));
    EXPECT_FALSE(conn->isBroken());

    // The connection still serves requests after the held message.
    DbkThreadId_t ids[2] = {};
    int32_t n = 0;
    ASSERT_EQ(proc->getThreadIds(ids, 2, &n), S_OK);
    EXPECT_EQ(n, 2);

    endWorkerAndListener();
}

// Waits for the worker to forward breakpoint callbacks to the client: until then the worker
// ends at the kernel's whenOccurs with "Not implemented remotely". Enable it once address
// breakpoints forward whenOccurs.
TEST_F(RemoteDebugging, AHeldMessageMakesABreakpointOccurAnsweredAfterANestedEvaluation) {
    ASSERT_NO_FATAL_FAILURE(start({"post=1814", "whenOccurs.on=1814"}));
    EvaluatingBkPtClient bkClient;
    DbkProcAddr_t at = addrOf(0x401000);
    IDbkAddrBkPt* bkPt = nullptr;
    ASSERT_EQ(proc->newAddrBkPt(&bkClient, &at, 1, DbkMemAcc_EXECUTE, &bkPt), S_OK);
    ASSERT_NE(bkPt, nullptr);
    EXPECT_TRUE(logHas("newAddrBkPt addr=0x401000 len=1 access=2 ops=given"));

    ASSERT_EQ(kernelAction(1000), S_OK);
    EXPECT_FALSE(logHasPrefix("whenOccurs")) << "the message is held";
    EXPECT_EQ(uint32_t(handleHeldEvent()), 0u);
    EXPECT_EQ(bkClient.occurredAt, 0x401000u);
    EXPECT_EQ(bkClient.occurredOn, thread);
    EXPECT_EQ(bkClient.evaluation, S_OK);
    EXPECT_EQ(bkClient.evaluated, "42");
    EXPECT_TRUE(logHas("thread 10 evaluate exp=i result=16:zeroed side=0 sp=0,0,0 options= type=16:zeroed"));
    // The client's decision, made from the evaluation, reaches the kernel.
    EXPECT_TRUE(logHas("whenOccurs result=81 decision=1"));
    EXPECT_FALSE(conn->isBroken());

    endWorkerAndListener();
}

}  // namespace
