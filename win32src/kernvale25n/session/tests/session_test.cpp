// The session: start with the client's services, options and their errors, the last error, ids,
// the assertion report and the abort it leaves, the back end's unfilled hooks, and poll mode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include "DbkEventSyncHandler.h"
#include "Kernel32Calls.h"
#include "NatProcFixtures.h"
#include "NatRecordingClient.h"
#include "PlatformVersion.h"

namespace {

kvn::NatPlatformVersion natNinetyEight() { return kvn::NatPlatformVersion{0xC0000A04u, 4, 10}; }

class NatSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = new kvn::NatSession;
        kvn::NatSession::setCurrent(session);
    }
    void TearDown() override {
        session->destruct();
        session->Release();
        kvn::platformVersion = kvn::systemPlatformVersion;
    }
    HRESULT startPoll() { return session->start(&client, DbkEventSync_POLL, nullptr); }

    DbkOption option(DbkOption_t code) {
        DbkOption opt;
        std::memset(&opt, 0, sizeof opt);
        opt.dbkOptionStructSize = int32_t(sizeof opt);
        opt.optionCode = code;
        return opt;
    }

    NatRecordingClient client;
    kvn::NatSession* session = nullptr;
};

TEST_F(NatSessionTest, OptionRecordsOfAnotherSizeOrCodeAreRefused) {
    ASSERT_EQ(startPoll(), S_OK);
    DbkOption opt = option(DbkOpt_MONITOR_SPAWNED_PROCS);
    // The record is 20 bytes on i686; any other size is a client of another layout.
    for (int32_t size : {int32_t(sizeof opt) - 4, int32_t(sizeof opt) + 4, 0}) {
        opt.dbkOptionStructSize = size;
        EXPECT_EQ(uint32_t(session->getOpt(&opt)), 0xE0000013u) << size;
        EXPECT_EQ(uint32_t(session->setOpt(&opt)), 0xE0000009u) << size;
    }
    EXPECT_EQ(uint32_t(session->getOpt(nullptr)), 0xE0000013u);
    EXPECT_EQ(uint32_t(session->setOpt(nullptr)), 0xE0000009u);
    for (DbkOption_t code : {DbkOption_t(0), DbkOpt_CAN_DETACH, DbkOption_t(4)}) {
        opt = option(code);
        EXPECT_EQ(uint32_t(session->getOpt(&opt)), 0xE0000013u) << code;
        EXPECT_EQ(uint32_t(session->setOpt(&opt)), 0xE0000009u) << code;
    }
}

TEST_F(NatSessionTest, ValueOptionsKeepWhatIsSet) {
    ASSERT_EQ(startPoll(), S_OK);
    DbkOption opt = option(DbkOpt_MONITOR_SPAWNED_PROCS);
    ASSERT_EQ(session->getOpt(&opt), S_OK);
    EXPECT_EQ(opt.optionSetting.monitorSpawnedProcs.onOff, 1);  // the default
    opt.optionSetting.monitorSpawnedProcs.onOff = 0;
    ASSERT_EQ(session->setOpt(&opt), S_OK);
    opt.optionSetting.monitorSpawnedProcs.onOff = 7;
    ASSERT_EQ(session->getOpt(&opt), S_OK);
    EXPECT_EQ(opt.optionSetting.monitorSpawnedProcs.onOff, 0);

    opt = option(DbkOpt_DEFAULT_EVALTYPE);
    ASSERT_EQ(session->getOpt(&opt), S_OK);
    EXPECT_EQ(opt.optionSetting.defaultEval.evalTy, DbkEval_OSTREL);
    opt.optionSetting.defaultEval.evalTy = DbkEval_ASM;
    ASSERT_EQ(session->setOpt(&opt), S_OK);
    opt = option(DbkOpt_DEBUG_PRIVILEGE);
    opt.optionSetting.debugPrivilege.onOff = 1;
    ASSERT_EQ(session->setOpt(&opt), S_OK);

    opt = option(DbkOpt_DEFAULT_EVALTYPE);
    ASSERT_EQ(session->getOpt(&opt), S_OK);
    EXPECT_EQ(opt.optionSetting.defaultEval.evalTy, DbkEval_ASM);
    opt = option(DbkOpt_DEBUG_PRIVILEGE);
    ASSERT_EQ(session->getOpt(&opt), S_OK);
    EXPECT_EQ(opt.optionSetting.debugPrivilege.onOff, 1);
}

TEST_F(NatSessionTest, WithoutNtSpawnedProcessesCannotBeMonitored) {
    kvn::platformVersion = natNinetyEight;
    ASSERT_EQ(startPoll(), S_OK);
    DbkOption opt = option(DbkOpt_MONITOR_SPAWNED_PROCS);
    opt.optionSetting.monitorSpawnedProcs.onOff = 0;
    ASSERT_EQ(session->setOpt(&opt), S_OK);
    opt.optionSetting.monitorSpawnedProcs.onOff = 1;
    EXPECT_EQ(uint32_t(session->setOpt(&opt)), 0xE000001Cu);
    ASSERT_EQ(session->getOpt(&opt), S_OK);
    EXPECT_EQ(opt.optionSetting.monitorSpawnedProcs.onOff, 0);
}

TEST_F(NatSessionTest, TextOptionsAreCutToTheCallersBuffer) {
    ASSERT_EQ(startPoll(), S_OK);
    char given[] = "abcdef";
    const struct {
        DbkOption_t code;
    } codes[] = {{DbkOpt_JAVA_VM_PARAMS}, {DbkOpt_JAVA_LAUNCHER_PATH}, {DbkOpt_JAVA_VM_IGNOREDPACKAGES}};
    for (const auto& c : codes) {
        DbkOption opt = option(c.code);
        opt.optionSetting.jvmParams.paramSize = 1;  // only says a text is given
        opt.optionSetting.jvmParams.params = given;
        ASSERT_EQ(session->setOpt(&opt), S_OK) << c.code;
        char buf[8];
        std::memset(buf, 'x', sizeof buf);
        opt = option(c.code);
        opt.optionSetting.jvmParams.paramSize = 4;
        opt.optionSetting.jvmParams.params = buf;
        ASSERT_EQ(session->getOpt(&opt), S_OK);
        EXPECT_STREQ(buf, "abc") << c.code;
        EXPECT_EQ(buf[4], 'x');
        // A size word of 0 changes nothing and reads nothing.
        char other[] = "zz";
        opt.optionSetting.jvmParams.paramSize = 0;
        opt.optionSetting.jvmParams.params = other;
        ASSERT_EQ(session->setOpt(&opt), S_OK);
        ASSERT_EQ(session->getOpt(&opt), S_OK);
        EXPECT_STREQ(other, "zz");
        opt.optionSetting.jvmParams.paramSize = 8;
        opt.optionSetting.jvmParams.params = buf;
        ASSERT_EQ(session->getOpt(&opt), S_OK);
        EXPECT_STREQ(buf, "abcdef");
    }
}

TEST_F(NatSessionTest, IdsComeFromTheNestingClientAndItsLogIsUsed) {
    client.withOps = true;
    int marker = 0;
    client.opsObj.log = &marker;  // not a file: the engine only keeps it while logging is off
    ASSERT_EQ(startPoll(), S_OK);
    EXPECT_EQ(client.subSessionAsked, 1);
    EXPECT_EQ(client.opsObj.logAsked, 1);
    EXPECT_EQ(session->newDbkProcId(), 101u);
    EXPECT_EQ(session->newDbkThreadId(), 201u);
    EXPECT_EQ(session->newDbkThreadId(), 202u);
    EXPECT_EQ(session->setDeferred(), 0x60000000u + 301u);
    EXPECT_EQ(client.opsObj.procIds, 101u);
    EXPECT_EQ(session->lastErrInfo.errNum, 301);
    ASSERT_NE(client.kernelSide, nullptr);
    EXPECT_EQ(client.kernelSide->syncWindow(), nullptr);  // poll mode has no window
}

TEST_F(NatSessionTest, IdsAreCountedFromOneWithoutANestingClient) {
    ASSERT_EQ(startPoll(), S_OK);
    EXPECT_EQ(session->newDbkProcId(), 1u);
    EXPECT_EQ(session->newDbkProcId(), 2u);
    EXPECT_EQ(session->newDbkProcId(), 3u);
    EXPECT_EQ(session->newDbkThreadId(), 1u);
    EXPECT_EQ(session->setDeferred(), 0x60000001u);
}

TEST_F(NatSessionTest, LastErrorReportsOnlyErrorsAndResults) {
    ASSERT_EQ(startPoll(), S_OK);
    DbkErrInfo info;
    std::memset(&info, 0xAB, sizeof info);
    info.dbkErrInfoStructSize = int32_t(sizeof info);
    EXPECT_EQ(uint32_t(session->getLastErrInfo(&info)), 0xE0000009u);
    EXPECT_EQ(info.errVal, 0u);

    EXPECT_EQ(session->setOSErrCode(DbkErr_PROC_CREATE_ERROR, 5), 0xE0010000u + DbkErr_PROC_CREATE_ERROR);
    ASSERT_EQ(session->getLastErrInfo(&info), S_OK);
    EXPECT_EQ(info.errVal, uint32_t(DbkRet_ERR));
    EXPECT_EQ(info.errCode, uint32_t(DbkErr_PROC_CREATE_ERROR));
    EXPECT_EQ(info.errInfoTy, uint32_t(DbkErrInfoTy_OS_ERR));
    EXPECT_EQ(info.errInfo.osErrInfo.osErrNum, 5);
    EXPECT_EQ(session->setOSErrCode(0, 0), 0u);

    session->lastErrInfo.errVal = DbkRet_OK;
    session->lastErrInfo.errInfoTy = DbkErrInfoTy_EVAL_RESULT;
    session->lastErrInfo.errNum = 9;
    session->lastErrInfo.errInfo.evalResultInfo.returnCode = 42;
    info.errNum = 77;
    ASSERT_EQ(session->getLastErrInfo(&info), S_OK);
    EXPECT_EQ(info.errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(info.errInfoTy, uint32_t(DbkErrInfoTy_EVAL_RESULT));
    EXPECT_EQ(info.errNum, 0);
    EXPECT_EQ(info.errInfo.evalResultInfo.returnCode, 42);
}

TEST_F(NatSessionTest, AnAssertionAsksTheClientAndAbortsTheSessionForGood) {
    ASSERT_EQ(startPoll(), S_OK);
    client.nextAnswer = DbkMsgBtn_YES;
    DbkHostId_t host = 5;
    EXPECT_EQ(uint32_t(session->connectToHost(nullptr, nullptr, &host)), 0xE0000009u);
    ASSERT_EQ(client.boxes.size(), 1u);
    const NatMsgBoxCall& box = client.boxes[0];
    char exe[261], dll[261];
    ASSERT_GT(os_exefilename(exe, sizeof exe), 0);
    ASSERT_GT(os_dllfilename(dll, sizeof dll), 0);
    EXPECT_EQ(box.title, std::string(os_basename(exe)) + " - " + os_basename(dll));
    EXPECT_TRUE(std::regex_match(
        box.text, std::regex("Assertion failure: \"DBK not implemented: IDbk::connectToHost\"\nin .*NatSession\\.cpp "
                             "at line [0-9]+\n")))
        << box.text;
    EXPECT_EQ(box.query, "Continue execution?\n");
    EXPECT_EQ(box.buttons, 6u);
    EXPECT_EQ(box.preset, DbkMsgBtn_YES);

    DbkProcId_t ids[4];
    int32_t n = -1;
    EXPECT_EQ(uint32_t(session->getProcIds(ids, 4, &n)), 0xE000001Au);
    DbkOption opt = option(DbkOpt_DEBUG_PRIVILEGE);
    EXPECT_EQ(uint32_t(session->getOpt(&opt)), 0xE000001Au);
    EXPECT_EQ(uint32_t(session->processEvents()), 0xE000001Au);
    // Waiting looks at no abort.
    BOOL waiting = TRUE;
    EXPECT_EQ(session->waitForNextCallback(0, &waiting), S_OK);
    EXPECT_FALSE(waiting);
}

TEST_F(NatSessionTest, WithoutTheBackEndProcessRequestsAnswerAnErrorAndTheSessionGoesOn) {
    ASSERT_EQ(startPoll(), S_OK);
    DbkProcId_t pid = 0;
    // A program that passes the header check reaches the back end, which is not there.
    TempDir dir;
    std::string exe = natWriteFile(dir, "x.exe", natExeBytes(0x40, "PE"));
    char* path = exe.data();
    auto makeProcess = kvn::backEnd().newProcess;
    kvn::backEnd().newProcess = kvn::unfilledBackEnd().newProcess;
    EXPECT_EQ(uint32_t(session->createProcess(&pid, nullptr, 0, path, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              DbkDebugAs_WIN32_NATIVE)),
              0xE0000009u);
    EXPECT_EQ(uint32_t(session->attachProcess(&pid, nullptr, 0, 1234, 0, nullptr, DbkDebugAs_WIN32_NATIVE)),
              0xE0000009u);
    kvn::backEnd().newProcess = makeProcess;
    // The process listing has its back end; without it the listing answers the same error.
    auto listing = kvn::backEnd().osProcSnapshot;
    kvn::backEnd().osProcSnapshot = kvn::unfilledBackEnd().osProcSnapshot;
    IDbkOsProcInfo* procs = reinterpret_cast<IDbkOsProcInfo*>(&pid);
    EXPECT_EQ(uint32_t(session->getOsProcs(0, DbkDebugAs_WIN32_NATIVE, &procs)), 0xE0000009u);
    EXPECT_EQ(procs, nullptr);
    kvn::backEnd().osProcSnapshot = listing;
    DbkProcAddr_t addr;
    int32_t result = -1;
    char text[8] = "x";
    // The constant evaluation has its host; without an evaluator library it fails with the load error.
    EXPECT_EQ(
        uint32_t(session->evaluate(path, text, sizeof text, nullptr, 0, nullptr, &addr, nullptr, nullptr, 0, &result)),
        0xE0000006u);
    EXPECT_STREQ(text, "???");
    EXPECT_EQ(addr.form, uint32_t(DAF_32));
    EXPECT_TRUE(client.boxes.empty());
    int32_t n = -1;
    EXPECT_EQ(session->getProcIds(nullptr, 0, &n), S_OK);
    EXPECT_EQ(n, 0);

    // Every other hook nothing has filled answers the same error.
    kvn::NatBackEnd hooks = kvn::unfilledBackEnd();
    EXPECT_EQ(hooks.dispatchEvent(*session, 1), kvn::kNatNotImplemented);
    EXPECT_EQ(hooks.applyContinues(*session), kvn::kNatNotImplemented);
    EXPECT_EQ(hooks.eventLogNotify(*session, 1), kvn::kNatNotImplemented);
    EXPECT_EQ(hooks.stackWalk(*session, 1, 1), kvn::kNatNotImplemented);
    IDbkEvaluator* eval = reinterpret_cast<IDbkEvaluator*>(&pid);
    EXPECT_EQ(hooks.asmEvaluator(*session, 1, &eval), kvn::kNatNotImplemented);
    EXPECT_EQ(eval, nullptr);
    EXPECT_EQ(uint32_t(hooks.windowProc(*session, nullptr, 1814, 0, 0)), kvn::kNatNotImplemented);
}

// Every hook between the session and the back end is filled at start-up: no client call can reach
// one that answers "not implemented".
TEST(NatBackEndHooks, TheStartUpFillsEveryHook) {
    const kvn::NatBackEnd filled = kvn::filledBackEnd();
    const kvn::NatBackEnd unfilled = kvn::unfilledBackEnd();
    // The table holds hook pointers only: compared as such, one by one.
    static_assert(sizeof(kvn::NatBackEnd) % sizeof(void (*)()) == 0);
    constexpr size_t n = sizeof(kvn::NatBackEnd) / sizeof(void (*)());
    void (*f[n])();
    void (*u[n])();
    std::memcpy(f, &filled, sizeof f);
    std::memcpy(u, &unfilled, sizeof u);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_NE(f[i], nullptr) << "hook " << i;
        EXPECT_NE(f[i], u[i]) << "hook " << i << " is not filled";
    }
}

TEST_F(NatSessionTest, AnUnsupportedSyncKindIsReportedAndLeavesTheSessionUnstarted) {
    EXPECT_EQ(uint32_t(session->start(&client, DbkEventSync_HANDLE, nullptr)), 0xE0000009u);
    EXPECT_EQ(session->syncHandler(), nullptr);
    EXPECT_EQ(client.subSessionAsked, 0);
    EXPECT_EQ(client.refs.load(), 1);  // no callbacks taken
}

TEST_F(NatSessionTest, PollModeKeepsOnePendingMessageUntilItIsProcessed) {
    NatRecordingWindowProc proc;
    ASSERT_EQ(startPoll(), S_OK);
    EXPECT_EQ(client.refs.load(), 2);
    BOOL waiting = TRUE;
    ASSERT_EQ(session->waitForNextCallback(0, &waiting), S_OK);
    EXPECT_FALSE(waiting);

    std::thread poster([this] { session->syncHandler()->post(1814, 7, 9); });
    poster.join();
    for (int i = 0; i < 2; ++i) {  // looking does not consume
        ASSERT_EQ(session->waitForNextCallback(0, &waiting), S_OK);
        EXPECT_TRUE(waiting) << i;
    }
    EXPECT_TRUE(proc.calls.empty());
    ASSERT_EQ(session->processEvents(), S_OK);
    ASSERT_EQ(proc.calls.size(), 1u);
    EXPECT_EQ(proc.calls[0].window, nullptr);
    EXPECT_EQ(proc.calls[0].msg, 1814u);
    EXPECT_EQ(proc.calls[0].wParam, 7u);
    EXPECT_EQ(proc.calls[0].lParam, 9);
    ASSERT_EQ(session->waitForNextCallback(0, &waiting), S_OK);
    EXPECT_FALSE(waiting);

    // A later post takes the place of one still pending.
    session->syncHandler()->post(1815, 1, 1);
    session->syncHandler()->post(1820, 2, 2);
    ASSERT_EQ(session->processEvents(), S_OK);
    ASSERT_EQ(proc.calls.size(), 2u);
    EXPECT_EQ(proc.calls[1].msg, 1820u);

    // Nothing pending: processEvents waits its 20 ms and calls nothing.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(session->processEvents(), S_OK);
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(waited, std::chrono::milliseconds(15));
    EXPECT_EQ(proc.calls.size(), 2u);
}

TEST_F(NatSessionTest, DestructLetsTheClientGoAndEndsTheLog) {
    ASSERT_EQ(startPoll(), S_OK);
    EXPECT_EQ(client.refs.load(), 2);
    ASSERT_EQ(session->destruct(), S_OK);
    EXPECT_EQ(client.refs.load(), 1);
    EXPECT_EQ(session->syncHandler(), nullptr);
    EXPECT_EQ(kvn::NatSession::current(), nullptr);
    EXPECT_FALSE(dbkDebugEnabled);
}

}  // namespace

namespace {

TEST(NatDebugPrivilege, SwitchesOnAndOffWhereTheSystemHasIt) {
#ifdef _WIN32
    EXPECT_TRUE(kvn::enableDebugPrivilege(true));
    EXPECT_TRUE(kvn::enableDebugPrivilege(false));
#else
    EXPECT_FALSE(kvn::enableDebugPrivilege(true));  // no such privilege on a POSIX host
#endif
}

}  // namespace
