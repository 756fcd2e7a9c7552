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
#include "WorkerClientTest.h"

// An address of a form whose first form word is word, and its 16 bytes on the wire.
inline Bytes formAddrBytes(uint32_t form, uint32_t word) {
    Bytes b = u32le(form) + u32le(word);
    b.resize(16, 0);
    return b;
}
inline uint32_t formWord(const DbkProcAddr_t& a) { return a.u.a32.off; }

class EvaluatorSession : public WorkerClientTest {
protected:
    void start(IDbkProcClntOps* procClient = nullptr) {
        connect(&sessionClient);
        if (HasFatalFailure()) return;
        createProcess(procClient ? procClient : &plainProcClient);
        if (HasFatalFailure()) return;
        ASSERT_EQ(proc->getEvaluator(DbkEvalTy_t(0), &evaluator), S_OK);
        ASSERT_NE(evaluator, nullptr);
        ASSERT_EQ(proc->getThread(10, &thread), S_OK);
        ASSERT_NE(thread, nullptr);
    }
    // The id of the stub a proxy stands for.
    template <class Intf>
    static uint32_t srvIdOf(Intf* proxy) {
        auto* base = dynamic_cast<LP_Base*>(proxy);
        return base ? base->remoteSrvId : 0;
    }

    SessionClient sessionClient;
    ProcClient plainProcClient;
    IDbkEvaluator* evaluator = nullptr;
    IDbkThread* thread = nullptr;
};
