// The event log as the client sees it through getNextEvent.
#include <gtest/gtest.h>

#include "AssertCapture.h"
#include "LogFixtures.h"

namespace {

using EventLog = LogTestBase;

std::string field(const DbkLogEvent& ev, size_t offset) {
    return std::string(reinterpret_cast<const char*>(&ev) + offset);
}
int32_t int32At(const DbkLogEvent& ev, size_t offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&ev) + offset, 4);
    return v;
}

TEST_F(EventLog, EachKindArrivesByteForByte) {
    TestExe exe("C:\\app\\lib\\core.dll", 0x10000000, "core.dll");
    exe.evalTy = DbkEval_KVC;
    TestExe noDbg("C:\\app\\lib\\plain.dll", 0x20000000);
    proc->_createPath = strdup("C:\\app\\prog.exe");

    proc->log.procStartEv(11);
    proc->log.threadStartEv(12);
    proc->log.modLoadEv(&exe, 13);
    proc->log.modLoadEv(&noDbg, 13);
    proc->log.modUnloadEv(&noDbg, 14);
    proc->log.odsEv("hello", 7);
    proc->log.mdaNotifyEv(8, "LoaderLock", "it is held");
    proc->log.appDomDelta("Domain1", true);
    proc->log.appDomDelta(nullptr, false);
    proc->log.threadExitEv(12);
    proc->log.procExitEv(11);

    struct Expect {
        DbkEvTy_t kind;
        uint32_t tId;
        size_t stored;
    } expects[] = {
        {DbkEv_PROC_START, 11, 1044}, {DbkEv_THREAD_START, 12, 16},       {DbkEv_MOD_LOAD, 13, 1060},
        {DbkEv_MOD_LOAD, 13, 1060},   {DbkEv_MOD_UNLOAD, 14, 1040},       {DbkEv_ODS, 7, 1040},
        {DbkEv_MDA_NOTIFY, 8, 2064},  {DbkEv_APP_DOMAIN_CREATE, 0, 1040}, {DbkEv_APP_DOMAIN_DELETE, 0, 1040},
        {DbkEv_THREAD_EXIT, 12, 16},  {DbkEv_PROC_EXIT, 11, 1044},
    };
    std::vector<DbkLogEvent> got;
    for (const Expect& e : expects) {
        DbkLogEvent ev = pop();
        EXPECT_EQ(ev.structSize, 2064);
        EXPECT_EQ(ev.evTy, e.kind);
        EXPECT_EQ(ev.tId, e.tId);
        EXPECT_TRUE(untouchedFrom(ev, e.stored)) << "kind " << e.kind;
        got.push_back(ev);
    }
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].evNum, 101 + i) << "the process's numbers";

    EXPECT_EQ(field(got[0], 16), "C:\\app\\prog.exe");
    EXPECT_EQ(int32At(got[0], 1040), 11);
    EXPECT_EQ(field(got[2], 16), "core.dll");
    EXPECT_EQ(int32At(got[2], 1040), 1) << "hasDbgInfo";
    EXPECT_EQ(int32At(got[2], 1044), int32_t(DAF_32));
    EXPECT_EQ(uint32_t(int32At(got[2], 1048)), 0x10000000u);
    EXPECT_EQ(int32At(got[2], 1052), 0);
    EXPECT_EQ(field(got[3], 16), "plain.dll") << "an empty module name gives the path's file name";
    EXPECT_EQ(int32At(got[3], 1040), 0);
    EXPECT_EQ(field(got[4], 16), "plain.dll");
    EXPECT_EQ(field(got[5], 16), "hello");
    EXPECT_EQ(field(got[6], 16), "LoaderLock");
    EXPECT_EQ(field(got[6], 1040), "it is held");
    EXPECT_EQ(field(got[7], 16), "Domain1");
    EXPECT_EQ(field(got[8], 16), "UNKNOWN DOMAIN");
    EXPECT_EQ(field(got[10], 16), "C:\\app\\prog.exe");
    // Text fields are zero after their text, to their last byte.
    for (size_t i = 16 + 5; i < 16 + 1024; ++i) EXPECT_EQ(reinterpret_cast<const uint8_t*>(&got[5])[i], 0) << i;

    EXPECT_EQ(client.logNotes, 10) << "once per record but the process start";
    BOOL more = TRUE;
    DbkLogEvent ev = prefilled();
    EXPECT_EQ(proc->getNextEvent(&ev, &more), S_OK);
    EXPECT_FALSE(more);
    EXPECT_TRUE(untouchedFrom(ev, 4)) << "an empty log leaves the record alone";
}

TEST_F(EventLog, TextsKeep1023CharactersAndAttachedProcessesAreNamed) {
    std::string longPath(2000, 'p');
    proc->_createPath = strdup(longPath.c_str());
    proc->log.procStartEv(1);
    proc->log.odsEv(longPath.c_str(), 2);
    std::free(proc->_createPath);
    proc->_createPath = nullptr;
    proc->log.procStartEv(1);
    proc->_createPath = strdup("");
    proc->log.procExitEv(1);

    DbkLogEvent start = pop(), ods = pop(), attached = pop(), spawned = pop();
    EXPECT_EQ(field(start, 16), longPath.substr(0, 1023));
    EXPECT_EQ(field(ods, 16), longPath.substr(0, 1023));
    EXPECT_EQ(field(attached, 16), "Attached/Spawned Process 0x4D");
    EXPECT_EQ(field(spawned, 16), "Attached/Spawned Process 0x4D");
}

TEST_F(EventLog, NotifiesOnlyAMappedProcessWithCallbacks) {
    proc->_procState = DbkPState_NONE;
    proc->log.threadStartEv(1);
    EXPECT_EQ(client.logNotes, 0);
    proc->_procState = DbkPState_TERMINATING;
    proc->log.threadStartEv(1);
    EXPECT_EQ(client.logNotes, 1);
    proc->setClntOps(nullptr);
    proc->log.threadStartEv(1);
    EXPECT_EQ(client.logNotes, 1);
}

TEST_F(EventLog, WindowMessagesAreStoredIn36BytesAndAreNotAnnounced) {
    proc->_procState = DbkPState_TERMINATING;
    struct Case {
        bool sent;
        DbkEvTy_t kind;
    } cases[] = {{true, DbkEv_WM_SENT}, {false, DbkEv_WM_POSTED}};
    for (const Case& c : cases) proc->log.wndMsgEv(c.sent, 0x44, 0x48, 0x10A0, 0x111, 0x2222, 0x33333333);
    EXPECT_EQ(client.logNotes, 0);
    for (const Case& c : cases) {
        DbkLogEvent ev = pop();
        EXPECT_EQ(ev.evTy, c.kind);
        EXPECT_EQ(ev.tId, 0x48u);
        const int32_t words[] = {c.sent ? 1 : 0, 0x10A0, 0x111, 0x2222, 0x33333333};
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(int32At(ev, 16 + 4 * i), words[i]) << "word " << i;
        EXPECT_TRUE(untouchedFrom(ev, 36));
    }
}

TEST_F(EventLog, ClearingStartsTheNumberingAgain) {
    for (int i = 0; i < 5; ++i) proc->log.threadStartEv(uint32_t(i));
    pop();
    EXPECT_EQ(proc->log.evBuf->firstEventNo(), 2u);
    EXPECT_EQ(proc->clearPendingLogEvents(), S_OK);
    BOOL got = TRUE;
    DbkLogEvent ev = prefilled();
    proc->getNextEvent(&ev, &got);
    EXPECT_FALSE(got);
    proc->log.threadStartEv(9);
    EXPECT_EQ(proc->log.evBuf->firstEventNo(), 1u);
    EXPECT_EQ(pop().tId, 9u);
}

TEST_F(EventLog, AWrongSizedRecordIsRefusedAndTheEventKept) {
    proc->log.threadStartEv(5);
    AssertCapture cap;
    DbkLogEvent ev = prefilled();
    ev.structSize = 1000;
    BOOL got = TRUE;
    EXPECT_EQ(proc->getNextEvent(&ev, &got), HRESULT(0xE0000009u));
    EXPECT_FALSE(got);
    EXPECT_EQ(ev.structSize, 1000);
    EXPECT_TRUE(untouchedFrom(ev, 4));
    EXPECT_EQ(cap.conditions(), std::vector<std::string>{"(ev->structSize == sizeof(DbkLogEvent))"});
    EXPECT_TRUE(anyContains(linesSinceMark(), "IProc::getNextEvent ev->structSize 1000 sizeof(DbkLogEvent)  2064"));
    EXPECT_EQ(pop().tId, 5u) << "still queued";
}

TEST_F(EventLog, AnAbortedSessionAnswersNotConnected) {
    proc->log.threadStartEv(5);
    session->setSessionAbort();
    DbkLogEvent ev = prefilled();
    BOOL got = TRUE;
    EXPECT_EQ(proc->getNextEvent(&ev, &got), NOT_CONNECTED);
    EXPECT_EQ(proc->clearPendingLogEvents(), NOT_CONNECTED);
    EXPECT_TRUE(got);
    EXPECT_FALSE(proc->log.evBuf->isEmpty());
}

TEST_F(EventLog, ManyRecordsCrossBlocksInOrder) {
    for (uint32_t i = 0; i < 100; ++i) {
        if (i % 3 == 0) proc->log.odsEv(std::to_string(i).c_str(), i);
        if (i % 3 == 1) proc->log.threadStartEv(i);
        if (i % 3 == 2) proc->log.mdaNotifyEv(i, "n", std::to_string(i).c_str());
    }
    EXPECT_GT(proc->log.evBuf->blockCount(), 10);
    for (uint32_t i = 0; i < 100; ++i) {
        DbkLogEvent ev = pop();
        EXPECT_EQ(ev.tId, i);
        if (i % 3 == 0) {
            EXPECT_EQ(field(ev, 16), std::to_string(i));
        } else if (i % 3 == 2) {
            EXPECT_EQ(field(ev, 1040), std::to_string(i));
        }
    }
    EXPECT_EQ(proc->log.evBuf->blockCount(), 1);
}

TEST_F(EventLog, BufferDumpShowsBlocksAndMarks) {
    proc->log.threadStartEv(1);
    proc->log.threadStartEv(2);
    pop();
    linesSinceMark();
    proc->log.evBuf->dumpEventBufBlks();
    auto lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "blk "));
    EXPECT_TRUE(anyContains(lines, "mark bottomMark off "));
    EXPECT_TRUE(anyContains(lines, " evN 2 len 16"));
    EXPECT_TRUE(anyContains(lines, "mark topMark off "));
    EXPECT_TRUE(anyContains(lines, " evN 3 len -1"));
    EXPECT_TRUE(anyContains(lines, "mark current off "));
}

}  // namespace
