// Managed evaluation over the recording client: class derivation by name.
#include <gtest/gtest.h>

#include <cstdint>

#include <deque>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DbkTypes.h"
#include "CallFixtures.h"
#include "ClassInsp.h"
#include "ErrInsp.h"
#include "SingleValInsp.h"
#include "InspectFixtures.h"
#include "LVarsInsp.h"
#include "DbkOs.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "IDbk.h"
#include "ProxyInsp.h"
#include "WMCElementValInt.h"
#include "WMCTContext.h"
#include "WMCClassDerivation.h"
#include "WMCEvHndlrMgr.h"
#include "WMCOSEvent.h"
#include "WMCProcDecision.h"
#include "PCntrlCodes.h"

namespace evaluationtest {

constexpr uint32_t objectTok = 0x02000020, exceptionTok = 0x02000021, calcErrorTok = 0x02000022, itemTok = 0x02000023,
                   subTok = 0x02000024;

class EvaluationTest : public InspectTest {
protected:
    // System.Object at the root; System.Exception below it through a TypeRef; Calc.CalcError below
    // System.Exception through a TypeRef; Calc.Item below System.Object through a TypeRef; Calc.Sub
    // below Calc.Item through a TypeDef token.
    void addHierarchy() {
        addClass("System", "Object", objectTok, {});
        addClass("System", "Exception", exceptionTok, {}, 0x01000001, "System.Object");
        addClass("Calc", "CalcError", calcErrorTok, {}, 0x01000002, "System.Exception");
        addClass("Calc", "Item", itemTok, {}, 0x01000001, "System.Object");
        addClass("Calc", "Sub", subTok, {}, itemTok);
    }
    uint32_t derivation(const char* base, const char* derived) {
        uint32_t result = 0xFFu;
        EXPECT_EQ(cs->isClassDerived(const_cast<char*>(base), const_cast<char*>(derived), &result), S_OK);
        return result;
    }
};

TEST_F(EvaluationTest, ClassDerivationByName) {
    addHierarchy();
    struct Case {
        const char* base;
        const char* derived;
        uint32_t answer;
    };
    for (const Case& c : {
             Case{"Calc.Item", "Calc.Item", ICDR_NOT_DERIVED},              // a class is not its own parent
             Case{"Calc.Nothing", "Calc.Item", ICDR_PARENT_UNKNOWN},        //
             Case{"Calc.Nothing", "Calc.Neither", ICDR_PARENT_UNKNOWN},     // the base is looked at first
             Case{"System.Exception", "Calc.Neither", ICDR_CHILD_UNKNOWN},  //
             Case{"System.Exception", "Calc.CalcError", ICDR_DERIVED},      // through a TypeRef by name
             Case{"System.Object", "Calc.CalcError", ICDR_DERIVED},         // two TypeRefs up
             Case{"Calc.Item", "Calc.Sub", ICDR_DERIVED},                   // through a TypeDef token
             Case{"System.Object", "Calc.Sub", ICDR_DERIVED},               // a TypeDef, then a TypeRef
             Case{"Calc.Item", "Calc.CalcError", ICDR_NOT_DERIVED},         // up to the root, not met
             Case{"Calc.CalcError", "System.Exception", ICDR_NOT_DERIVED},  // the other way round
             Case{"Calc.Sub", "System.Object", ICDR_NOT_DERIVED},           // the root has no parent
         })
        EXPECT_EQ(derivation(c.base, c.derived), c.answer) << c.base << " / " << c.derived;
    // Without a result word the call still succeeds.
    EXPECT_EQ(cs->isClassDerived(const_cast<char*>("Calc.Item"), const_cast<char*>("Calc.Sub"), nullptr), S_OK);
    EXPECT_EQ(sent(PCS_CLASS_INFO), 0u);  // every class had its details
}

// The walk ends without an answer where a parent cannot be reached: a TypeRef without a name, and a
// class whose details the server does not give.
TEST_F(EvaluationTest, ClassDerivationStopsWhereTheChainBreaks) {
    addHierarchy();
    WMCClass* object = findClass(appDom, "System.Object");
    WMCClass* nameless = addClass("Calc", "Nameless", 0x02000030, {}, 0x01000005, "");
    EXPECT_FALSE(isDerived(object, nameless));
    WMCClass* bare = appDom->rootNs->addClass("Bare", 0x02000031, module, appDom->intern("Bare"));
    module->addClass(bare, 0x02000031);
    EXPECT_FALSE(isDerived(object, bare));
    EXPECT_EQ(sent(PCS_CLASS_INFO), 1u);
    EXPECT_TRUE(isDerived(object, findClass(appDom, "Calc.Sub")));
    EXPECT_FALSE(isDerived(nullptr, nameless));
}

// With no current application domain both names are unknown.
TEST_F(EvaluationTest, ClassDerivationWithoutADomainKnowsNoClass) {
    addHierarchy();
    cs->currAppDom = nullptr;
    EXPECT_EQ(derivation("System.Object", "Calc.Sub"), ICDR_PARENT_UNKNOWN);
}

// Frame index n (from 1, the innermost) makes a locals inspector over 0-based frame n - 1, also for a
// function whose details the server refuses; an index outside the stack or
// no scope make an error inspector for "local variables".
TEST_F(EvaluationTest, LocalsInspectorsByFrameIndex) {
    WMCFunction* bare = addFunction(0x06000009, {});  // its details request is refused
    p->client.scriptPlain(PCS_FUNC_INFO, 0xE0000009u);
    p->stack = {func, bare};
    struct Case {
        int32_t frameIndex;
        bool withEngine;
        WMCFunction* locals;  // null: an error inspector
    };
    for (const Case& c : {Case{1, true, func}, Case{2, true, bare}, Case{0, true, nullptr}, Case{3, true, nullptr},
                          Case{-1, true, nullptr}, Case{1, false, nullptr}}) {
        csTest->engine = c.withEngine ? eng : nullptr;
        IInspect* made = cs->newInspLocals(thread, CodePos{0, 0, 0}, c.frameIndex);
        ASSERT_NE(made, nullptr);
        auto* insp = static_cast<CLRInspect*>(made);
        InspectKind_t kind = IK_BOGUS;
        LPSTR expr = nullptr;
        EXPECT_EQ(insp->inspkind(&kind), S_OK);
        EXPECT_EQ(insp->originalString(&expr), S_OK);
        EXPECT_EQ(std::string(expr ? expr : "<null>"), "local variables") << c.frameIndex;
        if (c.locals) {
            auto* lv = dynamic_cast<LVarsInsp*>(insp);
            ASSERT_NE(lv, nullptr) << c.frameIndex;
            EXPECT_EQ(lv->frIx, c.frameIndex - 1);
            EXPECT_EQ(lv->func, c.locals);
            EXPECT_EQ(kind, IK_OBJECT);
        } else {
            EXPECT_NE(dynamic_cast<ErrInsp*>(insp), nullptr) << c.frameIndex << " " << c.withEngine;
            EXPECT_EQ(kind, IK_ERROR);
        }
        made->Release();
    }
    csTest->engine = eng;
}

constexpr uint32_t invalidRequest = 0xE0000009u, notConnected = 0xE000001Au, evalFailed = 0xE000000Bu,
                   condFailed = 0xE000000Du;

// Every question a client may ask an inspector, by name.
using Question = std::pair<const char*, std::function<HRESULT(IDbkInspect&)>>;
std::vector<Question> questions() {
    static LPSTR text;
    static int32_t word;
    static CodePos pos;
    static IDbkInspect* sub;
    static InspectKind_t kind;
    static InspectFlags_t flags;
    static InspectDisplayFlags_t displayFlags;
    return {
        {"inspkind", [](IDbkInspect& i) { return i.inspkind(&kind); }},
        {"flags", [](IDbkInspect& i) { return i.flags(&flags); }},
        {"memberCount", [](IDbkInspect& i) { return i.memberCount(&word); }},
        {"propertyCount", [](IDbkInspect& i) { return i.propertyCount(&word); }},
        {"methodCount", [](IDbkInspect& i) { return i.methodCount(&word); }},
        {"baseCount", [](IDbkInspect& i) { return i.baseCount(&word); }},
        {"titleLine", [](IDbkInspect& i) { return i.titleLine(&text); }},
        {"typeName", [](IDbkInspect& i) { return i.typeName(&text); }},
        {"address", [](IDbkInspect& i) { return i.address(&text); }},
        {"value", [](IDbkInspect& i) { return i.value(&text); }},
        {"originalString", [](IDbkInspect& i) { return i.originalString(&text); }},
        {"errStr", [](IDbkInspect& i) { return i.errStr(&text); }},
        {"setInspectRange", [](IDbkInspect& i) { return i.setInspectRange(0, 5); }},
        {"inspectRangeStartIndex", [](IDbkInspect& i) { return i.inspectRangeStartIndex(&word); }},
        {"objectSourcePos", [](IDbkInspect& i) { return i.objectSourcePos(&pos); }},
        {"getBaseInfo",
         [](IDbkInspect& i) { return i.getBaseInfo(0, &text, &word, &word, &word, &word, &word, &word); }},
        {"getMember",
         [](IDbkInspect& i) { return i.getMember(0, &text, &text, &text, nullptr, nullptr, nullptr, &word); }},
        {"getProperty", [](IDbkInspect& i) { return i.getProperty(0, &text, &text, &text, nullptr, &word); }},
        {"getMeth", [](IDbkInspect& i) { return i.getMeth(0, &text, &text, &text, nullptr, nullptr, &word); }},
        {"refreshInspector", [](IDbkInspect& i) { return i.refreshInspector(); }},
        {"verifyInspector", [](IDbkInspect& i) { return i.verifyInspector(&word); }},
        {"changeInspectValue", [](IDbkInspect& i) { return i.changeInspectValue(0, const_cast<char*>("1"), &word); }},
        {"changePropertyValue", [](IDbkInspect& i) { return i.changePropertyValue(0, const_cast<char*>("1"), &word); }},
        {"setDisplayFlags", [](IDbkInspect& i) { return i.setDisplayFlags(IDF_NONE, &displayFlags); }},
        {"subInsp", [](IDbkInspect& i) { return i.subInsp(0, 0, &sub); }},
        {"bindToLocation", [](IDbkInspect& i) { return i.bindToLocation(&word); }},
    };
}

// While the evaluation waits for a call in the debuggee, the proxy answers the deferred result to
// resultsAvailable, 0 with a result word of 0 to inspRc, and an invalid request to everything
// else; delInsp releases the proxy; a cut-off session answers not connected to all.
TEST_F(EvaluationTest, APendingProxyAnswersThatTheResultIsPending) {
    cs->evalArgs.dbkRetVal = DbkRetVal(DbkRet_DEFERRED, uint16_t(0x12));
    uint32_t alive = DbkCom::activeComponents();
    auto* proxy = new ProxyInsp(thread, cs);
    cs->evalArgs.proxyInsp = proxy;  // the request waiting for its call carries the proxy
    EXPECT_TRUE(thread->inspectors.isOnList(proxy));
    EXPECT_EQ(uint32_t(proxy->resultsAvailable()), 0x60000012u);
    for (const Question& q : questions()) EXPECT_EQ(uint32_t(q.second(*proxy)), invalidRequest) << q.first;
    int32_t rc = 5;
    EXPECT_EQ(proxy->inspRc(&rc), S_OK);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(proxy->inspRc(nullptr), S_OK);

    s->sessionAbort = true;
    for (const Question& q : questions()) EXPECT_EQ(uint32_t(q.second(*proxy)), notConnected) << q.first;
    EXPECT_EQ(uint32_t(proxy->resultsAvailable()), notConnected);
    EXPECT_EQ(uint32_t(proxy->inspRc(&rc)), notConnected);
    EXPECT_EQ(uint32_t(proxy->delInsp()), notConnected);
    s->sessionAbort = false;

    EXPECT_EQ(DbkCom::activeComponents(), alive + 1);
    EXPECT_EQ(uint32_t(proxy->delInsp()), invalidRequest);
    EXPECT_EQ(DbkCom::activeComponents(), alive);
}

// Once bound, the proxy passes every question on and returns the real inspector's answers; the
// binding loads the inspector's values and makes the proxy its carrier (a later proxy takes
// over); delInsp releases the proxy and then the real inspector.
TEST_F(EvaluationTest, ABoundProxyPassesEverythingOn) {
    uint32_t alive = DbkCom::activeComponents();
    auto* locals = new LVarsInsp(thread, cs, CodePos{0, 0, 0}, 0);
    auto* proxy = new ProxyInsp(thread, cs);
    proxy->setInsp(locals);
    EXPECT_EQ(proxy->inner, locals);
    EXPECT_EQ(locals->proxy, proxy);
    LPSTR title = nullptr;
    EXPECT_EQ(proxy->titleLine(&title), S_OK);  // the title comes with the values
    EXPECT_EQ(std::string(title ? title : "<null>"), "local variables");
    InspectKind_t kind = IK_ERROR;
    EXPECT_EQ(proxy->inspkind(&kind), S_OK);
    EXPECT_EQ(kind, IK_OBJECT);
    for (const Question& q : questions()) EXPECT_EQ(q.second(*proxy), q.second(*locals)) << q.first;
    EXPECT_EQ(proxy->resultsAvailable(), locals->resultsAvailable());
    int32_t viaProxy = 7, direct = 8;
    EXPECT_EQ(proxy->inspRc(&viaProxy), locals->inspRc(&direct));
    EXPECT_EQ(viaProxy, direct);

    auto* later = new ProxyInsp(thread, cs);
    later->setInsp(locals);
    EXPECT_EQ(locals->proxy, later);
    later->setInsp(nullptr);  // pending again
    EXPECT_EQ(uint32_t(later->titleLine(&title)), invalidRequest);
    later->Release();

    EXPECT_EQ(proxy->delInsp(), S_OK);
    EXPECT_EQ(DbkCom::activeComponents(), alive);
}

// The thread's managed frames: Calc.Program.Add (innermost) called from Main. Headers name the
// function, qualified by its class while the process qualifies methods (Main's class has no
// details, so no qualified name); positions come from the line tables; frames outside the stack
// leave the header and every output alone.
TEST_F(EvaluationTest, CallStackFramesByIndex) {
    WMCClass* program = addClass("Calc", "Program", 0x02000040, {});
    WMCMethodRec rec;
    rec.w[0] = 0x06000007;
    rec.entries = {20, 1, 2, 21, 1, 6};
    WMCFunction* add = module->newFunction(program, rec, "Add");
    DbkProcAddr_t inAdd = managedAt(0x80000006);
    inAdd.u.wmcil.funcTok = 0x06000007;
    delete thread->context->stackInfo;
    auto* stack = new WMCTContext::StackInfo;
    stack->count = 2;
    stack->addrs = {inAdd, managedAt(0x80000004)};
    stack->funcs = {add, func};
    thread->context->stackInfo = stack;

    EXPECT_EQ(cs->getCallCount(*thread), 2);
    struct Case {
        bool qualify;
        uint32_t index;
        const char* header;  // "untouched": the buffer keeps its text
    };
    for (const Case& c : {Case{true, 1, "Calc.Program::Add()"}, Case{false, 1, "Add()"}, Case{true, 2, "Main()"},
                          Case{true, 0, "untouched"}, Case{true, 3, "untouched"}}) {
        p->iProcOpts.qualifyMethods = c.qualify;
        char hdr[64] = "untouched";
        EXPECT_EQ(cs->getCallHeader(*thread, c.index, hdr, int32_t(sizeof hdr)), 0u);
        EXPECT_STREQ(hdr, c.header) << c.index << " " << c.qualify;
    }
    // The thread's own call stack takes the frames from the C#-syntax evaluator, its stack source.
    EXPECT_EQ(p->stackSources, std::vector<StackSource*>{cs});
    p->iProcOpts.qualifyMethods = true;
    int32_t count = 0;
    EXPECT_EQ(thread->getCallCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    char viaThread[64] = "";
    EXPECT_EQ(thread->IThread::getCallHeader(1, viaThread, uint32_t(sizeof viaThread)), S_OK);
    EXPECT_STREQ(viaThread, "Calc.Program::Add()");
    char tiny[5] = "xxxx";
    cs->getCallHeader(*thread, 1, tiny, int32_t(sizeof tiny));
    EXPECT_STREQ(tiny, "Calc");
    char none[1] = {'x'};
    cs->getCallHeader(*thread, 1, none, 0);
    EXPECT_EQ(none[0], 'x');

    struct PosCase {
        uint32_t index;
        uint32_t line;  // 0: outside the stack
    };
    for (const PosCase& c : {PosCase{1, 21}, PosCase{2, 11}, PosCase{0, 0}, PosCase{3, 0}}) {
        CodePos start{7, 7, 7}, end{7, 7, 7};
        int32_t frameNo = 9;
        DbkProcAddr_t ret{};
        ret.form = 0x55;
        CodePos cp = cs->getCallPos(*thread, c.index, &start, &end, &frameNo, &ret);
        EXPECT_EQ(start.line_no + end.line_no, 14u);  // never written
        if (c.line == 0) {
            EXPECT_EQ(cp.file_index, 0x80000000u) << c.index;
            EXPECT_EQ(cp.line_no + cp.symtab_no, 0u);
            EXPECT_EQ(frameNo, 9);
            EXPECT_EQ(ret.form, 0x55u);
            continue;
        }
        EXPECT_EQ(cp.line_no, c.line) << c.index;
        EXPECT_EQ(cp.symtab_no, 0x80000001u);
        EXPECT_EQ(frameNo, 0);
        EXPECT_EQ(ret.u.wmcil.funcTok, stack->addrs[c.index - 1].u.wmcil.funcTok);
        EXPECT_EQ(ret.u.wmcil.off, stack->addrs[c.index - 1].u.wmcil.off);
    }
}

// The source line of an address: its length, or 0 with the line start left alone.
TEST_F(EvaluationTest, SourceLineOfAnAddress) {
    DbkProcAddr_t start{};
    CodePos cp{};
    EXPECT_EQ(cs->findSourceLine(managedAt(0x80000004), &start, &cp), 5);
    EXPECT_EQ(cp.line_no, 11u);
    EXPECT_EQ(start.u.wmcil.off, 0x80000004u);
    DbkProcAddr_t unknown = managedAt(0x80000004);
    unknown.u.wmcil.funcTok = 0x06000009;
    start.form = 0x55;
    EXPECT_EQ(cs->findSourceLine(unknown, &start, &cp), 0);
    EXPECT_EQ(start.form, 0x55u);
    EXPECT_EQ(cp.line_no, 0u);
}

// An engine whose value comes from the test, made on the evaluator thread; it records whether the
// thread ran as the session's callback thread with the evaluator busy.
class TableEng : public ExprEngUnderTest {
public:
    using ExprEngUnderTest::ExprEngUnderTest;
    WMCVal* mkVal() override {
        onCallbackThread = eval->_ourProc->iDbk->evalThreadId == os_threadid();
        busy = eval->_isBusy;
        ++made;
        return make ? make() : nullptr;
    }
    std::function<WMCVal*()> make;
    bool onCallbackThread = false;
    bool busy = false;
    int made = 0;
};

class ConditionTest : public EvaluationTest {
protected:
    void SetUp() override {
        EvaluationTest::SetUp();
        table = new TableEng(cs);
        csTest->engine = table;
    }
    void TearDown() override {
        csTest->engine = eng;
        delete table;
        EvaluationTest::TearDown();
    }
    SingleVal* constI4(uint32_t v) {
        return new SConstVal(cs, ELEMENT_TYPE_I4, ElementVal(ELEMENT_TYPE_I4, 4, reinterpret_cast<const char*>(&v)));
    }
    // A local of the type, holding the bytes when there are some.
    SingleVal* typed(Bytes sig, Bytes bytes) {
        auto v = local("o", sig, 1);
        if (!bytes.empty()) {
            kept.push_back(bytes);
            WMCValueReply r(PCS_THREAD_GET_STACK_VAL);
            r.valSize = int32_t(bytes.size());
            r.value = PcBlock{int32_t(bytes.size()), kept.back().data()};
            r.refAddr = noRef;
            v->setFromReply(r);
        }
        return v.release();
    }
    TableEng* table = nullptr;
};

// Conditions by the value's type: objects and arrays are true when they hold a value, element
// values when they are not zero, the empty type is false; a value of another type, a value with an
// error or no value fail with their text and leave the condition undecided (1).
TEST_F(ConditionTest, ConditionValuesByType) {
    addClass("Calc", "Point", 0x02000050, {{"x", 0x04000001, {0x08}}});
    const uint8_t pointRef = typeDefCoded(0x02000050);
    struct Case {
        const char* name;
        std::function<WMCVal*()> make;
        uint32_t rc;
        int32_t cond;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{
             {"I4 0", [&] { return constI4(0); }, 0, 0, ""},
             {"I4 5", [&] { return constI4(5); }, 0, -1, ""},
             {"object",
              [&] {
                  return typed({0x12, pointRef}, {1, 2, 3, 4});
              },
              0, -1, ""},
             {"null object",
              [&] {
                  return typed({0x12, pointRef}, {});
              },
              0, 0, ""},
             {"array",
              [&] {
                  return typed({0x1D, 0x08}, {8, 0, 0, 0});
              },
              0, -1, ""},
             {"void", [&] { return typed({0x01}, {}); }, 0, 0, ""},
             {"double", [&] { return typed({0x0D}, {}); }, evalFailed, 1, "illegal type for conditional expression"},
             {"no value", [] { return nullptr; }, evalFailed, 1, "could not evaluate expression"},
             {"value error",
              [&] {
                  SingleVal* v = constI4(1);
                  v->setValErrStr("out of scope");
                  return v;
              },
              evalFailed, 1, "out of scope"},
         }) {
        table->make = c.make;
        table->onCallbackThread = table->busy = false;
        char buf[64] = "untouched";
        int32_t cond = 99;
        EXPECT_EQ(cs->evalCondition(thread, "x", buf, int32_t(sizeof buf), &cond).hr(), c.rc) << c.name;
        EXPECT_EQ(cond, c.cond) << c.name;
        EXPECT_STREQ(buf, c.text) << c.name;
        EXPECT_TRUE(table->onCallbackThread) << c.name;
        EXPECT_TRUE(table->busy) << c.name;
        EXPECT_EQ(s->evalThreadId, 0u) << c.name;
        EXPECT_FALSE(cs->_isBusy) << c.name;
    }
}

// A condition that cannot be evaluated answers 0xE000000D with condition value 1: an empty text
// touches nothing, a busy evaluator writes "evaluator busy" within the buffer; a buffer of 1 gets
// only the terminator and one of 0 nothing.
TEST_F(ConditionTest, ConditionsThatCannotRun) {
    table->make = [&] { return constI4(0); };
    struct Case {
        const char* expr;
        bool busy;
        int32_t len;
        const char* text;
    };
    for (const Case& c : {Case{"", false, 64, "untouched"}, Case{nullptr, false, 64, "untouched"},
                          Case{"x", true, 64, "evaluator busy"}, Case{"x", true, 5, "eval"}, Case{"x", true, 1, ""},
                          Case{"x", true, 0, "untouched"}}) {
        cs->_isBusy = c.busy;
        char buf[64] = "untouched";
        int32_t cond = 99;
        EXPECT_EQ(cs->evalCondition(thread, c.expr, buf, c.len, &cond).hr(), condFailed) << c.len;
        EXPECT_EQ(cond, 1);
        EXPECT_STREQ(buf, c.text) << c.len;
    }
    cs->_isBusy = false;
    EXPECT_EQ(table->made, 0);
    // No error text fits a buffer of 1, and none is written into one of 0.
    table->make = [] { return nullptr; };
    char one[2] = "x";
    EXPECT_EQ(cs->evalCondition(thread, "x", one, 1, nullptr).hr(), evalFailed);
    EXPECT_EQ(one[0], '\0');
    char none[2] = "x";
    EXPECT_EQ(cs->evalCondition(thread, "x", none, 0, nullptr).hr(), evalFailed);
    EXPECT_EQ(none[0], 'x');

    // Once the evaluator thread has left, a condition is not waited for: it fails as it started.
    int made = table->made;
    ASSERT_TRUE(cs->evalThread.stop(2000));
    table->make = [&] { return constI4(5); };
    int32_t cond = 99;
    EXPECT_EQ(cs->evalCondition(thread, "x", nullptr, 0, &cond).hr(), condFailed);
    EXPECT_EQ(cond, 1);
    EXPECT_EQ(table->made, made);
}

// Integers of element values: the small types extended by their sign, the wide and native ones cut
// to their low 32 bits, every other type (and no value) refused.
TEST(ElementValAsInt, ByElementType) {
    struct Case {
        uint8_t ty;
        std::vector<uint8_t> bytes;
        bool ok;
        int32_t value;
    };
    for (const Case& c : std::vector<Case>{
             {ELEMENT_TYPE_I1, {0xFF}, true, -1},
             {ELEMENT_TYPE_U1, {0xFF}, true, 255},
             {ELEMENT_TYPE_I2, {0xFE, 0xFF}, true, -2},
             {ELEMENT_TYPE_U2, {0xFE, 0xFF}, true, 0xFFFE},
             {ELEMENT_TYPE_I4, {0x07, 0, 0, 0x80}, true, int32_t(0x80000007u)},
             {ELEMENT_TYPE_U8, {0x05, 0, 0, 0, 0x01, 0, 0, 0}, true, 5},
             {ELEMENT_TYPE_I, {0x09, 0, 0, 0, 0, 0, 0, 0}, true, 9},
             {ELEMENT_TYPE_R8, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, false, 77},
             {ELEMENT_TYPE_BOOLEAN, {1}, false, 77},
         }) {
        ElementVal v(c.ty, uint32_t(c.bytes.size()), c.bytes.data());
        int32_t out = 77;
        EXPECT_EQ(elementValAsInt(c.ty, &v, &out), c.ok) << int(c.ty);
        EXPECT_EQ(out, c.value) << int(c.ty);
    }
    int32_t out = 77;
    EXPECT_FALSE(elementValAsInt(ELEMENT_TYPE_I4, nullptr, &out));
    EXPECT_EQ(out, 77);
}

// Requests whose expressions call functions in the debuggee; the engine's make runs on the
// evaluator thread and makes its calls through the evaluator.
class DeferredTest : public WithCalls<ConditionTest> {
protected:
    // The engine's call in the debuggee: true when it ran, with its result value id.
    bool call() { return cs->execCall(table, true); }
    uint32_t stopMask() {
        int32_t m = 0;
        thread->whyStoppedMask(&m);
        return uint32_t(m);
    }
    // An inspector of "this" whose class has the string property Name read through its getter
    // get_Name, with getters in use.
    ClassInsp* inspWithNameProperty(WMCFunction** getterOut) {
        WMCFunction* getter = addFunction(0x06000002, {});
        getter->name = "get_Name";
        cls->methods = {func, getter};
        kept.push_back({0x28, 0x00, 0x0E});  // property: instance, no parameters, string
        auto* info = new WMCClassReply;
        WMCNamedWords prop;
        prop.w[0] = 0x17000001;
        prop.w[3] = getter->token;
        prop.name = PcBlock{5, "Name"};
        prop.sig = PcBlock{3, kept.back().data()};
        info->methods.push_back(prop);
        cls->classInfoReply = info;
        auto self = typed({0x12, typeDefCoded(cls->token)}, {1, 0, 0, 0});
        auto* insp = new ClassInsp(thread, cs, "this", CodePos{0, 0, 0}, cls, self);
        delete self;
        insp->countFields(true);
        insp->setDisplayFlags(IDF_INHERITED | IDF_USEGETTERS, nullptr);
        *getterOut = getter;
        return insp;
    }
};

// "p.Sum()" calls twice: the request is deferred once, under the number of its first call, while
// the process runs; after the second call's end the client hears once, with kind 2, that number,
// the result text and the thread stopped for the call's return.
TEST_F(DeferredTest, CallsDeferTheRequestOnceAndCompleteIt) {
    std::vector<int32_t> results;
    table->make = [&] {
        for (int i = 0; i < 2; ++i)
            if (call()) results.push_back(table->resultValId);
        return constI4(uint32_t(results.empty() ? 0 : results.back()));
    };
    char buf[64] = "untouched";
    int32_t rc = 9, canModify = 9;
    DbkRetVal deferred = evaluate("p.Sum()", buf, int32_t(sizeof buf), &rc, &canModify);
    ASSERT_TRUE(deferred.isDeferred());
    EXPECT_EQ(uint32_t(deferred.hr()) & 0xFFFF0000u, 0x60000000u);
    EXPECT_STREQ(buf, "??");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(canModify, 0);
    EXPECT_TRUE(cs->_isBusy);
    EXPECT_EQ(sent(PCS_CONTINUE), 1u);

    callCompletes(4);
    EXPECT_TRUE(client.completions.empty());  // the second call runs
    EXPECT_TRUE(cs->_isBusy);
    callCompletes(7);
    ASSERT_EQ(client.completions.size(), 1u);
    const DbkErrInfo& done = client.completions[0];
    EXPECT_EQ(done.errInfoTy, uint32_t(DbkErrInfoTy_EVAL_RESULT));
    EXPECT_EQ(uint32_t(done.errNum), uint32_t(deferred.hr()) & 0xFFFFu);
    EXPECT_EQ(done.errInfo.evalResultInfo.returnCode, 0);
    EXPECT_EQ(done.errInfo.evalResultInfo.resultSize, int32_t(sizeof buf));
    EXPECT_EQ(client.texts[0], "7");
    EXPECT_EQ(results, (std::vector<int32_t>{4, 7}));
    EXPECT_EQ(stopMask(), uint32_t(DbkTStop_FCALL_RETURN));
    EXPECT_FALSE(cs->_isBusy);  // the client has taken the result
    EXPECT_EQ(s->evalThreadId, 0u);

    // The next request starts afresh and completes at once.
    table->make = [&] { return constI4(5); };
    char again[8] = "x";
    EXPECT_EQ(evaluate("a", again, int32_t(sizeof again), &rc).hr(), 0u);
    EXPECT_STREQ(again, "5");
    EXPECT_EQ(rc, 0);
}

// While a request waits for its call, every other request is refused without touching it: evaluate
// answers "..", conditions "evaluator busy", modify 0xE000000C with -1, and an inspector is an
// error inspector at once; the waiting request completes as it would have.
TEST_F(DeferredTest, ABusyEvaluatorRefusesOtherRequests) {
    table->make = [&] {
        call();
        return constI4(uint32_t(table->resultValId));
    };
    char buf[64] = "";
    ASSERT_TRUE(evaluate("p.Sum()", buf, int32_t(sizeof buf)).isDeferred());
    int made = table->made;

    char other[16] = "untouched";
    int32_t rc = 9, value = 9;
    EXPECT_EQ(cs->evaluate(thread, "a", other, int32_t(sizeof other), nullptr, 1, CodePos{0, 0, 0}, "", &rc).hr(),
              evalFailed);
    EXPECT_STREQ(other, "..");
    EXPECT_EQ(rc, -1);
    char one[2] = "x";
    cs->evaluate(thread, "a", one, 1, nullptr, 1, CodePos{0, 0, 0}, "", nullptr);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(cs->evalCondition(thread, "a", other, int32_t(sizeof other), &value).hr(), condFailed);
    EXPECT_STREQ(other, "evaluator busy");
    EXPECT_EQ(value, 1);
    EXPECT_EQ(cs->modify(thread, "3", other, 5, &value).hr(), 0xE000000Cu);
    EXPECT_STREQ(other, "eval");
    EXPECT_EQ(value, -1);
    // The same through the evaluator's own interface, as a client calls it; a thread of no
    // managed process is refused.
    IDbkEvaluator* api = cs;
    std::string three = "3";
    value = 9;
    EXPECT_EQ(api->modify(thread, three.data(), other, 5, &value), HRESULT(0xE000000Cu));
    EXPECT_STREQ(other, "eval");
    EXPECT_EQ(value, -1);
    value = 9;
    EXPECT_EQ(api->modify(nullptr, three.data(), other, 5, &value), HRESULT(0xE0000009u));
    EXPECT_STREQ(other, "");
    EXPECT_EQ(value, -1);
    IInspect* insp = cs->newInsp(thread, "a", CodePos{0, 0, 0}, 1);
    InspectKind_t kind = IK_BOGUS;
    EXPECT_EQ(insp->inspkind(&kind), S_OK);
    EXPECT_EQ(kind, IK_ERROR);
    EXPECT_EQ(insp->delInsp(), S_OK);
    EXPECT_EQ(table->made, made);
    EXPECT_EQ(cs->evalArgs.expression, "p.Sum()");

    callCompletes(6);
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.texts[0], "6");
}

// A property read through its getter while another request waits for its call is refused like a
// refresh: no call is started, the waiting request is untouched and completes as it would have.
TEST_F(DeferredTest, ABusyEvaluatorRefusesAPropertyRead) {
    WMCFunction* getter = nullptr;
    ClassInsp* insp = inspWithNameProperty(&getter);
    table->make = [&] {
        call();
        return constI4(uint32_t(table->resultValId));
    };
    char buf[64] = "";
    ASSERT_TRUE(evaluate("p.Sum()", buf, int32_t(sizeof buf)).isDeferred());
    size_t fevals = sent(PCS_THREAD_CREATE_FEVAL);

    LPSTR name = nullptr, type = nullptr, value = nullptr;
    InspectItemFlags_t flags = 0;
    int32_t rc = 9;
    EXPECT_EQ(uint32_t(insp->getProperty(0, &name, &type, &value, &flags, &rc)),
              DbkRetVal(DbkErr_NESTED_EVALUATION, false).hr());
    EXPECT_STREQ(value, "evaluator busy");
    EXPECT_EQ(sent(PCS_THREAD_CREATE_FEVAL), fevals);
    EXPECT_EQ(cs->evalArgs.expression, "p.Sum()");

    callCompletes(6);
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errInfoTy, uint32_t(DbkErrInfoTy_EVAL_RESULT));
    EXPECT_EQ(client.texts[0], "6");
    insp->Release();
}

// An inspector whose expression calls: the proxy is pending (the deferred result, 0xE0000009, inspRc
// 0 with 0) until the completion hands the client the proxy, now bound to the real inspector.
TEST_F(DeferredTest, AnInspectorWaitsForItsCall) {
    table->make = [&] {
        call();
        return constI4(uint32_t(table->resultValId));
    };
    p->client.scriptPlain(PCS_CONTINUE, 0);
    IInspect* made = cs->newInsp(thread, "p.Sum()", CodePos{0, 0, 0}, 1);
    auto* proxy = dynamic_cast<ProxyInsp*>(made);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->inner, nullptr);
    HRESULT pending = proxy->resultsAvailable();
    EXPECT_EQ(uint32_t(pending) & 0xFFFF0000u, 0x60000000u);
    LPSTR title = nullptr;
    EXPECT_EQ(uint32_t(proxy->titleLine(&title)), invalidRequest);
    int32_t word = 5;
    EXPECT_EQ(proxy->inspRc(&word), S_OK);
    EXPECT_EQ(word, 0);

    callCompletes(9);
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errInfoTy, uint32_t(DbkErrInfoTy_INSPECT_RESULT));
    EXPECT_EQ(client.completions[0].errInfo.inspectResultInfo.insp, static_cast<IDbkInspect*>(proxy));
    EXPECT_EQ(uint32_t(client.completions[0].errNum), uint32_t(pending) & 0xFFFFu);
    ASSERT_NE(proxy->inner, nullptr);
    EXPECT_EQ(proxy->inner->proxy, static_cast<IDbkInspect*>(proxy));
    InspectKind_t kind = IK_BOGUS;
    EXPECT_EQ(proxy->inspkind(&kind), S_OK);
    EXPECT_EQ(kind, IK_SCALAR);
    LPSTR value = nullptr;
    EXPECT_EQ(proxy->value(&value), S_OK);
    EXPECT_STREQ(value, "9");
    EXPECT_EQ(proxy->delInsp(), S_OK);
}

// An inspector without calls is bound at once; one for a busy evaluator, without a scope or of a
// value no inspector fits is an error inspector at once; a pending one's delInsp releases it.
TEST_F(DeferredTest, InspectorsThatNeedNoCall) {
    struct Case {
        const char* name;
        std::function<WMCVal*()> make;
        bool withEngine;
        InspectKind_t kind;
    };
    for (const Case& c : std::vector<Case>{
             {"scalar", [&] { return constI4(3); }, true, IK_SCALAR},
             {"no value", [] { return nullptr; }, true, IK_ERROR},
             {"no scope", [&] { return constI4(3); }, false, IK_ERROR},
         }) {
        table->make = c.make;
        csTest->engine = c.withEngine ? table : nullptr;
        IInspect* made = cs->newInsp(thread, "x", CodePos{0, 0, 0}, 1);
        auto* proxy = static_cast<ProxyInsp*>(made);
        ASSERT_NE(proxy->inner, nullptr) << c.name;
        InspectKind_t kind = IK_BOGUS;
        EXPECT_EQ(proxy->inspkind(&kind), S_OK);
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(proxy->delInsp(), S_OK);
    }
    csTest->engine = table;

    table->make = [&] {
        call();
        return constI4(1);
    };
    p->client.scriptPlain(PCS_CONTINUE, 0);
    uint32_t alive = DbkCom::activeComponents();
    IInspect* pending = cs->newInsp(thread, "p.Sum()", CodePos{0, 0, 0}, 1);
    EXPECT_EQ(DbkCom::activeComponents(), alive + 1);
    EXPECT_EQ(uint32_t(pending->delInsp()), invalidRequest);
    EXPECT_EQ(DbkCom::activeComponents(), alive);
    // The completion finds no proxy to bind: the client hears of none and the inspector goes.
    callCompletes(1);
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errInfoTy, uint32_t(DbkErrInfoTy_INSPECT_RESULT));
    EXPECT_EQ(client.completions[0].errInfo.inspectResultInfo.insp, nullptr);
    EXPECT_EQ(DbkCom::activeComponents(), alive);
}

// Conditions and modifications that call complete with their own kinds: a condition with its
// value, a modification with its outcome and text.
TEST_F(DeferredTest, ConditionsAndModificationsWaitForTheirCalls) {
    table->make = [&] {
        call();
        return constI4(uint32_t(table->resultValId));
    };
    char err[32] = "untouched";
    int32_t value = 9;
    p->client.scriptPlain(PCS_CONTINUE, 0);
    DbkRetVal rc = cs->evalCondition(thread, "p.Sum() > 0", err, int32_t(sizeof err), &value);
    ASSERT_TRUE(rc.isDeferred());
    EXPECT_EQ(value, 1);
    EXPECT_STREQ(err, "untouched");
    callCompletes(5);
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errInfoTy, uint32_t(DbkErrInfoTy_EVAL_CONDITION_RESULT));
    EXPECT_EQ(client.completions[0].errInfo.evalConditionResultInfo.returnCode, -1);
    EXPECT_EQ(client.texts[0], "");

    char text[32] = "untouched";
    p->client.scriptPlain(PCS_CONTINUE, 0);
    thread->threadState(DbkTState_STOPPED);
    rc = cs->modify(thread, "p.Sum()", text, int32_t(sizeof text), &value);
    ASSERT_TRUE(rc.isDeferred());
    EXPECT_EQ(value, -1);
    callCompletes(2);
    ASSERT_EQ(client.completions.size(), 2u);
    EXPECT_EQ(client.completions[1].errInfoTy, uint32_t(DbkErrInfoTy_MODIFY_RESULT));
    EXPECT_EQ(client.completions[1].errInfo.modifyResultInfo.returnCode, 0);
    EXPECT_EQ(client.texts[1], "2");
}

// A call ended by an unhandled exception ends the process and the request ("evaluation aborted"):
// the client hears of the deferred call as it was numbered, as failed, and the evaluator is free
// again.
TEST_F(DeferredTest, AnUnhandledExceptionAbortsTheRequest) {
    bool after = false;
    table->make = [&] {
        call();
        after = true;
        return constI4(1);
    };
    char buf[32] = "";
    DbkRetVal rc = evaluate("p.Fail()", buf, int32_t(sizeof buf));
    ASSERT_TRUE(rc.isDeferred());
    p->client.scriptPlain(PCS_THREAD_GET_EXCEPT_VAL, invalidRequest);
    p->client.scriptPlain(PCS_PROC_TERMINATE, 0);
    deliverEvent(WMCOsEv_EXCEPTION, 1);
    EXPECT_EQ(sent(PCS_PROC_TERMINATE), 1u);
    EXPECT_FALSE(after);
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(uint32_t(client.completions[0].errNum), uint32_t(rc.hr()) & 0xFFFFu);
    EXPECT_EQ(client.completions[0].errInfoTy, uint32_t(DbkErrInfoTy_NONE));
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_ERR));
    EXPECT_EQ(client.completions[0].errCode, uint32_t(DbkErr_EVAL_FAILED));
    EXPECT_FALSE(cs->_isBusy);
    EXPECT_EQ(s->evalThreadId, 0u);
}

// An inspector whose request ended by an exception never gets its real inspector: it answers that
// the evaluation failed, not that it is pending, and goes on saying so after later requests.
TEST_F(DeferredTest, AnInspectorWhoseRequestWasAbortedHasFailed) {
    table->make = [&] {
        call();
        return constI4(1);
    };
    p->client.scriptPlain(PCS_CONTINUE, 0);
    auto* proxy = static_cast<ProxyInsp*>(cs->newInsp(thread, "p.Fail()", CodePos{0, 0, 0}, 1));
    ASSERT_EQ(proxy->inner, nullptr);
    p->client.scriptPlain(PCS_THREAD_GET_EXCEPT_VAL, invalidRequest);
    p->client.scriptPlain(PCS_PROC_TERMINATE, 0);
    deliverEvent(WMCOsEv_EXCEPTION, 1);
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(uint32_t(proxy->resultsAvailable()), evalFailed);

    table->make = [&] { return constI4(5); };
    char buf[8] = "";
    EXPECT_EQ(evaluate("a", buf, int32_t(sizeof buf)).hr(), 0u);
    EXPECT_EQ(uint32_t(proxy->resultsAvailable()), evalFailed);
    EXPECT_EQ(uint32_t(proxy->delInsp()), invalidRequest);
}

// The process ending while a call runs ends the evaluator thread: the call's wait is released, the
// request ends "evaluation aborted" and the thread leaves; no later request waits for it.
TEST_F(DeferredTest, TheProcessEndingDuringACallEndsTheThread) {
    bool after = false;
    table->make = [&] {
        call();
        after = true;
        return constI4(1);
    };
    char buf[32] = "";
    ASSERT_TRUE(evaluate("p.Sum()", buf, int32_t(sizeof buf)).isDeferred());
    setMark();
    cs->handleProcGone(true);
    std::vector<std::string> lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, " Evaluator Thread exit"));
    EXPECT_TRUE(anyContains(lines, "RaiseException evaluation aborted"));
    EXPECT_TRUE(anyContains(lines, "EXCEPTION raised"));
    EXPECT_FALSE(after);
    EXPECT_TRUE(cs->evalThread.aborted());
    EXPECT_TRUE(p->stackSources.empty());  // the process's frames went with it
    EXPECT_FALSE(cs->_isBusy);
    char later[8] = "x";
    EXPECT_EQ(cs->evalCondition(thread, "a", later, int32_t(sizeof later), nullptr).hr(), condFailed);
    mgr->cancelHndlrs(thread);
    mgr->dispatchEvents();
}

// An evaluator that goes while its request waits for a call ends the request first: the request's
// end runs while the evaluator is whole, before any of its parts is destroyed.
TEST_F(DeferredTest, AnEvaluatorEndsItsWaitingRequestBeforeItGoes) {
    auto* gone = new TestCsEvaluator(DbkEval_CSHARP_MSIL, p, p);
    TableEng goneEng(gone);
    gone->engine = &goneEng;
    bool after = false;
    goneEng.make = [&] {
        gone->execCall(&goneEng, true);
        after = true;
        return constI4(1);
    };
    char buf[32] = "";
    p->client.scriptPlain(PCS_CONTINUE, 0);
    thread->threadState(DbkTState_STOPPED);
    ASSERT_TRUE(gone->evaluate(thread, "p.Sum()", buf, int32_t(sizeof buf), nullptr, exprEngAllCalls, CodePos{0, 0, 0},
                               "", nullptr)
                    .isDeferred());
    setMark();
    gone->DbkRelease();
    std::vector<std::string> lines = linesSinceMark();
    auto at = [&](const char* text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return i;
        return lines.size();
    };
    ASSERT_LT(at("EXCEPTION raised"), lines.size());
    EXPECT_LT(at("EXCEPTION raised"), at("WMCEvaluatorCS::~WMCEvaluatorCS"));
    EXPECT_FALSE(after);
    mgr->cancelHndlrs(thread);
    mgr->dispatchEvents();
}

// A request still running when the process ends and the stop gives up waiting for it keeps the
// evaluator's domains: they go only with the evaluator, once the request has ended.
TEST_F(DeferredTest, ARequestOutlivingTheStopKeepsItsDomains) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    bool domainFound = false;
    table->make = [&] {
        entered.set_value();
        released.wait();  // as a reply from the server that is slow to come
        domainFound = cs->findAppDom(1) != nullptr;
        return constI4(1);
    };
    std::thread requester([&] {
        char buf[16] = "";
        cs->evaluate(thread, "a", buf, int32_t(sizeof buf), nullptr, exprEngAllCalls, CodePos{0, 0, 0}, "", nullptr);
    });
    entered.get_future().wait();
    setMark();
    cs->handleProcGone(true);
    EXPECT_TRUE(anyContains(linesSinceMark(), " ERROR : Evaluator Thread did not exit normally"));
    release.set_value();
    requester.join();
    EXPECT_TRUE(domainFound);
}

// A property read through its getter on the inspected object: "evaluating get_Name" and the
// deferred result at once, the getter called with the object as its instance; its end completes
// the read with kind 7, the property's index, name and flags and the value's text, or the
// exception that ended it.
TEST_F(DeferredTest, APropertyGetterRunsInTheDebuggee) {
    WMCFunction* getter = nullptr;
    ClassInsp* insp = inspWithNameProperty(&getter);
    // The replies that start each getter call: the function evaluation, the instance (handle 11)
    // and its test, the call and the continue; the thread stopped for it.
    auto scriptGetterCall = [&] {
        p->client.scriptPlain(PCS_THREAD_CREATE_FEVAL, 0, 3);
        p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0, 11, noRef);
        p->client.scriptPlain(PCS_PROC_TEST_VALI, 0, ELEMENT_TYPE_CLASS);
        p->client.scriptPlain(PCS_THREAD_CALL_FUNC, 0);
        p->client.scriptPlain(PCS_CONTINUE, 0);
        thread->threadState(DbkTState_STOPPED);
    };

    p->client.commands.clear();
    p->client.replies.clear();
    kept.push_back({0x20, 0x00, 0x0E});  // the getter: instance, no parameters, string
    WMCFuncReply details;
    details.sig = PcBlock{3, kept.back().data()};
    p->client.script(details);
    p->client.scriptPlain(PCS_FUNC_ILDIS, invalidRequest);
    scriptGetterCall();
    LPSTR name = nullptr, type = nullptr, value = nullptr;
    InspectItemFlags_t flags = 0;
    int32_t rc = 9;
    HRESULT hr = insp->getProperty(0, &name, &type, &value, &flags, &rc);
    ASSERT_EQ(uint32_t(hr) & 0xFFFF0000u, 0x60000000u) << std::hex << uint32_t(hr);
    EXPECT_STREQ(value, "evaluating get_Name");
    EXPECT_STREQ(name, "Name");
    EXPECT_EQ(flags, uint32_t(IIF_PROP_DEFER));
    // The call names the getter with the instance's handle and the new function evaluation.
    std::vector<Words> calls = commandsOf(PCS_THREAD_CALL_FUNC);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (Words{PCS_THREAD_CALL_FUNC, pid, 0x77, 1, 3, getter->token, 1, 11}));

    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0, 22, noRef);
    const char calc[] = "calc";
    kept.push_back(Bytes(calc, calc + sizeof calc));
    WMCValueReply v(PCS_PROC_GET_CACHED_VAL);
    v.valSize = int32_t(sizeof calc);
    v.value = PcBlock{v.valSize, kept.back().data()};
    v.refAddr = noRef;
    p->client.script(v);
    p->client.scriptPlain(PCS_THREAD_DELETE_FEVAL, 0);
    deliverEvent(WMCOsEv_FEVAL_COMPLETED, (3u << 16) | 21u);
    ASSERT_EQ(client.completions.size(), 1u);
    const DbkErrInfo& done = client.completions[0];
    EXPECT_EQ(done.errInfoTy, uint32_t(DbkErrInfoTy_INSPECT_PROPERTY_RESULT));
    EXPECT_EQ(uint32_t(done.errNum), uint32_t(hr) & 0xFFFFu);
    EXPECT_EQ(done.errInfo.inspectGetPropertyInfo.memberIndex, 0);
    EXPECT_EQ(done.errInfo.inspectGetPropertyInfo.memberRC, 0);
    EXPECT_EQ(done.errInfo.inspectGetPropertyInfo.memberFlags, uint32_t(IIF_PROP_DEFER));
    EXPECT_EQ(done.errInfo.inspectGetPropertyInfo.memberName, name);
    EXPECT_EQ(client.texts[0], "\"calc\"");
    EXPECT_EQ(sent(PCS_THREAD_DELETE_FEVAL), 1u);
    EXPECT_FALSE(cs->_isBusy);

    // A getter that ends by an exception gives that as the value.
    p->client.commands.clear();
    p->client.replies.clear();
    scriptGetterCall();
    hr = insp->getProperty(0, &name, &type, &value, &flags, &rc);
    ASSERT_EQ(uint32_t(hr) & 0xFFFF0000u, 0x60000000u) << std::hex << uint32_t(hr);
    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0, 23, noRef);
    p->client.scriptPlain(PCS_THREAD_DELETE_FEVAL, 0);
    deliverEvent(WMCOsEv_FEVAL_COMPLETED, 0x80000000u | (3u << 16) | 21u);
    ASSERT_EQ(client.completions.size(), 2u);
    EXPECT_EQ(client.completions[1].errInfoTy, uint32_t(DbkErrInfoTy_INSPECT_PROPERTY_RESULT));
    EXPECT_EQ(client.texts[1], "function call terminated by exception");
    EXPECT_EQ(sent(PCS_PROC_GET_CACHED_VAL), 0u);

    // An inspector the client lets go while its getter runs is not written to; the read still
    // completes, without the texts that lived in the inspector.
    p->client.commands.clear();
    p->client.replies.clear();
    scriptGetterCall();
    hr = insp->getProperty(0, &name, &type, &value, &flags, &rc);
    ASSERT_EQ(uint32_t(hr) & 0xFFFF0000u, 0x60000000u) << std::hex << uint32_t(hr);
    insp->Release();
    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0, 24, noRef);
    p->client.script(v);
    p->client.scriptPlain(PCS_THREAD_DELETE_FEVAL, 0);
    deliverEvent(WMCOsEv_FEVAL_COMPLETED, (3u << 16) | 21u);
    ASSERT_EQ(client.completions.size(), 3u);
    EXPECT_EQ(client.completions[2].errInfoTy, uint32_t(DbkErrInfoTy_INSPECT_PROPERTY_RESULT));
    EXPECT_EQ(client.completions[2].errInfo.inspectGetPropertyInfo.memberValue, nullptr);
    EXPECT_EQ(client.completions[2].errInfo.inspectGetPropertyInfo.memberName, nullptr);
    EXPECT_FALSE(cs->_isBusy);
}

// A constant whose fetch runs what the test gives it (on the evaluator thread, a call).
class FetchingI4 : public SConstVal {
public:
    FetchingI4(WMCEvaluator* e, std::function<void()>* fetch)
        : SConstVal(e, ELEMENT_TYPE_I4, ElementVal(ELEMENT_TYPE_I4, 4, "\x04\0\0\0")), fetch(fetch) {}
    bool getValue() override {
        if (*fetch) (*fetch)();
        return true;
    }
    SingleVal* clone() const override { return new FetchingI4(*this); }
    std::function<void()>* fetch;
};

// A refresh runs on the evaluator thread: without a call it answers at once; with one it is
// deferred and completes with the inspector itself (no proxy carries it).
TEST_F(DeferredTest, ARefreshWaitsForItsCalls) {
    std::function<void()> fetch;
    FetchingI4 value(cs, &fetch);
    auto* insp = new ScalarInsp(thread, cs, "x", CodePos{0, 0, 0}, 0, &value);
    EXPECT_EQ(insp->refreshInspector(), S_OK);
    EXPECT_TRUE(client.completions.empty());

    int calls = 0;
    fetch = [&] {
        if (call()) ++calls;
    };
    p->client.scriptPlain(PCS_CONTINUE, 0);
    thread->threadState(DbkTState_STOPPED);
    HRESULT hr = insp->refreshInspector();
    EXPECT_EQ(uint32_t(hr) & 0xFFFF0000u, 0x60000000u);
    EXPECT_EQ(sent(PCS_CONTINUE), 1u);
    callCompletes(5);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errInfoTy, uint32_t(DbkErrInfoTy_INSPECT_RESULT));
    EXPECT_EQ(client.completions[0].errInfo.inspectResultInfo.insp, static_cast<IDbkInspect*>(insp));
    EXPECT_EQ(cs->evalArgs.insp, nullptr);
    fetch = nullptr;
    insp->Release();
}

}  // namespace evaluationtest
