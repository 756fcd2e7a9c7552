// The pieces of the argument rank: ordinal range comparison in every signedness, constants in
// ranges, which real type is narrower (Extended told from Double by name), and string-like
// arguments against ansi, wide and short string parameters.

#include "argument_ranks.h"

#include <map>
#include <string>

#include "lookup_fixture.h"
#include "rank_types.h"
#include "real_rank_fixture.h"
#include "type_records.h"

namespace {

// The types extended and dbl used by the tests are inherited; the helpers here build the rest.
class ArgumentRanksTest : public RealRankTest {
protected:
    // Bounds are passed as raw 64-bit patterns. Whether they are read as signed or unsigned
    // depends on the form and the mask.
    static TypeRecord* Ord(std::uint8_t form, std::int64_t low, std::int64_t high, std::uint16_t mask) {
        return RankOrdType(form, low, high, mask);
    }

    // Some real-type rules depend on whether a type has a symbol, so types that need one are
    // declared here. Returning the type lets a declaration serve as an initializer.
    TypeRecord* Named(const char* name, TypeRecord* t) {
        DeclareType(name, t);
        return t;
    }
};

constexpr std::int64_t kI64Min = INT64_MIN;
constexpr std::int64_t kI64Max = INT64_MAX;
// Bounds are stored as signed 64-bit integers, so the largest unsigned value has to be written as
// -1.
constexpr std::int64_t kU64Max = -1;            // all bits set: UInt64's high bound
constexpr std::int64_t kU64HalfUp = INT64_MIN;  // 2^63 as an unsigned bound

TEST_F(ArgumentRanksTest, CompareOrdRangeOverEverySignedness) {
    // The masks of the kFormInteger entries do not affect the comparison, which reads a mask only
    // on kFormInt64 types. BareInt64 has the bounds of Int64 with a zero mask, to reach the tie
    // rule for equal ranges.
    std::map<std::string, TypeRecord*> t = {
        {"Byte", Ord(kFormInteger, 0, 255, 0x3a)},
        {"ShortInt", Ord(kFormInteger, -128, 127, 0x1d)},
        {"Word", Ord(kFormInteger, 0, 65535, 0x3e)},
        {"Integer", Ord(kFormInteger, -2147483647 - 1, 2147483647, 0x50)},
        {"Cardinal", Ord(kFormInteger, 0, 4294967295, 0x60)},
        {"Negative", Ord(kFormInteger, -10, -1, 0x55)},
        {"Int64", Ord(kFormInt64, kI64Min, kI64Max, 0x40)},
        {"UInt64", Ord(kFormInt64, 0, kU64Max, 0x80)},
        {"BareInt64", Ord(kFormInt64, kI64Min, kI64Max, 0)},
        {"Small64", Ord(kFormInt64, 0, 100, 0x40)},
        {"SmallU64", Ord(kFormInt64, 0, 100, 0x80)},
        {"HighU64", Ord(kFormInt64, kU64HalfUp, kU64Max, 0x80)},
    };
    // Expected codes computed by an independent model of the comparison rules.
    struct Case {
        const char* a;
        const char* b;
        // Bit 1 says that b reaches outside a, bit 2 that a reaches outside b, and 3 that both do.
        // UInt64 against Int64 is 3: Int64 has a negative low bound, and UInt64 has the greater
        // high bound. Int64 against BareInt64 is 1, because at equal ranges the type without a
        // mask counts as wider; two such types cancel to 0.
        int code;
    } cases[] = {
        {"Byte", "Byte", 0},        {"Byte", "Integer", 1},     {"Integer", "Byte", 2},
        {"ShortInt", "Byte", 3},    {"Byte", "Word", 1},        {"Word", "ShortInt", 3},
        {"Integer", "Cardinal", 3}, {"Int64", "Integer", 2},    {"Integer", "Int64", 1},
        {"UInt64", "Int64", 3},     {"Int64", "UInt64", 3},     {"UInt64", "Byte", 2},
        {"Byte", "UInt64", 1},      {"UInt64", "Negative", 3},  {"Negative", "UInt64", 3},
        {"SmallU64", "Small64", 0}, {"Small64", "SmallU64", 0}, {"HighU64", "Int64", 3},
        {"Int64", "HighU64", 3},    {"HighU64", "SmallU64", 3}, {"SmallU64", "HighU64", 3},
        {"Int64", "BareInt64", 1},  {"BareInt64", "Int64", 2},  {"BareInt64", "BareInt64", 0},
        {"Int64", "Int64", 0},      {"UInt64", "UInt64", 0},
    };
    // Lookup with at() throws on a misspelled name, where operator[] would insert a null type and
    // pass it on.
    for (const Case& c : cases) EXPECT_EQ(CompareOrdRange(t.at(c.a), t.at(c.b)), c.code) << c.a << " against " << c.b;
}

TEST_F(ArgumentRanksTest, InRangeReadsValueAndBoundsWithTheirSignedness) {
    TypeRecord* shortInt = Ord(kFormInteger, -128, 127, 0x1d);
    // Every bound is negative, so an unsigned value must be refused by the sign of the high bound.
    // Compared as bare bit patterns, -5 would seem to lie between -10 and -1.
    TypeRecord* negative = Ord(kFormInteger, -10, -1, 0x55);
    TypeRecord* byte = Ord(kFormInteger, 0, 255, 0x3a);
    TypeRecord* uint64 = Ord(kFormInt64, 0, kU64Max, 0x80);
    // The low bound is 2^63, which is negative when read as signed. kI64Max lies just below it and
    // is outside; 2^63 itself is inside.
    TypeRecord* highU64 = Ord(kFormInt64, kU64HalfUp, kU64Max, 0x80);
    struct Case {
        TypeRecord* type;
        std::int64_t value;
        // Tells how the bits of value are read: -1 is UInt64's maximum when this is true and a
        // negative number when it is false.
        bool valueUnsigned;
        bool in;
        const char* what;
    } cases[] = {
        {shortInt, -128, false, true, "signed low bound"},
        {shortInt, 127, false, true, "signed high bound"},
        {shortInt, -129, false, false, "below the low bound"},
        {shortInt, 128, false, false, "above the high bound"},
        {shortInt, 100, true, true, "small unsigned value"},
        {shortInt, -1, true, false, "UInt64 maximum against signed bounds"},
        {byte, 255, true, true, "unsigned value at the high bound"},
        {byte, 0, true, true, "unsigned zero at the low bound"},
        {negative, -5, false, true, "negative range"},
        {negative, -5, true, false, "a large unsigned value is not a negative bound"},
        {uint64, -1, true, true, "UInt64 maximum"},
        {uint64, -1, false, false, "negative value against unsigned bounds"},
        {uint64, 0, false, true, "zero"},
        {highU64, kI64Max, true, false, "below an unsigned low bound"},
        {highU64, kU64HalfUp, true, true, "at an unsigned low bound above the signed range"},
    };
    for (const Case& c : cases) EXPECT_EQ(InRange(c.type, c.value, c.valueUnsigned), c.in) << c.what;
}

TEST_F(ArgumentRanksTest, ExtendedIsKnownByItsSystemName) {
    EXPECT_TRUE(IsExtendedType(extended));
    EXPECT_FALSE(IsExtendedType(dbl));
    EXPECT_FALSE(IsExtendedType(NewRealType(kRealDouble, 8, 0)));
    // An alias record whose symbol is System's Extended still counts.
    TypeRecord* alias = NewRealType(kRealDouble, 8, 0);
    // The record differs from System's own type, so the match has to come from the shared symbol.
    alias->typeSym = extended->typeSym;
    EXPECT_TRUE(IsExtendedType(alias));
    // A type of another unit that happens to be named Extended does not.
    EXPECT_FALSE(IsExtendedType(Named("Extended", NewRealType(kRealDouble, 8, 0))));
    // Nor does a field selector of that name.
    Symbol* field = NewSymbol(kSymField, nullptr, "Extended");
    // With the name, hash and type all agreeing with System's Extended, the symbol's field kind is
    // what must cause the rejection.
    field->hash = extended->typeSym->hash;
    field->type = extended;
    TypeRecord* fieldTyped = NewRealType(kRealDouble, 8, 0);
    fieldTyped->typeSym = field;
    EXPECT_FALSE(IsExtendedType(fieldTyped));
}

TEST_F(ArgumentRanksTest, NarrowerRealTypes) {
    TypeRecord* single = Named("Single", NewRealType(kRealSingle, 4, 0));
    TypeRecord* real48 = Named("Real48", NewRealType(kReal48, 6, 0));
    TypeRecord* real = Named("Real", NewRealType(kRealDouble, 8, 0));
    TypeRecord* ext80 = Named("Extended80", NewRealType(kRealExtended, 10, 0));
    TypeRecord* comp = Named("Comp", NewRealType(kRealComp, 8, 0));
    // Built with the Comp subtype and a scale of 1, so it differs from Comp by scale alone.
    TypeRecord* currency = Named("Currency", NewRealType(kRealComp, 8, 1));
    // Left without a symbol on purpose: among Double-shaped types of equal scale, a named one
    // other than Extended is narrower than an unnamed one.
    TypeRecord* unnamedDouble = NewRealType(kRealDouble, 8, 0);
    // Same subtype and size as Double but another scale, which takes the comparison past the
    // equal-shape rule to the equal-size rule.
    TypeRecord* scaledDouble = NewRealType(kRealDouble, 8, 1);
    struct Case {
        TypeRecord* a;
        TypeRecord* b;
        // The answer for a against b only. The reverse is not implied: Double and Real give false
        // for a named pair of equal shape, while Comp is narrower than Single although it is 8
        // bytes against 4.
        bool narrower;
        const char* what;
    } cases[] = {
        {unnamedDouble, extended, true, "unnamed Double-shaped value is narrower than Extended"},
        {dbl, extended, true, "Double is narrower than Extended"},
        {extended, dbl, false, "Extended is not narrower than Double"},
        {dbl, unnamedDouble, true, "a named Double is narrower than an unnamed one"},
        {unnamedDouble, dbl, false, "an unnamed Double is not narrower than a named one"},
        {dbl, real, false, "Double and Real are equal"},
        {single, dbl, true, "smaller size"},
        {dbl, single, false, "larger size"},
        {real48, dbl, true, "Real48 within Double"},
        {dbl, ext80, true, "Double within the 10-byte Extended"},
        {ext80, dbl, false, "the 10-byte Extended is not within Double"},
        {dbl, comp, true, "a float against Comp compares sizes inclusively"},
        {single, currency, true, "Single against Currency"},
        {ext80, comp, false, "a larger float against Comp"},
        {comp, single, true, "Comp is narrower than any real"},
        {currency, comp, true, "Currency against Comp"},
        {comp, comp, false, "Comp against itself"},
        {dbl, scaledDouble, true, "equal sizes: an unscaled Double before a scaled one"},
        {extended, scaledDouble, false, "equal sizes: Extended never narrower"},
        {scaledDouble, dbl, false, "equal sizes: the scaled one is not narrower"},
    };
    // Double against Comp is true because 8 <= 8, whereas the 10-byte Extended fails the same
    // test.
    for (const Case& c : cases) EXPECT_EQ(IsNarrowerRealType(c.a, c.b), c.narrower) << c.what;
}

TEST_F(ArgumentRanksTest, StringLikeArgumentsAgainstStringParameters) {
    const StringLikeTypes s;
    TypeRecord *ansiChar = s.ansiChar, *wideChar = s.wideChar, *shortStr = s.shortStr, *ansiStr = s.ansiStr;
    TypeRecord *wideStr = s.wideStr, *unicodeStr = s.unicodeStr, *pAnsi = s.pAnsi, *pWide = s.pWide;
    // Pointers and arrays of Integer show that the element type, not the pointer or array form,
    // makes an argument string-like.
    TypeRecord* pInt = NewPointerType(StdType(kStdInteger), nullptr);
    TypeRecord* ansiArray = NewArrayType(NewIndexType(StdType(kStdInteger), 0, 9), ansiChar, 10);
    TypeRecord* wideArray = NewArrayType(NewIndexType(StdType(kStdInteger), 0, 9), wideChar, 10);
    TypeRecord* intArray = NewArrayType(NewIndexType(StdType(kStdInteger), 0, 9), StdType(kStdInteger), 10);
    // The elements are AnsiChar, yet the kind must be none: dynamic arrays are excluded before
    // their elements are looked at.
    TypeRecord* dynArray = NewDynamicArrayType(ansiChar);
    TypeRecord* integer = StdType(kStdInteger);

    struct KindCase {
        TypeRecord* type;
        // Kind expected with no flags: 1 is ansi, 2 is wide and 0 is none.
        int plain;
        // Kind expected when conversions are allowed. Integer alone changes, from 0 to 4, the kind
        // for other types.
        int withConversions;
        const char* what;
    } kinds[] = {
        {ansiChar, 1, 1, "AnsiChar"},        {shortStr, 1, 1, "ShortString"},     {ansiStr, 1, 1, "AnsiString"},
        {pAnsi, 1, 1, "PAnsiChar"},          {ansiArray, 1, 1, "AnsiChar array"}, {wideChar, 2, 2, "WideChar"},
        {wideStr, 2, 2, "WideString"},       {unicodeStr, 2, 2, "UnicodeString"}, {pWide, 2, 2, "PWideChar"},
        {wideArray, 2, 2, "WideChar array"}, {dynArray, 0, 0, "dynamic array"},   {pInt, 0, 0, "other pointer"},
        {intArray, 0, 0, "other array"},     {integer, 0, 4, "Integer"},
    };
    for (const KindCase& c : kinds) {
        EXPECT_EQ(StringLiteralKind(c.type, 0), c.plain) << c.what;
        EXPECT_EQ(StringLiteralKind(c.type, kRankAllowConversion), c.withConversions) << c.what;
    }

    struct RankCase {
        TypeRecord* param;
        // Width of the parameter, 1 for ansi and 2 for wide. The ShortString rows pass 1, but the
        // ShortString branch does not read it.
        int mode;
        TypeRecord* arg;
        std::uint32_t flags;
        // Written as plain numbers, so a change to the rank constants fails here too: 48 is
        // compatible, 64 widening, 560 narrowing and 576 incompatible.
        std::uint32_t rank;
        const char* what;
    } ranks[] = {
        {ansiStr, 1, ansiStr, 0, 48, "ansi to ansi"},
        {ansiStr, 1, pAnsi, 0, 48, "PAnsiChar to ansi"},
        {ansiStr, 1, wideChar, 0, 560, "wide to ansi narrows"},
        {ansiStr, 1, unicodeStr, 0, 560, "UnicodeString to ansi narrows"},
        {ansiStr, 1, dynArray, 0, 576, "dynamic array is no string"},
        {ansiStr, 1, integer, 0, 576, "Integer is no string"},
        {ansiStr, 1, integer, kRankAllowConversion, 576, "Integer with conversions allowed"},
        {unicodeStr, 2, unicodeStr, 0, 48, "wide to wide"},
        {unicodeStr, 2, pWide, 0, 48, "PWideChar to wide"},
        {unicodeStr, 2, ansiStr, 0, 64, "ansi to wide widens"},
        {unicodeStr, 2, ansiArray, 0, 64, "AnsiChar array to wide widens"},
        {unicodeStr, 2, integer, 0, 576, "Integer to wide"},
        {shortStr, 1, shortStr, 0, 48, "ShortString to ShortString"},
        {shortStr, 1, ansiChar, 0, 48, "AnsiChar to ShortString"},
        {shortStr, 1, ansiStr, 0, 560, "AnsiString to ShortString may truncate"},
        {shortStr, 1, pAnsi, 0, 560, "PAnsiChar to ShortString may truncate"},
        {shortStr, 1, wideChar, 0, 560, "WideChar to ShortString"},
        {shortStr, 1, wideStr, 0, 560, "WideString to ShortString"},
        {shortStr, 1, unicodeStr, 0, 560, "UnicodeString to ShortString"},
        {shortStr, 1, pWide, 0, 576, "PWideChar to ShortString"},
        {shortStr, 1, integer, 0, 576, "Integer to ShortString"},
    };
    // Integer must give 576 with and without kRankAllowConversion, although the flag changes its
    // kind: one path rejects the other kind at once, the second finds no width that matches.
    for (const RankCase& c : ranks) EXPECT_EQ(StringLiteralRank(c.param, c.mode, c.arg, c.flags), c.rank) << c.what;
}

// MoreSpecificType2 compares full ranks first and turns to the class only on a tie, so a
// refinement can order two candidates without moving either to another class.
TEST(ArgumentRankClasses, ConversionMarkAndRefinementAreMaskedOff) {
    EXPECT_EQ(RankClass(kRankCharArrayToPChar), kRankCompatible);
    EXPECT_EQ(RankClass(kRankCompatible + kRankByConversion), kRankCompatible);
    EXPECT_EQ(RankClass(kRankGenericLoose), kRankCompatible);
    // Variant matches form a class of their own, which masking must not fold into another.
    EXPECT_EQ(RankClass(kRankFromVariant), kRankFromVariant);
    // Incompatible must come through unchanged, since callers compare the class with
    // kRankIncompatible to detect a failed match.
    EXPECT_EQ(RankClass(kRankIncompatible), kRankIncompatible);
}

}  // namespace
