// The session proxy on the wire: the request and reply fields of its methods in their order, the
// process proxy made before a creation, the methods it does not carry and the session callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemoteFixtures.h"
#include "WireValues.h"
#include "SessionClients.h"

namespace {

class SessionProxy : public RemoteFixture {
protected:
    IDbkSession* sessionApi() { return static_cast<IDbkSession*>(conn->sessionProxy); }
};

TEST_F(SessionProxy, CreateProcessSendsTheNewProxysCallbackIdAndStoresTheStubsId) {
    connect("LIVE", [](ScriptedPeer& p) {
        // The session proxy holds callback id 1, the new process proxy gets 2.
        Bytes env = u32le(1) + u32le(5) + Bytes{'A', 0, '=', 0, '1', 0, 0, 0, 0, 0};
        p.expectRequest(
            1, 192,
            u32le(2) + u32le(7) + str("c:\\app.exe") + str("") + str("-x") + env + str("c:\\") + str("") + u32le(1));
        p.sendReply(0, u32le(5) + u32le(9));
        p.expectRequest(1, 190, u32le(3) + u32le(7) + u32le(1234) + u32le(55) + str("sym") + u32le(2));
        p.sendReply(0x80000001u, u32le(6) + u32le(10));
    });
    ProcClient client;
    DbkEnvChar vars[] = {'A', '=', '1', 0, 0};
    DbkEnvBlock env{1, vars};
    DbkProcId_t pid = 0;
    char path[] = "c:\\app.exe", args[] = "-x", cwd[] = "c:\\";
    ASSERT_EQ(sessionApi()->createProcess(&pid, &client, 7, path, nullptr, args, &env, cwd, nullptr, DbkDebugAs_t(1)),
              S_OK);
    EXPECT_EQ(pid, 5u);
    auto* proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->remoteSrvId, 9u);
    EXPECT_EQ(proc->clntOps, &client);

    char sym[] = "sym";
    EXPECT_EQ(sessionApi()->attachProcess(&pid, &client, 7, 1234, 55, sym, DbkDebugAs_t(2)), HRESULT(0x80000001u));
    EXPECT_EQ(pid, 6u) << "reply fields are read whatever the result";
    auto* attached = dynamic_cast<LP_IDbkProc*>(conn->findProxy(3));
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->remoteSrvId, 10u);
    EXPECT_EQ(peer.join(), "");
}

TEST_F(SessionProxy, OptionsErrorRecordsProcessListsAndDestruct) {
    connect("LIVE", [](ScriptedPeer& p) {
        // getOpt: the caller's record out, the far side's record back into it.
        p.expectRequest(1, 198, u32le(5) + u32le(0));
        p.sendReply(0, u32le(5) + u32le(1));
        p.expectRequest(1, 203, u32le(1) + u32le(1));
        p.sendReply(0);
        // getLastErrInfo: errVal, errCode, errInfoTy, errNum, then the OS error number.
        p.expectRequest(1, 197, u32le(0) + u32le(0) + u32le(DbkErrInfoTy_NONE) + u32le(0));
        p.sendReply(0, u32le(2) + u32le(3) + u32le(DbkErrInfoTy_OS_ERR) + u32le(4) + u32le(87));
        p.expectRequest(1, 199, u32le(3) + u32le(1));
        p.sendReply(0, u32le(40));
        p.expectRequest(1, 199, u32le(3) + u32le(1));
        p.sendReply(0, u32le(0));
        p.expectRequest(1, 194);
        p.sendReply(0);
    });
    DbkOption opt{};
    opt.optionCode = DbkProcOpt_STOP_ON_DLL_LOAD;
    ASSERT_EQ(sessionApi()->getOpt(&opt), S_OK);
    EXPECT_EQ(opt.optionSetting.monitorSpawnedProcs.onOff, 1);
    DbkOption set{};
    set.optionCode = DbkOpt_MONITOR_SPAWNED_PROCS;
    set.optionSetting.monitorSpawnedProcs.onOff = 1;
    ASSERT_EQ(sessionApi()->setOpt(&set), S_OK);

    DbkErrInfo err{};
    ASSERT_EQ(sessionApi()->getLastErrInfo(&err), S_OK);
    EXPECT_EQ(err.errVal, 2u);
    EXPECT_EQ(err.errInfoTy, DbkErrInfoTy_OS_ERR);
    EXPECT_EQ(err.errInfo.osErrInfo.osErrNum, 87);

    IDbkOsProcInfo* list = nullptr;
    ASSERT_EQ(sessionApi()->getOsProcs(3, DbkDebugAs_t(1), &list), S_OK);
    auto* proxy = dynamic_cast<LP_IDbkOsProcInfo*>(list);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->remoteSrvId, 40u);
    IDbkOsProcInfo* none = reinterpret_cast<IDbkOsProcInfo*>(1);
    ASSERT_EQ(sessionApi()->getOsProcs(3, DbkDebugAs_t(1), &none), S_OK);
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(sessionApi()->destruct(), S_OK);
    EXPECT_EQ(peer.join(), "");
    list->Release();
}

TEST_F(SessionProxy, MethodsNotCarriedSendNothing) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(1, 194);
        p.sendReply(0);
    });
    // Each answers 0xE0000009 without an assertion.
    IDbkProc* proc = nullptr;
    EXPECT_EQ(uint32_t(sessionApi()->getProc(1, &proc)), 0xE0000009u);
    EXPECT_EQ(proc, nullptr);
    EXPECT_EQ(uint32_t(sessionApi()->destroyProcess(1)), 0xE0000009u);
    EXPECT_EQ(uint32_t(sessionApi()->processEvents()), 0xE0000009u);
    EXPECT_TRUE(capture->conditions().empty()) << capture->conditions().front();
    // The next request is the first on the wire.
    EXPECT_EQ(sessionApi()->destruct(), S_OK);
    EXPECT_EQ(peer.join(), "");
}

TEST_F(SessionProxy, CallbacksReachTheClientsSessionCallbacks) {
    SessionClient client;
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(1, 194);
        p.sendCallback(1, 210, str("T") + str("M") + str("Q") + u32le(3));
        p.expectCallbackAnswer(0x23, u32le(6));
        p.sendCallback(1, 212, u32le(77));
        p.expectCallbackAnswer(0x22, {});
        p.sendCallback(1, 212, u32le(2));
        p.expectCallbackAnswer(0x22, {});
        p.sendCallback(1, 211, u32le(4));
        p.expectCallbackAnswer(0, {});
        p.sendCallback(1, 208, {});
        p.expectCallbackAnswer(0, {});
        p.sendCallback(1, 206, u32le(2) + u32le(3) + u32le(DbkErrInfoTy_OS_ERR) + u32le(4) + u32le(5));
        p.expectCallbackAnswer(0x21, {});
        p.sendReply(0);
    });
    conn->sessionProxy->clntOps = &client;
    auto* proc = proxyObjFactory().make_LP_IDbkProc(conn, 30, "LP_IDbkProc");
    ASSERT_EQ(proc->callbackId, 2u);
    ASSERT_EQ(sessionApi()->destruct(), S_OK);
    EXPECT_EQ(peer.join(), "");
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_EQ(client.boxes[0], "T|M|Q|3");
    ASSERT_EQ(client.deleted.size(), 2u);
    EXPECT_EQ(client.deleted[0], nullptr) << "an unknown id gives the client a null process";
    EXPECT_EQ(client.deleted[1], static_cast<IDbkProc*>(proc));
    EXPECT_EQ(client.hosts, std::vector<DbkHostId_t>{4});
    EXPECT_EQ(client.pending, 1);
    ASSERT_EQ(client.completed.size(), 1u);
    EXPECT_EQ(client.completed[0].errNum, 4);
    EXPECT_EQ(client.completed[0].errInfo.osErrInfo.osErrNum, 5);
}

}  // namespace
