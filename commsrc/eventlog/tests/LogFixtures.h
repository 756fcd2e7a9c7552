// A process with an event log, a client that counts log notifications, and a client record
// prefilled with a pattern.
#pragma once

#include <cstring>

#include "Fixtures.h"
#include "LogEvMgr.h"
#include "TestExe.h"

class CountingProcClient : public TestProcClient {
public:
    HRESULT DBK_CALL ntfyNewEventLogData() override {
        ++logNotes;
        return S_OK;
    }
    int logNotes = 0;
};

class LogProc : public TestProc {
public:
    LogProc(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops)
        : TestProc(s, id, ops), log(this, [this] { return ++evCounter; }) {}
    HRESULT DBK_CALL getNextEvent(DbkLogEvent* ev, BOOL* got) override { return log.getNextEvent(ev, got); }
    HRESULT DBK_CALL clearPendingLogEvents() override { return log.clearPendingLogEvents(); }
    uint32_t evCounter = 100;
    LogEvMgr log;
};

constexpr uint8_t pattern = 0xCD;

class LogTestBase : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        session = new TestSession;
        proc = new LogProc(session, 1, &client);
        proc->_procState = DbkPState_MAPPED;
    }
    void TearDown() override {
        static_cast<IDbkProc*>(proc)->Release();
        static_cast<IDbkSession*>(session)->Release();
        LogTest::TearDown();
    }
    static DbkLogEvent prefilled() {
        DbkLogEvent ev;
        std::memset(&ev, pattern, sizeof ev);
        ev.structSize = DBK_LOG_EVENT_SIZE;
        return ev;
    }
    // Pops one record into a prefilled client record.
    DbkLogEvent pop() {
        DbkLogEvent ev = prefilled();
        BOOL got = FALSE;
        EXPECT_EQ(proc->getNextEvent(&ev, &got), S_OK);
        EXPECT_TRUE(got);
        return ev;
    }
    static bool untouchedFrom(const DbkLogEvent& ev, size_t from) {
        const auto* b = reinterpret_cast<const uint8_t*>(&ev);
        for (size_t i = from; i < sizeof ev; ++i)
            if (b[i] != pattern) return false;
        return true;
    }
    TestSession* session = nullptr;
    CountingProcClient client;
    LogProc* proc = nullptr;
};
