// A test that drives a real worker over the scripted kernel through the real proxies: the worker,
// the client's connection with its session proxy and streams, and the process a test makes first.
// Closing the API connection at the end ends the worker, which must exit cleanly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RemoteFixtures.h"
#include "SessionClients.h"
#include "WorkerProcess.h"

class WorkerClientTest : public ::testing::Test {
protected:
    // Starts the worker with the kernel's script and connects with sessionClient as the session's
    // callbacks.
    void connect(IDbkSessionClntOps* sessionClient, const std::vector<std::string>& script = {}) {
        startWinsock();
        worker = std::make_unique<WorkerProcess>(script);
        session = new RemoteTestSession;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(worker->port());
        conn = new RDbgConn(session, session->wnd, nullptr, a);
        conn->mkLiveStream();
        ASSERT_TRUE(conn->liveStream);
        conn->mkSessionProxy();
        conn->sessionProxy->clntOps = sessionClient;
        conn->mkApiStream();
        ASSERT_TRUE(conn->apiStream);
    }
    // Creates "a.exe" with procClient as its callbacks; proc is its proxy, the first object after
    // the session.
    void createProcess(IDbkProcClntOps* procClient) {
        DbkProcId_t pid = 0;
        char path[] = "a.exe";
        IDbkSession* s = conn->sessionProxy;
        ASSERT_EQ(
            s->createProcess(&pid, procClient, 0, path, nullptr, nullptr, nullptr, nullptr, nullptr, DbkDebugAs_t(1)),
            S_OK);
        proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
        ASSERT_NE(proc, nullptr);
    }
    void TearDown() override {
        if (conn) {
            conn->close();
            delete conn;
            EXPECT_EQ(worker->wait(), 0u) << worker->stderrText();
        }
        if (session) session->Release();
    }
    bool logHas(const std::string& line) { return worker->logHas(line); }

    std::unique_ptr<WorkerProcess> worker;
    RemoteTestSession* session = nullptr;
    RDbgConn* conn = nullptr;
    LP_IDbkProc* proc = nullptr;
};
