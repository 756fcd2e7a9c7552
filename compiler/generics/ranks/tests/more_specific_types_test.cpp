// The more specific of two candidates' parameter types for one argument: the lower rank, equal
// ranks by narrower or wider type, and two exactly fitting types ranked against each other.

#include "argument_ranks.h"
#include "lookup_fixture.h"
#include "rank_types.h"
#include "real_rank_fixture.h"
#include "type_records.h"

namespace {

// The ordinals and the two classes are built afresh in SetUp, after the base fixture has run.
// TearDown removes the conversion operators a test installed before the base fixture goes, so none
// of them can decide a later test's ranking.
class MoreSpecificTypeTest : public RealRankTest {
protected:
    void SetUp() override {
        RealRankTest::SetUp();
        integer = RankOrdType(kFormInteger, -2147483647 - 1, 2147483647, 0x50);
        byte = RankOrdType(kFormInteger, 0, 255, 0x3a);
        int64 = RankOrdType(kFormInt64, INT64_MIN, INT64_MAX, 0x40);
        // Shares the form of int64 but the bounds of integer, so a row can set two forms against
        // each other without a difference in range.
        int64OfIntegerRange = RankOrdType(kFormInt64, -2147483647 - 1, 2147483647, 0x40);
        base = Class("TBase");
        derived = Class("TDerived", base);
    }
    void TearDown() override {
        RankOperators::Clear();
        RealRankTest::TearDown();
    }

    TypeRecord* integer = nullptr;
    TypeRecord* byte = nullptr;
    TypeRecord* int64 = nullptr;
    TypeRecord* int64OfIntegerRange = nullptr;
    TypeRecord* base = nullptr;
    TypeRecord* derived = nullptr;
};

// An answer of 1 or 2 names the first or second type, and 3 means that neither candidate was
// accepted. The ranks are handed in, not computed from the types.
TEST_F(MoreSpecificTypeTest, RanksFirstThenNarrowerOrWiderType) {
    struct Case {
        const char* what;
        TypeRecord* a;
        TypeRecord* b;
        std::uint32_t rankA;
        std::uint32_t rankB;
        int answer;
    } cases[] = {
        {"the lower rank", integer, byte, 48, 64, 1},
        {"the lower rank second", integer, byte, 64, 48, 2},
        {"through an operator the direct match wins", integer, byte, 64, 48 + 256, 1},
        {"neither accepted", integer, byte, 576, 576, 3},
        {"compatible: the narrower", integer, byte, 48, 48, 2},
        {"widening: the narrower", byte, integer, 64, 64, 1},
        {"narrowing conversions: the wider", byte, integer, 560, 560, 2},
        {"from a Variant: the wider", byte, integer, 544, 544, 2},
    };
    // The argument is Integer in every row. A rank through an operator carries 256 on top, so 48 +
    // 256 = 304 loses to a direct 64. At equal ranks the direction turns: 48 and 64 pick Byte,
    // while 544 and 560 pick Integer.
    for (const Case& c : cases) EXPECT_EQ(MoreSpecificType2(c.a, c.b, integer, c.rankA, c.rankB), c.answer) << c.what;
}

// Both types fit the argument exactly: the classes of x = rank(a <- b) and y = rank(b <- a) decide.
TEST_F(MoreSpecificTypeTest, ExactFitsByTheirRanksAgainstEachOther) {
    TypeRecord* from = Record("TFrom");
    TypeRecord* to = Record("TTo");
    // The operator turns TTo into TFrom, so rank(from <- to) is 16 through an operator while
    // rank(to <- from) stays 576. The answer is 2, the type that converts into the other.
    RankOperators::Install({RankConversionOperator(to, from)});
    TypeRecord* single = NewRealType(kRealSingle, 4, 0);
    TypeRecord* namedDouble = NewRealType(kRealDouble, 8, 0);
    DeclareType("TDouble", namedDouble);
    TypeRecord* wide = StdType(kStdWideChar);
    // A second record of the WideChar form; it and the standard WideChar rank 16 for each other,
    // which leaves no preference.
    TypeRecord* otherWide = RankOrdType(kFormWideChar, 0, 65535, 0);
    TypeRecord* utf8 = RankAnsiStringType(65001);
    TypeRecord* ansi = RankAnsiStringType(0);
    struct Case {
        const char* what;
        TypeRecord* a;
        TypeRecord* b;
        TypeRecord* arg;
        int answer;
    } cases[] = {
        {"48 / 64", integer, int64OfIntegerRange, integer, 2},
        {"48 / 560", int64, RankOrdType(kFormInt64, 0, 100, 0x40), integer, 1},
        {"48 / 576", base, derived, derived, 1},
        {"64 / 560", integer, byte, byte, 1},
        {"64 / 576", dbl, integer, integer, 2},
        {"560 / 576", single, int64, int64, 2},
        {"16 through an operator / 576", from, to, to, 2},
        {"16 / 16", wide, otherWide, wide, 0},
        {"48 / 48: the argument's code page", utf8, ansi, utf8, 1},
        {"32 / 32: two named reals of one shape", dbl, namedDouble, dbl, 0},
        {"576 / 576", StdType(kStdBoolean), base, base, 0},
        {"32 / 560 is no cell", extended, dbl, dbl, 0},
    };
    // The winner depends on the pair of classes and not just on which rank is lower: 64 / 560
    // picks Integer over Byte, the type that takes the other, but 64 / 576 picks Integer over
    // Double, the type that is taken.
    for (const Case& c : cases) {
        // Both candidates get kRankExact, so the argument's ranks can't decide and the comparison
        // of the two types has to.
        EXPECT_EQ(MoreSpecificType2(c.a, c.b, c.arg, kRankExact, kRankExact), c.answer) << c.what;
        // Swapping the types swaps the preference.
        const int swapped = c.answer == 1 ? 2 : c.answer == 2 ? 1 : c.answer;
        EXPECT_EQ(MoreSpecificType2(c.b, c.a, c.arg, kRankExact, kRankExact), swapped) << c.what << " swapped";
    }
}

}  // namespace
