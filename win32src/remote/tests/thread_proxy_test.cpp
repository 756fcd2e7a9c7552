// The thread proxy on the wire: request and reply fields in their order, contexts by processor
// kind, strings into caller buffers and the thread callbacks reaching the callback object the
// client returned for a new thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemoteFixtures.h"
#include "WireValues.h"

namespace {

class ThreadClient : public IDbkThreadClntOps {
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
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t reserved, uint32_t exceptionCode, int32_t* doStop) override {
        exceptions.push_back(reserved + exceptionCode);
        *doStop = 1;
        return S_OK;
    }
    std::vector<uint32_t> events, exceptions;
};

class NewThreadClient : public IDbkProcClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override { return S_OK; }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t) override { return S_OK; }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t, IDbkThreadClntOps** out) override {
        *out = threadOps;
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return S_OK; }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t, BOOL, IDbkEvaluatorClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR, BOOL*, LPSTR*) override { return S_OK; }
    IDbkThreadClntOps* threadOps = nullptr;
};

class ThreadProxy : public RemoteFixture {
protected:
    // The thread proxy: callback id 2 (the session proxy holds 1), server id 40.
    IDbkThread* makeThread() {
        thread = proxyObjFactory().make_LP_IDbkThread(conn, 40, "LP_IDbkThread");
        return thread;
    }
    LP_IDbkThread* thread = nullptr;
};

TEST_F(ThreadProxy, ContextsByProcessorKind) {
    connect("LIVE", [](ScriptedPeer& p) {
        // Both ends number their objects alike: the first context stub is object 3 here, the
        // proxy made for it callback id 3.
        p.expectRequest(40, 255);
        p.sendReply(0, u32le(1) + u32le(3));
        p.expectRequest(40, 255);
        p.sendReply(0, u32le(1) + u32le(3));
        p.expectRequest(40, 255);
        p.sendReply(0, u32le(2) + u32le(4));
        p.expectRequest(40, 255);
        p.sendReply(0x80000005u, u32le(4) + u32le(62));
        // A managed thread's context refused by the server: no object, no assertion.
        p.expectRequest(40, 255);
        p.sendReply(0xE0000009u, u32le(4) + u32le(0));
        p.expectRequest(40, 248);
        p.sendReply(0, u32le(17));
    });
    IDbkThread* api = makeThread();
    IDbkTContext* first = nullptr;
    IDbkTContext* again = nullptr;
    ASSERT_EQ(api->getContext(&first), S_OK);
    ASSERT_NE(dynamic_cast<LP_IDbkTContextIA32*>(first), nullptr);
    EXPECT_STREQ(dynamic_cast<LP_Base*>(first)->className(), "LP_IDbkTContext");
    ASSERT_EQ(api->getContext(&again), S_OK);
    EXPECT_EQ(again, first) << "the same proxy the second time";
    IDbkTContext* wide = nullptr;
    ASSERT_EQ(api->getContext(&wide), S_OK);
    EXPECT_NE(dynamic_cast<LP_IDbkTContextIA64*>(wide), nullptr);
    IDbkTContext* none = reinterpret_cast<IDbkTContext*>(8);
    EXPECT_EQ(api->getContext(&none), HRESULT(0x80000005u));
    EXPECT_EQ(none, reinterpret_cast<IDbkTContext*>(8)) << "the caller's out is left as it was";
    IDbkTContext* managed = reinterpret_cast<IDbkTContext*>(8);
    EXPECT_EQ(api->getContext(&managed), HRESULT(0xE0000009u));
    EXPECT_EQ(managed, nullptr);
    DbkThreadId_t id = 0;
    ASSERT_EQ(api->dbkThreadId(&id), S_OK) << "the stream stays in step";
    EXPECT_EQ(id, 17u);
    EXPECT_EQ(peer.join(), "");
    ASSERT_EQ(capture->conditions().size(), 1u);
    EXPECT_EQ(capture->conditions()[0], "invalid cputype");
    first->Release();
    again->Release();
    wide->Release();
}

TEST_F(ThreadProxy, EvaluationAndCallStackFieldsInOrder) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(40, 250, str("x+1") + u32le(8) + u32le(1) + pos(1, 2, 3) + str("") + u32le(0));
        Bytes addr = u32le(0x99);
        addr.resize(16, 0);
        p.sendReply(0, u32le(1) + addr + u32le(4) + u32le(5) + str("42") + str("int"));
        p.expectRequest(40, 253, u32le(2) + u32le(0));
        p.sendReply(0, str("main()"));
        p.expectRequest(40, 254, u32le(3));
        p.sendReply(0, pos(1, 10, 1) + pos(1, 20, 1) + u32le(6) + addr + pos(1, 15, 1));
        p.expectRequest(40, 249, str("a>b") + u32le(4));
        p.sendReply(0, u32le(1) + str("syntax"));
        p.expectRequest(40, 264, str("v") + pos(4, 5, 6) + u32le(2));
        p.sendReply(0, u32le(70));
        p.expectRequest(40, 270, u32le(1));
        p.sendReply(0);
        p.expectRequest(40, 251);
        p.sendReply(0, str("access violation"));
        p.expectRequest(40, 266);
        p.sendReply(0, u32le(71));
    });
    IDbkThread* api = makeThread();
    char result[8] = {}, type[8] = "keep";
    int32_t canModify = 0, size = 0, value = 0;
    DbkProcAddr_t at{};
    char expr[] = "x+1";
    ASSERT_EQ(api->evaluate(expr, result, 8, &canModify, 1, CodePos{1, 2, 3}, nullptr, &at, &size, type, 0, &value),
              S_OK);
    EXPECT_STREQ(result, "42");
    EXPECT_STREQ(type, "keep") << "size 0 copies nothing";
    EXPECT_EQ(canModify, 1);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(value, 5);
    char hdr[4] = "hdr";
    ASSERT_EQ(api->getCallHeader(2, hdr, 0), S_OK);
    EXPECT_STREQ(hdr, "hdr");
    CodePos start{}, end{}, cp{};
    int32_t frame = 0;
    ASSERT_EQ(api->getCallPos(3, &start, &end, &frame, nullptr, &cp), S_OK);
    EXPECT_EQ(end.line_no, 20u);
    EXPECT_EQ(frame, 6);
    EXPECT_EQ(cp.line_no, 15u);
    char err[8] = "zzzzzzz";
    int32_t cond = 0;
    char condExpr[] = "a>b";
    ASSERT_EQ(api->evalCondition(condExpr, err, 4, &cond), S_OK);
    EXPECT_EQ(std::string(err, 7), "syntzzz");
    IDbkInspect* insp = nullptr;
    CodePos sp{4, 5, 6};
    char v[] = "v";
    ASSERT_EQ(api->newInsp(v, &sp, 2, &insp), S_OK);
    EXPECT_NE(dynamic_cast<LP_IDbkInspect*>(insp), nullptr);
    ASSERT_EQ(api->stmtStep(TRUE), S_OK);
    LPSTR fault = nullptr;
    ASSERT_EQ(api->faultString(&fault), S_OK);
    EXPECT_STREQ(fault, "access violation");
    IDbkProc* proc = nullptr;
    ASSERT_EQ(api->ourProc(&proc), S_OK);
    EXPECT_NE(dynamic_cast<LP_IDbkProc*>(proc), nullptr);
    EXPECT_EQ(peer.join(), "");
    insp->Release();
    proc->Release();
}

TEST_F(ThreadProxy, ThreadCallbacksReachTheObjectReturnedForTheNewThread) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(20, 162);
        p.sendCallback(2, 176, u32le(12) + u32le(50));
        p.expectCallbackAnswer(0, u32le(3));
        p.sendReply(0);
        p.expectRequest(20, 162);
        p.sendCallback(3, 278, u32le(5));
        p.expectCallbackAnswer(0x41, {});
        p.sendCallback(3, 277, u32le(1) + u32le(0xC0000005u));
        p.expectCallbackAnswer(0, u32le(1));
        p.sendReply(0);
    });
    ThreadClient threadClient;
    NewThreadClient procClient;
    procClient.threadOps = &threadClient;
    auto* proc = proxyObjFactory().make_LP_IDbkProc(conn, 20, "LP_IDbkProc");
    proc->clntOps = &procClient;
    ASSERT_EQ(static_cast<IDbkProc*>(proc)->run(), S_OK);
    ASSERT_EQ(static_cast<IDbkProc*>(proc)->run(), S_OK);
    EXPECT_EQ(peer.join(), "");
    EXPECT_EQ(threadClient.events, std::vector<uint32_t>{5});
    EXPECT_EQ(threadClient.exceptions, std::vector<uint32_t>{0xC0000006u});
}

TEST_F(ThreadProxy, ForeignEvaluatorIsReportedAndNothingIsSent) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(40, 272);
        p.sendReply(0);
    });
    IDbkThread* api = makeThread();
    EXPECT_EQ(api->setEvaluator(nullptr), S_OK);
    ASSERT_EQ(api->stop(), S_OK);
    EXPECT_EQ(peer.join(), "");
    ASSERT_EQ(capture->conditions().size(), 1u);
    EXPECT_EQ(capture->conditions()[0], "evalPtrBase");
}

}  // namespace

namespace {

class ContextProxy : public RemoteFixture {};

Bytes regs32Bytes(uint8_t fill) { return Bytes(176, fill); }

TEST_F(ContextProxy, RegsOfOneClassShareOneRecordAndRegistersTravelWhole) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(2, 240);
        p.sendReply(0, u32le(DbkCpu_IA32) + regs32Bytes(0x11));
        p.expectRequest(3, 240);
        p.sendReply(0, u32le(DbkCpu_IA32) + regs32Bytes(0x22));
        p.expectRequest(2, 234);
        p.sendReply(0, regs32Bytes(0x33) + u32le(1));
        p.expectRequest(2, 236, regs32Bytes(0x44));
        p.sendReply(0);
        p.expectRequest(2, 235);
        p.sendReply(0, Bytes(260, 0x55) + u32le(0));
        p.expectRequest(2, 238);
        p.sendReply(0, u32le(DbkCpu_IA32));
        p.expectRequest(4, 246);
        Bytes addr = u32le(0x1234);
        addr.resize(16, 0);
        p.sendReply(0, addr);
        p.expectRequest(4, 243, Bytes(676, 0x66));
        p.sendReply(0);
    });
    auto* a = static_cast<IDbkTContextIA32*>(proxyObjFactory().make_LP_IDbkTContextIA32(conn, 2, "LP_IDbkTContext"));
    auto* b = static_cast<IDbkTContextIA32*>(proxyObjFactory().make_LP_IDbkTContextIA32(conn, 3, "LP_IDbkTContext"));
    auto* w = static_cast<IDbkTContextIA64*>(proxyObjFactory().make_LP_IDbkTContextIA64(conn, 4, "LP_IDbkTContext"));
    RegState* first = nullptr;
    RegState* second = nullptr;
    ASSERT_EQ(a->regs(&first), S_OK);
    ASSERT_EQ(b->regs(&second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&second->r32)[0], 0x22) << "the second context's registers";
    regs32 r{};
    BOOL valid = 0;
    ASSERT_EQ(a->getRegs(&r, &valid), S_OK);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&r)[175], 0x33);
    EXPECT_EQ(valid, 1);
    regs32 out;
    std::memset(&out, 0x44, sizeof out);
    ASSERT_EQ(a->setRegs(&out), S_OK);
    DbkXmmRegs_t xmm{};
    ASSERT_EQ(a->getXmmRegs(&xmm, nullptr), S_OK);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&xmm)[259], 0x55);
    DbkCpuTy_t cpu{};
    ASSERT_EQ(a->cpuType(&cpu), S_OK);
    EXPECT_EQ(cpu, DbkCpu_IA32);
    DbkProcAddr_t at{};
    ASSERT_EQ(w->currAddr(&at), S_OK);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&at)[1], 0x12);
    regs64 wide;
    std::memset(&wide, 0x66, sizeof wide);
    ASSERT_EQ(w->setRegs(&wide), S_OK);
    EXPECT_EQ(peer.join(), "");
}

}  // namespace

namespace {

class IteratorAndScopeProxies : public RemoteFixture {};

TEST_F(IteratorAndScopeProxies, IteratorsReadTheRequestedNumberAndScopesTheirFields) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(2, 227, u32le(5));
        p.sendReply(0, u32le(2) + u32le(10) + u32le(11) + u32le(0) + u32le(0) + u32le(9));
        p.expectRequest(2, 228, u32le(3));
        p.sendReply(0);
        p.expectRequest(3, 229, u32le(2));
        p.sendReply(0, u32le(1) + Bytes(56, 0x77));
        p.expectRequest(3, 230, u32le(1));
        p.sendReply(0);
        p.expectRequest(4, 187);
        p.sendReply(0, u32le(1) + u32le(2) + u32le(3));
        p.expectRequest(4, 186, u32le(3));
        p.sendReply(0, u32le(2) + u32le(0x100) + u32le(0x200) + u32le(0));
        p.expectRequest(4, 184);
        p.sendReply(0, str("outer"));
        p.expectRequest(4, 182, u32le(1));
        p.sendReply(0, u32le(6));
        p.expectRequest(6, 189, u32le(0) + u32le(4));
        p.sendReply(0, u32le(0));
        p.expectRequest(5, 180, u32le(0x89abcdefu) + u32le(0x01234567u));
        p.sendReply(0);
    });
    auto* lines = static_cast<IDbkSrcLines*>(proxyObjFactory().make_LP_IDbkSrcLines(conn, 2, "LP_IDbkSrcLines"));
    auto* sites = static_cast<IDbkStackCallSites*>(
        proxyObjFactory().make_LP_IDbkStackCallSites(conn, 3, "LP_IDbkStackCallSites"));
    auto* scope = static_cast<IDbkScopeInfo*>(proxyObjFactory().make_LP_IDbkScopeInfo(conn, 4, "LP_IDbkScopeInfo"));
    auto* remote = static_cast<IDbkRemote*>(proxyObjFactory().make_LP_IDbkRemote(conn, 5, "LP_IDbkRemote"));
    uint32_t numbers[5] = {};
    int32_t n = 0;
    ASSERT_EQ(lines->next(numbers, 5, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(numbers[4], 9u);
    ASSERT_EQ(lines->skip(3), S_OK);
    ASSERT_EQ(sites->next(nullptr, 2, &n), S_OK) << "read and dropped without an array";
    EXPECT_EQ(n, 1);
    ASSERT_EQ(sites->skip(1), S_OK);
    int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(scope->getSummary(&a, &b, &c), S_OK);
    EXPECT_EQ(c, 3);
    DbkScope subs[3] = {};
    ASSERT_EQ(scope->getSubScopes(subs, 3, &n), S_OK);
    EXPECT_EQ(subs[1], DbkScope(uintptr_t(0x200)));
    LPSTR name = nullptr;
    ASSERT_EQ(scope->getName(&name), S_OK);
    EXPECT_STREQ(name, "outer");
    IDbkScopeItemIter* iter = nullptr;
    ASSERT_EQ(scope->getItemIter(1, &iter), S_OK);
    ASSERT_NE(dynamic_cast<LP_IDbkScopeItemIter*>(iter), nullptr);
    DbkScopeItemInfo items[4] = {};
    n = 9;
    ASSERT_EQ(iter->get(0, items, 4, &n), S_OK);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(remote->marshal(0x0123456789abcdefull), S_OK);
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(capture->conditions().empty());
    iter->Release();
}

}  // namespace
