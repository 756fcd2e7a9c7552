// The C#-syntax engine over the recording client: names bound in Main's scope, members, calls,
// casts, operators, element access and the option suffix.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CSExprEng.h"
#include "CallFixtures.h"
#include "ElementTypes.h"
#include "InspectFixtures.h"
#include "PCntrlCodes.h"
#include "WMCAggrVal.h"
#include "WMCCallVals.h"
#include "WMCEvalArgs.h"
#include "WMCEvaluatorCS.h"
#include "WMCFunction.h"
#include "WMCPCntrlReply.h"
#include "WMCSingleVals.h"

namespace csenginetest {

constexpr uint32_t pointTok = 0x02000003, noReply = 0xE0000009u;

class CsEngineTest : public InspectTest {
protected:
    void SetUp() override {
        InspectTest::SetUp();
        csTest->engine = &csTest->csEng;
        point = addClass("Calc.Shapes", "Point", pointTok, {{"x", 0x04000001, {0x08}}, {"y", 0x04000002, {0x08}}});
        // Prog: a static field v and an instance field count.
        WMCClass* fields = addClass("", "ProgFields", 0x02000040,
                                    {{"v", 0x04000010, {0x08}, 0x16}, {"count", 0x04000011, {0x08}, 0x06}});
        delete cls->classInfoReply;
        cls->classInfoReply = fields->classInfoReply;
        fields->classInfoReply = nullptr;
        // Main is an instance method of Prog with a parameter n: locals a (int), s (string),
        // p (Point), arr (int[]), cells (Point[,]), o (object) and a shadowing v (only in its
        // second variant).
        details(func, {0x20, 0x01, 0x01, 0x08},
                {{"a", {0x08}},
                 {"s", {0x0E}},
                 {"p", {0x11, typeDefCoded(pointTok)}},
                 {"arr", {0x1D, 0x08}},
                 {"cells", {0x14, 0x11, typeDefCoded(pointTok), 2, 0, 0}},
                 {"o", {0x1C}}},
                {{"this", {0x12, typeDefCoded(cls->token)}}, {"n", {0x08}}});
        sum = method(point, 0x06000010, "Sum", {0x20, 0x00, 0x08});
        scale1 = method(point, 0x06000011, "Scale", {0x20, 0x01, 0x01, 0x08});
        scale2 = method(point, 0x06000012, "Scale", {0x20, 0x02, 0x01, 0x08, 0x08});
        p->client.commands.clear();
    }
    using Vars = std::vector<std::pair<const char*, Bytes>>;
    // The function's details: its signature, locals and parameters, and the IL map of Main.
    void details(WMCFunction* f, const Bytes& sig, const Vars& locals, const Vars& params) {
        WMCFuncReply info;
        kept.push_back(sig);
        info.sig = PcBlock{int32_t(sig.size()), kept.back().data()};
        info.nativeSize = 36;
        info.ilSize = 10;
        code.assign(36, 0xA0);
        info.native = PcBlock{36, code.data()};
        for (const auto& m : std::vector<std::vector<int32_t>>{{0, 5, 12}, {-2, 0, 5}, {4, 12, 20}, {9, 20, 31}}) {
            WMCNamedWords item;
            for (size_t i = 0; i < 3; ++i) item.w[i] = uint32_t(m[i]);
            info.map.push_back(item);
        }
        auto named = [&](uint32_t slot, const char* name, const Bytes& s) {
            kept.push_back(s);
            WMCNamedWords w;
            w.w[0] = slot;
            w.name = PcBlock{int32_t(std::strlen(name) + 1), name};
            w.sig = PcBlock{int32_t(kept.back().size()), kept.back().data()};
            return w;
        };
        for (size_t i = 0; i < locals.size(); ++i)
            info.locals.push_back(named(uint32_t(i), locals[i].first, locals[i].second));
        for (size_t i = 0; i < params.size(); ++i)
            info.args.push_back(named(uint32_t(i), params[i].first, params[i].second));
        p->client.script(info);
        p->client.scriptPlain(PCS_FUNC_ILDIS, noReply);
        f->loadAuxInfo();
    }
    WMCFunction* method(WMCClass* owner, uint32_t tok, const char* name, const Bytes& sig) {
        WMCMethodRec rec;
        rec.w[0] = tok;
        WMCFunction* f = module->newFunction(owner, rec, name);
        owner->methods.push_back(f);
        details(f, sig, {}, {});
        return f;
    }
    // The engine's value of the expression in Main's scope (null when none); its error in err.
    std::unique_ptr<WMCVal> eval(const char* expr, uint32_t callPerm = exprEngAllCalls, bool scope = true,
                                 const char* newValue = nullptr) {
        CSExprEng& e = csTest->csEng;
        e.setCurrScope(CodePos{0, 0, 0}, thread, 1, "");
        if (!scope) e.haveCurrScope = false;
        e.callPerm = callPerm;
        cs->evalArgs.expression = expr;
        cs->evalArgs.newValue = newValue ? newValue : "";
        cs->evalThreadOp = newValue ? WMCEvalOp_MODIFY : WMCEvalOp_EVALUATE;
        std::unique_ptr<WMCVal> v(e.mkVal());
        cs->evalThreadOp = WMCEvalOp_NONE;
        err = e.errText;
        return v;
    }
    template <class T>
    static T* as(const std::unique_ptr<WMCVal>& v) {
        return dynamic_cast<T*>(v.get());
    }
    WMCClass* point = nullptr;
    WMCFunction* sum = nullptr;
    WMCFunction* scale1 = nullptr;
    WMCFunction* scale2 = nullptr;
    std::string err;
};

// Names bind to Main's locals and parameters, then to the static fields of its class, then to
// the fields of this; an unknown name is an invalid identifier.
TEST_F(CsEngineTest, NamesBindInTheScopeOrder) {
    ASSERT_TRUE(csTest->csEng.haveCurrScope || (eval("a"), csTest->csEng.haveCurrScope));
    auto a = eval("a");
    ASSERT_NE(as<AutoVal>(a), nullptr) << err;
    EXPECT_TRUE(as<AutoVal>(a)->isLocal);
    EXPECT_EQ(as<AutoVal>(a)->varIx, 0);
    auto n = eval("n");
    ASSERT_NE(as<AutoVal>(n), nullptr) << err;
    EXPECT_FALSE(as<AutoVal>(n)->isLocal);
    EXPECT_EQ(as<AutoVal>(n)->varIx, 1);
    auto v = eval("v");
    ASSERT_NE(as<FieldVal>(v), nullptr) << err;
    EXPECT_EQ(as<FieldVal>(v)->ourAggrVal, nullptr);
    EXPECT_STREQ(
        as<FieldVal>(v)->fieldDesc->name.data ? static_cast<const char*>(as<FieldVal>(v)->fieldDesc->name.data) : "",
        "v");
    // count is an instance field: reached through this.
    auto count = eval("count");
    ASSERT_NE(as<FieldVal>(count), nullptr) << err;
    ASSERT_NE(as<FieldVal>(count)->ourAggrVal, nullptr);
    auto* self = dynamic_cast<AutoVal*>(as<FieldVal>(count)->ourAggrVal->singleVal);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->varInfo.name, "this");
    EXPECT_EQ(eval("zz"), nullptr);
    EXPECT_EQ(err, "invalid identifier");
    EXPECT_EQ(eval("a", exprEngAllCalls, false), nullptr);
    EXPECT_EQ(err, "no current scope");
}

// A local shadows the static field of the same name; without an instance, this is not tried.
TEST_F(CsEngineTest, ALocalWinsOverAStaticFieldAndAStaticMethodHasNoThis) {
    details(func, {0x20, 0x00, 0x01}, {{"v", {0x08}}}, {{"this", {0x12, typeDefCoded(cls->token)}}});
    EXPECT_NE(as<AutoVal>(eval("v")), nullptr) << err;
    details(func, {0x00, 0x00, 0x01}, {}, {});
    EXPECT_NE(as<FieldVal>(eval("v")), nullptr) << err;
    EXPECT_EQ(eval("count"), nullptr);
    EXPECT_EQ(err, "invalid identifier");
}

// Expressions of constants, keywords and casts, folded without the debuggee.
TEST_F(CsEngineTest, ConstantsKeywordsAndCasts) {
    struct Case {
        const char* expr;
        const char* text;  // null: no value, with the error
        const char* error;
    };
    for (const Case& c : {
             Case{"1 + 2 * 3", "7", ""},
             Case{"(byte)300", "44 ','", ""},  // a byte shows its character too
             Case{"null", nullptr, ""},
             Case{"1u + 1", nullptr, "invalid operand(s) for \"+\""},
             Case{"new Foo()", nullptr, "invalid use of reserved keyword"},
             Case{"sizeof(int)", nullptr, "invalid use of reserved keyword"},
             Case{"int.MaxValue", nullptr, "invalid use of reserved keyword"},
             Case{"(decimal)1", nullptr, "invalid cast"},
             Case{"1 +", nullptr, "syntax error"},
         }) {
        auto v = eval(c.expr);
        if (c.text) {
            ASSERT_NE(v, nullptr) << c.expr << ": " << err;
            EXPECT_STREQ(v->valueStr(512, false), c.text) << c.expr;
        } else if (std::strcmp(c.expr, "null") == 0) {
            EXPECT_NE(as<NullVal>(v), nullptr);
        } else {
            EXPECT_EQ(v, nullptr) << c.expr;
            EXPECT_EQ(err, c.error) << c.expr;
        }
    }
    EXPECT_TRUE(p->client.commands.empty() || sent(PCS_THREAD_GET_STACK_VAL) == 0);
}

// The name after a comma is the request's option text; the value is the expression's.
TEST_F(CsEngineTest, TheOptionSuffix) {
    for (const auto& [expr, shown] : {std::pair{"a, h", "0xff"}, std::pair{"a, d", "255"}}) {
        scriptValue(PCS_THREAD_GET_STACK_VAL, {0xFF, 0, 0, 0});
        auto v = eval(expr);
        ASSERT_NE(v, nullptr) << expr << ": " << err;
        EXPECT_STREQ(csTest->csEng.optStr, expr + 3);
        EXPECT_STREQ(v->valueStr(512, false), shown) << expr;
    }
}

// Calls bind to the overload whose parameters the arguments fill; the permissions and the
// argument count are checked before anything runs.
TEST_F(CsEngineTest, CallsBindByArgumentCountAndRespectThePermission) {
    scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 0, 0, 0});
    auto scaled = eval("p.Scale(2, 3)");
    ASSERT_NE(as<FuncVal>(scaled), nullptr) << err;
    EXPECT_EQ(as<FuncVal>(scaled)->fCall.func, scale2);
    ASSERT_EQ(as<FuncVal>(scaled)->fCall.args.size(), 3u);  // the instance, then 2 and 3
    EXPECT_STREQ(as<FuncVal>(scaled)->fCall.args[2]->valueStr(512, false), "3");

    struct Case {
        const char* expr;
        uint32_t perm;
        const char* error;
    };
    for (const Case& c : {Case{"p.Sum()", 0, "side effects not allowed"},
                          Case{"p.Sum()", exprEngOnlyPropCalls, "call of non-property method"},
                          Case{"p.Sum(1)", exprEngAllCalls, "invalid number of call arguments"},
                          Case{"p.Scale(1, 2, 3)", exprEngAllCalls, "invalid number of call arguments"}}) {
        p->client.commands.clear();
        p->client.replies.clear();
        // The scope drops the last request's function evaluation, the call makes its own.
        if (csTest->csEng.fEvalAllocated) p->client.scriptPlain(PCS_THREAD_DELETE_FEVAL, 0);
        p->client.scriptPlain(PCS_THREAD_CREATE_FEVAL, 0, 3);
        scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 0, 0, 0});  // p
        EXPECT_EQ(eval(c.expr, c.perm), nullptr) << c.expr;
        EXPECT_EQ(err, c.error) << c.expr;
        EXPECT_EQ(sent(PCS_THREAD_CALL_FUNC), 0u) << c.expr;
    }
}

// An array element by its indices: as many as the array's rank, each an integer that the
// element's index holds, else no value and no message.
TEST_F(CsEngineTest, ArrayElements) {
    scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 0, 0, 0});  // arr, read as the index's operand is
    scriptCreate(5);
    scriptDims({3}, {0});
    scriptTestOk();
    scriptValue(PCS_ARRAY_GET_VAL, {9, 0, 0, 0});
    auto item = eval("arr[1 + 1]");
    ASSERT_NE(as<ArrayItemVal>(item), nullptr) << err;
    EXPECT_STREQ(item->valueStr(512, false), "9");
    auto gets = commandsOf(PCS_ARRAY_GET_VAL);
    ASSERT_EQ(gets.size(), 1u);
    ASSERT_GE(gets[0].size(), 4u);
    EXPECT_EQ(Words(gets[0].end() - 4, gets[0].end()), Words({2, ELEMENT_TYPE_I4, 0, 0})) << "index 2";

    // 4294967298L is 2 above 32 bits: cut to 32 bits it would read element 2.
    for (const char* expr : {"arr[1, 2]", "arr[1.5]", "arr[4294967298L]", "arr[-4294967294L]"}) {
        p->client.replies.clear();
        scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 0, 0, 0});
        scriptCreate(5);
        scriptDims({3}, {0});
        scriptTestOk();
        scriptValue(PCS_ARRAY_GET_VAL, {9, 0, 0, 0});
        EXPECT_EQ(eval(expr), nullptr) << expr;
        EXPECT_EQ(err, "") << expr;
        EXPECT_EQ(commandsOf(PCS_ARRAY_GET_VAL).size(), 1u) << expr;
    }
}

// A member of an element of a two-dimensional array: the element by both indices, then its field
// read from the element at its place in the array (row 2, column 1 of 3 by 2: place 5).
TEST_F(CsEngineTest, AFieldOfAnElementOfATwoDimensionalArray) {
    scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 0, 0, 0});  // cells
    scriptCreate(5);
    scriptDims({3, 2}, {0, 0});
    scriptTestOk();
    scriptValue(PCS_ARRAY_GET_VAL, {20, 0, 0, 0, 21, 0, 0, 0});
    scriptCreate(6);  // the element's own copy of the array, for the element's place
    scriptDims({3, 2}, {0, 0});
    scriptCreate(7);  // the element, as the field's owner
    scriptValue(PCS_CLASS_GET_FIELD_VAL, {21, 0, 0, 0});
    auto y = eval("cells[2, 1].y");
    ASSERT_NE(as<FieldVal>(y), nullptr) << err;
    EXPECT_STREQ(y->valueStr(512, false), "21");
    EXPECT_EQ(commandsOf(PCS_ARRAY_GET_VAL),
              (std::vector<Words>{Words{PCS_ARRAY_GET_VAL, pid, 5, 2, 8, 2, 1, 0x11, 0, 0}}));
    std::vector<Words> creates = commandsOf(PCS_PROC_CREATE_VALI);
    ASSERT_EQ(creates.size(), 3u);
    EXPECT_EQ(Words(creates[2].end() - 4, creates[2].end()), (Words{2, 5, 1, 1})) << "the element at place 5";
    EXPECT_EQ(commandsOf(PCS_CLASS_GET_FIELD_VAL),
              (std::vector<Words>{Words{PCS_CLASS_GET_FIELD_VAL, pid, 1, 7, pointTok, 0x04000002, 8, 6, 0}}));
}

// A cast to a class retypes the object when its run-time class is that class or derives from it;
// to any other class the cast fails.
TEST_F(CsEngineTest, CastsToAClassFollowTheRunTimeClass) {
    constexpr uint32_t itemTok = 0x02000070, subTok = 0x02000071;
    WMCClass* item = addClass("Calc", "Item", itemTok, {});
    WMCClass* sub = addClass("Calc", "Sub", subTok, {}, itemTok);
    struct Case {
        const char* expr;
        WMCClass* type;  // null: the cast fails
    };
    for (const Case& c : {Case{"(Calc.Item)o", item}, Case{"(Calc.Sub)o", sub}, Case{"(Calc.Shapes.Point)o", nullptr},
                          Case{"(Prog)o", nullptr}}) {
        const uint8_t bytes[4] = {1, 0, 0, 0};
        kept.push_back(Bytes(bytes, bytes + 4));
        WMCValueReply r(PCS_THREAD_GET_STACK_VAL);
        r.valSize = 4;
        r.value = PcBlock{4, kept.back().data()};
        r.refAddr = noRef;
        r.words[0] = module->moduleId;  // the object's run-time class: Calc.Sub
        r.words[1] = subTok;
        p->client.script(r);
        auto v = eval(c.expr);
        if (!c.type) {
            EXPECT_EQ(v, nullptr) << c.expr;
            EXPECT_EQ(err, "invalid operand(s) for \"cast\"") << c.expr;
            continue;
        }
        auto* object = as<SingleVal>(v);
        ASSERT_NE(object, nullptr) << c.expr << ": " << err;
        EXPECT_EQ(classFromSig(cs, object->typeSig(), object->typeSig() + object->typeSigLen(), module), c.type)
            << c.expr;
        EXPECT_EQ(object->valClass, sub) << c.expr;
    }
}

// A modify reads the new value, assigns it to the target without reading the target first and
// reads the target again; a refused assignment gives no value. A compound assignment stores the
// target's value combined with the operand.
TEST_F(CsEngineTest, AssignmentsStoreIntoTheTarget) {
    scriptValue(PCS_THREAD_GET_STACK_VAL, {4, 0, 0, 0});  // n
    scriptCreate(3);                                      // a, to assign to
    p->client.scriptPlain(PCS_PROC_SET_CACHED_VAL, 0);
    scriptValue(PCS_THREAD_GET_STACK_VAL, {5, 0, 0, 0});  // a, read again
    auto v = eval("a", exprEngAllCalls, true, "n + 1");
    ASSERT_NE(v, nullptr) << err;
    EXPECT_STREQ(v->valueStr(512, false), "5");
    std::vector<uint32_t> order;
    for (const Words& w : p->client.commands) order.push_back(w[0]);
    EXPECT_EQ(order, (std::vector<uint32_t>{PCS_THREAD_GET_STACK_VAL, PCS_PROC_CREATE_VALI, PCS_PROC_SET_CACHED_VAL,
                                            PCS_THREAD_GET_STACK_VAL}));
    EXPECT_EQ(commandsOf(PCS_PROC_SET_CACHED_VAL)[0].back(), 5u);

    scriptValue(PCS_THREAD_GET_STACK_VAL, {4, 0, 0, 0});
    scriptCreate(3);
    p->client.scriptPlain(PCS_PROC_SET_CACHED_VAL, 0xE000000Cu);
    EXPECT_EQ(eval("a", exprEngAllCalls, true, "n + 1"), nullptr);
    EXPECT_EQ(err, "could not assign value");
    EXPECT_EQ(eval("a", exprEngAllCalls, true, "zz"), nullptr);
    EXPECT_EQ(err, "invalid identifier");

    p->client.commands.clear();
    scriptValue(PCS_THREAD_GET_STACK_VAL, {3, 0, 0, 0});  // a, the left operand
    scriptCreate(3);
    p->client.scriptPlain(PCS_PROC_SET_CACHED_VAL, 0);
    auto sum = eval("a += 2");
    ASSERT_NE(sum, nullptr) << err;
    EXPECT_STREQ(sum->valueStr(512, false), "5");
    ASSERT_EQ(commandsOf(PCS_PROC_SET_CACHED_VAL).size(), 1u);
    EXPECT_EQ(commandsOf(PCS_PROC_SET_CACHED_VAL)[0].back(), 5u);
}

// Conditions: a comparison folds to a boolean the request takes as true (-1) or false (0).
TEST_F(CsEngineTest, Conditions) {
    struct Case {
        const char* expr;
        Bytes local;
        int32_t result;
    };
    const char abc[] = "abc";
    for (const Case& c : {Case{"a == 255", {0xFF, 0, 0, 0}, -1}, Case{"a == 254", {0xFF, 0, 0, 0}, 0},
                          Case{"s == null", Bytes(abc, abc + sizeof abc), 0}, Case{"s == null", {}, -1}}) {
        scriptValue(PCS_THREAD_GET_STACK_VAL, c.local);
        CSExprEng& e = csTest->csEng;
        e.setCurrScope(CodePos{0, 0, 0}, thread, 1, "");
        cs->evalArgs.expression = c.expr;
        cs->evalArgs.condResult = 1;
        cs->evalThreadOp = WMCEvalOp_EVALCOND;
        e.doEval(WMCEvalOp_EVALCOND);
        cs->evalThreadOp = WMCEvalOp_NONE;
        EXPECT_EQ(cs->evalArgs.condResult, c.result) << c.expr << ": " << e.errText;
    }
}

// A property reads through its getter with the instance as first argument; an indexer is the
// "Item" property, its indices added as constants of their own type after the instance.
TEST_F(CsEngineTest, PropertiesAndIndexers) {
    WMCFunction* getLen = method(point, 0x06000020, "get_Len", {0x20, 0x00, 0x08});
    WMCFunction* getItem = method(point, 0x06000021, "get_Item", {0x20, 0x01, 0x08, 0x08});
    auto property = [&](const char* name, WMCFunction* getter, const Bytes& sig) {
        kept.push_back(sig);
        WMCNamedWords rec;
        rec.w[3] = getter->token;
        rec.name = PcBlock{int32_t(std::strlen(name) + 1), name};
        rec.sig = PcBlock{int32_t(kept.back().size()), kept.back().data()};
        point->classInfoReply->methods.push_back(rec);
    };
    property("Len", getLen, {0x28, 0x00, 0x08});
    property("Item", getItem, {0x28, 0x01, 0x08, 0x08});
    struct Case {
        const char* expr;
        WMCFunction* getter;
        size_t nArgs;
        const char* lastArg;
    };
    for (const Case& c : {Case{"p.Len", getLen, 1, nullptr}, Case{"p[3]", getItem, 2, "3"}}) {
        p->client.commands.clear();
        p->client.replies.clear();
        if (csTest->csEng.fEvalAllocated) p->client.scriptPlain(PCS_THREAD_DELETE_FEVAL, 0);
        p->client.scriptPlain(PCS_THREAD_CREATE_FEVAL, 0, 3);
        scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 0, 0, 0});  // p
        auto v = eval(c.expr);
        auto* prop = as<PropVal>(v);
        ASSERT_NE(prop, nullptr) << c.expr << ": " << err;
        EXPECT_EQ(prop->fCall.func, c.getter) << c.expr;
        ASSERT_EQ(prop->fCall.args.size(), c.nArgs) << c.expr;
        EXPECT_NE(dynamic_cast<AutoVal*>(prop->fCall.args[0]), nullptr) << c.expr << ": the instance first";
        if (c.lastArg) {
            EXPECT_STREQ(prop->fCall.args.back()->valueStr(512, false), c.lastArg);
            ASSERT_NE(prop->fCall.args.back()->elementVal, nullptr);
            EXPECT_EQ(prop->fCall.args.back()->elementVal->elemTy, ELEMENT_TYPE_I4);
        }
    }
    // An index that is no integer.
    scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 0, 0, 0});
    EXPECT_EQ(eval("p[1.5]"), nullptr);
    EXPECT_EQ(err, "invalid index");
}

// The engine's requests through the evaluator thread, with calls that run in the debuggee.
class CsCallsTest : public WithCalls<CsEngineTest> {
protected:
    std::string trace() const {
        std::string t;
        for (const Words& w : p->client.commands) t += std::to_string(w[0]) + " ";
        return t;
    }
};

// A method call and a property read each read their instance, call the function with it in the
// debuggee and are deferred while the process runs the call; the call's end completes the request
// with the result's text.
TEST_F(CsCallsTest, CallsDeferTheRequestAndCompleteWithTheirResult) {
    addClass("System", "String", 0x02000060, {});
    WMCClass* str = module->findClassByToken(0x02000060);
    WMCFunction* getLength = method(str, 0x06000030, "get_Length", {0x20, 0x00, 0x08});
    kept.push_back({0x28, 0x00, 0x08});
    WMCNamedWords length;
    length.w[3] = getLength->token;
    length.name = PcBlock{7, "Length"};
    length.sig = PcBlock{3, kept.back().data()};
    str->classInfoReply->methods.push_back(length);
    const char hello[] = "hello";
    struct Case {
        const char* expr;
        Bytes local;  // the instance's bytes as the stack read gives them
        WMCFunction* callee;
        uint32_t result;
        const char* text;
    };
    for (const Case& c : {Case{"p.Sum()", {3, 0, 0, 0, 4, 0, 0, 0}, sum, 7, "7"},
                          Case{"s.Length", Bytes(hello, hello + sizeof hello), getLength, 5, "5"}}) {
        p->client.commands.clear();
        p->client.replies.clear();
        client.completions.clear();
        client.texts.clear();
        p->client.scriptPlain(PCS_THREAD_CREATE_FEVAL, 0, 3);
        scriptValue(PCS_THREAD_GET_STACK_VAL, c.local);
        scriptCreate(11);
        scriptTestOk();
        p->client.scriptPlain(PCS_THREAD_CALL_FUNC, 0);
        char buf[64] = "";
        int32_t rc = 9;
        DbkRetVal deferred = evaluate(c.expr, buf, int32_t(sizeof buf), &rc);
        ASSERT_TRUE(deferred.isDeferred()) << c.expr << ": " << trace();
        EXPECT_STREQ(buf, "??") << c.expr;
        EXPECT_EQ(rc, -1) << c.expr;
        EXPECT_EQ(commandsOf(PCS_THREAD_CALL_FUNC),
                  (std::vector<Words>{Words{PCS_THREAD_CALL_FUNC, pid, 0x77, 1, 3, c.callee->token, 1, 11}}))
            << c.expr;

        scriptCreate(22);
        scriptValue(PCS_PROC_GET_CACHED_VAL, {uint8_t(c.result), 0, 0, 0});
        p->client.scriptPlain(PCS_THREAD_DELETE_FEVAL, 0);
        callCompletes(21);
        ASSERT_EQ(client.completions.size(), 1u) << c.expr << ": " << trace();
        EXPECT_EQ(client.completions[0].errInfoTy, uint32_t(DbkErrInfoTy_EVAL_RESULT)) << c.expr;
        EXPECT_EQ(uint32_t(client.completions[0].errNum), uint32_t(deferred.hr()) & 0xFFFFu) << c.expr;
        EXPECT_EQ(client.completions[0].errInfo.evalResultInfo.returnCode, 0) << c.expr;
        EXPECT_EQ(client.texts[0], c.text) << c.expr;
        EXPECT_EQ(sent(PCS_THREAD_DELETE_FEVAL), 1u) << c.expr;
        EXPECT_FALSE(cs->_isBusy) << c.expr;
    }
}

// Requests that complete at once give the value's text or the first error the engine kept (not
// the request's own "could not evaluate expression").
TEST_F(CsCallsTest, RequestsWithoutCallsAnswerWithTheirTextAtOnce) {
    struct Case {
        const char* expr;
        uint32_t allowedCalls;
        Bytes local;  // the one stack read the expression makes, none when empty
        const char* text;
        int32_t rc;
    };
    for (const Case& c :
         {Case{"zz", exprEngAllCalls, {}, "invalid identifier", -1},
          Case{"a, h", exprEngAllCalls, {0xFF, 0, 0, 0}, "0xff", 0},
          Case{"a + 1", exprEngAllCalls, {0xFF, 0, 0, 0}, "256", 0},
          Case{"p.Sum()", 0, {}, "side effects not allowed", -1},
          Case{"p.Sum(1)", exprEngAllCalls, {1, 0, 0, 0, 2, 0, 0, 0}, "invalid number of call arguments", -1}}) {
        p->client.commands.clear();
        p->client.replies.clear();
        if (csTest->csEng.fEvalAllocated) p->client.scriptPlain(PCS_THREAD_DELETE_FEVAL, 0);
        if (std::strstr(c.expr, "Sum")) p->client.scriptPlain(PCS_THREAD_CREATE_FEVAL, 0, 3);
        if (!c.local.empty()) scriptValue(PCS_THREAD_GET_STACK_VAL, c.local);
        char buf[64] = "";
        int32_t rc = 9;
        thread->threadState(DbkTState_STOPPED);
        DbkRetVal done =
            cs->evaluate(thread, c.expr, buf, int32_t(sizeof buf), nullptr, c.allowedCalls, CodePos{0, 0, 0}, "", &rc);
        EXPECT_FALSE(done.isDeferred()) << c.expr;
        EXPECT_EQ(done.hr(), c.rc == 0 ? 0u : 0xE000000Bu) << c.expr;
        EXPECT_STREQ(buf, c.text) << c.expr;
        EXPECT_EQ(rc, c.rc) << c.expr;
        EXPECT_EQ(sent(PCS_THREAD_CALL_FUNC), 0u) << c.expr;
        EXPECT_TRUE(client.completions.empty()) << c.expr;
    }
}

}  // namespace csenginetest
