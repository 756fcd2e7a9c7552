// String conversions: short strings from long constants, code pages meeting in UTF-16 with the
// string-cast warnings by direction, constants of character arrays and character pointers, and
// the extended-syntax rule for zero-based character arrays.

#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "constant_values.h"
#include "diagnostics.h"
#include "expression_parser_fixture.h"
#include "options.h"
#include "string_conversions.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Each test builds a small expression tree from variables or constants, hands it straight to a
// conversion routine and checks the returned node together with the reported codes. Codes pile up
// in the host's message list in call order until ClearMessages runs, so one expected list may
// cover several calls. The fixture works on the global option records: SetUp enables the
// string-cast warnings and switches X on, and TearDown puts the earlier X value back.
class StringConversionTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        DeclareSystemStringTypes();
        // The tests below expect W1057, W1058 and W1060, so their states must be on before a
        // conversion runs.
        for (int w : {57, 58, 59, 60, 62, 64}) msgOptions.warnStates[w] = 1;
        // Switches are indexed by letter. The old value has to be read before the next line
        // overwrites it.
        savedX = compOptions.switches['X' - 'A'];
        compOptions.switches['X' - 'A'] = 1;
    }
    void TearDown() override {
        compOptions.switches['X' - 'A'] = savedX;
        ExprParserTest::TearDown();
    }
    // Table tests call this per row. The suppression cache is reset along with the list so that a
    // row starts as if nothing had been reported before it.
    void ClearMessages() {
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
    }
    // Every call makes a new type record, with the code page kept in arrayFlags. Two calls with
    // 1252 give different records of the same page.
    static TypeRecord* AnsiOf(std::uint16_t codePage) {
        TypeRecord* t = NewAnsiStringType();
        t->arr.arrayFlags = codePage;
        return t;
    }
    static Node* Unicode(const std::u16string& text) {
        return MakeUnicodeStringConst(text.data(), static_cast<std::int32_t>(text.size()));
    }
    // Copies as many bytes as the type's size says, so terminators and zero padding are included.
    // The node must be a constant whose value points at its bytes.
    static std::string Bytes(Node* n) {
        return std::string(static_cast<const char*>(n->value), static_cast<std::size_t>(n->type->size));
    }
    std::uint8_t savedX = 0;
};

// A short string has a length byte and at most 255 characters, hence size 256. The 300 characters
// are cut with one E2056; byte 0 holds 255 and byte 255 the last character kept.
TEST_F(StringConversionTest, LongConstantBecomesShortStringOfAtMost255Characters) {
    Node* s = Stringize(Unicode(std::u16string(300, u'x')));
    EXPECT_THAT(Codes(), ElementsAre("E2056"));
    ASSERT_EQ(s->kind, kNodeConst);
    ASSERT_EQ(s->type->form, kFormShortString);
    EXPECT_EQ(s->type->size, 256);
    auto* bytes = static_cast<const std::uint8_t*>(s->value);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[255], 'x');

    Node* shortOne = Stringize(Unicode(u"abc"));
    EXPECT_EQ(shortOne->type->size, 4);  // exactly its three characters
    // The list was not cleared, so the single entry is still the first call's and "abc" added
    // none.
    EXPECT_THAT(Codes(), ElementsAre("E2056"));
}

// Both routines answer with the shared error node, not null, but report different codes.
TEST_F(StringConversionTest, NonStringsDoNotBecomeStrings) {
    EXPECT_EQ(Stringize(Var("I", Std(kStdInteger))), ErrorNode());
    EXPECT_EQ(XStringize(Var("J", Std(kStdInteger)), UnicodeStringType(), 1), ErrorNode());
    EXPECT_THAT(Codes(), ElementsAre("E2008", "E2010"));
}

// One row per target page; the source is a variable of page 1252 in each.
struct CodePageCase {
    std::uint16_t target;
    bool throughUnicode;               // converted in two steps
    std::vector<std::string> present;  // codes that must be reported
    std::vector<std::string> absent;
};

// For 1252 to 1251 the result is a conversion to the target over a conversion to UnicodeString
// over the source. For an equal page or 0xFFFF the source node itself comes back.
TEST_F(StringConversionTest, CodePagesMeetInUtf16AndWarnByDirection) {
    const CodePageCase cases[] = {
        {65001, true, {"W1057"}, {"W1058"}},  // into UTF-8 nothing is lost
        {1251, true, {"W1058"}, {}},
        {0xFFFF, false, {}, {"W1057", "W1058"}},  // raw bytes are never converted
        {1252, false, {}, {"W1057", "W1058"}},
    };
    for (const CodePageCase& c : cases) {
        ClearMessages();
        Node* source = Var(("A" + std::to_string(c.target)).c_str(), AnsiOf(1252));
        TypeRecord* target = AnsiOf(c.target);
        Node* result = LStringizeWithCodePage(source, target, 1);
        if (c.throughUnicode) {
            ASSERT_EQ(result->kind, kNodeConvert) << c.target;
            EXPECT_EQ(result->type, target);
            // A leaf is a symbol standing as a node, so this must hold before op1's own operand is
            // read.
            ASSERT_FALSE(IsSymbolLeaf(result->op1));
            EXPECT_EQ(result->op1->kind, kNodeConvert);
            EXPECT_EQ(result->op1->type->form, kFormUnicodeString);
            EXPECT_EQ(result->op1->op1, source);
        } else {
            EXPECT_EQ(result, source) << c.target;
        }
        // Contains lets other codes pass; the 1251 row therefore neither demands nor forbids
        // W1057.
        for (const std::string& code : c.present) EXPECT_THAT(Codes(), Contains(code)) << c.target;
        for (const std::string& code : c.absent) EXPECT_THAT(Codes(), Not(Contains(code))) << c.target;
    }
}

TEST_F(StringConversionTest, ConstantsWarnOnlyWhenTheirTextWouldChange) {
    TypeRecord* ansi = AnsiOf(1252);
    StringCastWarning(Unicode(u"plain ascii"), UnicodeStringType(), ansi, 0);
    EXPECT_THAT(Codes(), IsEmpty());
    // U+0416 is a Cyrillic letter with no place in code page 1252, so this text would change,
    // unlike the ASCII one above.
    StringCastWarning(Unicode(u"\u0416"), UnicodeStringType(), ansi, 0);
    // A variable's text is unknown, so it warns regardless. This call passes 1 as its last
    // argument and gets W1060, where the constant with 0 got W1058.
    StringCastWarning(Var("U", UnicodeStringType()), UnicodeStringType(), ansi, 1);
    StringCastWarning(Var("P", PCharType()), PCharType(), UnicodeStringType(), 0);
    EXPECT_THAT(Codes(), ElementsAre("W1058", "W1060", "W1057"));
    // A character pointer's warning names its character type.
    ClearMessages();
    XStringize(Var("Q", PCharType()), UnicodeStringType(), 1);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_THAT(Texts()[0], ::testing::HasSubstr("'AnsiChar'"));
}

struct CharArrayCase {
    const char* type;  // array type text; empty for an open array
    const char* text;
    // Counted in bytes: array[0..7] of WideChar takes 8 * 2 = 16.
    std::int32_t size;  // of the result's type; 0: the error node
    std::vector<std::string> codes;
};

// A fixed array needs room for the characters only: five fit array[0..4] without a terminator,
// while array[0..2] gives E2010. An open array gets a terminator added, hence 6 bytes.
TEST_F(StringConversionTest, StringConstantsBecomeCharacterArrays) {
    const CharArrayCase cases[] = {
        {"array[0..9] of AnsiChar", "hello", 10, {}},       {"", "hello", 6, {}},
        {"array[0..2] of AnsiChar", "hello", 0, {"E2010"}}, {"array[0..4] of AnsiChar", "hello", 5, {}},
        {"array[0..7] of WideChar", "hello", 16, {}},
    };
    for (const CharArrayCase& c : cases) {
        ClearMessages();
        // An empty type text selects the open array.
        TypeRecord* a = *c.type ? Type(c.type) : NewOpenArray(StdType(kStdAnsiChar));
        Node* result = CastToArrayOfChar(MakeAnsiStringConst(c.text, 5), a);
        EXPECT_EQ(Codes(), c.codes) << c.type;
        if (c.size == 0) {
            EXPECT_EQ(result, ErrorNode()) << c.type;
            continue;
        }
        ASSERT_EQ(result->kind, kNodeConst) << c.type;
        ASSERT_EQ(result->type->size, c.size) << c.type;
        std::string bytes = Bytes(result);
        if (result->type->arr.elementType->form == kFormWideChar) {
            // Five UTF-16 units take 10 bytes, which leaves 16 - 10 = 6 bytes of zero padding.
            EXPECT_EQ(std::memcmp(bytes.data(), u"hello", 10), 0);
            EXPECT_EQ(bytes.substr(10), std::string(6, '\0'));
        } else {
            EXPECT_EQ(bytes.substr(0, 5), "hello") << c.type;
            EXPECT_EQ(bytes.substr(5), std::string(static_cast<std::size_t>(c.size - 5), '\0')) << c.type;
        }
        if (!*c.type) {
            // The result carries a bounded index of its own, 0..5, with the terminator at 5.
            EXPECT_EQ(result->type->arr.indexType->ord.low, 0);
            EXPECT_EQ(result->type->arr.indexType->ord.high, 5);
        }
    }
}

TEST_F(StringConversionTest, VariablesBecomeCharacterArraysOnlyWhenCompatible) {
    TypeRecord* a = Type("array[0..9] of AnsiChar");
    Node* same = Var("Buf", a);
    EXPECT_EQ(CastToArrayOfChar(same, a), same);
    EXPECT_EQ(CastToArrayOfChar(Var("I", Std(kStdInteger)), a), ErrorNode());
    EXPECT_THAT(Codes(), ElementsAre("E2010"));
}

TEST_F(StringConversionTest, StringConstantsForCharacterPointersAreZeroTerminatedArrays) {
    struct Case {
        Node* (*cast)(Node*);
        TypeRecord* (*pointer)();
        // Bytes including the terminator: 4 * 1 for AnsiChar, 4 * 2 for WideChar.
        std::int32_t size;
    };
    for (const Case& c : {Case{CastToPChar, PCharType, 4}, Case{CastToPWChar, PWCharType, 8}}) {
        Node* address = c.cast(MakeAnsiStringConst("abc", 3));
        ASSERT_EQ(address->kind, kNodeAddressOf);
        EXPECT_EQ(address->type, c.pointer());
        Node* array = address->op1;
        ASSERT_EQ(array->kind, kNodeConst);
        EXPECT_EQ(array->type->size, c.size);
        // The index counts characters, not bytes: "abc" fills 0..2 and the terminator sits at 3
        // for both widths.
        EXPECT_EQ(array->type->arr.indexType->ord.high, 3);
        std::string bytes = Bytes(array);
        EXPECT_EQ(bytes.back(), '\0');
        EXPECT_EQ(bytes[0], 'a');
    }
}

// The first two predicates accept one character width each and the X form accepts both; a lower
// bound of 1 is refused.
TEST_F(StringConversionTest, ZeroBasedCharacterArraysCountOnlyUnderExtendedSyntax) {
    TypeRecord* ansi = Type("array[0..9] of AnsiChar");
    TypeRecord* wide = Type("array[0..9] of WideChar");
    TypeRecord* oneBased = Type("array[1..9] of AnsiChar");
    EXPECT_EQ(IsZeroBasedCharArray(ansi), 1);
    EXPECT_EQ(IsZeroBasedCharArray(wide), 0);
    EXPECT_EQ(IsZeroBasedWCharArray(wide), 1);
    EXPECT_EQ(IsZeroBasedXCharArray(wide), 1);
    EXPECT_EQ(IsZeroBasedXCharArray(oneBased), 0);
    // The same type records are asked again, so the changed answers come from the switch as it
    // stands at the call.
    compOptions.switches['X' - 'A'] = 0;
    EXPECT_EQ(IsZeroBasedCharArray(ansi), 0);
    EXPECT_EQ(IsZeroBasedWCharArray(wide), 0);
    EXPECT_EQ(IsZeroBasedXCharArray(ansi), 0);
}

}  // namespace

namespace {

TEST_F(StringConversionTest, InstancesOfGenericArraysAreSeenWithTheirArguments) {
    // TBuf<T> = array[0..9] of T, nested in TOuter<K>.
    TypeRecord* outer = Class("TOuter");
    Symbol* k = NewSymbol(kSymType, nullptr, "K");
    k->type = NewGenericParamType(k, outer, nullptr);
    outer->gen.typeParams = k;
    Symbol* t = NewSymbol(kSymType, nullptr, "T");
    t->type = NewGenericParamType(t, nullptr, nullptr);
    TypeRecord* buf = Type("array[0..9] of AnsiChar");
    // The parsed text supplies the range 0..9 only. With T as the element, the answer has to come
    // from the instance's argument.
    buf->arr.elementType = t->type;
    buf->gen.typeParams = t;
    buf->outerType = outer;

    auto instance = [&](TypeList* args) { return NewGenericInstType(buf, args); };
    EXPECT_EQ(IsZeroBasedCharArray(instance(NewTypeList(StdType(kStdAnsiChar)))), 1);
    EXPECT_EQ(IsZeroBasedCharArray(instance(NewTypeList(StdType(kStdInteger)))), 0);
    EXPECT_EQ(IsZeroBasedWCharArray(instance(NewTypeList(StdType(kStdWideChar)))), 1);
    // A full argument list names the enclosing type's argument first.
    TypeList* full = NewTypeList(StdType(kStdInteger));
    full->next = NewTypeList(StdType(kStdAnsiChar));
    // Here K is Integer and T is AnsiChar. Taking the first argument for T would give 0, as in the
    // Integer case above.
    EXPECT_EQ(IsZeroBasedCharArray(instance(full)), 1);
    EXPECT_EQ(TypeReplaceForOrdinal(buf, full, k->type), StdType(kStdInteger));
    // A type that is not a parameter comes back unchanged.
    EXPECT_EQ(TypeReplaceForOrdinal(buf, full, StdType(kStdByte)), StdType(kStdByte));
}

}  // namespace
