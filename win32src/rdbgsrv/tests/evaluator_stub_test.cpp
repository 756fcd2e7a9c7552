// The served evaluator and inspector: the real proxies drive a worker serving the scripted
// kernel, the kernel's evaluator callbacks reach the client's callbacks (with nested requests
// inside them), and raw requests show the bytes of the replies and callbacks.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DbkMethodCodes.h"
#include "EvaluatorSession.h"

namespace {

TEST(EvaluatorCodes, EveryServedCodeIsTheProtocolsCode) {
    struct Row {
        const char* intf;
        const char* method;
        uint32_t code;
    };
    const Row rows[] = {
        {"IDbkCompUnitEntries", "next", 32},
        {"IDbkCompUnitEntries", "skip", 33},
        {"IDbkCompUnits", "next", 34},
        {"IDbkCompUnits", "skip", 35},
        {"IDbkEvaluator", "evalCondition", 59},
        {"IDbkEvaluator", "evalTy", 60},
        {"IDbkEvaluator", "evaluate", 61},
        {"IDbkEvaluator", "getLinkUnitIds", 62},
        {"IDbkEvaluator", "getRootScopes", 63},
        {"IDbkEvaluator", "getScopeInfo", 64},
        {"IDbkEvaluator", "isClassDerived", 65},
        {"IDbkEvaluator", "modify", 66},
        {"IDbkEvaluator", "newInsp", 67},
        {"IDbkEvaluatorClntOps", "ntfyLinkUnitDelta", 68},
        {"IDbkEvaluatorClntOps", "ntfyRootScopeDelta", 69},
        {"IDbkFuncEntries", "next", 70},
        {"IDbkFuncEntries", "skip", 71},
        {"IDbkInspect", "address", 72},
        {"IDbkInspect", "baseCount", 73},
        {"IDbkInspect", "bindToLocation", 74},
        {"IDbkInspect", "changeInspectValue", 75},
        {"IDbkInspect", "changePropertyValue", 76},
        {"IDbkInspect", "delInsp", 77},
        {"IDbkInspect", "errStr", 78},
        {"IDbkInspect", "flags", 79},
        {"IDbkInspect", "getBaseInfo", 80},
        {"IDbkInspect", "getMember", 81},
        {"IDbkInspect", "getMeth", 82},
        {"IDbkInspect", "getProperty", 83},
        {"IDbkInspect", "inspRc", 84},
        {"IDbkInspect", "inspectRangeStartIndex", 85},
        {"IDbkInspect", "inspkind", 86},
        {"IDbkInspect", "memberCount", 87},
        {"IDbkInspect", "methodCount", 88},
        {"IDbkInspect", "objectSourcePos", 89},
        {"IDbkInspect", "originalString", 90},
        {"IDbkInspect", "propertyCount", 91},
        {"IDbkInspect", "refreshInspector", 92},
        {"IDbkInspect", "resultsAvailable", 93},
        {"IDbkInspect", "setDisplayFlags", 94},
        {"IDbkInspect", "setInspectRange", 95},
        {"IDbkInspect", "subInsp", 96},
        {"IDbkInspect", "titleLine", 97},
        {"IDbkInspect", "typeName", 98},
        {"IDbkInspect", "value", 99},
        {"IDbkInspect", "verifyInspector", 100},
        {"IDbkIterator", "skip", 101},
        {"IDbkLinkUnit", "appDomainInfo", 102},
        {"IDbkLinkUnit", "baseAddress", 103},
        {"IDbkLinkUnit", "entryPoint", 104},
        {"IDbkLinkUnit", "findEntryPointAddr", 105},
        {"IDbkLinkUnit", "getCompUnitEntries", 106},
        {"IDbkLinkUnit", "getCompUnitIndex", 107},
        {"IDbkLinkUnit", "getCompUnits", 108},
        {"IDbkLinkUnit", "getFileCnt", 109},
        {"IDbkLinkUnit", "getFileIndex", 110},
        {"IDbkLinkUnit", "getFileName", 111},
        {"IDbkLinkUnit", "getFuncEntries", 112},
        {"IDbkLinkUnit", "hasDbgInfo", 113},
        {"IDbkLinkUnit", "linkUnitId", 114},
        {"IDbkLinkUnit", "moduleName", 115},
        {"IDbkLinkUnit", "pathName", 116},
        {"IDbkLinkUnit", "setClntOps", 117},
        {"IDbkLinkUnit", "setFileName", 118},
        {"IDbkLinkUnit", "symFileNames", 119},
        {"IDbkLinkUnitClntOps", "ntfyCompUnitDelta", 120},
        {"IDbkRemote", "marshal", 180},
        {"IDbkScopeInfo", "getItemCount", 181},
        {"IDbkScopeInfo", "getItemIter", 182},
        {"IDbkScopeInfo", "getLinkUnitId", 183},
        {"IDbkScopeInfo", "getName", 184},
        {"IDbkScopeInfo", "getParent", 185},
        {"IDbkScopeInfo", "getSubScopes", 186},
        {"IDbkScopeInfo", "getSummary", 187},
        {"IDbkScopeItemIter", "count", 188},
        {"IDbkScopeItemIter", "get", 189},
    };
    for (const Row& r : rows) EXPECT_EQ(dbkMethodCode(r.intf, r.method), r.code) << r.intf << "::" << r.method;
}

using ServedEvaluator = EvaluatorSession;

TEST_F(ServedEvaluator, EvaluationsCarryTheirThreadTheirBuffersAndEveryOut) {
    start();
    IDbkThread* thread20 = nullptr;
    ASSERT_EQ(proc->getThread(20, &thread20), S_OK);
    char expr[] = "a+b", options[] = "opts";
    char result[32], type[16];
    int32_t canModify = 0, size = 0, evalResult = 0;
    DbkProcAddr_t addr{};
    CodePos cp{3, 17, 2};
    ASSERT_EQ(evaluator->evaluate(thread, expr, result, sizeof result, &canModify, 1, &cp, options, &addr, &size, type,
                                  sizeof type, &evalResult),
              S_OK);
    EXPECT_STREQ(result, "value of a+b");
    EXPECT_STREQ(type, "Integer");
    EXPECT_EQ(canModify, 1);
    EXPECT_EQ(addr.form, 1u);
    EXPECT_EQ(formWord(addr), 0x4000u);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(evalResult, 7);
    EXPECT_TRUE(logHas("evaluate thread=10 expr=a+b n=32 side=1 pos=3/17/2 options=opts t=16 type=given"));

    // A small result buffer holds what the kernel could write; no type buffer, no type text.
    std::memset(type, 'x', sizeof type);
    ASSERT_EQ(
        evaluator->evaluate(thread20, expr, result, 4, &canModify, 0, &cp, options, &addr, &size, type, 0, &evalResult),
        S_OK);
    EXPECT_STREQ(result, "val");
    EXPECT_EQ(type[0], 'x');
    EXPECT_TRUE(logHas("evaluate thread=20 expr=a+b n=4 side=0 pos=3/17/2 options=opts t=0 type=null"));

    char value[] = "5", out[16];
    ASSERT_EQ(evaluator->modify(thread20, value, out, sizeof out, &evalResult), S_OK);
    EXPECT_STREQ(out, "set 5");
    EXPECT_EQ(evalResult, 3);
    EXPECT_TRUE(logHas("modify thread=20 value=5 n=16"));

    ASSERT_EQ(evaluator->evalCondition(thread, expr, out, sizeof out, &evalResult), S_OK);
    EXPECT_STREQ(out, "cond a+b");
    EXPECT_EQ(evalResult, 1);
    EXPECT_TRUE(logHas("evalCondition thread=10 expr=a+b n=16"));
}

TEST_F(ServedEvaluator, KindLinkUnitIdsAndClassDerivation) {
    start();
    DbkEvalTy_t kind{};
    ASSERT_EQ(evaluator->evalTy(&kind), S_OK);
    EXPECT_EQ(uint32_t(kind), 4u);
    DbkLinkUnitId_t ids[3];
    std::memset(ids, 0xFF, sizeof ids);
    int32_t n = 0;
    ASSERT_EQ(evaluator->getLinkUnitIds(ids, 3, &n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::vector<DbkLinkUnitId_t>(ids, ids + 3), (std::vector<DbkLinkUnitId_t>{3, 4, 0}));
    EXPECT_TRUE(logHas("getLinkUnitIds max=3"));
    char tobject[] = "TObject", tfoo[] = "TFoo";
    uint32_t derived = 9;
    ASSERT_EQ(evaluator->isClassDerived(tobject, tfoo, &derived), S_OK);
    EXPECT_EQ(derived, 1u);
    ASSERT_EQ(evaluator->isClassDerived(tfoo, tobject, &derived), S_OK);
    EXPECT_EQ(derived, 0u);
    EXPECT_TRUE(logHas("isClassDerived TFoo TObject"));
}

// The inspector's outs of one kind each, called through a proxy.
template <class T>
std::function<HRESULT(IDbkInspect*, uint32_t&)> wordOf(HRESULT (DBK_CALL IDbkInspect::*op)(T*)) {
    return [op](IDbkInspect* i, uint32_t& out) {
        T v{};
        HRESULT r = (i->*op)(&v);
        out = uint32_t(v);
        return r;
    };
}

TEST_F(ServedEvaluator, InspectorsAnswerEveryOutAndTextsNeverGoMissing) {
    start();
    char expr[] = "pt", none[] = "none";
    CodePos cp{3, 17, 2};
    IDbkInspect *insp = nullptr, *again = nullptr, *nothing = reinterpret_cast<IDbkInspect*>(1);
    ASSERT_EQ(evaluator->newInsp(thread, expr, &cp, 2, &insp), S_OK);
    ASSERT_NE(insp, nullptr);
    EXPECT_TRUE(logHas("newInsp thread=10 expr=pt pos=3/17/2 frame=2"));
    // The kernel hands out the same inspector again: the same stub serves it.
    ASSERT_EQ(evaluator->newInsp(thread, expr, &cp, 2, &again), S_OK);
    EXPECT_EQ(srvIdOf(again), srvIdOf(insp));
    EXPECT_EQ(evaluator->newInsp(thread, none, &cp, 0, &nothing), HRESULT(0xE0000009u));
    EXPECT_EQ(nothing, nullptr);

    struct WordRow {
        const char* name;
        std::function<HRESULT(IDbkInspect*, uint32_t&)> call;
        uint32_t want;
    };
    const WordRow words[] = {
        {"inspkind", wordOf(&IDbkInspect::inspkind), 2},
        {"flags", wordOf(&IDbkInspect::flags), 0x11},
        {"memberCount", wordOf(&IDbkInspect::memberCount), 3},
        {"propertyCount", wordOf(&IDbkInspect::propertyCount), 4},
        {"methodCount", wordOf(&IDbkInspect::methodCount), 5},
        {"baseCount", wordOf(&IDbkInspect::baseCount), 6},
        {"inspRc", wordOf(&IDbkInspect::inspRc), 7},
        {"inspectRangeStartIndex", wordOf(&IDbkInspect::inspectRangeStartIndex), 8},
        {"verifyInspector", wordOf(&IDbkInspect::verifyInspector), 9},
        {"bindToLocation", wordOf(&IDbkInspect::bindToLocation), 10},
    };
    for (const WordRow& w : words) {
        uint32_t got = 0;
        EXPECT_EQ(w.call(insp, got), S_OK) << w.name;
        EXPECT_EQ(got, w.want) << w.name;
    }

    // Texts the kernel points at, writes into the offered buffer, or leaves out; a failed call
    // still sends one.
    struct TextRow {
        const char* name;
        HRESULT (DBK_CALL IDbkInspect::*op)(LPSTR*);
        HRESULT result;
        const char* want;
    };
    const TextRow texts[] = {
        {"titleLine", &IDbkInspect::titleLine, S_OK, "pt: TPoint"},
        {"typeName", &IDbkInspect::typeName, S_OK, "TPoint class"},
        {"address", &IDbkInspect::address, S_OK, ""},
        {"value", &IDbkInspect::value, S_OK, "(1, 2)"},
        {"originalString", &IDbkInspect::originalString, S_OK, "top"},
        {"errStr", &IDbkInspect::errStr, HRESULT(0xE000000Bu), ""},
    };
    for (const TextRow& t : texts) {
        LPSTR got = nullptr;
        EXPECT_EQ((insp->*t.op)(&got), t.result) << t.name;
        ASSERT_NE(got, nullptr) << t.name;
        EXPECT_STREQ(got, t.want) << t.name;
    }

    LPSTR name = nullptr, type = nullptr, value = nullptr;
    DbkProcAddr_t addr{};
    InspectItemFlags_t flags{};
    DbkVarTy_t varType{};
    int32_t rc = 0;
    ASSERT_EQ(insp->getMember(2, &name, &type, &value, &addr, &flags, &varType, &rc), S_OK);
    EXPECT_STREQ(name, "X");
    EXPECT_STREQ(type, "Integer");
    EXPECT_STREQ(value, "");
    EXPECT_EQ(formWord(addr), 0x502u);
    EXPECT_EQ(uint32_t(flags), 0x21u);
    EXPECT_EQ(uint32_t(varType), 2u);
    EXPECT_EQ(rc, 14);
    ASSERT_EQ(insp->getMeth(1, &name, &type, &value, &addr, &flags, &rc), S_OK);
    EXPECT_STREQ(name, "Move");
    EXPECT_STREQ(type, "procedure");
    EXPECT_STREQ(value, "@Move");
    EXPECT_EQ(formWord(addr), 0x601u);
    EXPECT_EQ(uint32_t(flags), 0x22u);
    EXPECT_EQ(rc, 15);
    ASSERT_EQ(insp->getProperty(0, &name, &type, &value, &flags, &rc), S_OK);
    EXPECT_STREQ(name, "Len");
    EXPECT_STREQ(type, "");
    EXPECT_STREQ(value, "5");
    EXPECT_EQ(uint32_t(flags), 0x23u);
    EXPECT_EQ(rc, 16);
    EXPECT_TRUE(logHas("insp top getMember 2"));

    int32_t base[6] = {};
    ASSERT_EQ(insp->getBaseInfo(1, &name, &base[0], &base[1], &base[2], &base[3], &base[4], &base[5]), S_OK);
    EXPECT_STREQ(name, "TBase");
    EXPECT_EQ(std::vector<int32_t>(base, base + 6), (std::vector<int32_t>{11, 12, 13, 14, 15, 16}));

    char nine[] = "9";
    ASSERT_EQ(insp->changeInspectValue(1, nine, &rc), S_OK);
    EXPECT_EQ(rc, 12);
    ASSERT_EQ(insp->changePropertyValue(2, nine, &rc), S_OK);
    EXPECT_EQ(rc, 13);
    EXPECT_TRUE(logHas("insp top changeInspectValue 1 9"));
    EXPECT_TRUE(logHas("insp top changePropertyValue 2 9"));

    InspectDisplayFlags_t old{};
    ASSERT_EQ(insp->setDisplayFlags(InspectDisplayFlags_t(8), &old), S_OK);
    EXPECT_EQ(uint32_t(old), 5u);
    ASSERT_EQ(insp->setDisplayFlags(InspectDisplayFlags_t(9), &old), S_OK);
    EXPECT_EQ(uint32_t(old), 8u);
    ASSERT_EQ(insp->setInspectRange(4, 10), S_OK);
    EXPECT_TRUE(logHas("insp top setInspectRange 4 10"));
    CodePos at{};
    ASSERT_EQ(insp->objectSourcePos(&at), S_OK);
    EXPECT_EQ(at.file_index, 1u);
    EXPECT_EQ(at.line_no, 2u);
    EXPECT_EQ(at.symtab_no, 3u);

    for (auto op : {&IDbkInspect::resultsAvailable, &IDbkInspect::refreshInspector, &IDbkInspect::delInsp})
        EXPECT_EQ((insp->*op)(), S_OK);
    EXPECT_TRUE(logHas("insp top resultsAvailable"));
    EXPECT_TRUE(logHas("insp top refreshInspector"));
    EXPECT_TRUE(logHas("insp top delInsp"));

    // A sub-inspector is served by a stub of its own; none gives 0.
    IDbkInspect* sub = nullptr;
    ASSERT_EQ(insp->subInsp(1, 2, &sub), S_OK);
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(srvIdOf(sub), srvIdOf(insp));
    LPSTR subName = nullptr;
    ASSERT_EQ(sub->originalString(&subName), S_OK);
    EXPECT_STREQ(subName, "sub");
    IDbkInspect* noSub = reinterpret_cast<IDbkInspect*>(1);
    EXPECT_EQ(insp->subInsp(0, -1, &noSub), HRESULT(0xE0000009u));
    EXPECT_EQ(noSub, nullptr);
    EXPECT_TRUE(logHas("insp top subInsp 1 2"));
}

// The client's side of the evaluator's and link unit's callbacks.
class LinkUnitClient : public IDbkLinkUnitClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyCompUnitDelta(uint32_t word1, LPSTR text, uint32_t word2, uint32_t* out) override {
        deltas.push_back(std::to_string(word1) + "|" + text + "|" + std::to_string(word2));
        *out = 99;
        return HRESULT(83);
    }
    std::vector<std::string> deltas;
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
                                       IDbkLinkUnitClntOps** ops) override {
        linkUnits.push_back(std::to_string(id) + (added ? "+" : "-") + (hasDbgInfo ? "d" : ""));
        // A request of the client's own before it answers.
        DbkEvalTy_t kind{};
        nestedResult = evaluator ? evaluator->evalTy(&kind) : E_FAIL;
        nestedKind = uint32_t(kind);
        *ops = &linkUnitClient;
        return HRESULT(82);
    }
    HRESULT DBK_CALL ntfyRootScopeDelta(BOOL isAdd) override {
        rootScopes.push_back(isAdd);
        return HRESULT(81);
    }
    IDbkEvaluator* evaluator = nullptr;
    LinkUnitClient linkUnitClient;
    std::vector<std::string> linkUnits;
    std::vector<BOOL> rootScopes;
    HRESULT nestedResult = E_FAIL;
    uint32_t nestedKind = 0;
};

class EvaluatorAnnouncingProcClient : public ProcClient {
public:
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t kind, BOOL added, IDbkEvaluatorClntOps** ops) override {
        announced.push_back(std::to_string(kind) + (added ? "+" : "-"));
        *ops = &evaluatorClient;
        return HRESULT(43);
    }
    EvaluatorClient evaluatorClient;
    std::vector<std::string> announced;
};

TEST_F(ServedEvaluator, TheKernelsEvaluatorCallbacksReachTheClientsCallbacks) {
    EvaluatorAnnouncingProcClient procClient;
    start(&procClient);
    procClient.evaluatorClient.evaluator = evaluator;
    auto evaluateExpr = [&](const char* text) {
        std::string e = text;
        char result[16];
        int32_t canModify = 0, size = 0, evalResult = 0;
        DbkProcAddr_t addr{};
        CodePos cp{};
        return evaluator->evaluate(thread, e.data(), result, sizeof result, &canModify, 0, &cp, nullptr, &addr, &size,
                                   nullptr, 0, &evalResult);
    };
    ASSERT_EQ(evaluateExpr("announce"), S_OK);
    EXPECT_EQ(procClient.announced, (std::vector<std::string>{"0+"}));
    EXPECT_TRUE(logHas("ntfyEvaluatorDelta result=43 ops=given"));

    ASSERT_EQ(evaluateExpr("rootscope"), S_OK);
    EXPECT_EQ(procClient.evaluatorClient.rootScopes, (std::vector<BOOL>{TRUE}));
    EXPECT_TRUE(logHas("ntfyRootScopeDelta result=81"));

    // The new link unit's stub takes its interface from the evaluator's process; the client's
    // nested request is served before its answer.
    ASSERT_EQ(evaluateExpr("linkunit"), S_OK);
    EXPECT_EQ(procClient.evaluatorClient.linkUnits, (std::vector<std::string>{"3+d"}));
    EXPECT_EQ(procClient.evaluatorClient.nestedResult, S_OK);
    EXPECT_EQ(procClient.evaluatorClient.nestedKind, 4u);
    EXPECT_TRUE(logHas("getLinkUnit 3"));
    EXPECT_TRUE(logHas("ntfyLinkUnitDelta result=82 ops=given"));

    // The link unit announced that way later receives its own callback.
    ASSERT_EQ(evaluateExpr("compunit"), S_OK);
    EXPECT_EQ(procClient.evaluatorClient.linkUnitClient.deltas, (std::vector<std::string>{"5|unit1.pas|6"}));
    EXPECT_TRUE(logHas("ntfyCompUnitDelta result=83 out=99"));
}

// The bytes of the evaluator's and inspector's requests, replies and callbacks.
TEST(ServedEvaluatorWire, RequestsRepliesAndCallbacksCarryTheirBytes) {
    WorkerProcess w;
    RawClient c(w.port(), 7);
    c.eventHandshake();
    // Process 1 with client-ops id 9 is stub 2; its evaluator stub 3, its thread 10 stub 4.
    c.request(1, 190, u32le(9) + u32le(0) + u32le(1) + u32le(0) + str("") + u32le(1));
    c.expectReply(0, u32le(1) + u32le(2));
    c.request(2, 143, u32le(0));
    c.expectReply(0, u32le(3));
    c.request(2, 152, u32le(10));
    c.expectReply(0, u32le(4));

    // Buffers of size 0: the empty string for each text, after every numeric out.
    c.request(3, 59, u32le(4) + str("c") + u32le(0));
    c.expectReply(0, u32le(1) + str(""));
    c.request(3, 61, u32le(4) + str("e") + u32le(0) + u32le(1) + pos(3, 17, 2) + str("o") + u32le(0));
    c.expectReply(0, u32le(1) + formAddrBytes(1, 0x4000) + u32le(4) + u32le(7) + str("") + str(""));
    EXPECT_TRUE(w.logHas("evaluate thread=10 expr=e n=0 side=1 pos=3/17/2 options=o t=0 type=null"));
    c.request(3, 61, u32le(4) + str("e") + u32le(6) + u32le(0) + pos(0, 0, 0) + str("") + u32le(3));
    c.expectReply(0, u32le(1) + formAddrBytes(1, 0x4000) + u32le(4) + u32le(7) + str("value") + str("In"));
    c.request(3, 66, u32le(4) + str("v") + u32le(16));
    c.expectReply(0, u32le(3) + str("set v"));
    EXPECT_TRUE(w.logHas("modify thread=10 value=v n=16"));
    // A thread id that names no thread stub gives the kernel no thread.
    c.request(3, 66, u32le(2) + str("v") + u32le(0));
    c.expectReply(0, u32le(3) + str(""));
    EXPECT_TRUE(w.logHas("modify thread=none value=v n=0"));
    c.request(3, 60);
    c.expectReply(0, u32le(4));
    c.request(3, 62, u32le(3));
    c.expectReply(0, u32le(2) + u32le(3) + u32le(4) + u32le(0));
    c.request(3, 65, str("TObject") + str("TFoo"));
    c.expectReply(0, u32le(1));

    // Scope ids: every entry of the array, a new id each time, both working.
    c.request(3, 63, u32le(4));
    c.expectReply(0, u32le(2) + u32le(1) + u32le(2) + u32le(0) + u32le(0));
    c.request(3, 63, u32le(4));
    c.expectReply(0, u32le(2) + u32le(3) + u32le(4) + u32le(0) + u32le(0));
    c.request(3, 64, u32le(1));
    c.expectReply(0, u32le(5));
    c.request(3, 64, u32le(3));
    c.expectReply(0, u32le(5));
    c.request(3, 64, u32le(4));
    c.expectReply(0, u32le(6));
    EXPECT_TRUE(w.logHas("getScopeInfo Other"));

    // The inspector: texts by the text-out rule, the member's outs in their order.
    c.request(3, 67, u32le(4) + str("pt") + pos(3, 17, 2) + u32le(2));
    c.expectReply(0, u32le(7));
    c.request(3, 67, u32le(4) + str("pt") + pos(3, 17, 2) + u32le(2));
    c.expectReply(0, u32le(7));
    c.request(3, 67, u32le(4) + str("none") + pos(0, 0, 0) + u32le(0));
    c.expectReply(0xE0000009u, u32le(0));
    c.request(7, 97);
    c.expectReply(0, str("pt: TPoint"));
    c.request(7, 72);
    c.expectReply(0, str(""));
    c.request(7, 78);
    c.expectReply(0xE000000Bu, str(""));
    c.request(7, 98);
    c.expectReply(0, str("TPoint class"));
    c.request(7, 81, u32le(2));
    c.expectReply(0,
                  str("X") + str("Integer") + str("") + formAddrBytes(1, 0x502) + u32le(0x21) + u32le(2) + u32le(14));
    c.request(7, 82, u32le(1));
    c.expectReply(0, str("Move") + str("procedure") + str("@Move") + formAddrBytes(1, 0x601) + u32le(0x22) + u32le(15));
    c.request(7, 83, u32le(0));
    c.expectReply(0, str("Len") + str("") + str("5") + u32le(0x23) + u32le(16));
    c.request(7, 80, u32le(1));
    c.expectReply(0, str("TBase") + u32le(11) + u32le(12) + u32le(13) + u32le(14) + u32le(15) + u32le(16));
    c.request(7, 75, u32le(1) + str("9"));
    c.expectReply(0, u32le(12));
    c.request(7, 94, u32le(8));
    c.expectReply(0, u32le(5));
    c.request(7, 95, u32le(4) + u32le(10));
    c.expectReply(0);
    c.request(7, 89);
    c.expectReply(0, pos(1, 2, 3));
    c.request(7, 87);
    c.expectReply(0, u32le(3));
    c.request(7, 96, u32le(1) + u32le(2));
    c.expectReply(0, u32le(8));

    // The evaluator announced by its process gets stub 9 and the client's id 21; the link unit
    // it announces stub 10 and the client's id 22, which its own callback then addresses.
    c.request(3, 61, u32le(4) + str("announce") + u32le(0) + u32le(0) + pos(0, 0, 0) + str("") + u32le(0));
    Bytes delta = u32le(9) + u32le(173) + u32le(0) + u32le(1) + u32le(9);
    c.api.expect(delta + u32le(uint32_t(delta.size())), "ntfyEvaluatorDelta");
    c.api.send(u32le(0) + u32le(43) + u32le(21));
    c.expectReply(0, u32le(1) + formAddrBytes(1, 0x4000) + u32le(4) + u32le(7) + str("") + str(""));
    c.request(3, 61, u32le(4) + str("linkunit") + u32le(0) + u32le(0) + pos(0, 0, 0) + str("") + u32le(0));
    Bytes unit = u32le(21) + u32le(68) + u32le(3) + u32le(1) + u32le(1) + u32le(10);
    c.api.expect(unit + u32le(uint32_t(unit.size())), "ntfyLinkUnitDelta");
    c.api.send(u32le(0) + u32le(82) + u32le(22));
    c.expectReply(0, u32le(1) + formAddrBytes(1, 0x4000) + u32le(4) + u32le(7) + str("") + str(""));
    EXPECT_TRUE(w.logHas("ntfyLinkUnitDelta result=82 ops=given"));
    c.request(3, 61, u32le(4) + str("rootscope") + u32le(0) + u32le(0) + pos(0, 0, 0) + str("") + u32le(0));
    Bytes scopes = u32le(21) + u32le(69) + u32le(1);
    c.api.expect(scopes + u32le(uint32_t(scopes.size())), "ntfyRootScopeDelta");
    c.api.send(u32le(0) + u32le(81));
    c.expectReply(0, u32le(1) + formAddrBytes(1, 0x4000) + u32le(4) + u32le(7) + str("") + str(""));
    EXPECT_TRUE(w.logHas("ntfyRootScopeDelta result=81"));
    c.request(3, 61, u32le(4) + str("compunit") + u32le(0) + u32le(0) + pos(0, 0, 0) + str("") + u32le(0));
    Bytes comp = u32le(22) + u32le(120) + u32le(5) + str("unit1.pas") + u32le(6);
    c.api.expect(comp + u32le(uint32_t(comp.size())), "ntfyCompUnitDelta");
    c.api.send(u32le(0) + u32le(83) + u32le(99));
    c.expectReply(0, u32le(1) + formAddrBytes(1, 0x4000) + u32le(4) + u32le(7) + str("") + str(""));
    EXPECT_TRUE(w.logHas("ntfyCompUnitDelta result=83 out=99"));
    // The link unit's stub serves the kernel's link unit 3.
    c.request(10, 114);
    c.expectReply(0, u32le(3));
}

}  // namespace
