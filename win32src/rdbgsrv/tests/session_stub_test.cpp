// The served session end to end: the remote kernel proxies drive a worker over real sockets, the
// worker serves the scripted kernel, and the kernel's callbacks reach the client's callbacks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RemoteFixtures.h"
#include "SessionClients.h"
#include "WorkerClientTest.h"

namespace {

class ServedSession : public WorkerClientTest {
protected:
    // Asks the scripted kernel for its action n (setOpt of option 1 with the value n).
    HRESULT kernelAction(int32_t n) {
        DbkOption opt{};
        opt.dbkOptionStructSize = sizeof opt;
        opt.optionCode = DbkOpt_MONITOR_SPAWNED_PROCS;
        opt.optionSetting.monitorSpawnedProcs.onOff = n;
        return api()->setOpt(&opt);
    }
    void start(const std::vector<std::string>& script = {}) { connect(&client, script); }
    IDbkSession* api() { return static_cast<IDbkSession*>(conn->sessionProxy); }
    LP_IDbkProc* procProxy(uint32_t id) { return dynamic_cast<LP_IDbkProc*>(conn->findProxy(id)); }

    SessionClient client;
    ProcClient procClient;
};

TEST_F(ServedSession, ProcessesAreCreatedAndAttachedEachWithAStubOfItsOwn) {
    start();
    DbkProcId_t pid = 0;
    char path[] = "a.exe", launcher[] = "", args[] = "x y", cwd[] = "c:\\w", sym[] = "s";
    DbkEnvChar vars[] = {u'A', u'=', u'1', 0, 0};
    DbkEnvBlock env{1, vars};
    ASSERT_EQ(api()->createProcess(&pid, &procClient, 3, path, launcher, args, &env, cwd, sym, DbkDebugAs_t(1)), S_OK);
    EXPECT_EQ(pid, 1u);
    EXPECT_TRUE(
        worker->logHas("createProcess host=3 path=a.exe launcher= args=x y env=1:A=1 cwd=c:\\w sym=s "
                       "dbgAs=1 ops=given"))
        << worker->log().back();
    DbkProcId_t a1 = 0, a2 = 0;
    char noSym[] = "";
    ASSERT_EQ(api()->attachProcess(&a1, &procClient, 0, 4242, 17, noSym, DbkDebugAs_t(2)), S_OK);
    ASSERT_EQ(api()->attachProcess(&a2, &procClient, 0, 4242, 17, noSym, DbkDebugAs_t(2)), S_OK);
    EXPECT_TRUE(worker->logHas("attachProcess host=0 pid=4242 event=17 sym= dbgAs=2 ops=given"));
    EXPECT_EQ(a1, 2u);
    EXPECT_EQ(a2, 3u);
    // Stubs 2, 3 and 4 in creation order, each serving its own process.
    for (uint32_t id = 2; id <= 4; ++id) {
        SCOPED_TRACE(id);
        LP_IDbkProc* p = procProxy(id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->remoteSrvId, id);
        DbkProcId_t got = 0;
        EXPECT_EQ(p->dbkProcId(&got), S_OK);
        EXPECT_EQ(got, id - 1);
    }
}

TEST_F(ServedSession, AFailedCreateStillNamesAStubWhichAnswersInvalid) {
    start({"createProcess.result=0xE0000001"});
    DbkProcId_t pid = 77;
    char path[] = "missing.exe";
    EXPECT_EQ(
        api()->createProcess(&pid, &procClient, 0, path, nullptr, nullptr, nullptr, nullptr, nullptr, DbkDebugAs_t(1)),
        HRESULT(0xE0000001u));
    EXPECT_EQ(pid, 0u);
    LP_IDbkProc* p = procProxy(2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->remoteSrvId, 2u);
    DbkProcId_t got = 5;
    EXPECT_EQ(p->dbkProcId(&got), HRESULT(0xE0000009u));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(worker->logHas("getProc 0"));
}

TEST_F(ServedSession, OptionsErrorRecordsAndOsProcessLists) {
    start({"ranges=0xC0000005-0xC0000006,0x80000003-0x80000003"});
    DbkExcptRange_t ranges[4]{};
    DbkOption opt{};
    opt.dbkOptionStructSize = sizeof opt;
    opt.optionCode = DbkProcOpt_STOP_ON_1STCHANCE_EXCPT;
    opt.optionSetting.stopOn1stChanceExcpt = {0, 4, ranges};
    ASSERT_EQ(api()->getOpt(&opt), S_OK);
    EXPECT_EQ(opt.optionSetting.stopOn1stChanceExcpt.nRangesSet, 2);
    ASSERT_NE(opt.optionSetting.stopOn1stChanceExcpt.ranges, nullptr);
    EXPECT_EQ(opt.optionSetting.stopOn1stChanceExcpt.ranges[0].lowVal, 0xC0000005u);
    EXPECT_EQ(opt.optionSetting.stopOn1stChanceExcpt.ranges[0].highVal, 0xC0000006u);
    EXPECT_EQ(opt.optionSetting.stopOn1stChanceExcpt.ranges[1].lowVal, 0x80000003u);

    DbkOption on{};
    on.dbkOptionStructSize = sizeof on;
    on.optionCode = DbkProcOpt_STOP_ON_DLL_LOAD;
    on.optionSetting.stopOnDllLoad.onOff = TRUE;
    EXPECT_EQ(api()->setOpt(&on), S_OK);
    EXPECT_TRUE(worker->logHas("setOpt code=5 value=1"));

    DbkErrInfo info{};
    info.dbkErrInfoStructSize = sizeof info;
    EXPECT_EQ(api()->getLastErrInfo(&info), S_OK);
    EXPECT_EQ(info.errVal, 0xE0010005u);
    EXPECT_EQ(info.errCode, 5u);
    EXPECT_EQ(info.errInfoTy, uint32_t(DbkErrInfoTy_OS_ERR));
    EXPECT_EQ(info.errNum, 42);
    EXPECT_EQ(info.errInfo.osErrInfo.osErrNum, 1234);

    IDbkOsProcInfo *first = nullptr, *second = nullptr;
    EXPECT_EQ(api()->getOsProcs(0, DbkDebugAs_t(1), &first), S_OK);
    EXPECT_EQ(api()->getOsProcs(0, DbkDebugAs_t(1), &second), S_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(dynamic_cast<LP_Base*>(first)->remoteSrvId, 2u);
    EXPECT_TRUE(worker->logHas("getOsProcs host=0 dbgAs=1"));
    first->Release();
    second->Release();

    EXPECT_EQ(api()->destruct(), S_OK);
    EXPECT_TRUE(worker->logHas("destruct"));
}

TEST_F(ServedSession, NoIteratorGivesNoProxy) {
    start({"getOsProcs.none=1"});
    IDbkOsProcInfo* procs = reinterpret_cast<IDbkOsProcInfo*>(1);
    EXPECT_EQ(api()->getOsProcs(0, DbkDebugAs_t(1), &procs), S_OK);
    EXPECT_EQ(procs, nullptr);
}

TEST_F(ServedSession, KernelCallbacksReachTheClientsCallbacks) {
    start();
    DbkProcId_t pid = 0;
    char noSym[] = "";
    ASSERT_EQ(api()->attachProcess(&pid, &procClient, 0, 1, 0, noSym, DbkDebugAs_t(1)), S_OK);

    EXPECT_EQ(kernelAction(1006), S_OK);
    ASSERT_EQ(client.completed.size(), 1u);
    EXPECT_EQ(client.completed[0].errCode, 5u);
    EXPECT_EQ(client.completed[0].errNum, 9);
    EXPECT_EQ(client.pending, 1);
    EXPECT_EQ(client.hosts, (std::vector<DbkHostId_t>{7}));
    EXPECT_TRUE(worker->logHas("callbacks apiComplete=33 eventsPending=0 ntfyHostDisconnected=0"));

    EXPECT_EQ(kernelAction(1001), S_OK);
    EXPECT_EQ(client.boxes, (std::vector<std::string>{"T|M|Q|6"}));
    EXPECT_TRUE(worker->logHas("msgBox result=35 answer=6"));

    EXPECT_EQ(kernelAction(1004), S_OK);
    ASSERT_EQ(client.deleted.size(), 1u);
    EXPECT_EQ(client.deleted[0], static_cast<IDbkProc*>(procProxy(2)));
    EXPECT_TRUE(worker->logHas("ntfyProcObjectDeleted result=34"));
}

}  // namespace
