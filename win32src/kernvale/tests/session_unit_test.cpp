// The root session's parts in this process: the sub-kernel wrapper's id services and callbacks,
// the constant evaluator behind evaluate when the sub-kernel's assertion returns, connection
// texts, and a release that may run twice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "OldDbkSession.h"
#include "W32Dbk.h"

namespace {

constexpr HRESULT EVAL_FAILED = HRESULT(0xE000000Bu);

class Client : public IDbkSessionClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL apiComplete(DbkErrInfo*) override { return note("apiComplete", 0x31); }
    HRESULT DBK_CALL evalDllHandle(DbkEvalTy_t, DbkHMODULE* h) override {
        *h = evaluatorLibrary ? DbkHMODULE(LoadLibraryA(evaluatorLibrary)) : nullptr;
        return note("evalDllHandle", 0x32);
    }
    HRESULT DBK_CALL procSpawn(IDbkProc*, IDbkProcClntOps**) override { return note("procSpawn", 0x33); }
    HRESULT DBK_CALL ntfyProcObjectDeleted(IDbkProc*) override { return note("ntfyProcObjectDeleted", 0x34); }
    HRESULT DBK_CALL ntfyHostDisconnected(DbkHostId_t) override { return note("ntfyHostDisconnected", 0x35); }
    HRESULT DBK_CALL getSubSessionAPI(SubSessionOps**, SubSessionCallbacks*) override {
        return note("getSubSessionAPI", 0x36);
    }
    HRESULT DBK_CALL eventsPending() override { return note("eventsPending", 0x37); }
    HRESULT DBK_CALL msgBox(LPCSTR, LPCSTR, LPCSTR, uint32_t, DbkMsgBtn_t*) override { return note("msgBox", 0x38); }

    HRESULT note(const char* what, HRESULT answer) {
        calls.push_back(what);
        return answer;
    }
    std::vector<std::string> calls;
    const char* evaluatorLibrary = nullptr;
    ULONG refs = 1;
};

struct Window : SubSessionCallbacks {
    void* DBK_CALL syncWindow() override { return reinterpret_cast<void*>(uintptr_t(0x1234)); }
};

class RootSession : public ::testing::Test {
protected:
    void SetUp() override { s = new W32Dbk; }
    void TearDown() override {
        if (s) static_cast<IDbkSession*>(s)->Release();
    }
    W32Dbk* s = nullptr;
    Client client;
};

TEST_F(RootSession, TheSubKernelDrawsItsIdsFromTheRootsCounters) {
    OldDbkSession::IdProvider ids(*s);
    SubSessionOps& ops = ids;
    EXPECT_EQ(ops.logFileHandle(), nullptr);
    EXPECT_EQ(ops.newProcId(), 1u);
    EXPECT_EQ(s->newDbkProcId(), 2u);
    EXPECT_EQ(ops.newProcId(), 3u);
    EXPECT_EQ(ops.newThreadId(), 1u);
    EXPECT_EQ(s->newDbkThreadId(), 2u);
    EXPECT_EQ(ops.newDeferredApiId(), 1u);
    EXPECT_EQ(ops.newDeferredApiId(), 2u);
}

TEST_F(RootSession, TheWrapperPassesCallbacksOnAndKeepsTheServiceObjects) {
    OldDbkSession sub(*s);
    IDbkSessionClntOps& ops = sub;
    DbkErrInfo info{};
    DbkHMODULE module = nullptr;
    DbkMsgBtn_t answer = DbkMsgBtn_NONE;
    // Without a client there is nobody to pass them to.
    EXPECT_EQ(ops.eventsPending(), E_FAIL);
    s->callBacks = &client;
    EXPECT_EQ(ops.apiComplete(&info), HRESULT(0x31));
    EXPECT_EQ(ops.evalDllHandle(DbkEval_OSTREL, &module), HRESULT(0x32));
    EXPECT_EQ(ops.procSpawn(nullptr, nullptr), HRESULT(0x33));
    EXPECT_EQ(ops.ntfyProcObjectDeleted(nullptr), HRESULT(0x34));
    EXPECT_EQ(ops.ntfyHostDisconnected(3), HRESULT(0x35));
    EXPECT_EQ(ops.eventsPending(), HRESULT(0x37));
    EXPECT_EQ(ops.msgBox("t", "m", "q", 1, &answer), HRESULT(0x38));
    EXPECT_EQ(client.calls,
              (std::vector<std::string>{"apiComplete", "evalDllHandle", "procSpawn", "ntfyProcObjectDeleted",
                                        "ntfyHostDisconnected", "eventsPending", "msgBox"}));
    // The service objects are exchanged, not passed on.
    SubSessionOps* ids = nullptr;
    Window window;
    EXPECT_EQ(sub.subSessionWindow(), nullptr);
    EXPECT_EQ(ops.getSubSessionAPI(&ids, &window), S_OK);
    EXPECT_EQ(ids, static_cast<SubSessionOps*>(&sub.idProvider));
    EXPECT_EQ(sub.subSessionWindow(), reinterpret_cast<HWND>(uintptr_t(0x1234)));
    EXPECT_EQ(client.calls.size(), 7u);
    void* asOps = nullptr;
    EXPECT_EQ(ops.QueryInterface(IID_IDbkSessionClntOps, &asOps), S_OK);
    EXPECT_EQ(asOps, static_cast<void*>(&ops));
    EXPECT_EQ(ops.QueryInterface(IID_IDbkSession, &asOps), E_NOINTERFACE);
    s->callBacks = nullptr;
}

TEST_F(RootSession, WithoutTheSubKernelConstantsAreEvaluatedAndALoadFailureIsRetried) {
    AssertCapture capture;
    s->callBacks = &client;
    char result[16] = "xxxxxxxxxxxxxxx";
    int32_t rc = 0;
    char expr[] = "1+1";
    EXPECT_EQ(s->evaluate(expr, result, 3, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, &rc), EVAL_FAILED);
    EXPECT_STREQ(result, "??");
    EXPECT_EQ(rc, 1);
    // A missing sub-kernel is traced, not asserted: the session goes on.
    EXPECT_TRUE(capture.conditions().empty());
    EXPECT_EQ(client.calls, std::vector<std::string>{"evalDllHandle"});

    client.evaluatorLibrary = "fakedbeval.dll";
    DbkProcAddr_t addr{};
    int32_t size = 0, canModify = 0;
    char type[8] = "";
    EXPECT_EQ(s->evaluate(expr, result, sizeof result, &canModify, 0, nullptr, &addr, &size, type, sizeof type, &rc),
              S_OK);
    EXPECT_STREQ(result, "42");
    EXPECT_STREQ(type, "int");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(canModify, 1);
    EXPECT_EQ(addr.form, uint32_t(DAF_32));
    uint64_t where = 0;
    std::memcpy(&where, addr.u.raw, sizeof where);
    EXPECT_EQ(where, 0x1000u);
    // Made once, then kept.
    EXPECT_EQ(s->evaluate(expr, result, sizeof result, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, &rc), S_OK);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"evalDllHandle", "evalDllHandle"}));
    s->callBacks = nullptr;
}

TEST_F(RootSession, ConnectionTextsOfTheLocalAndOfUnknownHosts) {
    LPSTR name = nullptr;
    EXPECT_EQ(s->getConnectionInfo(0, &name), S_OK);
    EXPECT_STREQ(name, "???");
    EXPECT_EQ(s->getConnectionInfo(5, &name), HRESULT(0xE0000019u));
    EXPECT_STREQ(name, "");
    IDbkOsProcInfo* procs = reinterpret_cast<IDbkOsProcInfo*>(uintptr_t(1));
    EXPECT_EQ(s->getOsProcs(5, DbkDebugAs_WIN32_NATIVE, &procs), HRESULT(0xE000001Bu));
}

TEST_F(RootSession, TheReleaseFreesEachMemberOnceAndMayRunAgain) {
    ASSERT_TRUE(s->internalStart(&client, DbkEventSync_MSGLOOP, nullptr).isOk());
    EXPECT_NE(s->hWnd, nullptr);
    EXPECT_TRUE(IsWindow(s->hWnd));
    HWND wnd = s->hWnd;
    s->DbkRelease();
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(s->hWnd, nullptr);
    EXPECT_EQ(s->waitTimer, nullptr);
    EXPECT_EQ(s->subSession, nullptr);
    s->DbkRelease();
    EXPECT_EQ(s->hWnd, nullptr);
    EXPECT_EQ(client.refs, 2u) << "the client's callbacks are kept until the session goes";
    static_cast<IDbkSession*>(s)->Release();
    s = nullptr;
    EXPECT_EQ(client.refs, 1u);
}

}  // namespace
