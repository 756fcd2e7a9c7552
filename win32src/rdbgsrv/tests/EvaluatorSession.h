// A worker serving the scripted kernel to the real proxies, with a process created, its
// evaluator and its thread 10 at hand: the fixture of the evaluator, inspector, link-unit and
// scope tests. Also the wire form of an address of a given form.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RemoteFixtures.h"
#include "SessionClients.h"
#include "WorkerProcess.h"

// An address of a form whose first form word is word, and its 16 bytes on the wire.
inline Bytes formAddrBytes(uint32_t form, uint32_t word) {
    Bytes b = u32le(form) + u32le(word);
    b.resize(16, 0);
    return b;
}
inline uint32_t formWord(const DbkProcAddr_t& a) { return a.u.a32.off; }

class EvaluatorSession : public ::testing::Test {
protected:
    void start(IDbkProcClntOps* procClient = nullptr) {
        startWinsock();
        worker = std::make_unique<WorkerProcess>();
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
        DbkProcId_t pid = 0;
        char path[] = "a.exe";
        IDbkSession* s = conn->sessionProxy;
        ASSERT_EQ(s->createProcess(&pid, procClient ? procClient : &plainProcClient, 0, path, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, DbkDebugAs_t(1)),
                  S_OK);
        proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
        ASSERT_NE(proc, nullptr);
        ASSERT_EQ(proc->getEvaluator(DbkEvalTy_t(0), &evaluator), S_OK);
        ASSERT_NE(evaluator, nullptr);
        ASSERT_EQ(proc->getThread(10, &thread), S_OK);
        ASSERT_NE(thread, nullptr);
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
    // The id of the stub a proxy stands for.
    template <class Intf>
    static uint32_t srvIdOf(Intf* proxy) {
        auto* base = dynamic_cast<LP_Base*>(proxy);
        return base ? base->remoteSrvId : 0;
    }

    std::unique_ptr<WorkerProcess> worker;
    RemoteTestSession* session = nullptr;
    RDbgConn* conn = nullptr;
    SessionClient sessionClient;
    ProcClient plainProcClient;
    LP_IDbkProc* proc = nullptr;
    IDbkEvaluator* evaluator = nullptr;
    IDbkThread* thread = nullptr;
};
