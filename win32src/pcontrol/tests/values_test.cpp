// Element values and value-access rule sets: display texts, zero tests, widening, wire forms,
// copies and what destroying a set frees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "AssertCapture.h"
#include "CountingAlloc.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "TextConversions.h"
#include "ValIRule.h"
#include "WMCPCntrlEndPoint.h"
#include "WireBytes.h"

namespace {

template <class T>
ElementVal val(uint8_t ty, T v) {
    return ElementVal(ty, sizeof(T), &v);
}

std::string text(const ElementVal& v, uint32_t flags, int len = 128) {
    std::vector<char> buf(size_t(len), 'x');
    v.valueStr(buf.data(), len, flags);
    return buf.data();
}

}  // namespace

TEST(ElementValText, EveryTypeInDecimalHexAndBoth) {
    struct Row {
        ElementVal v;
        const char *dec, *hex, *both;
    };
    const Row rows[] = {
        {val<uint8_t>(ELEMENT_TYPE_BOOLEAN, 1), "true", "true", "true"},
        {val<uint8_t>(ELEMENT_TYPE_BOOLEAN, 0), "false", "false", "false"},
        {val<uint16_t>(ELEMENT_TYPE_CHAR, 'Z'), "'Z'", "'Z'(0x5a)", "'Z'(0x5a)"},
        {val<uint16_t>(ELEMENT_TYPE_CHAR, 0xE9), "'\xC3\xA9'", "'\xC3\xA9'(0xe9)", "'\xC3\xA9'(0xe9)"},
        {val<uint16_t>(ELEMENT_TYPE_CHAR, 0), "(0x0)", "(0x0)", "(0x0)"},
        {val<int8_t>(ELEMENT_TYPE_I1, -2), "-2", "0xfe", "-2 (0xfe)"},
        {val<uint8_t>(ELEMENT_TYPE_U1, 65), "65 'A'", "0x41 'A'", "65 (0x41) 'A'"},
        {val<int16_t>(ELEMENT_TYPE_I2, -300), "-300", "0xfed4", "-300 (0xfed4)"},
        {val<uint16_t>(ELEMENT_TYPE_U2, 60000), "60000", "0xea60", "60000 (0xea60)"},
        {val<int32_t>(ELEMENT_TYPE_I4, -1), "-1", "0xffffffff", "-1 (0xffffffff)"},
        {val<int32_t>(ELEMENT_TYPE_I, 16), "16", "0x10", "16 (0x10)"},
        {val<uint32_t>(ELEMENT_TYPE_U4, 4000000000u), "4000000000", "0xee6b2800", "4000000000 (0xee6b2800)"},
        {val<uint32_t>(ELEMENT_TYPE_U, 7), "7", "0x7", "7 (0x7)"},
        {val<int64_t>(ELEMENT_TYPE_I8, -1), "-1", "0xffffffffffffffff", "-1 (0xffffffffffffffff)"},
        {val<uint64_t>(ELEMENT_TYPE_U8, 18446744073709551615ull), "18446744073709551615", "0xffffffffffffffff",
         "0xffffffffffffffff"},
        {val<float>(ELEMENT_TYPE_R4, 1.5f), "1.5", "0x3fc00000", "1.5 (0x3fc00000)"},
        {val<double>(ELEMENT_TYPE_R8, 0.1), "0.1", "0x3fb999999999999a", "0.1 (0x3fb999999999999a)"},
        {ElementVal(ELEMENT_TYPE_STRING, 3, "hi"), "\"hi\"", "\"hi\"", "\"hi\""},
        {ElementVal(ELEMENT_TYPE_STRING, 0, nullptr), "\"\"", "\"\"", "\"\""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dec);
        EXPECT_EQ(text(r.v, 0), r.dec);
        EXPECT_EQ(text(r.v, ElementVal::hexFlag), r.hex);
        EXPECT_EQ(text(r.v, ElementVal::hexFlag | ElementVal::decimalFlag), r.both);
        EXPECT_EQ(text(r.v, ElementVal::decimalFlag), r.dec);
    }
    ElementVal unknown;
    unknown.elemTy = ELEMENT_TYPE_CLASS;
    EXPECT_EQ(text(unknown, 0), "UNKNOWN VALUE");
}

TEST(ElementValText, AlwaysEndsInsideTheBuffer) {
    std::string longStr(200, 'q');
    ElementVal s(ELEMENT_TYPE_STRING, uint32_t(longStr.size() + 1), longStr.c_str());
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    s.valueStr(buf, 10, 0);
    EXPECT_EQ(std::strlen(buf), 9u);
    EXPECT_EQ(buf[10], 'x');
}

TEST(ElementValText, ANonElementTypeIsReported) {
    AssertCapture cap;
    int32_t v = 1;
    ElementVal bad(ELEMENT_TYPE_CLASS, 4, &v);
    ASSERT_EQ(cap.conditions().size(), 1u);
    EXPECT_EQ(cap.conditions()[0], "isElementType(&ty, 1 )");
}

TEST(ElementValNumbers, ZeroTestsAndWidening) {
    EXPECT_TRUE(ElementVal(ELEMENT_TYPE_STRING, 1, "").isZero());
    EXPECT_TRUE(ElementVal(ELEMENT_TYPE_STRING, 0, nullptr).isZero());
    EXPECT_FALSE(ElementVal(ELEMENT_TYPE_STRING, 2, "x").isZero());
    EXPECT_TRUE(val<double>(ELEMENT_TYPE_R8, std::nan("")).isZero());
    EXPECT_TRUE(val<float>(ELEMENT_TYPE_R4, -0.0f).isZero());
    EXPECT_FALSE(val<float>(ELEMENT_TYPE_R4, 1e-30f).isZero());
    EXPECT_TRUE(val<int64_t>(ELEMENT_TYPE_I8, 0).isZero());
    EXPECT_FALSE(val<uint16_t>(ELEMENT_TYPE_CHAR, 'a').isZero());

    struct W {
        ElementVal v;
        bool ok;
        int64_t out;
    };
    const W cases[] = {
        {val<int8_t>(ELEMENT_TYPE_I1, -1), true, -1},
        {val<uint8_t>(ELEMENT_TYPE_U1, 0xFF), true, 255},
        {val<uint8_t>(ELEMENT_TYPE_BOOLEAN, 1), true, 1},
        {val<uint16_t>(ELEMENT_TYPE_CHAR, 0xFFFF), true, 65535},
        {val<int16_t>(ELEMENT_TYPE_I2, -2), true, -2},
        {val<uint32_t>(ELEMENT_TYPE_U4, 0xFFFFFFFFu), true, 4294967295ll},
        {val<int32_t>(ELEMENT_TYPE_I4, -3), true, -3},
        {val<uint64_t>(ELEMENT_TYPE_U8, ~0ull), true, -1},
        {val<double>(ELEMENT_TYPE_R8, 2.0), false, 0},
        {ElementVal(ELEMENT_TYPE_STRING, 2, "1"), false, 0},
    };
    for (const W& w : cases) {
        int64_t out = 0;
        EXPECT_EQ(w.v.toInt64(&out), w.ok);
        if (w.ok) {
            EXPECT_EQ(out, w.out);
        }
    }
}

TEST(ElementValWire, EmptyStringHasNoBlockAndReadsBackAbsent) {
    WMCPCntrlEndPoint ep(new MessageStream);
    auto* s = static_cast<MessageStream*>(ep.stream);
    ASSERT_TRUE(ElementVal(ELEMENT_TYPE_STRING, 0, nullptr).put(ep));
    EXPECT_EQ(s->written, Wire().u({ELEMENT_TYPE_STRING, 0}).b);
    s->addChunk(s->written);
    ElementVal back(ELEMENT_TYPE_I4, 0, nullptr);
    ASSERT_TRUE(back.read(ep));
    EXPECT_EQ(back.elemTy, ELEMENT_TYPE_STRING);
    EXPECT_EQ(back.str(), nullptr);
    EXPECT_FALSE(back.owns);
    EXPECT_TRUE(back.isZero());
}

TEST(ElementValWire, StringAndPrimitiveRoundTripAndOversizedPrimitiveFails) {
    WMCPCntrlEndPoint ep(new MessageStream);
    auto* s = static_cast<MessageStream*>(ep.stream);
    ASSERT_TRUE(ElementVal(ELEMENT_TYPE_STRING, 4, "abc").put(ep));
    ASSERT_TRUE(val<int16_t>(ELEMENT_TYPE_I2, -5).put(ep));
    EXPECT_EQ(s->written,
              Wire().u({ELEMENT_TYPE_STRING, 4}).blk("abc", 4).u({ELEMENT_TYPE_I2, 2}).blk("\xfb\xff", 2).b);
    s->addChunk(s->written);
    ElementVal a, b;
    ASSERT_TRUE(a.read(ep));
    ASSERT_TRUE(b.read(ep));
    EXPECT_STREQ(a.str(), "abc");
    int64_t n;
    ASSERT_TRUE(b.toInt64(&n));
    EXPECT_EQ(n, -5);
    s->queue(Wire().u({ELEMENT_TYPE_I8, 12}).blk("123456789012", 12));
    EXPECT_FALSE(a.read(ep));
}

TEST(ValIRules, DestroyingANeedFreeSetFreesItsCallRuleArguments) {
    CountingAlloc counting;
    {
        ValIRuleSet arg(counting);
        arg.addValIRule(7, 1, 0, Aggr_NONE);
        ASSERT_EQ(counting.live, 1);  // its rule array
        {
            ValIRuleSet set(counting);
            set.addFrameRule(1, 0, 2, 3, 1, 4, 0, Aggr_NONE);
            const ValIRuleSet* args[] = {&arg};
            set.addCallRule(1, 2, 3, 4, 1, args, 1, Aggr_OBJECT);
            // the set's rules, the argument array and the copied argument's rules
            EXPECT_EQ(counting.live, 4);
        }
        EXPECT_EQ(counting.live, 1);
    }
    EXPECT_EQ(counting.live, 0);
}

TEST(ValIRules, CopiesOwnTheirConstantsAndArguments) {
    CountingAlloc counting;
    {
        ValIRuleSet set(counting);
        ElementVal s(ELEMENT_TYPE_STRING, 4, "abc");
        set.addConstRule(1, 2, ELEMENT_TYPE_STRING, &s);
        ValIRuleSet inner(counting);
        inner.addExceptRule(9, 0, Aggr_NONE);
        const ValIRuleSet* args[] = {&inner, &inner};
        set.addCallRule(1, 2, 3, 4, 2, args, 0, Aggr_NONE);
        int before = counting.live;
        {
            ValIRuleSet copy(set);
            EXPECT_EQ(counting.live, before * 2 - 1);  // less the inner set made outside
            ASSERT_NE(copy.ruleVec[0].constVal, set.ruleVec[0].constVal);
            EXPECT_STREQ(copy.ruleVec[0].constVal->str(), "abc");
            EXPECT_NE(copy.ruleVec[0].constVal->str(), set.ruleVec[0].constVal->str());
            EXPECT_NE(copy.ruleVec[1].args, set.ruleVec[1].args);
        }
        EXPECT_EQ(counting.live, before);
    }
    EXPECT_EQ(counting.live, 0);
}

TEST(ValIRules, WireFormAndReadingIntoThePool) {
    ValIRuleSet set;
    set.addFieldRule(2, 0x02000001, 0x04000003, 0x10, 0, Aggr_NONE);
    int32_t five = 5;
    ElementVal v(ELEMENT_TYPE_I4, 4, &five);
    set.addConstRule(1, 2, ELEMENT_TYPE_I4, &v);
    set.addConstRule(1, 2, ELEMENT_TYPE_I4, nullptr);
    ValIRuleSet arg;
    arg.addValIRule(8, 1, 0, Aggr_NONE);
    const ValIRuleSet* args[] = {&arg};
    set.addCallRule(1, 2, 3, 0x06000001, 1, args, 1, Aggr_BOXED);

    WMCPCntrlEndPoint ep(new MessageStream);
    auto* s = static_cast<MessageStream*>(ep.stream);
    ASSERT_TRUE(set.put(ep));
    Wire w;
    w.u({4, FROM_FIELD, 2, 0x02000001, 0x04000003, 0x10, 0, 0});
    w.u({FROM_CONST, 1, 2, ELEMENT_TYPE_I4, 1, ELEMENT_TYPE_I4, 4}).blk(&five, 4).u({0, 0});
    w.u({FROM_CONST, 1, 2, ELEMENT_TYPE_I4, 0, 0, 0});
    w.u({FROM_CALL, 1, 2, 3, 0x06000001, 1}).u({1, FROM_VALI, 8, 1, 0, 0}).u({1, Aggr_BOXED});
    EXPECT_EQ(s->written, w.b);

    s->addChunk(s->written);
    ValIRuleSet back;
    ASSERT_TRUE(back.read(ep));
    EXPECT_FALSE(back.needFree);
    ASSERT_EQ(back.nRules, 4);
    ASSERT_TRUE(back.ruleVec[1].constVal);
    int64_t n;
    ASSERT_TRUE(back.ruleVec[1].constVal->toInt64(&n));
    EXPECT_EQ(n, 5);
    EXPECT_EQ(back.ruleVec[2].constVal, nullptr);
    ASSERT_EQ(back.ruleVec[3].words[4], 1u);
    EXPECT_EQ(back.ruleVec[3].args[0].ruleVec[0].words[0], 8u);
    WMCPCntrlEndPoint again(new MessageStream);
    ASSERT_TRUE(back.put(again));
    EXPECT_EQ(static_cast<MessageStream*>(again.stream)->written, w.b);
}

TEST(ValIRules, ReadingRejectsUnknownTypesAndEndlessNesting) {
    WMCPCntrlEndPoint ep(new MessageStream);
    auto* s = static_cast<MessageStream*>(ep.stream);
    s->queue(Wire().u({1, 9, 0, 0}));
    ValIRuleSet a;
    EXPECT_FALSE(a.read(ep));
    s->chunks.clear();
    Wire deep;
    for (int i = 0; i < 40; ++i) deep.u({1, FROM_CALL, 0, 0, 0, 0, 1});
    deep.u(0);
    s->queue(deep);
    ValIRuleSet b;
    EXPECT_FALSE(b.read(ep));
}

TEST(ValIRules, DumpTexts) {
    ValIRuleSet set;
    set.addFrameRule(0x1c, 1, 2, 0x06000001, 1, 3, 1, Aggr_OBJECT);
    int32_t five = 5;
    ElementVal v(ELEMENT_TYPE_I4, 4, &five);
    set.addConstRule(1, 2, ELEMENT_TYPE_I4, &v);
    ValIRuleSet arg;
    arg.addExceptRule(0x1c, 0, Aggr_NONE);
    const ValIRuleSet* args[] = {&arg};
    set.addCallRule(1, 2, 3, 0x06000004, 1, args, 0, Aggr_ARRAY);
    EXPECT_STREQ(set.dump(),
                 "\n nRules 3 needFree 1"
                 "\n (frame) osTId 0x1c frm 1 mod 2 fTok 0x6000001 varN 3 deref 1 Aggr_OBJECT"
                 "\n (const) osTId 1 fEvalId 2 elemTy 0x8 hasVal 1 val 0x5 deref 0 Aggr_NONE"
                 "\n (call) osTId 1 fEvalId 2 mod 3 fTok 0x6000004 nargs 1"
                 "\n  nRules 1 needFree 1"
                 "\n  (xcpt) osTId 0x1c deref 0 Aggr_NONE deref 0 Aggr_ARRAY");
    EXPECT_STREQ(valIRuleTyStr(7), "UNKNOWN ValI rule type");
    EXPECT_STREQ(valIAggrStr(4), "UNKNOWN ValI aggr type");
}

TEST(ElementTypeTests, SignatureAndTypePredicates) {
    const uint8_t i4 = ELEMENT_TYPE_I4, u = ELEMENT_TYPE_U, cls = ELEMENT_TYPE_CLASS, none = 0, voidTy = 1;
    EXPECT_TRUE(isElementType(&i4, 1));
    EXPECT_TRUE(isElementType(&u, 1));
    EXPECT_FALSE(isElementType(&i4, 2));
    EXPECT_FALSE(isElementType(&cls, 1));
    EXPECT_TRUE(isNoneType(&none, 1));
    EXPECT_TRUE(isVoidType(&voidTy, 1));
    EXPECT_TRUE(isClassType(ELEMENT_TYPE_VALUETYPE));
    EXPECT_TRUE(isArrayType(ELEMENT_TYPE_SZARRAY) && isArrayType(ELEMENT_TYPE_ARRAY));
    EXPECT_TRUE(isPropertySig(0x28));
    EXPECT_TRUE(isMethodSig(0x20) && isMethodSig(0x05));
    EXPECT_FALSE(isMethodSig(0x06));
    EXPECT_TRUE(sigHasThis(0x20));
    EXPECT_TRUE(isGenericClassSig(ELEMENT_TYPE_CLASS, "System.Collections.Generic.List`1<int>"));
    EXPECT_FALSE(isGenericClassSig(ELEMENT_TYPE_CLASS, "Odd`0"));
    EXPECT_FALSE(isGenericClassSig(ELEMENT_TYPE_I4, "List`1"));
}

TEST(TextConversionsTest, WideNarrowAndSystemCodePage) {
    WmcWChar* w = toWideStr("a\xC3\xA9", CP_UTF8_PAGE);
    ASSERT_TRUE(w);
    EXPECT_EQ(w[0], u'a');
    EXPECT_EQ(w[1], u'\u00e9');
    EXPECT_EQ(w[2], 0);
    char buf[8];
    ASSERT_TRUE(toUtf8(w, buf, sizeof buf));
    EXPECT_STREQ(buf, "a\xC3\xA9");
    {
        AssertCapture cap;
        EXPECT_FALSE(toUtf8(w, buf, 3));
        ASSERT_EQ(cap.conditions().size(), 1u);
        EXPECT_EQ(cap.conditions()[0], "rc");
    }
    freeText(w);
    char* s = wcharToUtf8Str(0xD800);
    EXPECT_STREQ(s, "?");
    freeText(s);
    s = ansiToUtf8(nullptr);
    EXPECT_STREQ(s, "");
    freeText(s);
    s = ansiToUtf8("\xE9t\xE9");
    EXPECT_STREQ(s, "\xC3\xA9t\xC3\xA9");
    freeText(s);
}
