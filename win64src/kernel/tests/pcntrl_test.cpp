// The kernel-server client against the scripted stand-in server: command counting and aux data,
// the replies the real server never sends, and starts that must fail.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "W64PCntrl.h"

using w64::W64PCntrl;

namespace {

using testchild::binDir;

std::string standIn() { return binDir() + "standin\\brevsrv64.dll"; }

// The stand-in's command log, fresh for each test.
class PCntrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        logPath = std::string(dir) + "standin_cmds_" + std::to_string(GetCurrentProcessId()) + ".log";
        DeleteFileA(logPath.c_str());
        SetEnvironmentVariableA("BREVSRV_STANDIN_LOG", logPath.c_str());
        SetEnvironmentVariableA("BREVSRV_STANDIN", "");
    }
    void TearDown() override {
        SetEnvironmentVariableA("BREVSRV_STANDIN_LOG", nullptr);
        DeleteFileA(logPath.c_str());
    }

    struct Logged {
        unsigned op, count;
        int auxSize;
        std::string auxHex;
    };
    std::vector<Logged> logged() {
        std::ifstream in(logPath);
        std::vector<Logged> all;
        std::string line;
        while (std::getline(in, line)) {
            Logged l{};
            char hex[20000] = {};
            std::sscanf(line.c_str(), "op %u count %u aux %d %19999s", &l.op, &l.count, &l.auxSize, hex);
            l.auxHex = hex;
            all.push_back(l);
        }
        return all;
    }

    std::string logPath;
};

std::string hexOf(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

std::vector<uint8_t> golden(const char* name) {
    std::ifstream in(std::string(GOLDEN_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(PCntrlTest, CommandsAreCountedAndStartAuxMatchesTheProtocol) {
    W64PCntrl c(standIn().c_str(), nullptr);
    ASSERT_TRUE(c.isOk());
    uint32_t first = W64PCntrl::cmdCounter;
    bool ok = false;
    EXPECT_TRUE(c.cmdCheckDR6(ok));
    EXPECT_TRUE(ok);
    c.cmdStartProc("prog.exe", nullptr, nullptr, nullptr, nullptr, 1);
    const char* twoArgs[] = {"a", "b", nullptr};
    c.cmdStartProc("prog.exe", twoArgs, nullptr, nullptr, nullptr, 2);
    uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(c.cmdSetMem(5, bytes, 3, 0x1000), 3);  // the stand-in keeps every writable byte

    auto log = logged();
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].count, first + i);
    EXPECT_EQ(log[0].op, unsigned(w64::PCntrlCmd_CHECK_DR6));
    EXPECT_EQ(log[0].auxSize, 0);
    auto bare = golden("start_proc_bare.bin");
    ASSERT_FALSE(bare.empty());
    EXPECT_EQ(log[1].auxHex, hexOf(bare));
    // Path, two counts and two flags, the two arguments, then (2 + 1) * 8 + 1 * 8 filler bytes.
    EXPECT_EQ(log[2].auxSize, 9 + 16 + 4 + 32);
    EXPECT_EQ(log[2].auxHex.substr(log[2].auxHex.size() - 64), std::string(64, '0'));
    EXPECT_EQ(log[3].auxSize, 3);
    EXPECT_EQ(log[3].auxHex, "010203");
}

TEST_F(PCntrlTest, OversizedMemoryReplyIsDrainedAndTheNextCommandWorks) {
    W64PCntrl c(standIn().c_str(), nullptr);
    ASSERT_TRUE(c.isOk());
    uint8_t buf[12];
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(c.cmdGetMem(1, buf, 8, 0x40), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], 0x40 + i);
    EXPECT_EQ(buf[8], 0xEE);

    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(c.cmdGetMem(1, buf, 8, 0xBAD), 0);
    for (uint8_t b : buf) EXPECT_EQ(b, 0xEE);
    EXPECT_TRUE(c.isOk());
    bool ok = false;
    EXPECT_TRUE(c.cmdCheckDR6(ok));
    EXPECT_TRUE(ok);
}

TEST_F(PCntrlTest, RepliesOutOfStepLeaveTheClientUnusable) {
    {
        W64PCntrl c(standIn().c_str(), nullptr);
        ASSERT_TRUE(c.isOk());
        EXPECT_FALSE(c.cmdStopProc(0xBAD));  // answered with another op
        EXPECT_FALSE(c.isOk());
        bool ok = true;
        EXPECT_FALSE(c.cmdCheckDR6(ok));
        EXPECT_FALSE(ok);
    }
    {
        W64PCntrl c(standIn().c_str(), nullptr);
        ASSERT_TRUE(c.isOk());
        c.cmdKillProc(0xBAD, true, false);  // half a record, then the end of the pipe
        EXPECT_FALSE(c.isOk());
        EXPECT_EQ(c.cmdGetMem(1, nullptr, 0, 0), 0);
    }
    // Neither unusable client sent anything after its broken reply.
    auto log = logged();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].op, unsigned(w64::PCntrlCmd_STOP_PROC));
    EXPECT_EQ(log[1].op, unsigned(w64::PCntrlCmd_KILL_PROC));
}

// Continue records and "keep stopped" are sent without waiting: their replies are read, in order,
// before the reply of the next waited command, however many went out before it.
TEST_F(PCntrlTest, RepliesNotWaitedForAreReadBeforeTheNextWaitedOne) {
    W64PCntrl c(standIn().c_str(), nullptr);
    ASSERT_TRUE(c.isOk());
    uint32_t first = W64PCntrl::cmdCounter;
    CONTEXT regs{};
    for (int tid = 1; tid <= 5; ++tid) c.cmdSetThreadContParm(tid, w64::OSCont_CONT, 0, tid == 1, regs, false);
    c.cmdSetProcessEventState(1, w64::ProcEvent_NONE, 0);
    EXPECT_GT(c.unansweredCount(), 0u);
    EXPECT_TRUE(c.isOk());

    uint8_t buf[4] = {};
    EXPECT_EQ(c.cmdGetMem(1, buf, 4, 0x20), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], 0x20 + i);
    EXPECT_EQ(c.unansweredCount(), 0u);
    EXPECT_TRUE(c.isOk());

    // A run of the process is not waited for either, but it goes out at once, after what was held.
    c.cmdSetProcessEventState(1, w64::ProcEvent_NONE, 0);
    c.cmdSetProcessEventState(1, w64::ProcEvent_ANY, 0);
    EXPECT_FALSE(c.holdsPosted());
    EXPECT_EQ(c.unansweredCount(), 2u);
    EXPECT_TRUE(c.collectReplies());
    EXPECT_EQ(c.unansweredCount(), 0u);
    EXPECT_TRUE(c.isOk());

    auto log = logged();
    ASSERT_EQ(log.size(), 9u);
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].count, first + i);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(log[i].op, unsigned(w64::PCntrlCmd_THREAD_SET_CONT_PARM));
    EXPECT_EQ(log[5].op, unsigned(w64::PCntrlCmd_SET_PROC_EVENT_STATE));
    EXPECT_EQ(log[6].op, unsigned(w64::PCntrlCmd_GET_MEM));
}

// Stepping sends only commands nobody waits for: "keep stopped", the continue record and the run.
// Their replies are read as they fall due, never more than the reply pipe holds, so that neither
// side blocks the other; a waited command afterwards reads what is left and then its own.
TEST_F(PCntrlTest, RunsNotWaitedForNeverLetRepliesFillThePipe) {
    W64PCntrl c(standIn().c_str(), nullptr);
    ASSERT_TRUE(c.isOk());
    uint32_t first = W64PCntrl::cmdCounter;
    CONTEXT regs{};
    const int steps = 20;
    for (int i = 0; i < steps; ++i) {
        c.cmdSetProcessEventState(1, w64::ProcEvent_NONE, 0);
        c.cmdSetThreadContParm(1, w64::OSCont_SINGLE_STEP, 0, 1, regs, false);
        c.cmdSetProcessEventState(1, w64::ProcEvent_ONE_TID, 1);
        EXPECT_FALSE(c.holdsPosted());
        EXPECT_LE(c.unansweredCount(), 3u);
        ASSERT_TRUE(c.isOk());
    }
    uint8_t buf[2] = {};
    EXPECT_EQ(c.cmdGetMem(1, buf, 2, 0x40), 2);
    EXPECT_EQ(buf[1], 0x41);
    EXPECT_EQ(c.unansweredCount(), 0u);
    EXPECT_TRUE(c.isOk());

    auto log = logged();
    ASSERT_EQ(log.size(), size_t(3 * steps + 1));
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].count, first + i);
    EXPECT_EQ(log.back().op, unsigned(w64::PCntrlCmd_GET_MEM));
}

// A posted command is held and written with the next command, before it, or when flushed.
TEST_F(PCntrlTest, PostedCommandsGoOutWithTheNextOne) {
    W64PCntrl c(standIn().c_str(), nullptr);
    ASSERT_TRUE(c.isOk());
    c.cmdSetProcessEventState(1, w64::ProcEvent_NONE, 0);
    EXPECT_TRUE(c.holdsPosted());
    EXPECT_TRUE(logged().empty());  // the stand-in cannot have seen it
    bool ok = false;
    EXPECT_TRUE(c.cmdCheckDR6(ok));
    EXPECT_FALSE(c.holdsPosted());

    c.cmdSetProcessEventState(1, w64::ProcEvent_NONE, 0);
    EXPECT_TRUE(c.flushPosted());
    EXPECT_FALSE(c.holdsPosted());
    EXPECT_EQ(c.unansweredCount(), 1u);
    EXPECT_TRUE(c.collectReplies());

    auto log = logged();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].op, unsigned(w64::PCntrlCmd_SET_PROC_EVENT_STATE));
    EXPECT_EQ(log[1].op, unsigned(w64::PCntrlCmd_CHECK_DR6));
    EXPECT_EQ(log[2].op, unsigned(w64::PCntrlCmd_SET_PROC_EVENT_STATE));
}

// A reply out of step to a command nobody waited for is not lost: the next waited command fails
// and the client is unusable from then on.
TEST_F(PCntrlTest, AnUnwaitedReplyOutOfStepFailsTheNextWaitedCommand) {
    for (bool collect : {false, true}) {
        W64PCntrl c(standIn().c_str(), nullptr);
        ASSERT_TRUE(c.isOk());
        c.cmdSetProcessEventState(0xBAD, w64::ProcEvent_NONE, 0);  // answered with another op
        EXPECT_TRUE(c.isOk());
        if (collect) {
            EXPECT_FALSE(c.collectReplies());
        } else {
            bool ok = true;
            EXPECT_FALSE(c.cmdCheckDR6(ok));
            EXPECT_FALSE(ok);
        }
        EXPECT_FALSE(c.isOk());
        EXPECT_EQ(c.unansweredCount(), 0u);
        EXPECT_EQ(c.cmdGetMem(1, nullptr, 0, 0), 0);
    }
    // Nothing was sent after a broken reply was seen.
    auto log = logged();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].op, unsigned(w64::PCntrlCmd_SET_PROC_EVENT_STATE));
    EXPECT_EQ(log[1].op, unsigned(w64::PCntrlCmd_CHECK_DR6));
    EXPECT_EQ(log[2].op, unsigned(w64::PCntrlCmd_SET_PROC_EVENT_STATE));
}

TEST_F(PCntrlTest, StartFailsWithoutAGoodReadyByte) {
    const char* scripts[] = {"silent", "eof", "badready"};
    for (const char* script : scripts) {
        SetEnvironmentVariableA("BREVSRV_STANDIN", script);
        DWORD t0 = GetTickCount();
        W64PCntrl c(standIn().c_str(), nullptr, 1000);
        EXPECT_FALSE(c.isOk()) << script;
        EXPECT_NE(c.srvTid, 0) << script;  // the thread did start
        EXPECT_LT(GetTickCount() - t0, 30000u) << script;
    }
    W64PCntrl missing((binDir() + "no_such_dir\\brevsrv64.dll").c_str(), nullptr);
    EXPECT_FALSE(missing.isOk());
    EXPECT_EQ(missing.srvDllHInst, nullptr);
    EXPECT_EQ(missing.srvTid, 0);  // no thread, no wait
}
