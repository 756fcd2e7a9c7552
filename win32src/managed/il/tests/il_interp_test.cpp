// The IL interpreter over the recording client: constant arithmetic run to its final "calli",
// the runs that end with no value (bad IL, faults, endless loops, an empty stack), the BOOLEAN
// result rule, stores into locals in evaluate and modify requests, expression temporaries, string
// literals and calls through pseudo tokens and the call permissions.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ElementTypes.h"
#include "ElementVal.h"
#include "ILInterp.h"
#include "ILPseudoTok.h"
#include "InspectFixtures.h"
#include "KernelResStrings.h"
#include "ManagedThreadFixtures.h"
#include "PCntrlCodes.h"
#include "WMCCallVals.h"
#include "WMCPCntrlReply.h"
#include "WMCSingleVals.h"

// Named, not anonymous: the test files share unity batches.
namespace ilinterptest {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint32_t>;

constexpr uint8_t ldcI4M1 = 0x15, ldcI4_0 = 0x16, ldcI4_1 = 0x17, ldcI4_2 = 0x18, ldcI4_3 = 0x19, ldcI4S = 0x1F,
                  ldcI4 = 0x20, ldcI8 = 0x21, ldcR8 = 0x23, dup = 0x25, pop = 0x26, call = 0x28, calli = 0x29,
                  brS = 0x2B, brtrueS = 0x2D, brfalseS = 0x2C, add = 0x58, sub = 0x59, mul = 0x5A, div = 0x5B,
                  shl = 0x62, shr = 0x63, neg = 0x65, bitNot = 0x66, convI4 = 0x69, convR8 = 0x6C, ldstr = 0x72,
                  ldloc0 = 0x06, ldloc1 = 0x07, stloc0 = 0x0A, stloc1 = 0x0B, ldlocS = 0x11, stlocS = 0x13,
                  ldarg0 = 0x02, nop = 0x00;
constexpr uint32_t noRef = 0xFFFFFFFFu;

Bytes i4(int32_t v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}
Bytes i8(int64_t v) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}
Bytes r8(double v) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}
Bytes il(std::initializer_list<Bytes> runs) {
    Bytes all;
    for (const Bytes& p : runs) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// The ending every expression's IL has: the int32 0 under the final "calli".
const Bytes ending = {ldcI4_0, calli, 0, 0, 0, 0};

uint8_t elemTyOfVal(const WMCVal* v) {
    auto* sv = dynamic_cast<const SingleVal*>(v);
    return sv && sv->elementVal ? sv->elementVal->elemTy : 0xFF;
}
int64_t intOfVal(const WMCVal* v) {
    auto* sv = dynamic_cast<const SingleVal*>(v);
    int64_t out = -999;
    if (sv && sv->elementVal) sv->elementVal->toInt64(&out);
    return out;
}

// An engine with the pseudo tokens a test plants.
class PseudoTokEng : public ExprEngUnderTest, public ILPseudoTokSource {
public:
    using ExprEngUnderTest::ExprEngUnderTest;
    const ILPseudoTok* findPseudoTok(uint32_t tok) override {
        for (const ILPseudoTok& t : toks)
            if (t.token == tok) return &t;
        return nullptr;
    }
    std::deque<ILPseudoTok> toks;
};

class ILInterpTest : public ManagedThreadTest {
protected:
    void SetUp() override {
        ManagedThreadTest::SetUp();
        p->stack = {func};
        p->valueSerial = 7;
        eng = new PseudoTokEng(cs);
        eng->thread = thread;
        eng->module = module;
        eng->frameIndex = 0;
        csTest->engine = eng;
    }
    void TearDown() override {
        csTest->engine = nullptr;
        delete eng;
        ManagedThreadTest::TearDown();
    }
    // Runs the code as an evaluate (or a modify) request; the value, or null.
    std::unique_ptr<WMCVal> run(const Bytes& code, const Bytes& sig = {}, bool modify = false) {
        ILInterp interp(code.data(), int32_t(code.size()), cs, modify);
        return std::unique_ptr<WMCVal>(interp.interpExpr(sig.empty() ? nullptr : sig.data(), int32_t(sig.size())));
    }
    static uint8_t elemTyOf(const WMCVal* v) {
        auto* sv = dynamic_cast<const SingleVal*>(v);
        return sv && sv->elementVal ? sv->elementVal->elemTy : 0xFF;
    }
    static int64_t intOf(const WMCVal* v) {
        auto* sv = dynamic_cast<const SingleVal*>(v);
        int64_t out = -999;
        if (sv && sv->elementVal) sv->elementVal->toInt64(&out);
        return out;
    }
    // Main's details: locals a (slot 0) and b (slot 1), both int32, and the argument x; the last
    // `compilerLocals` locals are the compiler's.
    void scriptMainLocals(uint32_t compilerLocals = 0, uint32_t attrs = 0, Bytes sig = {0x00, 0x01, 0x08, 0x08}) {
        kept.push_back(sig);
        WMCFuncReply r;
        r.word = attrs;
        r.sig = PcBlock{int32_t(kept.back().size()), kept.back().data()};
        const char* names[] = {"a", "b"};
        for (uint32_t slot = 0; slot < 2; ++slot) {
            WMCNamedWords l;
            l.w[0] = slot;
            l.name = PcBlock{2, names[slot]};
            l.sig = PcBlock{1, int32Sig};
            r.locals.push_back(l);
        }
        r.localWord = compilerLocals;
        WMCNamedWords x;
        x.w[0] = 0;
        x.name = PcBlock{2, "x"};
        x.sig = PcBlock{1, int32Sig};
        r.args.push_back(x);
        p->client.script(r);
        p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
    }
    size_t sent(uint32_t code) const {
        size_t n = 0;
        for (const auto& c : p->client.commands)
            if (!c.empty() && c[0] == code) ++n;
        return n;
    }

    PseudoTokEng* eng = nullptr;
    std::deque<Bytes> kept;
    static constexpr uint8_t int32Sig[1] = {0x08};
};

// Arithmetic, shifts, comparisons and conversions give their result typed I4, I8 or R8.
TEST_F(ILInterpTest, ConstantExpressions) {
    eng->function = nullptr;
    struct Case {
        const char* what;
        Bytes code;
        uint8_t elemTy;
        int64_t value;
    };
    const Case cases[] = {
        {"1 + 2", il({{ldcI4_1, ldcI4_2, add}, ending}), ELEMENT_TYPE_I4, 3},
        {"-8 >> 1", il({{ldcI4}, i4(-8), {ldcI4_1, shr}, ending}), ELEMENT_TYPE_I4, -4},
        {"1 << 33 shifts by 1", il({{ldcI4_1, ldcI4S, 33, shl}, ending}), ELEMENT_TYPE_I4, 2},
        {"-1 > 1 unsigned", il({{ldcI8}, i8(-1), {ldcI8}, i8(1), {0xFE, 0x03}, ending}), ELEMENT_TYPE_I4, 1},
        {"-1 > 1 signed", il({{ldcI8}, i8(-1), {ldcI8}, i8(1), {0xFE, 0x02}, ending}), ELEMENT_TYPE_I4, 0},
        {"ldc.i8 2^32", il({{ldcI8}, i8(0x100000000LL), ending}), ELEMENT_TYPE_I8, 0x100000000LL},
        {"ldc.i4.m1", il({{ldcI4M1}, ending}), ELEMENT_TYPE_I4, -1},
        {"2^32 + int32 1", il({{ldcI8}, i8(0x100000000LL), {ldcI4_1, add}, ending}), ELEMENT_TYPE_I8, 0x100000001LL},
        {"int64 shifts by six bits", il({{ldcI8}, i8(1), {ldcI4S, 65, shl}, ending}), ELEMENT_TYPE_I8, 2},
        {"not 0", il({{ldcI4_0, bitNot}, ending}), ELEMENT_TYPE_I4, -1},
        {"neg 3", il({{ldcI4_3, neg}, ending}), ELEMENT_TYPE_I4, -3},
        {"conv.i4 of 2^32 + 5", il({{ldcI8}, i8(0x100000005LL), {convI4}, ending}), ELEMENT_TYPE_I4, 5},
        {"conv.i4 of -2.75", il({{ldcR8}, r8(-2.75), {convI4}, ending}), ELEMENT_TYPE_I4, -2},
        {"dup, mul", il({{ldcI4_3, dup, mul}, ending}), ELEMENT_TYPE_I4, 9},
        {"7 / -2", il({{ldcI4S, 7, ldcI4S, 0xFE, div}, ending}), ELEMENT_TYPE_I4, -3},
        {"nop and pop", il({{ldcI4_1, nop, ldcI4_2, pop}, ending}), ELEMENT_TYPE_I4, 1},
        // brfalse over 0 skips the 1; brtrue over 2 skips the 3.
        {"branches", il({{ldcI4_0, brfalseS, 1, ldcI4_1, ldcI4_2, brtrueS, 1, ldcI4_3, ldcI4S, 9}, ending}),
         ELEMENT_TYPE_I4, 9},
        {"a forward br.s", il({{ldcI4_1, brS, 1, ldcI4_2}, ending}), ELEMENT_TYPE_I4, 1},
    };
    for (const Case& c : cases) {
        auto v = run(c.code);
        ASSERT_TRUE(v) << c.what;
        EXPECT_EQ(elemTyOf(v.get()), c.elemTy) << c.what;
        EXPECT_EQ(intOf(v.get()), c.value) << c.what;
    }

    auto half = run(il({{ldcI4_1, convR8, ldcR8}, r8(0.5), {add}, ending}));
    ASSERT_TRUE(half);
    ASSERT_EQ(elemTyOf(half.get()), ELEMENT_TYPE_R8);
    double d = 0;
    std::memcpy(&d, dynamic_cast<SingleVal*>(half.get())->elementVal->inlineVal, 8);
    EXPECT_EQ(d, 1.5);
}

// Every run that cannot give a value ends with none, never faulting nor hanging.
TEST_F(ILInterpTest, RunsThatEndWithNoValue) {
    eng->function = nullptr;
    struct Case {
        const char* what;
        Bytes code;
    };
    const Case cases[] = {
        {"no final calli", {ldcI4_1, ldcI4_0}},
        {"a calli over a non-zero", il({{ldcI4_1, ldcI4_1, calli}, i4(0)})},
        {"a calli over nothing but the 0", il({ending})},
        {"FE 23", il({{ldcI4_1, 0xFE, 0x23}, ending})},
        {"an operand past the code", {ldcI4_1, ldcI4_0, calli, 0, 0}},
        {"int32 division by zero", il({{ldcI4_1, ldcI4_0, div}, ending})},
        {"int32 min / -1", il({{ldcI4}, i4(INT32_MIN), {ldcI4M1, div}, ending})},
        {"int64 division by zero", il({{ldcI8}, i8(5), {ldcI4_0, div}, ending})},
        {"int64 min / -1", il({{ldcI8}, i8(INT64_MIN), {ldcI4M1, div}, ending})},
        {"pop on an empty stack", il({{pop, ldcI4_1}, ending})},
        {"add over one item", il({{ldcI4_1, add}, ending})},
        {"a backward loop", il({{ldcI4_1, brS, 0xFE}, ending})},
        {"a branch before the code", il({{ldcI4_1, brS, 0x80}, ending})},
        {"a branch past the code", il({{ldcI4_1, brS, 0x7F}, ending})},
        {"a real too large for int32", il({{ldcR8}, r8(3e9), {convI4}, ending})},
        {"a branch to the end", {ldcI4_1, ldcI4_0, brS, 0}},
    };
    for (const Case& c : cases) EXPECT_FALSE(run(c.code)) << c.what;
    EXPECT_EQ(log().find("Debugger Assertion Failure"), std::string::npos);
}

// A result declared BOOLEAN is true for any non-zero integer.
TEST_F(ILInterpTest, BooleanSignatureMakesATruthValue) {
    eng->function = nullptr;
    struct Case {
        Bytes code;
        Bytes sig;
        uint8_t elemTy;
        int64_t value;
    };
    const Case cases[] = {
        {il({{ldcI4_2}, ending}), {ELEMENT_TYPE_BOOLEAN}, ELEMENT_TYPE_BOOLEAN, 1},
        {il({{ldcI8}, i8(0x100000000LL), ending}), {ELEMENT_TYPE_BOOLEAN}, ELEMENT_TYPE_BOOLEAN, 1},
        {il({{ldcI4_0}, ending}), {ELEMENT_TYPE_BOOLEAN}, ELEMENT_TYPE_BOOLEAN, 0},
        {il({{ldcI4_2}, ending}), {ELEMENT_TYPE_I4}, ELEMENT_TYPE_I4, 2},
    };
    for (const Case& c : cases) {
        auto v = run(c.code, c.sig);
        ASSERT_TRUE(v);
        EXPECT_EQ(elemTyOf(v.get()), c.elemTy);
        EXPECT_EQ(intOf(v.get()), c.value);
    }
}

// In an evaluate request a store into a local is refused with 2118 and no value.
TEST_F(ILInterpTest, StoreInEvaluateIsRefused) {
    eng->function = func;
    scriptMainLocals();
    size_t before = p->client.commands.size();
    EXPECT_FALSE(run(il({{ldcI4_3, stloc0, ldloc0}, ending})));
    EXPECT_STREQ(eng->errText, kernelResString(2118));
    EXPECT_STREQ(eng->errText, "cannot evaluate assignment operator");
    EXPECT_EQ(sent(PCS_PROC_SET_CACHED_VAL), 0u);
    EXPECT_EQ(p->client.commands.size(), before + 2);  // the details only
}

// In a modify request the debuggee's local is assigned, and a later load of it gives the stored
// value without asking the server.
TEST_F(ILInterpTest, StoreInModifyReachesTheDebuggee) {
    eng->function = func;
    scriptMainLocals();
    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0, 3, noRef);
    p->client.scriptPlain(PCS_PROC_SET_CACHED_VAL, 0);
    auto v = run(il({{ldcI4S, 42, stloc1}, {ldloc1}, ending}), {}, true);
    ASSERT_TRUE(v);
    EXPECT_EQ(intOf(v.get()), 42);
    ASSERT_EQ(sent(PCS_PROC_SET_CACHED_VAL), 1u);
    EXPECT_EQ(sent(PCS_THREAD_GET_STACK_VAL), 0u);
    for (const auto& c : p->client.commands) {
        if (c[0] == PCS_PROC_SET_CACHED_VAL) {
            EXPECT_EQ(c, Words({PCS_PROC_SET_CACHED_VAL, p->kernelProcId(), 3, noRef, ELEMENT_TYPE_I4, 4, 4, 42}));
        }
    }
}

// A store past the locals makes an expression temporary, read back by a load; a load before any
// store ends with no value. Compiler temporaries never reach the debuggee.
TEST_F(ILInterpTest, TemporariesStayInTheKernel) {
    eng->function = func;
    scriptMainLocals();
    auto v = run(il({{ldcI4S, 5, stlocS, 3, ldlocS, 3, ldcI4_1, add}, ending}));
    ASSERT_TRUE(v);
    EXPECT_EQ(intOf(v.get()), 6);
    EXPECT_NE(log().find("newExprTemp varNo 3"), std::string::npos);

    scriptMainLocals();
    EXPECT_FALSE(run(il({{ldlocS, 3}, ending})));
    EXPECT_NE(log().find("pushLocal: no expr temp found"), std::string::npos);

    // b (slot 1) is the compiler's: stored and read in an evaluate request.
    scriptMainLocals(1);
    auto t = run(il({{ldcI4_2, stloc1, ldloc1, ldloc1, mul}, ending}));
    ASSERT_TRUE(t);
    EXPECT_EQ(intOf(t.get()), 4);
    EXPECT_EQ(sent(PCS_PROC_SET_CACHED_VAL), 0u);
}

// Without a frame, loads of locals and arguments record "invalid frame".
TEST_F(ILInterpTest, LoadsNeedAFrame) {
    eng->function = func;
    eng->frameIndex = -1;
    scriptMainLocals();
    EXPECT_FALSE(run(il({{ldloc0}, ending})));
    EXPECT_STREQ(eng->errText, "invalid frame");
    eng->errText[0] = '\0';
    scriptMainLocals();
    EXPECT_FALSE(run(il({{ldarg0}, ending})));
    EXPECT_STREQ(eng->errText, "invalid frame");
}

// A string literal's pseudo token pushes its value; a pseudo token of another kind ends the run.
TEST_F(ILInterpTest, StringLiteralPseudoToken) {
    eng->function = nullptr;
    SConstVal abc(cs, ELEMENT_TYPE_STRING, ElementVal(ELEMENT_TYPE_STRING, 4, "abc"));
    ILPseudoTok lit;
    lit.token = 0xEE000001u;
    lit.stringVal = &abc;
    eng->toks.push_back(lit);
    ILPseudoTok type;
    type.kind = ILPseudoTok::TypeRef;
    type.token = 0xEE000002u;
    eng->toks.push_back(type);

    auto v = run(il({{ldstr}, i4(int32_t(0xEE000001u)), ending}));
    ASSERT_TRUE(v);
    EXPECT_EQ(elemTyOf(v.get()), ELEMENT_TYPE_STRING);
    EXPECT_STREQ(dynamic_cast<SingleVal*>(v.get())->elementVal->str(), "abc");
    EXPECT_FALSE(run(il({{ldstr}, i4(int32_t(0xEE000002u)), ending})));
    EXPECT_FALSE(run(il({{ldstr}, i4(int32_t(0xEE000009u)), ending})));
    // A string compares as a truth value: "abc" == 1.
    auto eq = run(il({{ldstr}, i4(int32_t(0xEE000001u)), {ldcI4_1, 0xFE, 0x01}, ending}));
    ASSERT_TRUE(eq);
    EXPECT_EQ(intOf(eq.get()), 1);
}

// Calls follow the request's permission: none records 2102, getters only records 2116 for a
// method; a permitted call becomes a call value over the arguments, which runs when read.
TEST_F(ILInterpTest, CallsFollowThePermission) {
    eng->function = nullptr;
    ILPseudoTok twice;
    twice.kind = ILPseudoTok::MethodRef;
    twice.token = 0xEE000001u;
    twice.method = func;  // Main, as a static method of one int32 parameter
    eng->toks.push_back(twice);
    const Bytes code = il({{ldcI4_3, call}, i4(int32_t(0xEE000001u)), ending});

    eng->callPerm = 0;
    scriptMainLocals(0, 0, {0x00, 0x01, 0x08, 0x08});
    EXPECT_FALSE(run(code));
    EXPECT_STREQ(eng->errText, "side effects not allowed");

    eng->errText[0] = '\0';
    eng->callPerm = exprEngOnlyPropCalls;
    delete func->auxInfo;
    func->auxInfo = nullptr;
    scriptMainLocals(0, 0, {0x00, 0x01, 0x08, 0x08});
    EXPECT_FALSE(run(code));
    EXPECT_STREQ(eng->errText, "call of non-property method");

    // The 0xEEFFFFFF token calls nothing; an unknown MethodDef ends the run.
    eng->errText[0] = '\0';
    eng->callPerm = exprEngAllCalls;
    auto three = run(il({{ldcI4_3, call}, i4(int32_t(0xEEFFFFFFu)), ending}));
    ASSERT_TRUE(three);
    EXPECT_EQ(intOf(three.get()), 3);
    EXPECT_FALSE(run(il({{ldcI4_3, call}, i4(0x06000077), ending})));
    EXPECT_STREQ(eng->errText, "");
}

// A MemberRef callee is the method of that name and signature in the class its parent names: a
// getter is called under the getters-only permission, a method of another signature is no callee.
TEST_F(ILInterpTest, MemberRefCallResolvesInTheReferencedClass) {
    eng->function = nullptr;
    eng->haveCurrScope = true;
    eng->callPerm = exprEngOnlyPropCalls;
    module->addClass(cls, cls->token);
    auto* clsInfo = new WMCClassReply;
    clsInfo->className = "";  // no base class
    cls->classInfoReply = clsInfo;
    WMCMethodRec rec;
    rec.w[0] = 0x06000005;
    WMCFunction* getter = module->newFunction(cls, rec, "get_Count");
    cls->methods.push_back(getter);
    static const uint8_t getterSig[] = {0x20, 0x00, 0x08};  // instance int32 ()
    auto scriptResolve = [&](const uint8_t* sig, int32_t len) {
        WMCResolveReply r;
        r.modName = "get_Count";
        r.token = cls->token;
        r.sig = PcBlock{len, sig};
        p->client.script(r);
    };
    scriptResolve(getterSig, 3);
    scriptMainLocals(0, 0x0800, {0x20, 0x00, 0x08});  // the getter's details, special name
    // The object is an int32 here: the call is prepared over it and dropped unread; below it the
    // 7 stays.
    auto v = run(il({{ldcI4S, 7, ldcI4_2, call}, i4(0x0A000001), {pop}, ending}));
    ASSERT_TRUE(v);
    EXPECT_EQ(intOf(v.get()), 7);
    EXPECT_STREQ(eng->errText, "");
    EXPECT_NE(log().find("calling func get_Count tok 0x6000005"), std::string::npos);

    // The same name with another signature: no callee, no value.
    static const uint8_t otherSig[] = {0x20, 0x00, 0x0E};
    scriptResolve(otherSig, 3);
    EXPECT_FALSE(run(il({{ldcI4_2, call}, i4(0x0A000001), {pop, ldcI4_1}, ending})));
    EXPECT_NE(log().find("Op_CALL: no function"), std::string::npos);
}

// Lookups that find nothing: "isinst" of an unknown class gives 0; "ldlen" of an unreadable array
// gives 0; an element of a value that is no array and a field that is not found leave the stack.
TEST_F(ILInterpTest, LookupsThatFindNothing) {
    eng->function = nullptr;
    struct Case {
        const char* what;
        Bytes code;
        int64_t value;
    };
    const Case cases[] = {
        {"isinst", il({{ldcI4_3, 0x75}, i4(0x02000077), ending}), 0},
        {"ldlen", il({{ldcI4_3, 0x8E}, ending}), 0},
        {"ldelem.i4", il({{ldcI4_3, ldcI4_1, 0x94, add}, ending}), 4},
        {"ldfld", il({{ldcI4_3, 0x7B}, i4(0x04000077), ending}), 3},
    };
    for (const Case& c : cases) {
        auto v = run(c.code);
        ASSERT_TRUE(v) << c.what << log();
        EXPECT_EQ(intOf(v.get()), c.value) << c.what;
    }
}

// "isinst" over an object of class Sub: to Sub itself the value stays; to its base Item it stays
// typed Item; to an unrelated class it becomes the int32 0.
class ILInterpObjectTest : public InspectTest {
protected:
    // The code over Main with one local, o of class Sub unless its signature is given; reads
    // scripts the replies after the function's details (by default the local's value twice).
    std::unique_ptr<WMCVal> runOverLocal(const Bytes& code, Bytes sig = {}, const std::function<void()>& reads = {}) {
        kept.push_back(sig.empty() ? Bytes{0x12, typeDefCoded(subTok)} : sig);
        WMCFuncReply r;
        WMCNamedWords o;
        o.name = PcBlock{2, "o"};
        o.sig = PcBlock{int32_t(kept.back().size()), kept.back().data()};
        r.locals.push_back(o);
        p->client.script(r);
        p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
        if (reads) {
            reads();
        } else {
            scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 0, 0, 0});
            scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 0, 0, 0});
        }
        eng->thread = thread;
        eng->module = module;
        eng->function = func;
        eng->frameIndex = 0;
        ILInterp interp(code.data(), int32_t(code.size()), cs, false);
        return std::unique_ptr<WMCVal>(interp.interpExpr(nullptr, 0));
    }
    static constexpr uint32_t itemTok = 0x02000010, subTok = 0x02000011, otherTok = 0x02000012;
};

TEST_F(ILInterpObjectTest, TypeTests) {
    WMCClass* item = addClass("Calc", "Item", itemTok, {});
    WMCClass* sub = addClass("Calc", "Sub", subTok, {}, itemTok);
    addClass("Calc", "Other", otherTok, {});
    struct Case {
        const char* what;
        uint32_t target;
        WMCClass* cls;  // null: the int32 0
    };
    const Case cases[] = {{"the same class", subTok, sub}, {"a base", itemTok, item}, {"unrelated", otherTok, nullptr}};
    for (const Case& c : cases) {
        p->client.replies.clear();
        auto v = runOverLocal(il({{ldloc0, 0x75}, i4(int32_t(c.target)), ending}));
        ASSERT_TRUE(v) << c.what;
        if (c.cls) {
            EXPECT_EQ(v->classOf(), c.cls) << c.what;
            EXPECT_EQ(dynamic_cast<SingleVal*>(v.get())->valClass, c.cls == sub ? nullptr : c.cls) << c.what;
        } else {
            EXPECT_EQ(elemTyOfVal(v.get()), ELEMENT_TYPE_I4) << c.what;
            EXPECT_EQ(intOfVal(v.get()), 0) << c.what;
        }
    }
}

// A static field by its metadata token: the server names its class and attributes, and the field
// of that class is loaded without an owner; a field that is not static loads nothing.
TEST_F(ILInterpObjectTest, StaticFieldsByToken) {
    WMCClass* prog = addClass("Calc", "Counter", 0x02000013, {{"count", 0x04000005, {0x08}, 0x16}});
    eng->module = module;
    eng->function = nullptr;
    const Bytes code = il({{0x7E}, i4(0x04000005), ending});
    for (uint32_t attrs : {0x16u, 0x06u}) {
        p->client.replies.clear();
        WMCFieldAttrReply fieldAttrs;
        fieldAttrs.classTok = prog->token;
        fieldAttrs.attrs = attrs;
        p->client.script(fieldAttrs);
        ILInterp interp(code.data(), int32_t(code.size()), cs, false);
        std::unique_ptr<WMCVal> v(interp.interpExpr(nullptr, 0));
        auto* field = dynamic_cast<FieldVal*>(v.get());
        if (attrs & 0x10) {
            ASSERT_TRUE(field);
            EXPECT_EQ(field->fieldClass, prog);
            EXPECT_EQ(field->fieldDesc->token, 0x04000005u);
            EXPECT_EQ(field->ourAggrVal, nullptr);
        } else {
            EXPECT_EQ(v, nullptr);
        }
    }
}

// Elements and lengths of a real array, the local o: "ldlen" of an int32[] of 3 gives 3;
// "ldelem" by an index computed in the IL reads that element (element 2 is 9), whatever the
// instruction's suffix; over an int32[,] "ldelem" leaves the stack, so the index stays on top.
TEST_F(ILInterpObjectTest, ElementsAndLengthsOfAnArray) {
    eng->recurseDepth = 1;  // Main's first activation: its locals are in scope
    const Bytes vector = {0x1D, 0x08}, grid = {0x14, 0x08, 0x02, 0x00, 0x00};
    auto readArray = [&](std::vector<uint32_t> lengths) {
        return [this, lengths] {
            scriptCreate(5);
            scriptDims(lengths, std::vector<uint32_t>(lengths.size(), 0));
            scriptTestOk();
            scriptValue(PCS_ARRAY_GET_VAL, {9, 0, 0, 0});
        };
    };
    auto length = runOverLocal(il({{ldloc0, 0x8E}, ending}), vector, readArray({3}));
    ASSERT_TRUE(length) << log();
    EXPECT_EQ(elemTyOfVal(length.get()), ELEMENT_TYPE_I4);
    EXPECT_EQ(intOfVal(length.get()), 3);

    // ldelem.i4, ldelem.ref, and ldelema with its element type's token
    for (const Bytes& op : {Bytes{0x94}, Bytes{0x9A}, il({{0x8F}, i4(0x01000001)})}) {
        p->client.replies.clear();
        p->client.commands.clear();
        auto element = runOverLocal(il({{ldloc0, ldcI4_1, ldcI4_1, add}, op, ending}), vector, readArray({3}));
        auto* item = dynamic_cast<ArrayItemVal*>(element.get());
        ASSERT_NE(item, nullptr) << int(op[0]) << log();
        EXPECT_STREQ(item->valueStr(512, false), "9") << int(op[0]);
        auto gets = commandsOf(PCS_ARRAY_GET_VAL);
        ASSERT_EQ(gets.size(), 1u) << int(op[0]);
        ASSERT_GE(gets[0].size(), 4u);
        EXPECT_EQ(Words(gets[0].end() - 4, gets[0].end()), Words({2, ELEMENT_TYPE_I4, 0, 0})) << "index 2";
    }

    p->client.replies.clear();
    p->client.commands.clear();
    auto left = runOverLocal(il({{ldloc0, ldcI4_2, 0x94}, ending}), grid, readArray({3, 2}));
    ASSERT_TRUE(left) << log();
    EXPECT_EQ(intOfVal(left.get()), 2);
    EXPECT_TRUE(commandsOf(PCS_ARRAY_GET_VAL).empty());
}

// The element accessor of a multi-dimensional array: a MemberRef named "Get" whose parent is a
// TypeSpec takes as many indices as its signature has parameters, the first deepest, and reads
// that element of the array below them ([2, 1] of 3 by 2 holds 21); an index that is no integer
// ends the run with no value.
TEST_F(ILInterpObjectTest, TheElementAccessorOfAMultiDimensionalArray) {
    eng->recurseDepth = 1;  // Main's first activation: its locals are in scope
    const Bytes grid = {0x14, 0x08, 0x02, 0x00, 0x00};
    static const uint8_t getSig[] = {0x20, 0x02, 0x08, 0x08, 0x08};  // instance int32 Get(int32, int32)
    auto reads = [this] {
        WMCResolveReply r;
        r.modName = "Get";
        r.token = 0x1B000001;
        r.sig = PcBlock{int32_t(sizeof getSig), getSig};
        p->client.script(r);
        scriptCreate(5);
        scriptValue(PCS_ARRAY_GET_VAL, {21, 0, 0, 0});
    };
    auto element = runOverLocal(il({{ldloc0, ldcI4_2, ldcI4_1, call}, i4(0x0A000002), ending}), grid, reads);
    auto* item = dynamic_cast<ArrayItemVal*>(element.get());
    ASSERT_NE(item, nullptr) << log();
    EXPECT_STREQ(item->valueStr(512, false), "21");
    auto gets = commandsOf(PCS_ARRAY_GET_VAL);
    ASSERT_EQ(gets.size(), 1u);
    ASSERT_GE(gets[0].size(), 5u);
    EXPECT_EQ(Words(gets[0].end() - 5, gets[0].end()), Words({2, 1, ELEMENT_TYPE_I4, 0, 0}));

    p->client.replies.clear();
    auto noValue = runOverLocal(il({{ldloc0, ldcI4_2, ldcR8}, r8(1.5), {call}, i4(0x0A000002), ending}), grid, reads);
    EXPECT_EQ(noValue, nullptr);
    EXPECT_NE(log().find("non-integral array index"), std::string::npos);
}

// An Ostrel variant result, typed "CMOD_OPT(Variant) Object" by a modifier of class
// Tovrandel.Fenn.Variant, becomes the call of System.Object's ToString (instance, no parameters,
// returning a string) on it; the same type under a modifier of another class stays the value.
TEST_F(ILInterpObjectTest, AVariantResultBecomesTheCallOfObjectsToString) {
    eng->recurseDepth = 1;  // Main's first activation: its locals are in scope
    eng->haveCurrScope = true;
    constexpr uint32_t variantTok = 0x02000014, otherVariantTok = 0x02000015, objectTok = 0x02000016;
    addClass("Tovrandel.Fenn", "Variant", variantTok, {});
    addClass("Calc", "Variant", otherVariantTok, {});
    WMCClass* object = addClass("System", "Object", objectTok, {});
    WMCMethodRec rec;
    rec.w[0] = 0x06000020;
    WMCFunction* toString = module->newFunction(object, rec, "ToString");
    object->methods.push_back(toString);
    static const uint8_t toStringSig[] = {0x20, 0x00, 0x0E};
    struct Case {
        uint32_t modifier;
        bool called;
    };
    for (const Case& c : {Case{variantTok, true}, Case{otherVariantTok, false}}) {
        p->client.replies.clear();
        auto reads = [&] {
            if (c.called) {
                WMCFuncReply details;  // ToString's, for its signature
                details.sig = PcBlock{int32_t(sizeof toStringSig), toStringSig};
                p->client.script(details);
                p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
            }
            scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 0, 0, 0});
        };
        auto v = runOverLocal(il({{ldloc0}, ending}), {0x20, typeDefCoded(c.modifier), 0x1C}, reads);
        ASSERT_TRUE(v) << c.modifier << log();
        auto* call = dynamic_cast<FuncVal*>(v.get());
        if (!c.called) {
            EXPECT_EQ(call, nullptr) << log();
            continue;
        }
        ASSERT_NE(call, nullptr) << log();
        EXPECT_EQ(call->fCall.func, toString);
        EXPECT_EQ(call->fCall.callSig, Bytes(toStringSig, toStringSig + 3));
        ASSERT_EQ(call->fCall.args.size(), 1u);
        EXPECT_STREQ(call->fCall.args[0]->sigText(), "CMOD_OPT(Variant) Object");
        EXPECT_NE(log().find("XXXYfunc ToString tok 0x6000020"), std::string::npos);
    }
}

}  // namespace ilinterptest
