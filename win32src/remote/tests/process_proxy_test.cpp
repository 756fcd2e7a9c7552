// The process proxy on the wire: request and reply fields in their order, reply arrays of the
// requested length with and without the caller's buffer, strings into caller buffers, the
// breakpoint creators and the methods answered without a request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DbkMethodCodes.h"
#include "RemoteFixtures.h"
#include "WireValues.h"

namespace {

Bytes seq(uint8_t first, size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(first + i));
    return b;
}

// A process client that records its calls and gives fixed answers.
class ProcClient : public IDbkProcClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyNewEventLogData() override {
        calls.push_back("log");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyProcGone() override {
        calls.push_back("gone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t id) override {
        calls.push_back("threadGone " + std::to_string(id));
        return S_OK;
    }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t id, IDbkThreadClntOps** out) override {
        calls.push_back("newThread " + std::to_string(id));
        *out = threadOps;
        return HRESULT(0x31);
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread* t, DbkShouldStop_t* stop) override {
        stopThreads.push_back(t);
        *stop = DbkShouldStop_t(1);
        return S_OK;
    }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t v, LPSTR buf, uint32_t size, int32_t* len) override {
        if (buf) std::strncpy(buf, "0x10", size);
        *len = int32_t(v + size);
        return HRESULT(0x32);
    }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t ty, BOOL added, IDbkEvaluatorClntOps** out) override {
        calls.push_back("eval " + std::to_string(uint32_t(ty)) + " " + std::to_string(added));
        *out = evalOps;
        return S_OK;
    }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR path, BOOL* ignore, LPSTR* symDirs) override {
        calls.push_back(std::string("preload ") + path);
        *ignore = TRUE;
        if (redirect)
            *symDirs = const_cast<LPSTR>("d:\\syms");
        else
            std::strcpy(*symDirs, "c:\\syms");
        return S_OK;
    }
    std::vector<std::string> calls;
    std::vector<IDbkThread*> stopThreads;
    IDbkThreadClntOps* threadOps = reinterpret_cast<IDbkThreadClntOps*>(0x77);
    IDbkEvaluatorClntOps* evalOps = nullptr;
    bool redirect = false;
};

class ProcessProxy : public RemoteFixture {
protected:
    // The process proxy: callback id 2 (the session proxy holds 1), server id 20.
    IDbkProc* makeProc() {
        proc = proxyObjFactory().make_LP_IDbkProc(conn, 20, "LP_IDbkProc");
        return proc;
    }
    LP_IDbkProc* proc = nullptr;
};

TEST_F(ProcessProxy, ReplyArraysHoldTheRequestedNumberWithOrWithoutABuffer) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(20, 153, u32le(8));
        Bytes ids;
        for (uint32_t i = 0; i < 8; ++i) ids = ids + u32le(100 + i);
        p.sendReply(0, u32le(3) + ids);
        p.expectRequest(20, 147, addrBytes(0x1000) + u32le(16));
        p.sendReply(0, u32le(16) + seq(1, 16));
        p.expectRequest(20, 166, addrBytes(0x2000) + u32le(4) + Bytes{9, 8, 7, 6});
        p.sendReply(0, u32le(4));
        p.expectRequest(20, 144, u32le(2));
        p.sendReply(0, u32le(1) + u32le(5) + u32le(6));
        p.expectRequest(20, 140, Bytes(u32le(1) + u32le(2) + u32le(3)) + u32le(2));
        p.sendReply(0, u32le(1) + addrBytes(0x30) + addrBytes(0x40));
    });
    IDbkProc* api = makeProc();
    DbkThreadId_t ids[8] = {};
    int32_t avail = 0;
    ASSERT_EQ(api->getThreadIds(ids, 8, &avail), S_OK);
    EXPECT_EQ(avail, 3);
    EXPECT_EQ(ids[0], 100u);
    EXPECT_EQ(ids[7], 107u);
    // No buffer: the 16 bytes are read and dropped, the next request starts in step.
    DbkProcAddr_t a = addrOf(0x1000);
    int32_t nRead = 0;
    ASSERT_EQ(api->getMem(&a, 16, nullptr, &nRead), S_OK);
    EXPECT_EQ(nRead, 16);
    uint8_t data[4] = {9, 8, 7, 6};
    DbkProcAddr_t b = addrOf(0x2000);
    int32_t moved = 0;
    ASSERT_EQ(api->setMem(&b, 4, data, &moved), S_OK);
    EXPECT_EQ(moved, 4);
    DbkEvalTy_t evals[2] = {};
    ASSERT_EQ(api->getEvaluatorIds(evals, 2, nullptr), S_OK);
    EXPECT_EQ(uint32_t(evals[1]), 6u);
    DbkProcAddr_t lines[2] = {};
    int32_t n = 0;
    ASSERT_EQ(api->findLineCodes(CodePos{1, 2, 3}, lines, 2, &n), S_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(std::memcmp(&lines[1], addrBytes(0x40).data(), 16), 0);
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(capture->conditions().empty());
}

TEST_F(ProcessProxy, StringsGoIntoCallerBuffersWithAtMostTheirSize) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(20, 145, addrBytes(1) + u32le(0));
        p.sendReply(0, u32le(1) + str("main"));
        p.expectRequest(20, 148, addrBytes(2) + u32le(16));
        p.sendReply(0, u32le(7) + str(""));
        p.expectRequest(20, 139, addrBytes(3) + u32le(4) + u32le(1));
        p.sendReply(0, u32le(2) + u32le(5) + str("mov eax"));
    });
    IDbkProc* api = makeProc();
    DbkProcAddr_t a1 = addrOf(1), a2 = addrOf(2), a3 = addrOf(3);
    char name[8] = "xxxxxxx";
    BOOL ret = 0;
    ASSERT_EQ(api->getLinkName(&a1, name, 0, &ret), S_OK);
    EXPECT_EQ(ret, 1);
    EXPECT_STREQ(name, "xxxxxxx") << "size 0 copies nothing";
    char sym[16] = "yyyy";
    int32_t symRet = 0;
    ASSERT_EQ(api->getNearestSymName(&a2, sym, 16, &symRet), S_OK);
    EXPECT_EQ(symRet, 7);
    EXPECT_STREQ(sym, "") << "a string of length 1 is the empty text";
    char text[8] = "zzzzzzz";
    int32_t size = 0;
    uint32_t type = 0;
    ASSERT_EQ(api->disasmAt(&a3, &size, &type, text, 4, TRUE), S_OK);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(std::string(text, 7), "mov zzz") << "at most the size, unterminated when full";
    EXPECT_EQ(peer.join(), "");
}

TEST_F(ProcessProxy, BreakpointCreatorsMakeTheProxyFirstAndStoreTheStubsId) {
    connect("LIVE", [](ScriptedPeer& p) {
        // The new breakpoint proxies get callback ids 3 and 4.
        p.expectRequest(20, 155, u32le(3) + addrBytes(0x500) + u32le(4) + u32le(2));
        p.sendReply(0, u32le(9));
        p.expectRequest(20, 156, u32le(4) + u32le(1));
        p.sendReply(0, u32le(11));
        p.expectRequest(20, 137, u32le(3));
        p.sendReply(0);
    });
    IDbkProc* api = makeProc();
    DbkProcAddr_t a = addrOf(0x500);
    auto* ops = reinterpret_cast<IDbkBkPtClntOps*>(0x1234);
    IDbkAddrBkPt* bkPt = nullptr;
    ASSERT_EQ(api->newAddrBkPt(ops, &a, 4, DbkMemAcc_t(2), &bkPt), S_OK);
    auto* proxy = dynamic_cast<LP_IDbkAddrBkPt*>(bkPt);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->remoteSrvId, 9u);
    EXPECT_EQ(proxy->callbackId, 3u);
    EXPECT_EQ(proxy->clntOps, ops);
    IDbkSrcBkPt* src = nullptr;
    ASSERT_EQ(api->newSrcBkPt(nullptr, TRUE, &src), S_OK);
    ASSERT_NE(dynamic_cast<LP_IDbkSrcBkPt*>(src), nullptr);
    EXPECT_EQ(dynamic_cast<LP_IDbkSrcBkPt*>(src)->remoteSrvId, 11u);
    ASSERT_EQ(api->delBkPt(static_cast<IDbkBkPt*>(bkPt)), S_OK);
    EXPECT_EQ(peer.join(), "");
    bkPt->Release();
    src->Release();
}

TEST_F(ProcessProxy, RecordRepliesAndLocalAnswers) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(20, 159);
        p.sendReply(0, u32le(1) + u32le(2) + u32le(3));
        p.expectRequest(20, 157);
        p.sendReply(0, u32le(0x44) + u32le(0x55) + addrBytes(0x400000));
        p.expectRequest(20, 141, addrBytes(0x10));
        p.sendReply(0, addrBytes(0x8) + u32le(6) + u32le(7) + u32le(8) + u32le(9));
        p.expectRequest(20, 171, u32le(1));
        p.sendReply(0);
        p.expectRequest(20, 161, u32le(3) + str("a") + str(""));
        p.sendReply(0);
    });
    IDbkProc* api = makeProc();
    DbkProcTy_t pt{};
    DbkPCreate_t pc{};
    DbkDebugAs_t as{};
    ASSERT_EQ(api->procType(&pt, &pc, &as), S_OK);
    EXPECT_EQ(uint32_t(pt), 1u);
    EXPECT_EQ(uint32_t(as), 3u);
    uint32_t handle = 0, osPid = 0;
    DbkProcAddr_t base{};
    ASSERT_EQ(api->procOsInfo(&handle, &osPid, &base), S_OK);
    EXPECT_EQ(osPid, 0x55u);
    EXPECT_EQ(std::memcmp(&base, addrBytes(0x400000).data(), 16), 0);
    DbkProcAddr_t at = addrOf(0x10), start{};
    int32_t lineSize = 0;
    CodePos cp{};
    ASSERT_EQ(api->findSourceLine(&at, &start, &lineSize, &cp), S_OK);
    EXPECT_EQ(lineSize, 6);
    EXPECT_EQ(cp.line_no, 8u);
    ASSERT_EQ(api->terminate(TRUE), S_OK);
    char a[] = "a";
    ASSERT_EQ(api->reloadLinkUnit(3, a, nullptr), S_OK);
    // Answered here: nothing goes out.
    DbkHostId_t host = 99;
    EXPECT_EQ(api->dbkHostId(&host), S_OK);
    // Not carried: answered 0xE0000009 here without an assertion.
    EXPECT_EQ(uint32_t(api->setClntOps(nullptr)), 0xE0000009u);
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(capture->conditions().empty()) << capture->conditions().front();
}

TEST_F(ProcessProxy, BufferlessArraysOfNoItemsAndForeignBreakpointsAreReported) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(20, 153, u32le(0));
        p.sendReply(0, u32le(0));
    });
    IDbkProc* api = makeProc();
    ASSERT_EQ(api->getThreadIds(nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(api->delBkPt(reinterpret_cast<IDbkBkPt*>(0)), S_OK);
    EXPECT_EQ(peer.join(), "");
    ASSERT_EQ(capture->conditions().size(), 2u);
    EXPECT_EQ(capture->conditions()[0], "vecNelem");
    EXPECT_EQ(capture->conditions()[1], "bkPtBase");
}

TEST_F(ProcessProxy, CallbacksReachTheClientAndNewThreadsGetTheirOwnProxies) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(20, 162);
        p.sendCallback(2, 176, u32le(12) + u32le(50));
        // The new thread proxy takes callback id 3.
        p.expectCallbackAnswer(0x31, u32le(3));
        p.sendCallback(2, 179, addrBytes(0x60) + u32le(3));
        p.expectCallbackAnswer(0, u32le(1));
        p.sendCallback(2, 179, addrBytes(0x60) + u32le(99));
        p.expectCallbackAnswer(0, u32le(1));
        p.sendCallback(2, 173, u32le(4) + u32le(1) + u32le(0));
        p.expectCallbackAnswer(0, u32le(0));
        p.sendCallback(2, 172, addrBytes(0x10) + u32le(5) + u32le(8));
        p.expectCallbackAnswer(0x32, u32le(13) + str("0x10"));
        p.sendCallback(2, 172, addrBytes(0x10) + u32le(5) + u32le(0));
        p.expectCallbackAnswer(0x32, u32le(5) + str(""));
        p.sendCallback(2, 174, str("k.dll"));
        p.expectCallbackAnswer(0, u32le(1) + str("c:\\syms"));
        p.sendCallback(2, 178, u32le(12));
        p.expectCallbackAnswer(0, {});
        p.sendCallback(2, 175, {});
        p.expectCallbackAnswer(0, {});
        p.sendCallback(2, 177, {});
        p.expectCallbackAnswer(0, {});
        p.sendReply(0);
        p.expectRequest(20, 162);
        p.sendCallback(2, 174, str("m.dll"));
        p.expectCallbackAnswer(0, u32le(1) + str("d:\\syms"));
        p.sendReply(0);
    });
    ProcClient client;
    IDbkProc* api = makeProc();
    proc->clntOps = &client;
    ASSERT_EQ(api->run(), S_OK);
    auto* thread = dynamic_cast<LP_IDbkThread*>(conn->findProxy(3));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->remoteSrvId, 50u);
    EXPECT_EQ(thread->clntOps, client.threadOps);
    ASSERT_EQ(client.stopThreads.size(), 2u);
    EXPECT_EQ(client.stopThreads[0], static_cast<IDbkThread*>(thread));
    EXPECT_EQ(client.stopThreads[1], nullptr) << "an unknown id gives the client a null thread";
    client.redirect = true;
    ASSERT_EQ(api->run(), S_OK);
    EXPECT_EQ(peer.join(), "");
    std::vector<std::string> want = {"newThread 12", "eval 4 1", "preload k.dll", "threadGone 12",
                                     "log",          "gone",     "preload m.dll"};
    EXPECT_EQ(client.calls, want);
}

// A client that asks for the new thread inside ntfyNewThread: the proxy it got is the thread's
// one proxy, so both ends keep numbering their objects alike (the next object's id, an evaluator
// here, resolves to itself and not to a second thread proxy).
class ThreadFetchingClient : public ProcClient {
public:
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t id, IDbkThreadClntOps** out) override {
        proc->getThread(id, &fetched);
        *out = threadOps;
        return HRESULT(0x31);
    }
    IDbkProc* proc = nullptr;
    IDbkThread* fetched = nullptr;
};

TEST_F(ProcessProxy, AThreadFetchedDuringItsAnnouncementKeepsOneProxy) {
    const uint32_t getThread = dbkMethodCode("IDbkProc", "getThread");
    connect("LIVE", [getThread](ScriptedPeer& p) {
        p.expectRequest(20, 162);
        p.sendCallback(2, 176, u32le(12) + u32le(3));
        p.expectRequest(20, getThread, u32le(12));
        p.sendReply(0, u32le(3));
        p.expectCallbackAnswer(0x31, u32le(3));
        p.sendCallback(2, 173, u32le(4) + u32le(1) + u32le(4));
        p.expectCallbackAnswer(0, u32le(4));
        p.sendReply(0);
    });
    ThreadFetchingClient client;
    IDbkProc* api = makeProc();
    client.proc = api;
    proc->clntOps = &client;
    ASSERT_EQ(api->run(), S_OK);
    EXPECT_EQ(peer.join(), "");
    auto* thread = dynamic_cast<LP_IDbkThread*>(conn->findProxy(3));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(static_cast<IDbkThread*>(thread), client.fetched);
    EXPECT_EQ(thread->clntOps, client.threadOps);
    EXPECT_NE(dynamic_cast<LP_IDbkEvaluator*>(conn->findProxy(4)), nullptr);
    EXPECT_EQ(conn->findProxy(5), nullptr);
    client.fetched->Release();
}

TEST_F(ProcessProxy, OsProcessListEntriesAndSkip) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(30, 129, u32le(3));
        p.sendReply(0, u32le(2) + str("a.exe") + u32le(11) + u32le(1) + str("b.exe") + u32le(12) + u32le(2));
        p.expectRequest(30, 130, u32le(5));
        p.sendReply(0);
        p.expectRequest(30, 129, u32le(1));
        p.sendReply(0, u32le(2) + str("a.exe"));
    });
    auto* list = static_cast<IDbkOsProcInfo*>(proxyObjFactory().make_LP_IDbkOsProcInfo(conn, 30, "LP_IDbkOsProcInfo"));
    DbkOsProcInfo entries[3] = {};
    int32_t n = 0;
    ASSERT_EQ(list->next(entries, 3, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(entries[1].exePath, "b.exe");
    EXPECT_EQ(entries[1].osPid, 12u);
    ASSERT_EQ(list->skip(5), S_OK);
    // More entries announced than asked for: nothing stored, the call and the connection fail.
    DbkOsProcInfo one[1] = {};
    EXPECT_EQ(list->next(one, 1, &n), NOT_CONNECTED);
    EXPECT_EQ(one[0].exePath, nullptr);
    EXPECT_TRUE(conn->isBroken());
    EXPECT_EQ(peer.join(), "");
    ASSERT_FALSE(capture->conditions().empty());
    EXPECT_EQ(capture->conditions()[0], "nCopied <= nMax");
}

}  // namespace
