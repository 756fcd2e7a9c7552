// Which of two equally ranked parameter types is narrower, its reversal for result types, and the
// choice between two result types.

#include <cstring>

#include "argument_ranks.h"
#include "lookup_fixture.h"
#include "rank_types.h"
#include "procedural_types.h"
#include "routine_flags.h"
#include "type_records.h"

namespace {

// Supplies the numeric types that the narrower and wider comparisons share. The base SetUp runs
// and a unit is opened before anything is built, and TearDown undoes this in reverse: the
// operators are cleared first, then the base fixture goes.
class NarrowerTypesTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        OpenUnit("Main");
        byte = Ord(kFormInteger, 0, 255, 0x3a);
        shortInt = Ord(kFormInteger, -128, 127, 0x1d);
        integer = Ord(kFormInteger, -2147483647 - 1, 2147483647, 0x50);
        cardinal = Ord(kFormInteger, 0, 4294967295, 0x60);
        int64 = Ord(kFormInt64, INT64_MIN, INT64_MAX, 0x40);
        single = NewRealType(kRealSingle, 4, 0);
        dbl = NewRealType(kRealDouble, 8, 0);
    }
    void TearDown() override {
        RankOperators::Clear();
        LookupTest::TearDown();
    }

    static TypeRecord* Ord(std::uint8_t form, std::int64_t low, std::int64_t high, std::uint16_t mask) {
        return RankOrdType(form, low, high, mask);
    }
    // Each call makes a new record, so two calls give two distinct types of the same shape. The
    // row that compares two routine types relies on that.
    static TypeRecord* Function() {
        TypeRecord* r = NewProcedureType();
        r->proc.routineFlags = kProcFlagFunction;
        r->proc.resultType = StdType(kStdInteger);
        return r;
    }
    // An interface record becomes a method reference through its flag. The form is set here by
    // hand.
    static TypeRecord* MethodReference() {
        TypeRecord* i = NewInterfaceRecord();
        i->form = kFormInterface;
        i->st.intf.intfFlags = kIntfMethodReference;
        return i;
    }

    TypeRecord* byte = nullptr;
    TypeRecord* shortInt = nullptr;
    TypeRecord* integer = nullptr;
    TypeRecord* cardinal = nullptr;
    TypeRecord* int64 = nullptr;
    TypeRecord* single = nullptr;
    TypeRecord* dbl = nullptr;
};

// In narrower, 1 stands for a, 2 for b, 0 for no preference and 3 for two types that can't be
// compared, such as a character and a number. A null arg leaves the argument's type out of the
// comparison.
struct NarrowCase {
    TypeRecord* a;
    TypeRecord* b;
    TypeRecord* arg;
    int narrower;
    const char* what;
};

// Mirrors an expected answer for the wider-type functions: 1 and 2 change places, while 0 and 3
// mean the same in both directions and stay.
int WiderOf(int narrower) { return narrower == 1 ? 2 : narrower == 2 ? 1 : narrower; }

TEST_F(NarrowerTypesTest, NarrowerAndWiderOverTheTypeKinds) {
    TypeRecord* untyped = StdType(kStdUntyped);
    TypeRecord* variant = NewVariantRecord();
    variant->form = kFormVariant;
    const StringLikeTypes s;
    TypeRecord *ansiChar = s.ansiChar, *wideChar = s.wideChar, *shortStr = s.shortStr, *ansiStr = s.ansiStr;
    TypeRecord *wideStr = s.wideStr, *unicodeStr = s.unicodeStr, *pAnsi = s.pAnsi, *pWide = s.pWide;
    TypeRecord* openArray = NewOpenArray(integer);
    TypeRecord* set = NewSetType(byte, 32);
    TypeRecord* dynArray = NewDynamicArrayType(integer);
    TypeRecord* untypedPtr = NewPointerType(untyped, nullptr);
    TypeRecord* typedPtr = NewPointerType(integer, nullptr);
    TypeRecord* base = Class("TBase");
    TypeRecord* derived = Class("TDerived", base);
    TypeRecord* function = Function();
    TypeRecord* otherFunction = Function();
    TypeRecord* methodRef = MethodReference();
    // For ordinals containment comes first: 0..255 lies inside Integer's range, so Byte is
    // narrower. ShortInt's -128..127 and Byte's 0..255 only overlap, and there the signed type
    // wins; the same rule puts Integer before Cardinal. Many kinds appear in both orders, to show
    // that the answer follows the types and not their positions.
    NarrowCase cases[] = {
        {integer, integer, nullptr, 0, "identical"},
        {byte, integer, nullptr, 1, "Byte within Integer"},
        {integer, int64, nullptr, 1, "Integer within Int64"},
        {shortInt, byte, nullptr, 1, "overlapping ranges: the signed one"},
        {cardinal, integer, nullptr, 2, "overlapping ranges: the signed one second"},
        {integer, dbl, nullptr, 1, "an ordinal before a real"},
        {dbl, int64, nullptr, 2, "a real after an ordinal"},
        {single, dbl, nullptr, 1, "the narrower real"},
        {untyped, integer, nullptr, 2, "untyped loses"},
        {integer, untyped, nullptr, 1, "untyped loses second"},
        {variant, integer, nullptr, 2, "Variant loses"},
        {integer, variant, nullptr, 1, "Variant loses second"},
        {ansiChar, wideChar, nullptr, 1, "the smaller character"},
        {ansiChar, ansiStr, nullptr, 1, "a character before a string"},
        {unicodeStr, wideChar, nullptr, 2, "a character before a string second"},
        {ansiChar, integer, nullptr, 3, "a character against a number"},
        {shortStr, ansiStr, nullptr, 1, "ShortString before AnsiString"},
        {unicodeStr, ansiStr, nullptr, 2, "AnsiString before UnicodeString"},
        {wideStr, unicodeStr, nullptr, 2, "WideString loses"},
        {ansiStr, pAnsi, nullptr, 1, "a string before a pointer to its characters"},
        {pWide, unicodeStr, nullptr, 2, "a pointer to characters after its string"},
        {ansiStr, pWide, nullptr, 0, "a string against a pointer to other characters"},
        {openArray, dynArray, nullptr, 1, "an open array before a dynamic array"},
        {set, openArray, nullptr, 2, "an open array before a set"},
        {typedPtr, untypedPtr, nullptr, 1, "a typed pointer before an untyped one"},
        {derived, base, nullptr, 1, "a descendant before its ancestor"},
        {function, methodRef, nullptr, 1, "a routine type before a method reference"},
        {methodRef, function, nullptr, 2, "a method reference after a routine type"},
        {function, otherFunction, nullptr, 0, "two routine types"},
    };
    for (const NarrowCase& c : cases) {
        EXPECT_EQ(NarrowerTypeEx(c.a, c.b, 0, c.arg), c.narrower) << c.what;
        // WiderType takes no argument type. The rows here pass a null one, so it has to agree with
        // WiderTypeEx on all of them.
        EXPECT_EQ(WiderType(c.a, c.b), WiderOf(c.narrower)) << c.what;
        EXPECT_EQ(WiderTypeEx(c.a, c.b, 0, c.arg), WiderOf(c.narrower)) << c.what;
    }
}

// The order of preference is the argument's own code page, then UTF-8, then the default code page
// 0. With an argument of 1252, UTF-8 beats the default and the default beats 1251, but between
// 1250 and 1251 there is no preference.
TEST_F(NarrowerTypesTest, AnsiStringsByTheArgumentsCodePage) {
    TypeRecord* utf8 = RankAnsiStringType(65001);
    TypeRecord* ansi = RankAnsiStringType(0);
    // Code page 65535 marks raw bytes. It ends the comparison with 0 even when the other type has
    // exactly the argument's code page.
    TypeRecord* raw = RankAnsiStringType(65535);
    TypeRecord* cp1251 = RankAnsiStringType(1251);
    TypeRecord* cp1250 = RankAnsiStringType(1250);
    TypeRecord* cp1252 = RankAnsiStringType(1252);
    NarrowCase cases[] = {
        {utf8, ansi, RankAnsiStringType(65001), 1, "the argument's own code page"},
        {ansi, utf8, RankAnsiStringType(65001), 2, "the argument's own code page second"},
        {ansi, utf8, RankAnsiStringType(0), 1, "the default code page matching the argument"},
        {utf8, raw, RankAnsiStringType(65001), 0, "a raw-byte parameter gives no preference"},
        {raw, ansi, RankAnsiStringType(0), 0, "a raw-byte parameter first"},
        {ansi, utf8, cp1252, 2, "no match: UTF-8 next"},
        {cp1251, ansi, cp1252, 2, "no match and no UTF-8: the default code page"},
        {cp1250, cp1251, cp1252, 0, "nothing matches"},
        {utf8, ansi, NewUnicodeStringType(), 0, "a UnicodeString argument"},
    };
    for (const NarrowCase& c : cases) {
        EXPECT_EQ(NarrowerTypeEx(c.a, c.b, 0, c.arg), c.narrower) << c.what;
        EXPECT_EQ(WiderTypeEx(c.a, c.b, 0, c.arg), WiderOf(c.narrower)) << c.what;
        // At the compatible rank NarrowerNilType has to give the same answers as NarrowerTypeEx,
        // so both run over one table.
        EXPECT_EQ(NarrowerNilType(kRankCompatible, c.a, c.b, c.arg), c.narrower) << c.what;
    }
}

TEST_F(NarrowerTypesTest, TheTypeThatConvertsToTheOtherIsNarrower) {
    TypeRecord* from = Record("TFrom");
    TypeRecord* to = Record("TTo");
    // Two unrelated records give no preference. This shows that the 1 and 2 below come from the
    // installed operator.
    EXPECT_EQ(NarrowerTypeEx(from, to, 0, nullptr), 0);
    RankOperators::Install({RankConversionOperator(from, to)});
    EXPECT_EQ(NarrowerTypeEx(from, to, 0, nullptr), 1);
    EXPECT_EQ(NarrowerTypeEx(to, from, 0, nullptr), 2);
    // A conversion that is itself a narrowing one (Integer into the operator's Byte) does not count.
    RankOperators::Install({RankConversionOperator(byte, to)});
    EXPECT_EQ(NarrowerTypeEx(integer, to, 0, nullptr), 0);
    // Byte is the operator's own source type and needs no narrowing on the way in, so here the
    // operator counts.
    EXPECT_EQ(NarrowerTypeEx(byte, to, 0, nullptr), 1);
}

// A result type is chosen the other way round from a parameter type: once the ranks are equal, the
// type that can hold more is preferred.
TEST_F(NarrowerTypesTest, ResultTypesByRankThenTheWiderType) {
    TypeRecord* utf8 = RankAnsiStringType(65001);
    TypeRecord* ansi = RankAnsiStringType(0);
    struct Case {
        TypeRecord* expected;
        TypeRecord* a;
        TypeRecord* b;
        std::uint32_t rankA;
        std::uint32_t rankB;
        int answer;
        const char* what;
    } cases[] = {
        {integer, byte, integer, 48, 64, 1, "the lower rank"},
        {integer, integer, byte, 64, 48, 2, "the lower rank second"},
        {integer, byte, integer, 576, 576, 3, "neither accepted"},
        {integer, byte, integer, 48, 48, 2, "equal ranks: the wider type"},
        {integer, int64, integer, 64, 64, 1, "equal ranks: the wider type first"},
        {utf8, utf8, ansi, 16, 16, 2, "exact: the code page of the expected type is the narrower"},
        {utf8, utf8, ansi, 560, 560, 2, "conversions: as for exact ranks"},
        {utf8, utf8, ansi, 48, 48, 0, "compatible: code pages without the expected type"},
    };
    // With both ranks 48, Integer is chosen over Byte. With a UTF-8 type expected and both ranks
    // 16 or 560, the UTF-8 candidate counts as the narrower one, so the answer is 2, the other
    // string. At 48 the expected type plays no part and the code pages 65001 and 0 give 0.
    for (const Case& c : cases)
        EXPECT_EQ(MoreSpecificResultType(c.expected, c.a, c.b, c.rankA, c.rankB), c.answer) << c.what;
}

}  // namespace
