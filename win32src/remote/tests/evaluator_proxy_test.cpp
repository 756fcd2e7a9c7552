// The evaluator, link-unit and iterator proxies on the wire: request and reply fields in their
// order, thread arguments by their proxies' callback ids, arrays of the requested length,
// interface results, record iterators, and the evaluator and link-unit callbacks reaching the
// client's callback objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemoteFixtures.h"
#include "WireValues.h"

namespace {

// A thread of another implementation than the proxies'.
struct ForeignThread : LPStubs_IDbkThread<ForeignThread, IDbkThread> {
    HRESULT notImplemented(const char*) { return E_NOTIMPL; }
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
};

class LinkUnitClient : public IDbkLinkUnitClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyCompUnitDelta(uint32_t word1, LPSTR text, uint32_t word2, uint32_t* outWord) override {
        calls.push_back(std::to_string(word1) + " " + text + " " + std::to_string(word2));
        *outWord = word1 + word2;
        return HRESULT(0x61);
    }
    std::vector<std::string> calls;
};

class EvaluatorClient : public IDbkEvaluatorClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyLinkUnitDelta(DbkLinkUnitId_t id, BOOL added, BOOL hasDbgInfo,
                                       IDbkLinkUnitClntOps** out) override {
        calls.push_back("linkUnit " + std::to_string(id) + " " + std::to_string(added) + " " +
                        std::to_string(hasDbgInfo));
        *out = linkUnitOps;
        return HRESULT(0x51);
    }
    HRESULT DBK_CALL ntfyRootScopeDelta(BOOL isAdd) override {
        calls.push_back("rootScope " + std::to_string(isAdd));
        return HRESULT(0x52);
    }
    std::vector<std::string> calls;
    IDbkLinkUnitClntOps* linkUnitOps = nullptr;
};

class EvaluatorProxy : public RemoteFixture {
protected:
    // The evaluator proxy takes callback id 2 (the session proxy holds 1), server id 30; the
    // thread proxy callback id 3, server id 40.
    void makeProxies() {
        eval = proxyObjFactory().make_LP_IDbkEvaluator(conn, 30, "LP_IDbkEvaluator");
        thread = proxyObjFactory().make_LP_IDbkThread(conn, 40, "LP_IDbkThread");
    }
    IDbkEvaluator* api() { return eval; }
    LP_IDbkEvaluator* eval = nullptr;
    LP_IDbkThread* thread = nullptr;
};

TEST_F(EvaluatorProxy, EvaluationFieldsInOrderWithTheThreadsCallbackId) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(30, 61, u32le(3) + str("x+1") + u32le(8) + u32le(1) + pos(1, 2, 3) + str("") + u32le(0));
        p.sendReply(0, u32le(1) + addrBytes(0x99) + u32le(4) + u32le(5) + str("42") + str("int"));
        p.expectRequest(30, 66, u32le(3) + str("7") + u32le(2));
        p.sendReply(0x80000001u, u32le(9) + str("seven"));
        p.expectRequest(30, 59, u32le(3) + str("a>b") + u32le(4));
        p.sendReply(0, u32le(1) + str("syntax"));
        p.expectRequest(30, 67, u32le(3) + str("v") + pos(4, 5, 6) + u32le(2));
        p.sendReply(0, u32le(70));
        p.expectRequest(30, 60);
        p.sendReply(0, u32le(3));
        p.expectRequest(30, 65, str("TBase") + str("TDerived"));
        p.sendReply(0, u32le(1));
        // Every out-pointer null: the fields are still consumed.
        p.expectRequest(30, 61, u32le(3) + str("y") + u32le(8) + u32le(0) + pos(0, 0, 0) + str("o") + u32le(8));
        p.sendReply(0, u32le(1) + addrBytes(0x99) + u32le(4) + u32le(5) + str("42") + str("int"));
        p.expectRequest(30, 60);
        p.sendReply(0, u32le(6));
    });
    makeProxies();
    char result[8] = {}, type[8] = "keep";
    int32_t canModify = 0, size = 0, value = 0;
    DbkProcAddr_t at{};
    char expr[] = "x+1";
    CodePos cp{1, 2, 3};
    ASSERT_EQ(api()->evaluate(thread, expr, result, 8, &canModify, 1, &cp, nullptr, &at, &size, type, 0, &value), S_OK);
    EXPECT_STREQ(result, "42");
    EXPECT_STREQ(type, "keep") << "size 0 copies nothing";
    EXPECT_EQ(canModify, 1);
    EXPECT_EQ(lowWord(at), 0x99u);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(value, 5);
    char modified[4] = "zzz";
    int32_t evalResult = 0;
    char seven[] = "7";
    EXPECT_EQ(api()->modify(thread, seven, modified, 2, &evalResult), HRESULT(0x80000001u));
    EXPECT_EQ(evalResult, 9);
    EXPECT_EQ(std::string(modified, 3), "sez") << "at most the request's size, unterminated when full";
    char err[8] = "zzzzzzz";
    int32_t cond = 0;
    char condExpr[] = "a>b";
    ASSERT_EQ(api()->evalCondition(thread, condExpr, err, 4, &cond), S_OK);
    EXPECT_EQ(cond, 1);
    EXPECT_EQ(std::string(err, 7), "syntzzz");
    IDbkInspect* insp = nullptr;
    CodePos sp{4, 5, 6};
    char v[] = "v";
    ASSERT_EQ(api()->newInsp(thread, v, &sp, 2, &insp), S_OK);
    auto* inspProxy = dynamic_cast<LP_IDbkInspect*>(insp);
    ASSERT_NE(inspProxy, nullptr);
    EXPECT_EQ(inspProxy->remoteSrvId, 70u);
    DbkEvalTy_t ty{};
    ASSERT_EQ(api()->evalTy(&ty), S_OK);
    EXPECT_EQ(uint32_t(ty), 3u);
    uint32_t derived = 0;
    char base[] = "TBase", child[] = "TDerived";
    ASSERT_EQ(api()->isClassDerived(base, child, &derived), S_OK);
    EXPECT_EQ(derived, 1u);
    char y[] = "y", opts[] = "o";
    CodePos origin{};
    ASSERT_EQ(api()->evaluate(thread, y, nullptr, 8, nullptr, 0, &origin, opts, nullptr, nullptr, nullptr, 8, nullptr),
              S_OK);
    ASSERT_EQ(api()->evalTy(&ty), S_OK);
    EXPECT_EQ(uint32_t(ty), 6u) << "the next reply is read in step";
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(capture->conditions().empty());
    insp->Release();
}

TEST_F(EvaluatorProxy, ThreadArgumentsThatAreNoThreadProxiesAreReportedAndNothingIsSent) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(30, 60);
        p.sendReply(0, u32le(2));
    });
    makeProxies();
    // A thread proxy of another connection names nothing on this one.
    RDbgConn other(session, session->wnd, nullptr, hostAddress());
    auto* otherThread = proxyObjFactory().make_LP_IDbkThread(&other, 40, "LP_IDbkThread");
    ForeignThread foreign;
    char text[] = "x";
    char out[4] = "abc";
    int32_t word = 7;
    const HRESULT invalidRequest = HRESULT(0xE0000009u);
    CodePos cp{};
    EXPECT_EQ(api()->evaluate(nullptr, text, out, 4, &word, 0, &cp, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              invalidRequest);
    EXPECT_EQ(api()->modify(&foreign, text, out, 4, &word), invalidRequest);
    EXPECT_EQ(api()->evalCondition(otherThread, text, out, 4, &word), invalidRequest);
    IDbkInspect* insp = reinterpret_cast<IDbkInspect*>(8);
    EXPECT_EQ(api()->newInsp(nullptr, text, &cp, 0, &insp), invalidRequest);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(word, 7);
    DbkEvalTy_t ty{};
    ASSERT_EQ(api()->evalTy(&ty), S_OK) << "the next request is the first on the wire";
    EXPECT_EQ(uint32_t(ty), 2u);
    EXPECT_EQ(peer.join(), "");
    EXPECT_EQ(capture->conditions(), (std::vector<std::string>(4, "threadBase")));
    other.close();
}

TEST_F(EvaluatorProxy, IdArraysHoldTheRequestedNumberAndScopesBecomeProxies) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(30, 62, u32le(4));
        p.sendReply(0, u32le(2) + u32le(11) + u32le(12) + u32le(0xEE) + u32le(0xFF));
        p.expectRequest(30, 62, u32le(3));
        p.sendReply(0, u32le(3) + u32le(1) + u32le(2) + u32le(3));
        p.expectRequest(30, 63, u32le(2));
        p.sendReply(0, u32le(1) + u32le(0x500) + u32le(0));
        p.expectRequest(30, 63, u32le(0));
        p.sendReply(0, u32le(0));
        p.expectRequest(30, 62, u32le(0));
        p.sendReply(0, u32le(5));
        p.expectRequest(30, 64, u32le(0x500));
        p.sendReply(0, u32le(4));
        p.expectRequest(30, 64, u32le(0x500));
        p.sendReply(0, u32le(4));
        p.expectRequest(30, 64, u32le(0x600));
        p.sendReply(0x80000002u, u32le(0));
    });
    makeProxies();
    DbkLinkUnitId_t ids[4] = {};
    int32_t nAvail = 0;
    ASSERT_EQ(api()->getLinkUnitIds(ids, 4, &nAvail), S_OK);
    EXPECT_EQ(nAvail, 2);
    EXPECT_EQ(ids[1], 12u);
    EXPECT_EQ(ids[3], 0xFFu) << "all four ids land in the array";
    ASSERT_EQ(api()->getLinkUnitIds(nullptr, 3, &nAvail), S_OK) << "read and dropped without an array";
    EXPECT_EQ(nAvail, 3);
    DbkScope roots[2] = {};
    ASSERT_EQ(api()->getRootScopes(roots, 2, &nAvail), S_OK);
    EXPECT_EQ(roots[0], DbkScope(uintptr_t(0x500)));
    ASSERT_EQ(api()->getRootScopes(nullptr, 0, &nAvail), S_OK) << "no assertion for root scopes";
    ASSERT_EQ(api()->getLinkUnitIds(nullptr, 0, &nAvail), S_OK);
    EXPECT_EQ(nAvail, 5);
    // Callback id 4 is the next this end hands out; the far side's stub has the same number.
    IDbkScopeInfo* first = nullptr;
    IDbkScopeInfo* again = nullptr;
    ASSERT_EQ(api()->getScopeInfo(DbkScope(uintptr_t(0x500)), &first), S_OK);
    auto* scope = dynamic_cast<LP_IDbkScopeInfo*>(first);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->remoteSrvId, 4u);
    ASSERT_EQ(api()->getScopeInfo(DbkScope(uintptr_t(0x500)), &again), S_OK);
    EXPECT_EQ(again, first) << "the proxy the table holds, counted once more";
    size_t objects = conn->objIdMap.size();
    IDbkScopeInfo* none = reinterpret_cast<IDbkScopeInfo*>(8);
    EXPECT_EQ(api()->getScopeInfo(DbkScope(uintptr_t(0x600)), &none), HRESULT(0x80000002u));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(conn->objIdMap.size(), objects) << "id 0 makes no proxy";
    EXPECT_EQ(peer.join(), "");
    EXPECT_EQ(capture->conditions(), std::vector<std::string>{"vecNelem"});
    first->Release();
    again->Release();
}

TEST_F(EvaluatorProxy, LinkUnitCallbacksReachTheObjectReturnedForTheNewLinkUnit) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(30, 60);
        p.sendCallback(2, 68, u32le(7) + u32le(1) + u32le(1) + u32le(12));
        // The new link-unit proxy takes callback id 4.
        p.expectCallbackAnswer(0x51, u32le(4));
        p.sendCallback(4, 120, u32le(5) + str("unit") + u32le(6));
        p.expectCallbackAnswer(0x61, u32le(11));
        p.sendCallback(2, 69, u32le(1));
        p.expectCallbackAnswer(0x52, {});
        p.sendCallback(2, 68, u32le(8) + u32le(0) + u32le(0) + u32le(0));
        p.expectCallbackAnswer(0x51, u32le(0));
        p.sendReply(0, u32le(1));
        // A link unit reached by a request carries the callback object set on it locally.
        p.expectRequest(5, 114);
        p.sendCallback(5, 120, u32le(1) + str("") + u32le(2));
        p.expectCallbackAnswer(0x61, u32le(3));
        p.sendReply(0, u32le(21));
    });
    makeProxies();
    LinkUnitClient linkUnitClient;
    EvaluatorClient client;
    client.linkUnitOps = &linkUnitClient;
    eval->clntOps = &client;
    DbkEvalTy_t ty{};
    ASSERT_EQ(api()->evalTy(&ty), S_OK);
    auto* made = dynamic_cast<LP_IDbkLinkUnit*>(conn->findProxy(4));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->remoteSrvId, 12u);
    EXPECT_EQ(made->clntOps, &linkUnitClient);
    EXPECT_EQ(conn->findProxy(5), nullptr) << "object id 0 makes no proxy";
    // Made as a proxy of an interface result; its callback object set without a request.
    auto* linkUnit = static_cast<IDbkLinkUnit*>(proxyObjFactory().make_LP_IDbkLinkUnit(conn, 5, "LP_IDbkLinkUnit"));
    LinkUnitClient second;
    ASSERT_EQ(linkUnit->setClntOps(&second), S_OK);
    DbkLinkUnitId_t id = 0;
    ASSERT_EQ(linkUnit->linkUnitId(&id), S_OK);
    EXPECT_EQ(id, 21u);
    EXPECT_EQ(peer.join(), "");
    std::vector<std::string> want = {"linkUnit 7 1 1", "rootScope 1", "linkUnit 8 0 0"};
    EXPECT_EQ(client.calls, want);
    EXPECT_EQ(linkUnitClient.calls, std::vector<std::string>{"5 unit 6"});
    EXPECT_EQ(second.calls, std::vector<std::string>{"1  2"});
}

class LinkUnitProxy : public RemoteFixture {
protected:
    // Callback id 2, server id 50.
    IDbkLinkUnit* makeLinkUnit() {
        return static_cast<IDbkLinkUnit*>(proxyObjFactory().make_LP_IDbkLinkUnit(conn, 50, "LP_IDbkLinkUnit"));
    }
};

TEST_F(LinkUnitProxy, EveryMethodsFieldsInOrder) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(50, 102);
        p.sendReply(0, str("domain") + u32le(3));
        p.expectRequest(50, 103);
        p.sendReply(0, addrBytes(0x400000));
        p.expectRequest(50, 104);
        p.sendReply(0, addrBytes(0x401000));
        p.expectRequest(50, 105, str("main"));
        p.sendReply(0, addrBytes(0x401234));
        p.expectRequest(50, 107, addrBytes(0x401240));
        p.sendReply(0, u32le(6));
        p.expectRequest(50, 109);
        p.sendReply(0, u32le(14));
        p.expectRequest(50, 110, str("a.pas"));
        p.sendReply(0, u32le(2));
        p.expectRequest(50, 111, u32le(2));
        p.sendReply(0, str("a.pas"));
        p.expectRequest(50, 113);
        p.sendReply(0, u32le(1));
        p.expectRequest(50, 114);
        p.sendReply(0, u32le(9));
        p.expectRequest(50, 115);
        p.sendReply(0, str(""));
        p.expectRequest(50, 116);
        p.sendReply(0, str("c:\\app\\a.exe") + u32le(0x5A5A));
        p.expectRequest(50, 118, u32le(2) + str("b.pas"));
        p.sendReply(0);
        p.expectRequest(50, 119);
        p.sendReply(0, str("a.rsm"));
        // Every out-pointer null: the fields are still consumed.
        p.expectRequest(50, 102);
        p.sendReply(0, str("domain") + u32le(3));
        p.expectRequest(50, 116);
        p.sendReply(0, str("c:\\app\\a.exe") + u32le(0x5A5A));
        p.expectRequest(50, 103);
        p.sendReply(0, addrBytes(0x400000));
        p.expectRequest(50, 114);
        p.sendReply(0, u32le(9));
    });
    IDbkLinkUnit* api = makeLinkUnit();
    LPSTR name = nullptr;
    int32_t word = 0;
    ASSERT_EQ(api->appDomainInfo(&name, &word), S_OK);
    EXPECT_STREQ(name, "domain");
    EXPECT_EQ(word, 3);
    DbkProcAddr_t a{};
    ASSERT_EQ(api->baseAddress(&a), S_OK);
    EXPECT_EQ(lowWord(a), 0x400000u);
    ASSERT_EQ(api->entryPoint(&a), S_OK);
    EXPECT_EQ(lowWord(a), 0x401000u);
    char entry[] = "main";
    ASSERT_EQ(api->findEntryPointAddr(entry, &a), S_OK);
    EXPECT_EQ(lowWord(a), 0x401234u);
    DbkProcAddr_t at = addrOf(0x401240);
    ASSERT_EQ(api->getCompUnitIndex(&at, &word), S_OK);
    EXPECT_EQ(word, 6);
    ASSERT_EQ(api->getFileCnt(&word), S_OK);
    EXPECT_EQ(word, 14);
    char file[] = "a.pas";
    ASSERT_EQ(api->getFileIndex(file, &word), S_OK);
    EXPECT_EQ(word, 2);
    LPSTR fileName = nullptr;
    ASSERT_EQ(api->getFileName(2, &fileName), S_OK);
    EXPECT_STREQ(fileName, "a.pas");
    BOOL hasInfo = 0;
    ASSERT_EQ(api->hasDbgInfo(&hasInfo), S_OK);
    EXPECT_EQ(hasInfo, 1);
    DbkLinkUnitId_t id = 0;
    ASSERT_EQ(api->linkUnitId(&id), S_OK);
    EXPECT_EQ(id, 9u);
    LPSTR module = nullptr;
    ASSERT_EQ(api->moduleName(&module), S_OK);
    ASSERT_NE(module, nullptr) << "a string of length 1 is the empty one, not null";
    EXPECT_STREQ(module, "");
    LPSTR path = nullptr;
    uint32_t age = 0;
    ASSERT_EQ(api->pathName(&path, &age), S_OK);
    EXPECT_STREQ(path, "c:\\app\\a.exe");
    EXPECT_EQ(age, 0x5A5Au);
    char other[] = "b.pas";
    ASSERT_EQ(api->setFileName(2, other), S_OK);
    LPSTR syms = nullptr;
    ASSERT_EQ(api->symFileNames(&syms), S_OK);
    EXPECT_STREQ(syms, "a.rsm");
    EXPECT_STREQ(name, "domain") << "earlier strings stay valid while the proxy lives";
    ASSERT_EQ(api->setClntOps(nullptr), S_OK) << "kept locally, nothing sent";
    ASSERT_EQ(api->appDomainInfo(nullptr, nullptr), S_OK);
    ASSERT_EQ(api->pathName(nullptr, nullptr), S_OK);
    ASSERT_EQ(api->baseAddress(nullptr), S_OK);
    ASSERT_EQ(api->linkUnitId(&id), S_OK);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(capture->conditions().empty());
}

TEST_F(LinkUnitProxy, IteratorsOfALinkUnitCarryTheirRecords) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(50, 112);
        p.sendReply(0, u32le(3));
        p.expectRequest(50, 108);
        p.sendReply(0, u32le(4));
        p.expectRequest(50, 106, u32le(2));
        p.sendReply(0, u32le(5));
        p.expectRequest(50, 108);
        p.sendReply(0, u32le(0));
        p.expectRequest(3, 70, u32le(3));
        p.sendReply(0, u32le(2) + str("Foo") + addrBytes(0x1000) + u32le(0x20) + u32le(1) + str("Bar") +
                           addrBytes(0x1020) + u32le(0x30) + u32le(2));
        p.expectRequest(3, 71, u32le(4));
        p.sendReply(0);
        p.expectRequest(4, 34, u32le(2));
        p.sendReply(0, u32le(1) + str("Unit1") + u32le(0) + u32le(3) + u32le(5));
        p.expectRequest(4, 35, u32le(1));
        p.sendReply(0);
        p.expectRequest(5, 32, u32le(2));
        p.sendReply(0,
                    u32le(2) + str("e1") + u32le(1) + u32le(2) + u32le(3) + str("e2") + u32le(4) + u32le(5) + u32le(6));
        p.expectRequest(5, 33, u32le(2));
        p.sendReply(0);
        p.expectRequest(5, 32, u32le(2));
        p.sendReply(0, u32le(1) + str("e3") + u32le(7) + u32le(8) + u32le(9));
        p.expectRequest(6, 101, u32le(3));
        p.sendReply(0);
    });
    IDbkLinkUnit* api = makeLinkUnit();
    IDbkFuncEntries* funcs = nullptr;
    IDbkCompUnits* units = nullptr;
    IDbkCompUnitEntries* entries = nullptr;
    ASSERT_EQ(api->getFuncEntries(&funcs), S_OK);
    ASSERT_EQ(api->getCompUnits(&units), S_OK);
    ASSERT_EQ(api->getCompUnitEntries(2, &entries), S_OK);
    ASSERT_NE(dynamic_cast<LP_IDbkFuncEntries*>(funcs), nullptr);
    ASSERT_NE(dynamic_cast<LP_IDbkCompUnits*>(units), nullptr);
    ASSERT_NE(dynamic_cast<LP_IDbkCompUnitEntries*>(entries), nullptr);
    IDbkCompUnits* noUnits = reinterpret_cast<IDbkCompUnits*>(8);
    ASSERT_EQ(api->getCompUnits(&noUnits), S_OK);
    EXPECT_EQ(noUnits, nullptr);

    DbkFuncEntry f[3] = {};
    int32_t n = 0;
    ASSERT_EQ(funcs->next(f, 3, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(f[1].name, "Bar");
    EXPECT_EQ(lowWord(f[1].addr), 0x1020u);
    EXPECT_EQ(f[1].size, 0x30u);
    EXPECT_EQ(f[1].flags, 2u);
    EXPECT_EQ(f[2].name, nullptr) << "nothing beyond the copied records";
    ASSERT_EQ(funcs->skip(4), S_OK);
    DbkCompUnit u[2] = {};
    ASSERT_EQ(units->next(u, 2, &n), S_OK);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(u[0].compUnitName, "Unit1");
    EXPECT_EQ(u[0].indexOfFirstSourceFile, 3);
    EXPECT_EQ(u[0].indexOfLastSourceFile, 5);
    ASSERT_EQ(units->skip(1), S_OK);
    DbkCompUnitEntry e[2] = {};
    ASSERT_EQ(entries->next(e, 2, &n), S_OK);
    EXPECT_STREQ(e[1].name, "e2");
    EXPECT_EQ(e[1].words[2], 6u);
    ASSERT_EQ(entries->skip(2), S_OK);
    ASSERT_EQ(entries->next(nullptr, 2, &n), S_OK) << "read and dropped without an array";
    EXPECT_EQ(n, 1);
    auto* plain = static_cast<IDbkIterator*>(proxyObjFactory().make_LP_IDbkIterator(conn, 6, "LP_IDbkIterator"));
    ASSERT_EQ(plain->skip(3), S_OK);
    EXPECT_EQ(peer.join(), "");
    EXPECT_TRUE(capture->conditions().empty());
    funcs->Release();
    units->Release();
    entries->Release();
}

TEST_F(LinkUnitProxy, MoreRecordsThanAskedForStoreNothingAndFailTheConnection) {
    connect("LIVE", [](ScriptedPeer& p) {
        p.expectRequest(3, 34, u32le(1));
        p.sendReply(0, u32le(2) + str("Unit1") + u32le(0) + u32le(0) + u32le(0));
    });
    auto* units = static_cast<IDbkCompUnits*>(proxyObjFactory().make_LP_IDbkCompUnits(conn, 3, "LP_IDbkCompUnits"));
    DbkCompUnit u[1] = {};
    int32_t n = 77;
    EXPECT_EQ(units->next(u, 1, &n), NOT_CONNECTED);
    EXPECT_EQ(u[0].compUnitName, nullptr);
    EXPECT_EQ(n, 77);
    EXPECT_TRUE(conn->isBroken());
    EXPECT_EQ(peer.join(), "");
    ASSERT_FALSE(capture->conditions().empty());
    EXPECT_EQ(capture->conditions()[0], "nCopied <= nMax");
}

}  // namespace
