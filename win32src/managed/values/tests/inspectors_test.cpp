// The inspectors of managed values over the recording client: the base's answers, class
// inspectors with their base classes, sorting and qualified names, enumerations and field lists,
// TBcd digits, strings by character, arrays by row-major indices and sets, and a frame's locals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ArrayInsp.h"
#include "AssertCapture.h"
#include "ClassInsp.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "ErrInsp.h"
#include "InspectFixtures.h"
#include "LVarsInsp.h"
#include "SingleValInsp.h"
#include "WMCAggrVal.h"

namespace inspectorstest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t evalFailed = 0xE000000Bu, invalidRequest = 0xE0000009u, nested = 0xE0000014u;
constexpr uint32_t pointTok = 0x02000003, accessTok = 0x02000005, derivedTok = 0x02000010, b0Tok = 0x02000011,
                   b1Tok = 0x02000012, mixedTok = 0x02000013, nbTok = 0x02000014, setTok = 0x02000015,
                   shortAttrTok = 0x02000016;

const CodePos noPos{0, 0, 0};

// Inspectors live by their reference; the test's one goes at the end of the case.
struct Released {
    void operator()(CLRInspect* insp) const {
        if (insp) insp->Release();
    }
};
template <class T>
using Insp = std::unique_ptr<T, Released>;

class InspectorsTest : public InspectTest {
protected:
    std::string text(LPSTR s) { return s ? std::string(s) : std::string("<null>"); }
    struct Member {
        std::string name, type, value;
        uint32_t flags = 0;
        int32_t rc = 99;
    };
    Member member(CLRInspect& insp, int32_t index) {
        LPSTR name = nullptr, type = nullptr, value = nullptr;
        InspectItemFlags_t flags = 0;
        Member m;
        EXPECT_EQ(insp.getMember(index, &name, &type, &value, nullptr, &flags, nullptr, &m.rc), S_OK);
        m.name = text(name);
        m.type = text(type);
        m.value = text(value);
        m.flags = flags;
        return m;
    }
    std::vector<std::string> memberNames(CLRInspect& insp, int32_t n) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < n; ++i) names.push_back(member(insp, i).name);
        return names;
    }
    WMCClass* addPoint() {
        return addClass("Calc.Shapes", "Point", pointTok, {{"x", 0x04000001, {0x08}}, {"y", 0x04000002, {0x08}}}, 0,
                        "");
    }
    WMCClass* addAccess() {
        return addClass("Calc", "Access", accessTok,
                        {{"value__", 0x04000003, {0x08}, 0x606},
                         {"Read", 0x04000004, {0x11, typeDefCoded(accessTok)}, 0x8056, {1, 0, 0, 0}},
                         {"Write", 0x04000005, {0x11, typeDefCoded(accessTok)}, 0x8056, {2, 0, 0, 0}}},
                        0x01000001, "System.Enum");
    }
    template <class T, class... Args>
    Insp<T> make(Args&&... args) {
        return Insp<T>(new T(thread, cs, std::forward<Args>(args)...));
    }
};

// What an inspector answers before any kind fills it in, and the base's slots.
TEST_F(InspectorsTest, ANewInspectorAnswersTheDefaults) {
    auto insp = make<ErrInsp>("1 +", noPos, 0);
    InspectKind_t kind = IK_BOGUS;
    InspectFlags_t flags = 0;
    insp->inspkind(&kind);
    insp->flags(&flags);
    EXPECT_EQ(kind, IK_ERROR);
    EXPECT_EQ(flags, 0x80000000u);
    for (auto count :
         {&CLRInspect::memberCount, &CLRInspect::propertyCount, &CLRInspect::methodCount, &CLRInspect::baseCount}) {
        int32_t n = -1;
        EXPECT_EQ(((*insp).*count)(&n), S_OK);
        EXPECT_EQ(n, 0);
    }
    LPSTR s = reinterpret_cast<LPSTR>(1);
    insp->titleLine(&s);
    EXPECT_EQ(s, nullptr);
    insp->typeName(&s);
    EXPECT_EQ(text(s), "Unknown Type");
    insp->value(&s);
    EXPECT_EQ(text(s), "");
    insp->originalString(&s);
    EXPECT_EQ(text(s), "1 +");
    insp->errStr(&s);
    EXPECT_EQ(text(s), "inspect error");
    eng->setErr("syntax error");
    insp->errStr(&s);
    EXPECT_EQ(text(s), "syntax error");

    InspectDisplayFlags_t old = 99;
    insp->setDisplayFlags(8, &old);
    EXPECT_EQ(old, 0u);
    insp->setDisplayFlags(0, &old);
    EXPECT_EQ(old, 8u);

    int32_t numbers[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(uint32_t(insp->getBaseInfo(0, &s, &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4],
                                         &numbers[5])),
              evalFailed);
    EXPECT_EQ(text(s), "{}");
    for (int32_t n : numbers) EXPECT_EQ(n, 0);

    // getMember writes its texts, address, flags and result, never the variable type.
    DbkVarTy_t varType = DbkVarTy_t(77);
    DbkProcAddr_t addr{};
    int32_t rc = 5;
    EXPECT_EQ(insp->getMember(3, &s, nullptr, nullptr, &addr, nullptr, &varType, &rc), S_OK);
    EXPECT_EQ(uint32_t(varType), 77u);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(addr.form, DAF_WMCIL);
    EXPECT_EQ(text(s), "");

    IDbkInspect* sub = reinterpret_cast<IDbkInspect*>(1);
    EXPECT_EQ(insp->subInsp(0, 0, &sub), S_OK);
    EXPECT_EQ(sub, nullptr);
    EXPECT_EQ(uint32_t(insp->bindToLocation(nullptr)), invalidRequest);

    // A refresh waits for no other evaluation, and runs on the evaluator thread.
    cs->_isBusy = true;
    EXPECT_EQ(uint32_t(insp->refreshInspector()), nested);
    cs->_isBusy = false;
    EXPECT_EQ(insp->refreshInspector(), S_OK);
}

// Base classes after the class's own members: B1's members start after the 3 own and B0's 2.
TEST_F(InspectorsTest, BaseClassesCountAfterTheClassItself) {
    addClass(
        "", "B1", b1Tok,
        {{"p", 0x04000020, {0x08}}, {"q", 0x04000021, {0x08}}, {"r", 0x04000022, {0x08}}, {"s", 0x04000023, {0x08}}});
    addClass("", "B0", b0Tok, {{"m", 0x04000024, {0x08}}, {"n", 0x04000025, {0x08}}}, b1Tok);
    WMCClass* derived =
        addClass("", "Derived", derivedTok,
                 {{"a", 0x04000026, {0x08}}, {"b", 0x04000027, {0x08}}, {"c", 0x04000028, {0x08}}}, b0Tok);
    auto d = local("d", {0x12, typeDefCoded(derivedTok)}, 1);
    auto insp = make<ClassInsp>("d", noPos, derived, d.get());
    insp->countFields(true);
    int32_t count = 0;
    insp->baseCount(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(insp->totFields, 9);
    struct Case {
        int32_t index;
        const char* name;
        int32_t start, count;
        uint32_t hr;
    };
    for (const Case& c : {Case{0, "B0", 3, 2, S_OK}, Case{1, "B1", 5, 4, S_OK}, Case{2, "{}", 0, 0, S_OK},
                          Case{-1, "{}", 0, 0, S_OK}}) {
        LPSTR name = nullptr;
        int32_t start = -1, n = -1, zeros[4] = {-1, -1, -1, -1};
        EXPECT_EQ(uint32_t(insp->getBaseInfo(c.index, &name, &start, &n, &zeros[0], &zeros[1], &zeros[2], &zeros[3])),
                  c.hr);
        EXPECT_EQ(text(name), c.name);
        EXPECT_EQ(start, c.start) << c.index;
        EXPECT_EQ(n, c.count) << c.index;
    }
    // Without inherited members there are no bases.
    insp->countFields(false);
    EXPECT_EQ(insp->nBases, 0);
    EXPECT_EQ(insp->totFields, 3);
}

// Sorted by the bytes of their names (upper case first), qualified by the declaring class when
// inherited and asked to; class order again when sorting stops.
TEST_F(InspectorsTest, SortingAndQualifiedNames) {
    addClass("N", "B", nbTok, {{"x", 0x04000030, {0x08}}});
    WMCClass* mixed =
        addClass("", "Mixed", mixedTok,
                 {{"b", 0x04000031, {0x08}}, {"A", 0x04000032, {0x08}}, {"a", 0x04000033, {0x08}}}, nbTok);
    auto v = local("m", {0x12, typeDefCoded(mixedTok)}, 1);
    auto insp = make<ClassInsp>("m", noPos, mixed, v.get());
    insp->valRefresh();  // the aggregate is not had: blank, members still named
    InspectFlags_t flags = 0;
    insp->flags(&flags);
    EXPECT_TRUE(flags & IF_BLANK);
    EXPECT_EQ(memberNames(*insp, 4), (std::vector<std::string>{"b", "A", "a", "x"}));
    insp->setDisplayFlags(IDF_INHERITED | IDF_SORT_ALPHA, nullptr);
    EXPECT_EQ(memberNames(*insp, 4), (std::vector<std::string>{"A", "a", "b", "x"}));
    insp->setDisplayFlags(IDF_INHERITED | IDF_SORT_ALPHA | IDF_QUAL_NAMES, nullptr);
    insp->valRefresh();
    EXPECT_EQ(memberNames(*insp, 4), (std::vector<std::string>{"A", "N.B::x", "a", "b"}));
    Member x = member(*insp, 1);
    EXPECT_TRUE(x.flags & IIF_INHERITED);
    EXPECT_EQ(x.value, "out of scope");
    EXPECT_EQ(x.type, "Int32");
    insp->setDisplayFlags(IDF_INHERITED, nullptr);
    EXPECT_EQ(memberNames(*insp, 4), (std::vector<std::string>{"b", "A", "a", "x"}));
    EXPECT_EQ(member(*insp, 4).name, "");
}

// An enumeration with inherited members shown is a scalar with the enumeration's text; without
// them it is an object whose first member is value__.
TEST_F(InspectorsTest, AnEnumerationIsAScalarOnlyWithItsBase) {
    WMCClass* access = addAccess();
    auto acc = local("acc", {0x11, typeDefCoded(accessTok)}, 6);
    auto insp = make<ClassInsp>("acc", noPos, access, acc.get());
    scriptCreate(5);
    insp->valRefresh();
    InspectKind_t kind = IK_BOGUS;
    insp->inspkind(&kind);
    EXPECT_EQ(kind, IK_SCALAR);
    EXPECT_TRUE(insp->isEnum);
    scriptTestOk();
    scriptTestOk();
    scriptValue(PCS_CLASS_GET_FIELD_VAL, {3, 0, 0, 0});
    LPSTR value = nullptr;
    insp->value(&value);
    EXPECT_EQ(text(value), "1(0x1) 'Read' | 2(0x2) 'Write'");

    insp->setDisplayFlags(0, nullptr);
    scriptTestOk();
    insp->valRefresh();
    insp->inspkind(&kind);
    EXPECT_EQ(kind, IK_OBJECT);
    EXPECT_FALSE(insp->isEnum);
    int32_t n = 0;
    insp->memberCount(&n);
    EXPECT_EQ(n, 3);
    scriptTestOk();
    scriptTestOk();
    scriptValue(PCS_CLASS_GET_FIELD_VAL, {3, 0, 0, 0});
    Member m = member(*insp, 0);
    EXPECT_EQ(m.name, "value__");
    EXPECT_EQ(m.value, "3");
    EXPECT_TRUE(m.flags & IIF_CAN_INSPECT);
}

// p's text: its field values, with their names under the option r.
TEST_F(InspectorsTest, AClassTextListsItsFields) {
    WMCClass* point = addPoint();
    auto p0 = local("p", {0x11, typeDefCoded(pointTok)}, 2);
    auto insp = make<ClassInsp>("p", noPos, point, p0.get());
    scriptCreate(5);
    insp->valRefresh();
    for (const char* options : {"", "r"}) {
        setOptions(options);
        for (Bytes v : {Bytes{3, 0, 0, 0}, Bytes{4, 0, 0, 0}}) {
            scriptTestOk();
            scriptTestOk();
            scriptValue(PCS_CLASS_GET_FIELD_VAL, v);
        }
        char buf[64];
        ASSERT_TRUE(insp->toStr(buf, sizeof buf));
        EXPECT_STREQ(buf, *options ? "{x=3, y=4}" : "{3, 4}");
    }
    LPSTR value = nullptr;
    insp->value(&value);
    EXPECT_EQ(text(value), "");
    // A field opens as a scalar named by its class and field, read again by its own refresh.
    scriptTestOk();
    scriptTestOk();
    scriptValue(PCS_CLASS_GET_FIELD_VAL, {4, 0, 0, 0});
    scriptTestOk();
    scriptValue(PCS_CLASS_GET_FIELD_VAL, {4, 0, 0, 0});
    IDbkInspect* sub = nullptr;
    EXPECT_EQ(insp->subInsp(0, 1, &sub), S_OK);
    auto* y = dynamic_cast<ScalarInsp*>(static_cast<CLRInspect*>(sub));
    ASSERT_NE(y, nullptr);
    EXPECT_STREQ(y->exprText, "Point.y");
    EXPECT_EQ(y->_memberCount, 1);
    EXPECT_STREQ(y->value->valueStr(0, false), "4");
    sub->Release();
    // A class without fields names the aggregate's type.
    WMCClass* empty = addClass("", "Empty", 0x0200001F, {});
    auto e = local("e", {0x12, typeDefCoded(0x0200001F)}, 3);
    auto emptyInsp = make<ClassInsp>("e", noPos, empty, e.get());
    emptyInsp->countFields(false);
    char buf[64];
    ASSERT_TRUE(emptyInsp->toStr(buf, sizeof buf));
    EXPECT_STREQ(buf, "{Empty reference}");
}

// Methods by their signature and image, properties by their getter while getters are not used.
TEST_F(InspectorsTest, MethodsAndProperties) {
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
    auto self = local("this", {0x12, typeDefCoded(cls->token)}, 0);
    auto insp = make<ClassInsp>("this", noPos, cls, self.get());
    insp->countFields(true);
    EXPECT_EQ(insp->totMethods, 2);
    EXPECT_EQ(insp->totProps, 1);

    kept.push_back({0x00, 0x00, 0x08});  // static, no parameters, int
    WMCFuncReply sig;
    sig.sig = PcBlock{3, kept.back().data()};
    p->client.script(sig);
    p->client.scriptPlain(PCS_FUNC_ILDIS, invalidRequest);
    func->loadAuxInfo();
    LPSTR name = nullptr, type = nullptr, value = nullptr;
    DbkProcAddr_t addr{};
    InspectItemFlags_t flags = 99;
    int32_t rc = 99;
    EXPECT_EQ(insp->getMeth(0, &name, &type, &value, &addr, &flags, &rc), S_OK);
    EXPECT_EQ(text(name), "Main");
    EXPECT_NE(text(type).find("Main"), std::string::npos) << text(type);
    EXPECT_EQ(text(value), std::string(module->imageModuleName()) + "(0x6000001)");
    EXPECT_EQ(addr.u.wmcil.off, 0x80000000u);
    EXPECT_EQ(addr.u.wmcil.funcTok, managedCodeTok);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(rc, 0);

    EXPECT_EQ(insp->getProperty(0, &name, &type, &value, &flags, &rc), S_OK);
    EXPECT_EQ(text(name), "Name");
    EXPECT_EQ(text(value), "get_Name");
    EXPECT_EQ(flags, uint32_t(IIF_PROP_DEFER));
    // Reading it through the getter runs the getter on the evaluator thread (evaluation_test).
}

// TBcd: P digits from the nibbles, D decimals, bit 7 of the sign byte for negative.
TEST_F(InspectorsTest, TBcdDigits) {
    struct Case {
        int32_t precision;
        uint8_t sign;
        Bytes fraction;
        const char* text;
    };
    const Bytes digits01234 = {0x01, 0x23, 0x40, 0, 0};
    const Bytes digits12300 = {0x12, 0x30, 0x00, 0, 0};
    const Case cases[] = {
        {5, 2, digits01234, "12.34"}, {5, 0, digits01234, "1234"},  {5, 4, digits01234, "0.1234"},
        {5, 2, digits12300, "123"},   {5, 0, Bytes(5, 0), "0"},     {5, 0x80, Bytes(5, 0), " 0"},
        {5, 2, Bytes(5, 0), "0"},     {5, 0x82, Bytes(5, 0), "-0"}, {5, 0x82, digits01234, "-12.34"},
        {2, 0, {0x90, 0}, "90"},      {5, 2, {0x01}, "0"},  // too short a fraction shows no digit
    };
    for (const Case& c : cases) {
        char buf[32];
        formatTBcd(c.precision, c.sign, c.fraction.data(), int32_t(c.fraction.size()), buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.precision << " 0x" << std::hex << int(c.sign);
    }
}

// "hello": five characters, each with its code; past them three empty texts.
TEST_F(InspectorsTest, AStringByItsCharacters) {
    SConstVal s(cs, ELEMENT_TYPE_STRING, ElementVal(ELEMENT_TYPE_STRING, 6, "hello"));
    auto insp = make<StringInsp>("s", noPos, 0, &s);
    insp->valRefresh();
    int32_t n = 0;
    insp->memberCount(&n);
    EXPECT_EQ(n, 5);
    Member first = member(*insp, 0);
    EXPECT_EQ(first.name, "[0]");
    EXPECT_EQ(first.type, "char");
    EXPECT_EQ(first.value, "'h' 104 (0x68)");
    Member past = member(*insp, 5);
    EXPECT_EQ(past.name + past.type + past.value, "");
    LPSTR address = nullptr;
    insp->address(&address);
    EXPECT_EQ(text(address), "\"hello\"");

    // Characters, not bytes: a two-byte character is one member with its code point.
    SConstVal wide(cs, ELEMENT_TYPE_STRING, ElementVal(ELEMENT_TYPE_STRING, 4, "\xC3\xA9x"));
    auto wideInsp = make<StringInsp>("w", noPos, 0, &wide);
    wideInsp->valRefresh();
    wideInsp->memberCount(&n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(member(*wideInsp, 0).value, "'\xC3\xA9' 233 (0xe9)");
}

// A two-dimensional array with lower bounds 1 and 0 and lengths 2 and 3.
TEST_F(InspectorsTest, ArrayElementsByRowMajorIndices) {
    EXPECT_EQ(rowMajorIndices(4, {1, 0}, {2, 3}), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(rowMajorIndices(9, {0, 0}, {3, 4}), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(rowMajorIndices(7, {5}, {10}), (std::vector<int32_t>{12}));

    auto grid = local("grid", {0x14, 0x08, 0x02, 0x00, 0x00}, 3);  // int[,]
    ArrayVal av(cs, grid.get());
    auto insp = make<ArrayInsp>("grid", noPos, &av);
    scriptCreate(5);
    scriptDims({2, 3}, {1, 0});
    insp->valRefresh();
    int32_t n = 0;
    insp->memberCount(&n);
    EXPECT_EQ(n, 6);
    scriptTestOk();
    scriptValue(PCS_ARRAY_GET_VAL, {42, 0, 0, 0});
    Member m = member(*insp, 4);
    EXPECT_EQ(m.name, "[2,1]");
    EXPECT_EQ(m.value, "42");
    EXPECT_EQ(m.rc, 0);
    auto gets = commandsOf(PCS_ARRAY_GET_VAL);
    ASSERT_EQ(gets.size(), 1u);
    ASSERT_GE(gets[0].size(), 5u);
    EXPECT_EQ(Words(gets[0].end() - 5, gets[0].end()), Words({2, 1, ELEMENT_TYPE_I4, 0, 0}));
    EXPECT_EQ(member(*insp, 6).rc, -1);
}

// A set is one member that lists the set.
TEST_F(InspectorsTest, ASetIsOneMember) {
    WMCClass* setClass = addClass("Calc", "TCharSet", setTok, {});
    setClass->attrsScanned = true;
    setClass->hasSetElemTypeAttr = true;
    auto set = local("cs", {0x20, typeDefCoded(setTok), 0x1D, ELEMENT_TYPE_U1}, 2);
    ArrayVal av(cs, set.get());
    EXPECT_EQ(av.setOfClass, setClass);
    auto insp = make<ArrayInsp>("cs", noPos, &av);
    scriptCreate(5);
    insp->valRefresh();
    int32_t n = 0;
    insp->memberCount(&n);
    EXPECT_EQ(n, 1);
    scriptCreate(6);
    scriptDims({32}, {0});
    Bytes bytes(32, 0);
    bytes[8] = 0x02;
    scriptValue(PCS_ARRAY_GET_VAL, bytes);
    Member m = member(*insp, 0);
    EXPECT_EQ(m.name, "set elements:");
    EXPECT_EQ(m.type, "set");
    EXPECT_EQ(m.value, "65(0x41) A");
    EXPECT_EQ(m.rc, -1);
}

// A short string stored as bytes: as many members as its length byte, the first at index 1.
TEST_F(InspectorsTest, AShortStringArrayByItsLengthByte) {
    addClass("Tovrandel.Ostrel", "TShortStringAttribute", shortAttrTok, {});
    auto ss = local("ss", {0x20, typeDefCoded(shortAttrTok), 0x1D, ELEMENT_TYPE_U1}, 3);
    ArrayVal av(cs, ss.get());
    EXPECT_TRUE(av.isByteStr);
    auto insp = make<ArrayInsp>("ss", noPos, &av);
    scriptCreate(5);
    scriptDims({256}, {0});
    scriptTestOk();
    scriptValue(PCS_ARRAY_GET_VAL, {2});
    insp->valRefresh();
    int32_t n = 0;
    insp->memberCount(&n);
    EXPECT_EQ(n, 2);
    scriptTestOk();
    scriptValue(PCS_ARRAY_GET_VAL, {'h'});
    Member first = member(*insp, 0);
    EXPECT_EQ(first.name, "[1]");
    EXPECT_EQ(first.value, "104 'h'");
    EXPECT_EQ(member(*insp, 2).rc, -1);

    // A length byte past the array's end (a string never set): the text lists what is there, and
    // the members past the end show empty, without an assertion.
    AssertCapture capture;
    ArrayVal garbage(cs, ss.get());
    auto past = make<ArrayInsp>("ss", noPos, &garbage);
    scriptCreate(6);
    scriptDims({4}, {0});
    scriptTestOk();
    scriptValue(PCS_ARRAY_GET_VAL, {200});
    past->valRefresh();
    past->memberCount(&n);
    EXPECT_EQ(n, 200);
    p->client.replies.clear();
    char text[64] = {};
    EXPECT_TRUE(past->toStr(text, sizeof text));
    EXPECT_EQ(text[0], '{');
    EXPECT_NE(std::string(text).find("=, "), std::string::npos) << text;
    EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
}

class LocalsTest : public InspectorsTest {
protected:
    void SetUp() override {
        InspectorsTest::SetUp();
        addPoint();
        // Main's details: locals a (int), p (Point) and a compiler temporary, the parameter args.
        info.nativeSize = 36;
        info.ilSize = 10;
        auto named = [&](uint32_t slot, const char* name, Bytes sig, uint32_t temp) {
            kept.push_back(sig);
            WMCNamedWords w;
            w.w[0] = slot;
            w.w[1] = uint32_t(sig.size());
            w.w[4] = temp;
            w.name = PcBlock{int32_t(std::strlen(name) + 1), name};
            w.sig = PcBlock{int32_t(kept.back().size()), kept.back().data()};
            return w;
        };
        info.locals = {named(0, "a", {0x08}, 0), named(1, "p", {0x11, typeDefCoded(pointTok)}, 0),
                       named(2, "CTemp_2", {0x08}, 1)};
        info.localWord = 1;
        info.args = {named(0, "args", {0x1D, 0x0E}, 0)};
        p->client.script(info);
        p->client.scriptPlain(PCS_FUNC_ILDIS, invalidRequest);
        func->loadAuxInfo();
    }
    WMCFuncReply info;
};

// Main's locals, then its parameter; each read from the frame.
TEST_F(LocalsTest, TheLocalsThenTheParameters) {
    auto insp = make<LVarsInsp>(noPos, 0);
    insp->valRefresh();
    int32_t n = 0;
    insp->memberCount(&n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(insp->recDepth, 1);
    LPSTR s = nullptr;
    insp->typeName(&s);
    EXPECT_EQ(text(s), "local variables");
    insp->titleLine(&s);
    EXPECT_EQ(text(s), "local variables");
    scriptValue(PCS_THREAD_GET_STACK_VAL, {0xFF, 0, 0, 0});
    Member a = member(*insp, 0);
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.type, "Int32");
    EXPECT_EQ(a.value, "255");
    EXPECT_TRUE(a.flags & IIF_CAN_INSPECT);
    scriptValue(PCS_THREAD_GET_STACK_VAL, {});
    Member args = member(*insp, 2);
    EXPECT_EQ(args.name, "args");
    EXPECT_EQ(args.type, "String[]");
    EXPECT_EQ(args.value, "null reference");
    auto gets = commandsOf(PCS_THREAD_GET_STACK_VAL);
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0], Words({PCS_THREAD_GET_STACK_VAL, pid, 0x77, 0, 1, 0, ELEMENT_TYPE_I4, 0}));
    EXPECT_EQ(gets[1], Words({PCS_THREAD_GET_STACK_VAL, pid, 0x77, 0, 0, 0, 0x1D, 0}));
    Member none = member(*insp, 3);
    EXPECT_EQ(none.name + none.type, "");
    EXPECT_EQ(none.value, "variable not available");

    // p opens as a class inspector of Point; a a scalar.
    IDbkInspect* sub = nullptr;
    scriptValue(PCS_THREAD_GET_STACK_VAL, {3, 0, 0, 0, 4, 0, 0, 0});
    scriptCreate(5);
    EXPECT_EQ(insp->subInsp(0, 1, &sub), S_OK);
    auto* pInsp = dynamic_cast<ClassInsp*>(static_cast<CLRInspect*>(sub));
    ASSERT_NE(pInsp, nullptr);
    EXPECT_STREQ(pInsp->exprText, "p");
    EXPECT_EQ(pInsp->_memberCount, 2);
    sub->Release();
    scriptValue(PCS_THREAD_GET_STACK_VAL, {7, 0, 0, 0});
    scriptValue(PCS_THREAD_GET_STACK_VAL, {7, 0, 0, 0});
    EXPECT_EQ(insp->subInsp(0, 0, &sub), S_OK);
    ASSERT_NE(dynamic_cast<ScalarInsp*>(static_cast<CLRInspect*>(sub)), nullptr);
    sub->Release();
    EXPECT_EQ(insp->subInsp(1, 0, &sub), S_OK);
    EXPECT_EQ(sub, nullptr);
}

// A frame index past the stack: blank, no members, still "local variables".
TEST_F(LocalsTest, AFramePastTheStackIsBlank) {
    auto insp = make<LVarsInsp>(noPos, 3);
    insp->valRefresh();
    int32_t n = -1;
    insp->memberCount(&n);
    EXPECT_EQ(n, 0);
    InspectFlags_t flags = 0;
    insp->flags(&flags);
    EXPECT_TRUE(flags & IF_BLANK);
    LPSTR s = nullptr;
    insp->typeName(&s);
    EXPECT_EQ(text(s), "local variables");
    EXPECT_FALSE(insp->frameInScope());
}

}  // namespace inspectorstest
