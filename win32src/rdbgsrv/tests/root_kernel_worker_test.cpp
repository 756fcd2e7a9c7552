// The worker with its own default kernel, the root kernel library: options set through the
// session proxy stay set in the worker's kernel, and a process request takes the kernel's route.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "RemoteFixtures.h"
#include "SessionClients.h"
#include "WorkerProcess.h"

namespace {

constexpr HRESULT PROC_INVALID_EXEHDR = HRESULT(0xE0000008u);

DbkOption optionOf(DbkOption_t code) {
    DbkOption o;
    std::memset(&o, 0, sizeof o);
    o.dbkOptionStructSize = int32_t(sizeof o);
    o.optionCode = code;
    return o;
}

class RootKernelWorker : public ::testing::Test {
protected:
    void SetUp() override {
        startWinsock();
        // No kernel settings: the worker loads the root kernel library beside it, with its class.
        worker = std::make_unique<WorkerProcess>(std::vector<std::string>{}, nullptr);
        ASSERT_NE(worker->port(), 0) << worker->stderrText();
        session = new RemoteTestSession;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(worker->port());
        conn = new RDbgConn(session, session->wnd, nullptr, a);
        conn->mkLiveStream();
        ASSERT_TRUE(conn->liveStream);
        conn->mkSessionProxy();
        conn->sessionProxy->clntOps = &sessionClient;
        conn->mkApiStream();
        ASSERT_TRUE(conn->apiStream);
        kernel = conn->sessionProxy;
    }
    void TearDown() override {
        if (conn) {
            conn->close();
            delete conn;
            EXPECT_EQ(worker->wait(), 0u) << worker->stderrText();
        }
        if (session) session->Release();
    }

    std::unique_ptr<WorkerProcess> worker;
    RemoteTestSession* session = nullptr;
    RDbgConn* conn = nullptr;
    SessionClient sessionClient;
    IDbkSession* kernel = nullptr;
};

TEST_F(RootKernelWorker, TheDefaultEvaluatorKindSetThroughTheProxyIsReadBack) {
    // The root kernel's own default first: a scripted or absent kernel would not answer it.
    DbkOption got = optionOf(DbkOpt_DEFAULT_EVALTYPE);
    got.optionSetting.defaultEval.evalTy = DbkEvalTy_t(99);
    ASSERT_EQ(kernel->getOpt(&got), S_OK) << worker->stderrText();
    EXPECT_EQ(got.optionSetting.defaultEval.evalTy, DbkEval_OSTREL);

    for (DbkEvalTy_t kind : {DbkEval_CSHARP_MSIL, DbkEval_ASM}) {
        DbkOption set = optionOf(DbkOpt_DEFAULT_EVALTYPE);
        set.optionSetting.defaultEval.evalTy = kind;
        ASSERT_EQ(kernel->setOpt(&set), S_OK) << worker->stderrText();
        got = optionOf(DbkOpt_DEFAULT_EVALTYPE);
        ASSERT_EQ(kernel->getOpt(&got), S_OK);
        EXPECT_EQ(got.optionSetting.defaultEval.evalTy, kind);
    }
}

TEST_F(RootKernelWorker, ATextFileDebuggedAsManagedIsNoImage) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string path = std::string(dir) + "rdbgsrv_root_" + std::to_string(GetCurrentProcessId()) + ".txt";
    std::ofstream(path) << "just text, no image header";

    ProcClient client;
    DbkProcId_t pid = 1234;
    std::vector<char> pathText(path.begin(), path.end());
    pathText.push_back(0);
    EXPECT_EQ(kernel->createProcess(&pid, &client, DbkHostId_t(0), pathText.data(), nullptr, nullptr, nullptr, nullptr,
                                    nullptr, DbkDebugAs_WIN32_MANAGED),
              PROC_INVALID_EXEHDR)
        << worker->stderrText();
    DeleteFileA(path.c_str());
    // A refused file is an answer, not a fault: the kernel keeps serving.
    DbkOption got = optionOf(DbkOpt_DEFAULT_EVALTYPE);
    EXPECT_EQ(kernel->getOpt(&got), S_OK);
}

}  // namespace
