// Managed values over the recording client: Main's locals of the fake program (a = 255, s, p a
// Point, cells 3 x 4 of Points, o a boxed 7, acc = Read | Write, box a Box<int>, the static count),
// how each is fetched, reached again by rules after the debuggee ran, assigned, and dispatched.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "ManagedThreadFixtures.h"
#include "SigFormat.h"
#include "ValIRule.h"
#include "WMCAggrVal.h"
#include "WMCCallVals.h"
#include "WMCPCntrlCmd.h"
#include "WMCSingleVals.h"
#include "WireBytes.h"

// Named, not anonymous: the test files share unity batches.
namespace valuestest {

using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t pointTok = 0x02000003, boxTok = 0x02000004, accessTok = 0x02000005;
constexpr uint32_t xTok = 0x04000001, yTok = 0x04000002, valueTok = 0x04000003, enumTok = 0x04000004,
                   countTok = 0x04000005;
constexpr uint32_t refused = 0xE0000009u;
constexpr uint32_t osTid = 0x77;
constexpr uint32_t noRef = 0xFFFFFFFFu;

// Signatures of Main's locals.
const Bytes pointSig = {0x11, 0x0C};                          // VALUETYPE Point (TypeDef row 3)
const Bytes cellsSig = {0x14, 0x11, 0x0C, 0x02, 0x00, 0x00};  // Point[,]
const Bytes accessSig = {0x11, 0x14};                         // VALUETYPE Access (row 5)
const Bytes boxSig = {0x15, 0x12, 0x10, 0x01, 0x08};          // Box`1<Int32>

class ValuesTest : public ManagedThreadTest {
protected:
    void SetUp() override {
        ManagedThreadTest::SetUp();
        p->stack = {func};
        p->valueSerial = 7;
        eng = new ExprEngUnderTest(cs);
        eng->thread = thread;
        eng->module = module;
        eng->fEvalId = 4;
        csTest->engine = eng;
        pid = p->kernelProcId();
        point = addValueClass("Point", pointTok, "System.ValueType", {{"x", xTok, {0x08}}, {"y", yTok, {0x08}}});
        box = addValueClass("Box`1", boxTok, "System.Object", {{"value", valueTok, {0x13, 0x00}}});
        access = addValueClass("Access", accessTok, "System.Enum", {{"value__", enumTok, {0x08}}});
        module->addClass(cls, cls->token);
    }
    void TearDown() override {
        // Every case here is one the values meet without an internal error.
        EXPECT_EQ(log().find("Debugger Assertion Failure"), std::string::npos);
        csTest->engine = nullptr;
        delete eng;
        ManagedThreadTest::TearDown();
    }

    struct FieldDecl {
        const char* name;
        uint32_t token;
        Bytes sig;
    };
    WMCClass* addValueClass(const char* name, uint32_t tok, const char* base, std::vector<FieldDecl> fields) {
        WMCClass* c = appDom->rootNs->addClass(name, tok, module, appDom->intern(name));
        module->addClass(c, tok);
        auto* info = new WMCClassReply;
        info->className = base;
        for (const FieldDecl& f : fields) {
            kept.push_back(f.sig);
            WMCFieldRec rec;
            rec.token = f.token;
            rec.w[0] = 0x06;  // public
            rec.name = PcBlock{int32_t(std::strlen(f.name) + 1), f.name};
            rec.sig = PcBlock{int32_t(kept.back().size()), kept.back().data()};
            info->fields.push_back(rec);
        }
        c->classInfoReply = info;
        return c;
    }
    WMCFieldRec& fieldOf(WMCClass* c, size_t i) { return c->classInfoReply->fields[i]; }

    std::unique_ptr<AutoVal> local(const char* name, const Bytes& sig, uint32_t varNum) {
        WMCVarInfo info;
        info.varNum = varNum;
        info.name = name;
        info.sig = sig;
        return std::make_unique<AutoVal>(cs, thread, func, int32_t(varNum), info, 0, 1, true);
    }
    void scriptValue(uint32_t code, const Bytes& bytes, const char* msg = "", uint32_t elemTy = 0,
                     uint32_t refAddr = noRef) {
        WMCValueReply r(code);
        r.valSize = int32_t(bytes.size());
        r.value = PcBlock{int32_t(bytes.size()), bytes.data()};
        r.msg = msg;
        r.refAddr = refAddr;
        r.words[2] = elemTy;
        p->client.script(r);
    }
    void scriptCreate(uint32_t handle, uint32_t second = noRef) {
        p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0, handle, second);
    }
    void scriptDims(std::vector<uint32_t> lengths) {
        WMCDimsReply r;
        r.elemTy = 1;
        for (uint32_t l : lengths) r.elemTy *= l;
        r.lengths = lengths;
        r.lowBounds.assign(lengths.size(), 0);
        p->client.script(r);
    }
    // The function's details: its signature, no IL listing.
    void scriptFuncSig(const Bytes& sig) {
        kept.push_back(sig);
        WMCFuncReply r;
        r.sig = PcBlock{int32_t(kept.back().size()), kept.back().data()};
        p->client.script(r);
        p->client.scriptPlain(PCS_FUNC_ILDIS, refused);
    }
    // The words of a PROC_CREATE_VALI carrying the set, as the client sends it.
    Words createWords(const ValIRuleSet& rules) {
        WMCPCntrlEndPoint ep(new MessageStream);
        CmdProcCreateValI cmd(pid, rules);
        cmd.put(ep);
        const auto& bytes = static_cast<MessageStream*>(ep.stream)->written;
        Words w(bytes.size() / 4);
        std::memcpy(w.data(), bytes.data(), w.size() * 4);
        return w;
    }
    Words frameRule(uint32_t varNum, uint32_t deref, uint32_t aggr) {
        return {FROM_FRAME, osTid, 0, 1, managedCodeTok, 0, varNum, deref, aggr};
    }
    static Words cat(std::vector<Words> parts) {
        Words all;
        for (const Words& w : parts) all.insert(all.end(), w.begin(), w.end());
        return all;
    }
    static int64_t intOf(const SingleVal& v) {
        int64_t out = -999;
        if (v.elementVal) v.elementVal->toInt64(&out);
        return out;
    }

    ExprEngUnderTest* eng = nullptr;
    uint32_t pid = 0;
    WMCClass* point = nullptr;
    WMCClass* box = nullptr;
    WMCClass* access = nullptr;
    std::deque<Bytes> kept;
};

// cells[2, 1].y: the array, its element and the element's owner are reached by rules; the owner by
// one rule set of the frame slot and the flat position 9, then its field by the owner's handle.
TEST_F(ValuesTest, ArrayElementFieldThroughTheOwnersRuleSet) {
    auto cells = local("cells", cellsSig, 3);
    ArrayVal array(cs, cells.get());
    EXPECT_EQ(array.rank, 2);
    EXPECT_EQ(array.aggrTy, uint32_t(Aggr_ARRAY));
    ASSERT_NE(array.elemSigFmt, nullptr);
    EXPECT_STREQ(array.elemSigFmt->getBuf(), "Point");
    const int32_t ix[2] = {2, 1};
    ArrayItemVal item(cs, ix, &array);
    AggrVal owner(cs, item.originKind, &item);
    EXPECT_EQ(owner.aggrTy, uint32_t(Aggr_OBJECT));
    FieldVal y(cs, point, 1, &fieldOf(point, 1), &owner);

    scriptCreate(5);  // the array
    scriptDims({3, 4});
    scriptCreate(6);  // the element's owner
    scriptValue(PCS_CLASS_GET_FIELD_VAL, {21, 0, 0, 0});
    ASSERT_TRUE(y.getValue());
    EXPECT_EQ(intOf(y), 21);
    EXPECT_EQ(y.elementVal->elemTy, ELEMENT_TYPE_I4);

    auto creates = commandsOf(PCS_PROC_CREATE_VALI);
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0], cat({{PCS_PROC_CREATE_VALI, pid, 1}, frameRule(3, 1, Aggr_ARRAY)}));
    EXPECT_EQ(creates[1],
              cat({{PCS_PROC_CREATE_VALI, pid, 2}, frameRule(3, 1, Aggr_ARRAY), {FROM_ARRAY_ITEM, 9, 1, Aggr_OBJECT}}));
    EXPECT_EQ(commandsOf(PCS_ARRAY_GET_DIMS), std::vector<Words>({{PCS_ARRAY_GET_DIMS, pid, 5}}));
    EXPECT_EQ(commandsOf(PCS_CLASS_GET_FIELD_VAL),
              std::vector<Words>({{PCS_CLASS_GET_FIELD_VAL, pid, 1, 6, pointTok, yTok, 0x08, 0x06, 0}}));

    // Again at the same serial: the owner's handle is tested and kept; no rules, no dimensions.
    p->client.scriptPlain(PCS_PROC_TEST_VALI, 0, 0x11);
    scriptValue(PCS_CLASS_GET_FIELD_VAL, {21, 0, 0, 0});
    ASSERT_TRUE(y.getValue());
    EXPECT_EQ(sent(PCS_PROC_CREATE_VALI), 2u);
    EXPECT_EQ(sent(PCS_ARRAY_GET_DIMS), 1u);
    EXPECT_EQ(commandsOf(PCS_PROC_TEST_VALI).back(), Words({PCS_PROC_TEST_VALI, pid, 7, 6}));
}

// cells[2, 1].y while the runtime will not tell the array's dimensions: the element has no
// position, which the owner's rules carry for the server to refuse; the field is not read, and
// no assertion is raised, nor is another element read in its place.
TEST_F(ValuesTest, AnElementOfAnArrayWhoseDimensionsAreRefusedIsNotRead) {
    AssertCapture capture;
    auto cells = local("cells", cellsSig, 3);
    ArrayVal array(cs, cells.get());
    const int32_t ix[2] = {2, 1};
    ArrayItemVal item(cs, ix, &array);
    AggrVal owner(cs, item.originKind, &item);
    FieldVal y(cs, point, 1, &fieldOf(point, 1), &owner);
    scriptCreate(5);  // the array
    p->client.scriptPlain(PCS_ARRAY_GET_DIMS, 0xE0000009u);
    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0xE0000009u, noRef, noRef);  // the owner, refused
    EXPECT_FALSE(y.getValue());
    EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
    auto creates = commandsOf(PCS_PROC_CREATE_VALI);
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[1], cat({{PCS_PROC_CREATE_VALI, pid, 2},
                               frameRule(3, 1, Aggr_ARRAY),
                               {FROM_ARRAY_ITEM, 0xFFFFFFFFu, 1, Aggr_OBJECT}}));
    EXPECT_EQ(sent(PCS_CLASS_GET_FIELD_VAL), 0u);
}

// Flat positions are row-major over the server's dimensions, asked once per array value; a rank
// the server tells differently replaces the signature's.
TEST_F(ValuesTest, ElementPositionsAndDimensions) {
    struct Case {
        const char* what;
        Bytes sig;
        std::vector<uint32_t> lengths;
        std::vector<int32_t> ix;
        int32_t position;
        int32_t rank;
        bool rankChanged;
    };
    const std::vector<Case> cases = {
        {"3 x 4 at (2, 1)", cellsSig, {3, 4}, {2, 1}, 9, 2, false},
        {"one dimension: the index", {0x1D, 0x08}, {6}, {4}, 4, 1, false},
        {"the server's rank wins", {0x14, 0x08, 0x02, 0x00, 0x00}, {5}, {3, 1}, 3, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = local("arr", c.sig, 1);
        ArrayVal array(cs, v.get());
        array.aggrId = 5;
        ArrayItemVal item(cs, c.ix.data(), &array);
        size_t before = sent(PCS_ARRAY_GET_DIMS);
        scriptDims(c.lengths);
        setMark();
        EXPECT_EQ(item.indicesToExtent(), c.position);
        EXPECT_EQ(item.ourArrayVal->rank, c.rank);
        EXPECT_EQ(anyContains(linesSinceMark(), "rank dynamically changed 2->1"), c.rankChanged);
        EXPECT_EQ(item.indicesToExtent(), c.position);
        EXPECT_EQ(sent(PCS_ARRAY_GET_DIMS), before + 1);
    }
    // Copies of an element share its indices.
    auto cells = local("cells", cellsSig, 3);
    ArrayVal array(cs, cells.get());
    array.aggrId = 5;
    scriptDims({3, 4});
    const int32_t ix[2] = {2, 1};
    ArrayItemVal item(cs, ix, &array);
    item.indicesToExtent();
    std::unique_ptr<SingleVal> copy(item.clone());
    const int32_t other[2] = {1, 2};
    static_cast<ArrayItemVal*>(copy.get())->setIndices(other, 2);
    EXPECT_EQ(item.indicesToExtent(), 6);
}

// A reply without bytes: an aggregate type is a null reference, a scalar has no value, a reply's
// text wins. The first error stays; a boxed primitive's element value comes from the reply's
// element type; bytes that do not fit their type, a refused reply and a gone frame give no value.
TEST_F(ValuesTest, FetchedLocalsAndTheirErrors) {
    struct Case {
        const char* what;
        Bytes sig;
        const char* msg;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"a value type", pointSig, "", "null reference"},
        {"an array", {0x1D, 0x08}, "", "null reference"},
        {"an I4", {0x08}, "", "value not available"},
        {"the reply's text", {0x08}, "variable access error", "variable access error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = local("v", c.sig, 2);
        scriptValue(PCS_THREAD_GET_STACK_VAL, {}, c.msg);
        EXPECT_FALSE(v->getValue());
        EXPECT_FALSE(v->haveValue());
        EXPECT_STREQ(v->valErrStr, c.error);
    }

    auto a = local("a", {0x08}, 0);
    scriptValue(PCS_THREAD_GET_STACK_VAL, {});
    EXPECT_FALSE(a->getValue());
    scriptValue(PCS_THREAD_GET_STACK_VAL, {255, 0, 0, 0});
    ASSERT_TRUE(a->getValue());
    EXPECT_EQ(intOf(*a), 255);
    EXPECT_STREQ(a->valErrStr, "value not available");
    EXPECT_EQ(commandsOf(PCS_THREAD_GET_STACK_VAL).back(),
              Words({PCS_THREAD_GET_STACK_VAL, pid, osTid, 0, 1, 0, 8, 0}));

    auto o = local("o", {0x1C}, 5);
    scriptValue(PCS_THREAD_GET_STACK_VAL, {7, 0, 0, 0}, "", ELEMENT_TYPE_I4);
    ASSERT_TRUE(o->getValue());
    EXPECT_EQ(o->valElemTy, ELEMENT_TYPE_I4);
    EXPECT_EQ(intOf(*o), 7);
    scriptValue(PCS_THREAD_GET_STACK_VAL, {0x10, 0, 0, 0});
    ASSERT_TRUE(o->getValue());
    EXPECT_EQ(o->elementVal, nullptr);

    struct Failure {
        const char* what;
        std::function<void()> script;
        const char* error;
    };
    const std::vector<Failure> failures = {
        {"two bytes for an I4",
         [&] {
             scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 2});
         },
         "value not available"},
        {"a refused reply", [&] { p->client.scriptPlain(PCS_THREAD_GET_STACK_VAL, 0xE000000Bu); },
         "value not available"},
        {"no reply", [] {}, "value not available"},
        {"the frame is gone", [&] { p->stack = {}; }, "out of scope"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        auto v = local("a", {0x08}, 0);
        size_t before = p->client.commands.size();
        f.script();
        EXPECT_FALSE(v->getValue());
        EXPECT_FALSE(v->haveValue());
        EXPECT_EQ(v->elementVal, nullptr);
        EXPECT_STREQ(v->valErrStr, f.error);
        EXPECT_EQ(p->client.commands.size(), before + (p->stack.empty() ? 0 : 1));
    }

    std::string longText(600, 'e');
    SConstVal k(cs, ELEMENT_TYPE_I4, ElementVal(ELEMENT_TYPE_I4, 4, "\x07\0\0\0"));
    k.setValErrStr(longText.c_str());
    k.setValErrStr("later");
    EXPECT_EQ(std::string(k.valErrStr), longText.substr(0, 511));
}

// After a run an aggregate's handle is tested at its serial and, refused, made again through its
// rules; a bound handle is marked -2 and tested as such; the exception made before the run is out
// of scope.
TEST_F(ValuesTest, HandlesAfterTheDebuggeeRan) {
    auto pv = local("p", pointSig, 2);
    AggrVal obj(cs, wmcValOriginAuto, pv.get());
    scriptCreate(5);
    ASSERT_TRUE(obj.getValue());
    EXPECT_EQ(obj.aggrId, 5);
    EXPECT_EQ(commandsOf(PCS_PROC_CREATE_VALI).back(),
              cat({{PCS_PROC_CREATE_VALI, pid, 1}, frameRule(2, 1, Aggr_OBJECT)}));

    ExcptVal ex(cs, thread, point);
    EXPECT_FALSE(ex.isOutOfScope());

    p->valueSerial = 8;  // the debuggee ran
    EXPECT_TRUE(ex.isOutOfScope());
    p->client.scriptPlain(PCS_PROC_TEST_VALI, refused);
    scriptCreate(6);
    ASSERT_TRUE(obj.getValue());
    EXPECT_EQ(obj.aggrId, 6);
    EXPECT_EQ(commandsOf(PCS_PROC_TEST_VALI).back(), Words({PCS_PROC_TEST_VALI, pid, 7, 5}));
    EXPECT_EQ(sent(PCS_PROC_CREATE_VALI), 2u);

    p->client.scriptPlain(PCS_PROC_BIND_VALI, refused);
    EXPECT_FALSE(obj.bindVal());
    EXPECT_EQ(obj.procSerial, 8);
    p->client.scriptPlain(PCS_PROC_BIND_VALI, 0);
    EXPECT_FALSE(obj.bindVal());
    EXPECT_EQ(obj.procSerial, wmcValBoundSerial);
    EXPECT_EQ(commandsOf(PCS_PROC_BIND_VALI).back(), Words({PCS_PROC_BIND_VALI, pid, 8, 6}));

    p->valueSerial = 9;
    p->client.scriptPlain(PCS_PROC_TEST_VALI, 0);
    ASSERT_TRUE(obj.getValue());
    EXPECT_EQ(commandsOf(PCS_PROC_TEST_VALI).back(), Words({PCS_PROC_TEST_VALI, pid, uint32_t(-2), 6}));
    EXPECT_EQ(sent(PCS_PROC_CREATE_VALI), 2u);

    // Binding marks only the aggregate: the exception value stays out of scope.
    ex.procSerial = wmcValBoundSerial;
    EXPECT_FALSE(ex.isOutOfScope());
    std::unique_ptr<ValIRuleSet> rules(ex.mkVIRS());
    EXPECT_EQ(createWords(*rules), cat({{PCS_PROC_CREATE_VALI, pid, 1}, {FROM_EXCEPT, osTid, 0, Aggr_NONE}}));
}

// Calls come with evaluation requests: until then a call's value reports its "not available"
// text and nothing is sent. A result the server holds is reused through its handle, and an
// aggregate over a result is never reached by calling again.
// The server cannot describe the method to call (the runtime refused it, or no answer came): the
// call has no signature, its result is not available, and no assertion is raised.
TEST_F(ValuesTest, ACallOfAMethodTheServerCannotDescribeHasNoResult) {
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "refused" : "no answer");
        AssertCapture capture;
        delete func->auxInfo;
        func->auxInfo = nullptr;
        if (answered) {
            p->client.scriptPlain(PCS_FUNC_INFO, refused);
            p->client.scriptPlain(PCS_FUNC_ILDIS, refused);
        }
        FCall call(thread, func->cls ? func->cls->module : nullptr, func, nullptr);
        EXPECT_TRUE(call.callSig.empty());
        FuncVal result(cs, call);
        EXPECT_FALSE(result.getValue());
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
        p->client.replies.clear();
    }
}

TEST_F(ValuesTest, CallResultsWithoutCallsInTheDebuggee) {
    scriptFuncSig({0x20, 0x00, 0x11, 0x0C});  // instance, no parameters, returns Point
    FCall call;
    call.thread = thread;
    call.func = func;
    call.modId = 1;
    call.funcTok = managedCodeTok;
    call.fEvalId = 4;
    call.args.push_back(local("p", pointSig, 2).release());
    FuncVal result(cs, call);
    EXPECT_FALSE(result.isVoid);
    EXPECT_STREQ(result.sigText(), "Point Main()");
    size_t before = p->client.commands.size();
    EXPECT_FALSE(result.getValue());
    EXPECT_STREQ(result.valErrStr, "return value not available");
    EXPECT_EQ(p->client.commands.size(), before);

    PropVal prop(cs, cls, 0, nullptr, call);
    EXPECT_FALSE(prop.getValue());
    EXPECT_STREQ(prop.valErrStr, "property value not available");
    EXPECT_EQ(p->client.commands.size(), before);

    // The rules of a result: its handle while the server accepts it, else the call.
    result.resultValId = 9;
    p->client.scriptPlain(PCS_PROC_TEST_VALI, 0);
    std::unique_ptr<ValIRuleSet> held(result.mkVIRS());
    EXPECT_EQ(createWords(*held), cat({{PCS_PROC_CREATE_VALI, pid, 1}, {FROM_VALI, 9, 0, 0, Aggr_NONE}}));
    p->client.scriptPlain(PCS_PROC_TEST_VALI, refused);
    std::unique_ptr<ValIRuleSet> again(result.mkVIRS());
    ASSERT_EQ(again->nRules, 1);
    EXPECT_EQ(again->ruleVec[0].type, uint32_t(FROM_CALL));
    EXPECT_EQ(Words(again->ruleVec[0].words, again->ruleVec[0].words + 5), Words({osTid, 4, 1, managedCodeTok, 1}));
    EXPECT_EQ(createWords(again->ruleVec[0].args[0]), cat({{PCS_PROC_CREATE_VALI, pid, 1}, frameRule(2, 0, 0)}));

    // The aggregate over the result takes the result's handle, and no call when it is stale.
    result.resultValId = 9;
    AggrVal obj(cs, wmcValOriginCall, &result);
    p->client.scriptPlain(PCS_PROC_TEST_VALI, 0);
    scriptCreate(10);
    ASSERT_TRUE(obj.getValue());
    EXPECT_EQ(commandsOf(PCS_PROC_CREATE_VALI).back(),
              cat({{PCS_PROC_CREATE_VALI, pid, 1}, {FROM_VALI, 9, 1, 1, Aggr_OBJECT}}));
    p->valueSerial = 8;
    size_t creates = sent(PCS_PROC_CREATE_VALI);
    p->client.scriptPlain(PCS_PROC_TEST_VALI, refused);
    p->client.scriptPlain(PCS_PROC_TEST_VALI, refused);
    EXPECT_FALSE(obj.getValue());
    EXPECT_EQ(sent(PCS_PROC_CREATE_VALI), creates);
    EXPECT_EQ(sent(PCS_THREAD_CALL_FUNC), 0u);
}

// A rule set without calls goes to the server as one PROC_CREATE_VALI with a copy of every rule;
// a call rule ends the dispatch with {-3, -1} while no call runs.
TEST_F(ValuesTest, DispatchOfRuleSets) {
    ValIRuleSet rules;
    rules.addFrameRule(osTid, 0, 1, managedCodeTok, 0, 3, 1, Aggr_ARRAY);
    rules.addArrayItemRule(9, 1, Aggr_OBJECT);
    rules.addFieldRule(1, pointTok, yTok, 6, 0, Aggr_NONE);
    rules.addExceptRule(osTid, 1, Aggr_OBJECT);
    rules.addValIRule(12, 1, 1, Aggr_OBJECT);
    ElementVal seven(ELEMENT_TYPE_I4, 4, "\x07\0\0\0");
    rules.addConstRule(osTid, 4, ELEMENT_TYPE_I4, &seven);
    scriptCreate(13, 0x6000);
    int32_t result[2] = {0, 0};
    cs->dispatchVIRS(rules, result);
    EXPECT_EQ(result[0], 13);
    EXPECT_EQ(result[1], 0x6000);
    auto creates = commandsOf(PCS_PROC_CREATE_VALI);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0], createWords(rules));

    p->client.scriptPlain(PCS_PROC_CREATE_VALI, refused, 13, 0);
    cs->dispatchVIRS(rules, result);
    EXPECT_EQ(result[0], -3);
    EXPECT_EQ(result[1], -1);

    ValIRuleSet withCall;
    withCall.addFrameRule(osTid, 0, 1, managedCodeTok, 0, 2, 1, Aggr_OBJECT);
    ValIRuleSet arg;
    arg.addFrameRule(osTid, 0, 1, managedCodeTok, 0, 2, 0, Aggr_NONE);
    const ValIRuleSet* args[] = {&arg};
    withCall.addCallRule(osTid, 4, 1, managedCodeTok, 1, args, 0, Aggr_NONE);
    size_t before = p->client.commands.size();
    cs->dispatchVIRS(withCall, result);
    EXPECT_EQ(result[0], -3);
    EXPECT_EQ(result[1], -1);
    EXPECT_EQ(p->client.commands.size(), before);
}

// Assigning: a constant by its element value with reference -1, an object by the source's
// reference address and no element value; a refused set and a source with nothing to assign fail
// with "could not assign value".
TEST_F(ValuesTest, Assignment) {
    auto a = local("a", {0x08}, 0);
    SConstVal seven(cs, ELEMENT_TYPE_I4, ElementVal(ELEMENT_TYPE_I4, 4, "\x07\0\0\0"));
    scriptCreate(3);
    p->client.scriptPlain(PCS_PROC_SET_CACHED_VAL, 0);
    ASSERT_TRUE(a->setValue(&seven));
    EXPECT_EQ(commandsOf(PCS_PROC_CREATE_VALI).back(), cat({{PCS_PROC_CREATE_VALI, pid, 1}, frameRule(0, 0, 0)}));
    EXPECT_EQ(commandsOf(PCS_PROC_SET_CACHED_VAL),
              std::vector<Words>({{PCS_PROC_SET_CACHED_VAL, pid, 3, noRef, ELEMENT_TYPE_I4, 4, 4, 7}}));
    scriptValue(PCS_THREAD_GET_STACK_VAL, {7, 0, 0, 0});
    ASSERT_TRUE(a->getValue());
    EXPECT_EQ(intOf(*a), 7);

    auto o = local("o", {0x1C}, 5);
    auto other = local("other", {0x1C}, 6);
    scriptCreate(4, 0x6000);  // the source
    scriptValue(PCS_PROC_GET_CACHED_VAL, {}, "", 0, 0x6010);
    scriptCreate(8);  // the target
    p->client.scriptPlain(PCS_PROC_SET_CACHED_VAL, 0);
    ASSERT_TRUE(other->setValue(o.get()));
    EXPECT_EQ(commandsOf(PCS_PROC_GET_CACHED_VAL).back(), Words({PCS_PROC_GET_CACHED_VAL, pid, 4, 0x1C, 0}));
    EXPECT_EQ(commandsOf(PCS_PROC_SET_CACHED_VAL).back(), Words({PCS_PROC_SET_CACHED_VAL, pid, 8, 0x6010}));
    EXPECT_STREQ(other->valErrStr, "");

    scriptCreate(3);
    p->client.scriptPlain(PCS_PROC_SET_CACHED_VAL, 0xE000000Cu);
    EXPECT_FALSE(a->setValue(&seven));
    EXPECT_STREQ(a->valErrStr, "could not assign value");

    // Neither a value nor a reference: nothing is sent.
    auto b = local("b", {0x08}, 1);
    NullVal none(cs);
    size_t before = p->client.commands.size();
    EXPECT_FALSE(b->setValue(&none));
    EXPECT_STREQ(b->valErrStr, "could not assign value");
    EXPECT_EQ(p->client.commands.size(), before);
    // A source the server cannot reach.
    scriptCreate(uint32_t(-3));
    EXPECT_FALSE(other->setValue(o.get()));
    EXPECT_EQ(sent(PCS_PROC_SET_CACHED_VAL), 3u);
}

// Types from generic parameters: a field typed VAR 0 takes the owner's argument; a local typed
// VAR 0 asks the frame's argument and falls back on its own signature when refused.
TEST_F(ValuesTest, GenericParameterTypes) {
    auto b = local("box", boxSig, 6);
    AggrVal owner(cs, wmcValOriginAuto, b.get());
    EXPECT_EQ(owner.aggrTy, uint32_t(Aggr_OBJECT));
    FieldVal value(cs, box, 0, &fieldOf(box, 0), &owner);
    ASSERT_NE(value.sigFormat, nullptr);
    EXPECT_STREQ(value.sigText(), "Int32");
    scriptCreate(5);
    scriptValue(PCS_CLASS_GET_FIELD_VAL, {9, 0, 0, 0});
    ASSERT_TRUE(value.getValue());
    EXPECT_EQ(intOf(value), 9);
    EXPECT_EQ(commandsOf(PCS_CLASS_GET_FIELD_VAL).back(),
              Words({PCS_CLASS_GET_FIELD_VAL, pid, 1, 5, boxTok, valueTok, 0x13, 0x06, 0}));

    struct Case {
        const char* what;
        bool answered;
        const char* text;
    };
    for (const Case& c : {Case{"the frame's argument", true, "String"}, Case{"refused", false, "VAR 0"}}) {
        SCOPED_TRACE(c.what);
        if (c.answered) {
            WMCGParmReply r;
            static const uint8_t stringSig[] = {0x0E};
            r.sig = PcBlock{1, stringSig};
            p->client.script(r);
        } else {
            p->client.scriptPlain(PCS_THREAD_GET_GPARM_TYPE, refused);
        }
        auto t = local("t", {0x13, 0x00}, 7);
        EXPECT_STREQ(t->sigText(), c.text);
        EXPECT_EQ(commandsOf(PCS_THREAD_GET_GPARM_TYPE).back(),
                  Words({PCS_THREAD_GET_GPARM_TYPE, pid, osTid, 0, 1, 0}));
    }

    // A static field has no owner: -1 names none.
    WMCClassReply* progInfo = new WMCClassReply;
    cls->classInfoReply = progInfo;
    static const uint8_t i4[] = {0x08};
    WMCFieldRec countRec;
    countRec.token = countTok;
    countRec.w[0] = 0x16;  // static
    countRec.sig = PcBlock{1, i4};
    progInfo->fields.push_back(countRec);
    FieldVal count(cs, cls, 0, &progInfo->fields[0], nullptr);
    scriptValue(PCS_CLASS_GET_FIELD_VAL, {5, 0, 0, 0});
    ASSERT_TRUE(count.getValue());
    EXPECT_EQ(intOf(count), 5);
    EXPECT_EQ(commandsOf(PCS_CLASS_GET_FIELD_VAL).back(),
              Words({PCS_CLASS_GET_FIELD_VAL, pid, 1, noRef, cls->token, countTok, 0x08, 0x16, 0}));
    std::unique_ptr<ValIRuleSet> rules(count.mkVIRS());
    EXPECT_EQ(createWords(*rules),
              cat({{PCS_PROC_CREATE_VALI, pid, 1}, {FROM_FIELD, 1, cls->token, countTok, 0x16, 0, Aggr_NONE}}));
}

// A field typed by a parameter of its class that the owner does not argue (a static field, an
// owner of a non-generic class derived from the generic one, a parameter beyond the owner's
// arguments, a parameter number that cannot be read): the field has no type and no value, says so,
// and nothing is asked of the server; no assertion.
TEST_F(ValuesTest, AFieldOfATypeParameterTheOwnerDoesNotArgueHasNoValue) {
    struct Case {
        const char* what;
        Bytes fieldSig;
        const char* ownerName;  // null: no owner
        Bytes ownerSig;
    };
    const std::vector<Case> cases = {
        {"a static field", {0x13, 0x00}, nullptr, {}},
        {"an owner of a non-generic class", {0x13, 0x00}, "p", pointSig},
        {"a parameter beyond the owner's arguments", {0x13, 0x01}, "box", boxSig},
        {"a parameter number that cannot be read", {0x13}, "box", boxSig},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AssertCapture capture;
        WMCFieldRec rec;
        rec.token = valueTok;
        rec.w[0] = 0x06;
        rec.sig = PcBlock{int32_t(c.fieldSig.size()), c.fieldSig.data()};
        std::unique_ptr<AutoVal> ownerVal = c.ownerName ? local(c.ownerName, c.ownerSig, 6) : nullptr;
        std::unique_ptr<AggrVal> owner =
            ownerVal ? std::make_unique<AggrVal>(cs, wmcValOriginAuto, ownerVal.get()) : nullptr;
        size_t before = p->client.commands.size();
        FieldVal field(cs, box, 0, &rec, owner.get());
        EXPECT_EQ(field.sigFormat, nullptr);
        EXPECT_FALSE(field.getValue());
        EXPECT_STREQ(field.valErrStr, "value not available");
        EXPECT_EQ(p->client.commands.size(), before);
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
    }
}

// The integer of an enumeration value through its value__ field, widened by the field's type.
TEST_F(ValuesTest, EnumerationIntegers) {
    struct Case {
        const char* what;
        uint8_t fieldTy;
        Bytes bytes;
        bool ok;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"acc = Read | Write", ELEMENT_TYPE_I4, {3, 0, 0, 0}, true, 3},
        {"I1 sign-extended", ELEMENT_TYPE_I1, {0xFF}, true, -1},
        {"U2 zero-extended", ELEMENT_TYPE_U2, {0xFF, 0xFF}, true, 0xFFFF},
        {"I8 low word", ELEMENT_TYPE_I8, {1, 0, 0, 0, 2, 0, 0, 0}, true, 1},
        {"R4 is no integer", ELEMENT_TYPE_R4, {0, 0, 0x80, 0x3F}, false, 0},
    };
    static Bytes sig(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sig[0] = c.fieldTy;
        fieldOf(access, 0).sig = PcBlock{1, sig.data()};
        auto acc = local("acc", accessSig, 4);
        scriptCreate(5);
        p->client.scriptPlain(PCS_PROC_TEST_VALI, 0);
        scriptValue(PCS_CLASS_GET_FIELD_VAL, c.bytes);
        int32_t v = 0;
        EXPECT_EQ(acc->enumVal(&v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
        EXPECT_EQ(commandsOf(PCS_PROC_CREATE_VALI).back(),
                  cat({{PCS_PROC_CREATE_VALI, pid, 1}, frameRule(4, 1, Aggr_OBJECT)}));
        EXPECT_EQ(commandsOf(PCS_CLASS_GET_FIELD_VAL).back(),
                  Words({PCS_CLASS_GET_FIELD_VAL, pid, 1, 5, accessTok, enumTok, c.fieldTy, 0x06, 0}));
    }
    // A value type that is no enumeration.
    auto pv = local("p", pointSig, 2);
    size_t before = p->client.commands.size();
    int32_t v = 0;
    EXPECT_FALSE(pv->enumVal(&v));
    EXPECT_EQ(p->client.commands.size(), before);
}

// The value's own type inside its signature, and the exception's built signature.
TEST_F(ValuesTest, TypeSignatures) {
    struct Case {
        const char* what;
        uint32_t kind;
        Bytes sig;
        Bytes type;
    };
    const std::vector<Case> cases = {
        {"by reference", 0, {0x10, 0x08}, {0x08}},
        {"a custom modifier", 0, {0x20, 0x0C, 0x0E}, {0x0E}},
        {"a method's return type", 1, {0x20, 0x01, 0x11, 0x0C, 0x08}, {0x11, 0x0C}},
        {"a method returning by reference", 1, {0x00, 0x00, 0x10, 0x08}, {0x08}},
        {"a property", 1, {0x28, 0x00, 0x0E}, {0x0E}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SigFormat fmt(c.kind, module, c.sig.data(), uint32_t(c.sig.size()), nullptr);
        NullVal v(cs, fmt);
        ASSERT_NE(v.typeSig(), nullptr);
        EXPECT_EQ(Bytes(v.typeSig(), v.typeSig() + v.typeSigLen()), c.type);
    }

    struct Token {
        uint32_t token;
        Bytes sig;
    };
    for (const Token& t : {Token{0x02000003, {0x12, 0x0C}}, Token{0x01000001, {0x12, 0x05}},
                           Token{0x02000040, {0x12, 0x81, 0x00}}, Token{0x02001000, {0x12, 0xC0, 0x00, 0x40, 0x00}}}) {
        SCOPED_TRACE(t.token);
        WMCClass c("E", t.token, module, appDom->rootNs, nullptr, 0);
        ExcptVal ex(cs, thread, &c);
        ASSERT_NE(ex.sigFormat, nullptr);
        EXPECT_EQ(Bytes(ex.sigFormat->sig(), ex.sigFormat->sig() + ex.sigFormat->sigSize()), t.sig);
    }
}

}  // namespace valuestest

namespace valuestest {

// With calls in the debuggee: the arguments first, a primitive receiver boxed by an evaluation
// between two PROC_BOX_VALI passes, THREAD_CALL_FUNC, and the result as a FROM_VALI rule of one
// PROC_CREATE_VALI; a void call answers {0, -1}, a refused one {-3, -1}.
TEST_F(ValuesTest, CallRulesRunInTheDebuggee) {
    constexpr uint32_t sumTok = 0x06000002;
    WMCFunction* sum = addFunction(sumTok, {});
    std::vector<bool> clears;
    struct Case {
        const char* what;
        Bytes sig;          // the called function's
        uint32_t thisType;  // the server's element type of the receiver
        bool pass2;
        bool called;
        uint32_t callResult;
        Words callArgs;
        std::vector<bool> clears;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {"a boxed receiver", {0x20, 0x00, 0x0E}, ELEMENT_TYPE_I4, true, true, 30, {20}, {false, true}, 31},
        {"pass 2 refused: the unboxed handle",
         {0x20, 0x00, 0x0E},
         ELEMENT_TYPE_I4,
         false,
         true,
         30,
         {3},
         {false, true},
         31},
        {"a string receiver is not boxed", {0x20, 0x00, 0x0E}, ELEMENT_TYPE_STRING, false, true, 30, {3}, {true}, 31},
        {"a static function boxes nothing",
         {0x00, 0x01, 0x0E, 0x08},
         ELEMENT_TYPE_I4,
         false,
         true,
         30,
         {3},
         {true},
         31},
        {"a void call", {0x20, 0x00, 0x01}, ELEMENT_TYPE_STRING, false, true, 0, {3}, {true}, 0},
        {"a refused call", {0x20, 0x00, 0x0E}, ELEMENT_TYPE_STRING, false, false, 0, {3}, {}, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete sum->auxInfo;
        sum->auxInfo = nullptr;
        scriptFuncSig(c.sig);
        sum->loadAuxInfo();
        clears.clear();
        csTest->onExecCall = [&](ExprEng* e, bool clear) {
            clears.push_back(clear);
            e->resultValId = clear ? int32_t(c.callResult) : 20;
            return true;
        };
        ValIRuleSet arg;
        arg.addFrameRule(osTid, 0, 1, managedCodeTok, 0, 0, 0, Aggr_NONE);
        const ValIRuleSet* args[] = {&arg};
        ValIRuleSet rules;
        rules.addCallRule(osTid, 9, 1, sumTok, 1, args, 1, Aggr_OBJECT);
        p->client.commands.clear();
        scriptCreate(3);  // the receiver
        bool hasThis = (c.sig[0] & 0x20) != 0;
        if (hasThis) p->client.scriptPlain(PCS_PROC_TEST_VALI, 0, c.thisType);
        bool boxes = hasThis && c.thisType == ELEMENT_TYPE_I4;
        if (boxes) {
            p->client.scriptPlain(PCS_PROC_BOX_VALI, 0);
            p->client.scriptPlain(PCS_PROC_BOX_VALI, c.pass2 ? 0 : refused);
        }
        p->client.scriptPlain(PCS_THREAD_CALL_FUNC, c.called ? 0 : refused);
        if (c.callResult) scriptCreate(31, 0x7000);
        int32_t result[2] = {0, 0};
        cs->dispatchVIRS(rules, result);
        EXPECT_EQ(result[0], c.result);
        EXPECT_EQ(result[1], c.result > 0 ? 0x7000 : -1);
        EXPECT_EQ(clears, c.clears);
        if (boxes) {
            EXPECT_EQ(commandsOf(PCS_PROC_BOX_VALI),
                      std::vector<Words>({{PCS_PROC_BOX_VALI, pid, 3, osTid, 4, 1, cls->token, 0},
                                          {PCS_PROC_BOX_VALI, pid, 3, osTid, 4, 1, cls->token, 20}}));
        } else {
            EXPECT_EQ(sent(PCS_PROC_BOX_VALI), 0u);
        }
        if (hasThis) {
            EXPECT_EQ(commandsOf(PCS_PROC_TEST_VALI), std::vector<Words>({{PCS_PROC_TEST_VALI, pid, uint32_t(-2), 3}}));
        }
        EXPECT_EQ(commandsOf(PCS_THREAD_CALL_FUNC),
                  std::vector<Words>({cat({{PCS_THREAD_CALL_FUNC, pid, osTid, 1, 4, sumTok, 1}, c.callArgs})}));
        auto creates = commandsOf(PCS_PROC_CREATE_VALI);
        ASSERT_EQ(creates.size(), c.callResult ? 2u : 1u);
        EXPECT_EQ(creates[0], cat({{PCS_PROC_CREATE_VALI, pid, 1}, frameRule(0, 0, 0)}));
        if (c.callResult) {
            EXPECT_EQ(creates[1], cat({{PCS_PROC_CREATE_VALI, pid, 1}, {FROM_VALI, 30, 0, 1, Aggr_OBJECT}}));
        }
    }

    // A pending call as an argument runs first and gives the argument's handle; a nested call
    // rule is dispatched before the outer one.
    delete sum->auxInfo;
    sum->auxInfo = nullptr;
    scriptFuncSig({0x00, 0x01, 0x0E, 0x08});
    sum->loadAuxInfo();
    std::vector<int32_t> results = {40, 50};
    csTest->onExecCall = [&](ExprEng* e, bool) {
        e->resultValId = results.front();
        results.erase(results.begin());
        return true;
    };
    ValIRuleSet pending;
    pending.addFrameRule(osTid, 0, 1, managedCodeTok, 0, 0, 0, Aggr_NONE);
    const ValIRuleSet* args[] = {&pending};
    ValIRuleSet rules;
    rules.addCallRule(osTid, 9, 1, sumTok, 1, args, 0, Aggr_NONE);
    p->client.commands.clear();
    scriptCreate(uint32_t(-4));
    p->client.scriptPlain(PCS_THREAD_CALL_FUNC, 0);
    scriptCreate(51);
    int32_t result[2] = {0, 0};
    cs->dispatchVIRS(rules, result);
    EXPECT_EQ(result[0], 51);
    EXPECT_EQ(commandsOf(PCS_THREAD_CALL_FUNC),
              std::vector<Words>({{PCS_THREAD_CALL_FUNC, pid, osTid, 1, 4, sumTok, 1, 40}}));
    // Any other failure of an argument stops before the call.
    p->client.commands.clear();
    scriptCreate(uint32_t(-3));
    cs->dispatchVIRS(rules, result);
    EXPECT_EQ(result[0], -3);
    EXPECT_EQ(sent(PCS_THREAD_CALL_FUNC), 0u);
}

}  // namespace valuestest

namespace valuestest {

// A field's owner that the server answers null or cannot reach: "null" or "out of scope".
TEST_F(ValuesTest, FieldsOfUnreachableOwners) {
    struct Case {
        const char* what;
        uint32_t answer;
        const char* error;
    };
    for (const Case& c :
         {Case{"a null owner", uint32_t(-1), "null"}, Case{"unreachable", uint32_t(-3), "out of scope"}}) {
        SCOPED_TRACE(c.what);
        auto pv = local("p", pointSig, 2);
        AggrVal owner(cs, wmcValOriginAuto, pv.get());
        FieldVal x(cs, point, 0, &fieldOf(point, 0), &owner);
        scriptCreate(c.answer);
        size_t gets = sent(PCS_CLASS_GET_FIELD_VAL);
        EXPECT_FALSE(x.getValue());
        EXPECT_STREQ(x.valErrStr, c.error);
        EXPECT_EQ(sent(PCS_CLASS_GET_FIELD_VAL), gets);
    }
}

// Constants reach the server as FROM_CONST rules of the engine's thread and function evaluation,
// asked for when the engine has none; null without a value.
TEST_F(ValuesTest, ConstantRules) {
    eng->fEvalId = 0;
    eng->haveCurrScope = true;
    p->client.scriptPlain(PCS_THREAD_CREATE_FEVAL, 0, 6);
    SConstVal seven(cs, ELEMENT_TYPE_I4, ElementVal(ELEMENT_TYPE_I4, 4, "\x07\0\0\0"));
    EXPECT_STREQ(seven.sigText(), "Int32");
    std::unique_ptr<ValIRuleSet> rules(seven.mkVIRS());
    EXPECT_EQ(createWords(*rules),
              cat({{PCS_PROC_CREATE_VALI, pid, 1}, {FROM_CONST, osTid, 6, ELEMENT_TYPE_I4, 1, 8, 4, 4, 7, 0, 0}}));
    EXPECT_EQ(sent(PCS_THREAD_CREATE_FEVAL), 1u);
    NullVal none(cs);
    std::unique_ptr<ValIRuleSet> nullRules(none.mkVIRS());
    EXPECT_EQ(createWords(*nullRules), cat({{PCS_PROC_CREATE_VALI, pid, 1}, {FROM_CONST, osTid, 6, 0, 0, 0, 0}}));
    EXPECT_EQ(sent(PCS_THREAD_CREATE_FEVAL), 1u);
    EXPECT_TRUE(none.haveValue());
    EXPECT_FALSE(none.isOutOfScope());
}

// A function's value with calls in the debuggee: the call's result fetched by its handle, a void
// call has its value without one, a call ended by an exception reports it.
TEST_F(ValuesTest, FunctionValuesWithCalls) {
    struct Case {
        const char* what;
        Bytes sig;
        int32_t callResult;
        int32_t byException;
        bool value;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"a result", {0x00, 0x00, 0x08}, 30, 0, true, ""},
        {"a void call", {0x00, 0x00, 0x01}, 0, 0, true, ""},
        {"ended by an exception", {0x00, 0x00, 0x08}, 0, 1, false, "function call terminated by exception"},
    };
    uint32_t tok = 0x06000010;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WMCFunction* f = addFunction(tok++, {});
        scriptFuncSig(c.sig);
        csTest->onExecCall = [&](ExprEng* e, bool) {
            e->resultValId = c.callResult;
            e->byException = c.byException;
            return true;
        };
        FCall call;
        call.thread = thread;
        call.func = f;
        call.modId = 1;
        call.funcTok = f->token;
        call.fEvalId = 4;
        FuncVal result(cs, call);
        EXPECT_EQ(result.isVoid, c.sig[2] == 0x01);
        p->client.scriptPlain(PCS_THREAD_CALL_FUNC, 0);
        if (c.callResult) {
            scriptCreate(31);
            scriptValue(PCS_PROC_GET_CACHED_VAL, {42, 0, 0, 0});
        }
        EXPECT_EQ(result.getValue(), c.value);
        EXPECT_EQ(result.haveValue(), c.value);
        EXPECT_STREQ(result.valErrStr, c.error);
        if (c.callResult) {
            EXPECT_EQ(result.resultValId, 31);
            EXPECT_EQ(intOf(result), 42);
            EXPECT_EQ(commandsOf(PCS_PROC_GET_CACHED_VAL).back(), Words({PCS_PROC_GET_CACHED_VAL, pid, 31, 8, 0}));
        }
        eng->byException = 0;
    }
}

}  // namespace valuestest
