// A client of a real worker over the scripted kernel, through the real proxies: the session
// creates a process, whose proxy hands out the threads 10 and 20; the client's process and
// thread callbacks record what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RemoteFixtures.h"
#include "SessionClients.h"
#include "WorkerClientTest.h"

// Records the thread callbacks and answers them: ntfyThread with 0x41, a first-chance
// exception with 0x42 and the decision to stop.
class RecordingThreadClient : public IDbkThreadClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        events.push_back(uint32_t(ev));
        return HRESULT(0x41);
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t word, uint32_t code, int32_t* doStop) override {
        exceptions.push_back({word, code});
        *doStop = 1;
        return HRESULT(0x42);
    }
    std::vector<uint32_t> events;
    std::vector<std::pair<uint32_t, uint32_t>> exceptions;
};

// Gives every new thread the recording thread client.
class NewThreadProcClient : public ProcClient {
public:
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t, IDbkThreadClntOps** out) override {
        *out = &threadClient;
        return S_OK;
    }
    RecordingThreadClient threadClient;
};

class ServedThreadTest : public WorkerClientTest {
protected:
    void start(const std::vector<std::string>& script = {}) {
        connect(&sessionClient, script);
        if (HasFatalFailure()) return;
        createProcess(&procClient);
        if (HasFatalFailure()) return;
        ASSERT_EQ(proc->getThread(10, &thread), S_OK);
        ASSERT_NE(thread, nullptr);
    }
    void TearDown() override {
        if (thread) thread->Release();
        WorkerClientTest::TearDown();
    }

    SessionClient sessionClient;
    NewThreadProcClient procClient;
    IDbkThread* thread = nullptr;
};
