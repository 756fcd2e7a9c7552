// The text of managed values: element values by the option letters, null, references by their
// run-time class, enumerations by their literals, the Ostrel currency, sets and short strings, and
// the text buffer a value keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "InspectFixtures.h"
#include "KernelResStrings.h"
#include "WMCAggrVal.h"
#include "WMCCallVals.h"
#include "WMCVal.h"

namespace valuetexttest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t accessTok = 0x02000005, currencyTok = 0x02000006, shortAttrTok = 0x02000007,
                   setClassTok = 0x02000008, fooTok = 0x02000009;

class ValueTextTest : public InspectTest {
protected:
    // Access: value__ (special name) and the literals given, in order.
    WMCClass* addEnum(const char* name, uint32_t tok, std::vector<std::pair<const char*, Bytes>> literals) {
        std::vector<FieldDecl> fields = {{"value__", 0x04000010, {0x08}, 0x606}};
        uint32_t fieldTok = 0x04000011;
        for (auto& [lit, value] : literals)
            fields.push_back({lit, fieldTok++, {0x11, typeDefCoded(tok)}, 0x8056, value});
        return addClass("Calc", name, tok, fields, 0x01000001, "System.Enum");
    }
};

// I4 255 and U1 65 by the engine's option letters; an error text comes before the value.
TEST_F(ValueTextTest, ElementValuesByTheOptionLetters) {
    struct Case {
        uint8_t elemTy;
        Bytes bytes;
        const char* options;
        const char* text;
    };
    const Case cases[] = {
        {ELEMENT_TYPE_I4, {0xFF, 0, 0, 0}, "", "255"},          {ELEMENT_TYPE_I4, {0xFF, 0, 0, 0}, "x", "0xff"},
        {ELEMENT_TYPE_I4, {0xFF, 0, 0, 0}, "dx", "255 (0xff)"}, {ELEMENT_TYPE_I4, {0xFF, 0, 0, 0}, "D,H", "255 (0xff)"},
        {ELEMENT_TYPE_I4, {0xFF, 0, 0, 0}, "zq", "255"},        {ELEMENT_TYPE_U1, {65}, "", "65 'A'"},
    };
    for (const Case& c : cases) {
        setOptions(c.options);
        SConstVal v(cs, c.elemTy, ElementVal(c.elemTy, uint32_t(c.bytes.size()), c.bytes.data()));
        EXPECT_STREQ(v.valueStr(0, true), c.text) << c.options;
    }
    EXPECT_EQ(optionsStrToDisplayFlags("cDhX"), uint32_t(IDF_AS_CHAR | IDF_INT_DECIMAL | IDF_INT_HEX));
    EXPECT_EQ(optionsStrToDisplayFlags(nullptr), 0u);

    SConstVal failed(cs, ELEMENT_TYPE_I4, ElementVal(ELEMENT_TYPE_I4, 4, "\x01\0\0\0"));
    failed.setValErrStr("out of scope");
    EXPECT_STREQ(failed.valueStr(0, false), "out of scope");
}

// Values without an element value, by their type: null, void, objects, other arrays.
TEST_F(ValueTextTest, ReferencesByTheirType) {
    WMCClass* foo = addClass("", "Foo", fooTok, {});
    NullVal null(cs);
    EXPECT_STREQ(null.valueStr(0, false), "null");

    auto object = [&](WMCClass* runTime, uint8_t elemTy) {
        auto v = local("o", {ELEMENT_TYPE_OBJECT}, 5);
        v->valClass = runTime;
        v->valElemTy = elemTy;
        return std::string(v->valueStr(0, false));
    };
    EXPECT_EQ(object(foo, 0), "Foo&");
    EXPECT_EQ(object(nullptr, 0), "object reference");
    EXPECT_EQ(object(nullptr, ELEMENT_TYPE_I4), "boxed value");

    // An array that is neither a set nor a short string; a class without a rule and without a
    // run-time class.
    auto ints = local("ints", {0x1D, 0x08}, 6);
    EXPECT_STREQ(ints->valueStr(0, false), "array reference");
    auto fooVal = local("f", {0x12, typeDefCoded(fooTok)}, 7);
    EXPECT_STREQ(fooVal->valueStr(0, false), "reference value");
    fooVal->valClass = foo;
    EXPECT_STREQ(fooVal->valueStr(0, false), "Foo&");

    // A void function's result.
    kept.push_back({0x00, 0x00, 0x01});
    WMCFuncReply sig;
    sig.sig = PcBlock{3, kept.back().data()};
    p->client.script(sig);
    p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
    func->loadAuxInfo();
    FCall call;
    call.thread = thread;
    call.func = func;
    FuncVal result(cs, call);
    EXPECT_STREQ(result.valueStr(0, false), "void");
}

// Literals: an exact one wins wherever it is; otherwise the literals whose bits are all in the
// value, each taken from what is left; otherwise the number. One byte is unsigned.
TEST_F(ValueTextTest, EnumerationsByTheirLiterals) {
    WMCClass* access = addEnum("Access", accessTok, {{"Read", {1, 0, 0, 0}}, {"Write", {2, 0, 0, 0}}});
    WMCClass* both =
        addEnum("Both", accessTok + 0x20, {{"Read", {1, 0, 0, 0}}, {"Write", {2, 0, 0, 0}}, {"All", {3, 0, 0, 0}}});
    WMCClass* small = addEnum("Small", accessTok + 0x21, {{"Max", {0xFF}}});
    struct Case {
        WMCClass* cls;
        Bytes value;
        const char* text;
    };
    const Case cases[] = {
        {access, {3, 0, 0, 0}, "1(0x1) 'Read' | 2(0x2) 'Write'"},
        {access, {1, 0, 0, 0}, "1(0x1) 'Read'"},
        {access, {4, 0, 0, 0}, "4(0x4)"},
        {access, {7, 0, 0, 0}, "1(0x1) 'Read' | 2(0x2) 'Write'"},  // bits no literal covers are not shown
        {both, {3, 0, 0, 0}, "3(0x3) 'All'"},
        {small, {0xFF}, "255(0xff) 'Max'"},
        {small, {0xFE}, "254(0xfe)"},
    };
    for (const Case& c : cases) {
        auto v = local("acc", {0x11, typeDefCoded(c.cls->token)}, 1);
        v->valBytes = static_cast<char*>(std::malloc(c.value.size()));
        std::memcpy(v->valBytes, c.value.data(), c.value.size());
        v->nValBytes = int32_t(c.value.size());
        char buf[128];
        v->valueStrEnum(c.cls, buf, sizeof buf, false);
        EXPECT_STREQ(buf, c.text) << c.cls->name() << " " << int(c.value[0]);
    }
}

// An AnsiChar value shows as its character.
TEST_F(ValueTextTest, AnAnsiCharEnumerationShowsItsCharacter) {
    WMCClass* ansiChar = addEnum("AnsiChar", accessTok + 0x22, {});
    auto v = local("c", {0x11, typeDefCoded(ansiChar->token)}, 1);
    v->valBytes = static_cast<char*>(std::malloc(1));
    v->valBytes[0] = 'A';
    v->nValBytes = 1;
    char buf[32];
    v->valueStrEnum(ansiChar, buf, sizeof buf, true);
    EXPECT_STREQ(buf, "'A'(0x41)");
}

// acc as the value text shows it: an aggregate over the local, then its value__ field.
TEST_F(ValueTextTest, AnEnumerationLocalReadsItsValueField) {
    addEnum("Access", accessTok, {{"Read", {1, 0, 0, 0}}, {"Write", {2, 0, 0, 0}}});
    auto acc = local("acc", {0x11, typeDefCoded(accessTok)}, 6);
    scriptCreate(5);
    scriptValue(PCS_CLASS_GET_FIELD_VAL, {3, 0, 0, 0});
    EXPECT_STREQ(acc->valueStr(0, true), "1(0x1) 'Read' | 2(0x2) 'Write'");
    EXPECT_EQ(commandsOf(PCS_CLASS_GET_FIELD_VAL),
              std::vector<Words>({{PCS_CLASS_GET_FIELD_VAL, pid, 1, 5, accessTok, 0x04000010, 0x08, 0x606, 0}}));

    // The aggregate cannot be had.
    auto gone = local("acc", {0x11, typeDefCoded(accessTok)}, 6);
    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0xE0000009u, noRef, noRef);
    EXPECT_STREQ(gone->valueStr(0, false), "enum value");

    // The server cannot read the field (the runtime refused it), or answers nothing: the value is
    // unavailable, without an assertion.
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "refused" : "no answer");
        AssertCapture capture;
        auto refused = local("acc", {0x11, typeDefCoded(accessTok)}, 6);
        scriptCreate(5);
        if (answered) p->client.scriptPlain(PCS_CLASS_GET_FIELD_VAL, 0xE0000009u);
        EXPECT_STREQ(refused->valueStr(0, false), "enum value");
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
        p->client.replies.clear();
    }
}

// A currency record's FValue counts ten-thousandths.
TEST_F(ValueTextTest, CurrencyFromItsCount) {
    addClass("Tovrandel.Ostrel", "Currency", currencyTok, {{"FValue", 0x04000020, {ELEMENT_TYPE_I8}}}, 0, "");
    auto money = local("m", {0x11, typeDefCoded(currencyTok)}, 4);
    scriptCreate(5);
    scriptTestOk();
    scriptValue(PCS_CLASS_GET_FIELD_VAL, {0x39, 0x30, 0, 0, 0, 0, 0, 0});  // 12345
    EXPECT_STREQ(money->valueStr(0, false), "1.2345");
    char buf[32];
    ElementVal negative(ELEMENT_TYPE_I8, 8, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    formatCurrency(&negative, buf, sizeof buf);
    EXPECT_STREQ(buf, "-0.0001");
}

// A byte array marked as a short string: its length byte, then length + 1 bytes from index 1 in
// one request; the reply's bytes need no terminating 0.
TEST_F(ValueTextTest, AShortStringStoredAsBytes) {
    addClass("Tovrandel.Ostrel", "TShortStringAttribute", shortAttrTok, {});
    auto str = local("ss", {0x20, typeDefCoded(shortAttrTok), 0x1D, ELEMENT_TYPE_U1}, 3);
    EXPECT_TRUE(str->arrayIsByteStr());
    EXPECT_EQ(str->arrayIsSetOf(), nullptr);
    scriptCreate(5);
    scriptDims({256}, {0});
    scriptTestOk();
    scriptValue(PCS_ARRAY_GET_VAL, {200});
    scriptValue(PCS_ARRAY_GET_VAL, {'h', 'e', 'l', 'l', 'o'});
    EXPECT_STREQ(str->valueStr(0, false), "\"hello\"");
    auto gets = commandsOf(PCS_ARRAY_GET_VAL);
    ASSERT_EQ(gets.size(), 2u);
    const Words& run = gets[1];
    ASSERT_GE(run.size(), 5u);
    EXPECT_EQ(Words(run.end() - 4, run.end()), Words({1, 11, 0, 201}));  // from index 1, 201 bytes
    EXPECT_EQ(run[2], 5u);

    // The server's text is the answer when it has one.
    auto other = local("ss", {0x20, typeDefCoded(shortAttrTok), 0x1D, ELEMENT_TYPE_U1}, 3);
    scriptCreate(6);
    scriptDims({256}, {0});
    scriptTestOk();
    scriptValue(PCS_ARRAY_GET_VAL, {3});
    scriptValue(PCS_ARRAY_GET_VAL, {}, "error accessing value");
    EXPECT_STREQ(other->valueStr(0, false), "error accessing value");

    // The runtime answers two dimensions for the declared one: no bytes are asked, no assertion.
    AssertCapture capture;
    auto square = local("ss", {0x20, typeDefCoded(shortAttrTok), 0x1D, ELEMENT_TYPE_U1}, 3);
    scriptCreate(7);
    scriptDims({16, 16}, {0, 0});
    size_t asked = commandsOf(PCS_ARRAY_GET_VAL).size();
    EXPECT_STREQ(square->valueStr(0, false), "array reference");
    EXPECT_EQ(commandsOf(PCS_ARRAY_GET_VAL).size(), asked);
    EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
    p->client.replies.clear();
}

// The Ostrel string records: the bytes of their Data array in one request, an ANSI string all of
// them from index 0, a short string its length byte's count from index 1.
TEST_F(ValueTextTest, OstrelStringRecords) {
    struct Case {
        const char* name;
        uint32_t tok;
        bool isShort;
        Words tail;
    };
    const Case cases[] = {
        {"AnsiString", 0x0200000A, false, {0, 11, 0, 5}},
        {"ShortString", 0x0200000B, true, {1, 11, 0, 6}},
    };
    for (const Case& c : cases) {
        addClass("Tovrandel.Ostrel", c.name, c.tok, {{"Data", 0x04000040, {0x1D, ELEMENT_TYPE_U1}}});
        auto v = local("str", {0x11, typeDefCoded(c.tok)}, 3);
        scriptCreate(5);  // the record
        scriptTestOk();
        scriptValue(PCS_CLASS_GET_FIELD_VAL, {0x10, 0, 0, 0});
        scriptTestOk();
        scriptCreate(6);  // its Data array
        scriptDims({c.isShort ? 256u : 5u}, {0});
        if (c.isShort) {
            scriptTestOk();
            scriptValue(PCS_ARRAY_GET_VAL, {5});
        }
        scriptValue(PCS_ARRAY_GET_VAL, {'h', 'e', 'l', 'l', 'o'});
        EXPECT_STREQ(v->valueStr(0, false), "\"hello\"") << c.name;
        Words run = commandsOf(PCS_ARRAY_GET_VAL).back();
        ASSERT_GE(run.size(), 4u);
        EXPECT_EQ(Words(run.end() - 4, run.end()), c.tail) << c.name;

        // The runtime answers two dimensions for the declared one: no bytes are asked, no
        // assertion.
        AssertCapture capture;
        auto square = local("str", {0x11, typeDefCoded(c.tok)}, 3);
        scriptCreate(7);
        scriptTestOk();
        scriptValue(PCS_CLASS_GET_FIELD_VAL, {0x10, 0, 0, 0});
        scriptTestOk();
        scriptCreate(8);
        scriptDims({16, 16}, {0, 0});
        size_t asked = commandsOf(PCS_ARRAY_GET_VAL).size();
        EXPECT_STREQ(square->valueStr(0, false), "string value not available") << c.name;
        EXPECT_EQ(commandsOf(PCS_ARRAY_GET_VAL).size(), asked) << c.name;
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
        p->client.replies.clear();
    }
}

// A set of AnsiChar stored as bytes: member m is bit m % 8 of byte m / 8.
TEST_F(ValueTextTest, SetsByTheirMembers) {
    WMCClass* setClass = addClass("Calc", "TCharSet", setClassTok, {});
    setClass->attrsScanned = true;
    setClass->hasSetElemTypeAttr = true;
    struct Case {
        Bytes bytes;
        const char* text;
    };
    Bytes letters(32, 0);
    letters[8] = 0x06;  // 65 and 66
    const Case cases[] = {
        {letters, "65(0x41) A | 66(0x42) B"},
        {Bytes(32, 0), "empty set"},
        {{0x82}, "1(0x1) \x01 | 7(0x7) \x07"},
    };
    for (const Case& c : cases) {
        auto set = local("cs", {0x20, typeDefCoded(setClassTok), 0x1D, ELEMENT_TYPE_U1}, 2);
        ASSERT_EQ(set->arrayIsSetOf(), setClass);
        scriptCreate(5);
        scriptDims({uint32_t(c.bytes.size())}, {0});
        scriptValue(PCS_ARRAY_GET_VAL, c.bytes);
        EXPECT_STREQ(set->valueStr(0, false), c.text);
        EXPECT_EQ(commandsOf(PCS_ARRAY_GET_VAL).back().back(), uint32_t(c.bytes.size()));
    }
    // Bytes that cannot be had: the set's own text says so, the value's text is an array's.
    auto set = local("cs", {0x20, typeDefCoded(setClassTok), 0x1D, ELEMENT_TYPE_U1}, 2);
    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0xE0000009u, noRef, noRef);
    char buf[64];
    EXPECT_FALSE(set->valueStrSetOf(setClass, buf, sizeof buf));
    EXPECT_STREQ(buf, "set value not available");
    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0xE0000009u, noRef, noRef);
    EXPECT_STREQ(set->valueStr(0, false), "array reference");
}

// The buffer grows to the largest size asked for and never shrinks; texts are cut to it.
TEST_F(ValueTextTest, TheTextBufferGrowsAndKeepsItsSize) {
    SConstVal v(cs, ELEMENT_TYPE_I4, ElementVal(ELEMENT_TYPE_I4, 4, "\x05\0\0\0"));
    v.valueStr(0, false);
    EXPECT_EQ(v.strBufSize, 512);
    v.valueStr(4096, false);
    EXPECT_EQ(v.strBufSize, 4096);
    EXPECT_STREQ(v.valueStr(100, false), "5");
    EXPECT_EQ(v.strBufSize, 4096);

    std::string longError(600, 'e');
    SConstVal failed(cs, ELEMENT_TYPE_I4, ElementVal(ELEMENT_TYPE_I4, 4, "\x05\0\0\0"));
    failed.setValErrStr(longError.c_str());
    EXPECT_EQ(std::strlen(failed.valueStr(0, false)), 511u);
}

}  // namespace valuetexttest
