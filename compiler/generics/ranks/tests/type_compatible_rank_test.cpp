// The rank of an argument against a parameter: ordinal widening and narrowing, nil and the literal
// 0 against reference parameters, real literals against Extended and Double, character constants,
// and a match found only through a conversion operator.

#include <string>
#include <vector>

#include "argument_ranks.h"
#include "lookup_fixture.h"
#include "rank_types.h"
#include "real_rank_fixture.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Ranks arguments against parameters with GetTypeCompatibleRank, first by direct match alone and
// then with conversion operators allowed. The types are made with exact bounds and flags, and the
// constants are nodes passed beside the argument's type, so one type can be ranked both as a
// variable and as a constant. The operator test puts its own search into rankServices, and
// GetImplicitConvRank is checked there apart from the offset that a conversion adds. The last test
// covers a parameter whose form is out of range.
class TypeCompatibleRankTest : public RealRankTest {
protected:
    void TearDown() override {
        // The operator list and rankServices outlive a test. Clearing them here also covers a test
        // that ends early at a failed ASSERT, so its operators can't reach the next one.
        RankOperators::Clear();
        RealRankTest::TearDown();
    }
};

TEST_F(TypeCompatibleRankTest, RankOfEachArgumentAgainstEachParameter) {
    TypeRecord* byte = RankOrdType(kFormInteger, 0, 255, 0x3a);
    // The low bound is written as a subtraction because 2147483648 doesn't fit a 32-bit int.
    TypeRecord* integer = RankOrdType(kFormInteger, -2147483647 - 1, 2147483647, 0x50);
    TypeRecord* int64 = RankOrdType(kFormInt64, INT64_MIN, INT64_MAX, 0x40);
    // Same bounds as int64 but a separate record, so the pair ranks kRankCompatible; one record
    // used on both sides would rank kRankExact.
    TypeRecord* int64Arg = RankOrdType(kFormInt64, INT64_MIN, INT64_MAX, 0x40);
    // Its range of 0 to 100 lies inside Byte's, yet against Int64 it ranks kRankCompatible where
    // Byte ranks kRankWidening: the form counts, not just the range.
    TypeRecord* small64 = RankOrdType(kFormInt64, 0, 100, 0x40);
    TypeRecord* base = Class("TBase");
    TypeRecord* derived = Class("TDerived", base);
    TypeRecord* other = Class("TOther", base);
    TypeRecord* intf = NewInterfaceType(nullptr);
    TypeRecord* dynArray = NewDynamicArrayType(integer);
    TypeRecord* classRef = NewClassRefType(base);
    TypeRecord* untypedPtr = StdType(kStdPointer);
    TypeRecord* intPtr = NewPointerType(integer, nullptr);
    // Has the same shape as extended and dbl but is never declared, so it has no name to match. It
    // ranks kRankSameReal against Extended and kRankNarrowing against Double.
    TypeRecord* unnamedDouble = NewRealType(kRealDouble, 8, 0);
    TypeRecord* single = NewRealType(kRealSingle, 4, 0);
    TypeRecord* ansiChar = StdType(kStdAnsiChar);
    TypeRecord* wideChar = StdType(kStdWideChar);

    Node* nil = MakeConst(untypedPtr, 0);
    // Shares its type with five, so only the value separates them: against intPtr, 0 gives
    // kRankZeroToPointer and 5 gives kRankIncompatible.
    Node* zero = MakeIntConst(integer, 0);
    Node* five = MakeIntConst(integer, 5);
    Node* realLiteral = MakeConst(extended, 0);
    Node* narrowWide = MakeConst(wideChar, 'A');
    Node* wideWide = MakeConst(wideChar, 0x263a);
    // 300 lies outside Byte's 0 to 255, so it ranks kRankNarrowing, as an Integer variable does,
    // while 5 fits and ranks kRankCompatible.
    Node* byte300 = MakeIntConst(integer, 300);

    struct Case {
        const char* what;
        TypeRecord* param;
        TypeRecord* arg;
        // Null stands for a variable, known by its type alone; a node lets the constant's value
        // count. The same node, narrowWide, also serves the AnsiChar constant row, where arg and
        // not the node's own type says AnsiChar.
        Node* node;
        std::uint32_t rank;
    } cases[] = {
        {"Byte variable to Integer", integer, byte, nullptr, kRankWidening},
        {"Byte variable to Int64", int64, byte, nullptr, kRankWidening},
        {"Int64 variable to Integer", integer, int64Arg, nullptr, kRankNarrowing},
        {"Int64 variable to Int64", int64, int64Arg, nullptr, kRankCompatible},
        {"small Int64 range to Int64", int64, small64, nullptr, kRankCompatible},
        {"Integer variable to Byte", byte, integer, nullptr, kRankNarrowing},
        {"constant 5 to Byte", byte, integer, five, kRankCompatible},
        {"constant 300 to Byte", byte, integer, byte300, kRankNarrowing},
        {"same record", integer, integer, nullptr, kRankExact},
        {"nil to class", base, untypedPtr, nil, kRankNilToClass},
        {"nil to interface", intf, untypedPtr, nil, kRankNilToInterface},
        {"nil to dynamic array", dynArray, untypedPtr, nil, kRankNilToReference},
        {"nil to class reference", classRef, untypedPtr, nil, kRankNilToReference},
        {"0 to typed pointer", intPtr, integer, zero, kRankZeroToPointer},
        {"5 to typed pointer", intPtr, integer, five, kRankIncompatible},
        {"Integer variable to typed pointer", intPtr, integer, nullptr, kRankIncompatible},
        {"descendant to class", base, derived, nullptr, kRankCompatible},
        {"sibling to class", derived, other, nullptr, kRankIncompatible},
        {"real literal to Extended", extended, extended, realLiteral, kRankExact},
        {"real literal to Double", dbl, extended, realLiteral, kRankNarrowing},
        {"unnamed Double to Extended", extended, unnamedDouble, nullptr, kRankSameReal},
        {"unnamed Double to Double", dbl, unnamedDouble, nullptr, kRankNarrowing},
        {"Single to Double", dbl, single, nullptr, kRankWidening},
        {"Double to Single", single, dbl, nullptr, kRankNarrowing},
        {"Integer to Double", dbl, integer, nullptr, kRankWidening},
        {"Integer to Boolean", StdType(kStdBoolean), integer, nullptr, kRankIncompatible},
        {"WideChar constant below 128 to AnsiChar", ansiChar, wideChar, narrowWide, kRankCompatible},
        // Every character constant counts as narrowable to AnsiChar (the code page decides later).
        {"WideChar constant above 127 to AnsiChar", ansiChar, wideChar, wideWide, kRankCompatible},
        {"WideChar variable to AnsiChar", ansiChar, wideChar, nullptr, kRankIncompatible},
        {"AnsiChar constant to WideChar", wideChar, ansiChar, narrowWide, kRankCompatible},
        {"AnsiChar variable to WideChar", wideChar, ansiChar, nullptr, kRankIncompatible},
        {"anything to an untyped parameter", StdType(kStdUntyped), integer, nullptr, kRankWidening},
        // nil is a constant of the untyped pointer type: the same record as Pointer, and like
        // any untyped pointer against another untyped pointer an exact match.
        {"nil to Pointer", untypedPtr, untypedPtr, nil, kRankExact},
        {"nil to another untyped pointer", NewPointerType(StdType(kStdUntyped), nullptr), untypedPtr, nil, kRankExact},
    };
    // The final 0 leaves kRankAllowConversion off, so the table covers direct matches only.
    for (const Case& c : cases) EXPECT_EQ(GetTypeCompatibleRank(c.param, c.arg, c.node, 0), c.rank) << c.what;
}

TEST_F(TypeCompatibleRankTest, ConversionOperatorRanksAfterEveryDirectMatch) {
    TypeRecord* integer = RankOrdType(kFormInteger, -2147483647 - 1, 2147483647, 0x50);
    TypeRecord* byte = RankOrdType(kFormInteger, 0, 255, 0x3a);
    TypeRecord* base = Class("TBase");
    TypeRecord* derived = Class("TDerived", base);
    // The installed search picks an operator by its result and ignores the source type, so
    // checking the argument against the operator's parameter is left to the ranking code.
    RankOperators::Install({RankConversionOperator(integer, base)});
    // Only with conversions allowed, and then above every rank a direct match can give.
    EXPECT_EQ(GetTypeCompatibleRank(base, integer, nullptr, 0), kRankIncompatible);
    const std::uint32_t converted = GetTypeCompatibleRank(base, integer, nullptr, kRankAllowConversion);
    // Both halves are exact here, integer to the operator's parameter and its result to base, so
    // only the conversion offset is added to kRankExact.
    EXPECT_EQ(converted, kRankExact + kRankByConversion);
    EXPECT_GE(converted, 272u);
    // A direct match never asks the operator.
    EXPECT_EQ(GetTypeCompatibleRank(integer, integer, nullptr, kRankAllowConversion), kRankExact);
    // With the search gone, the flag by itself gives no match.
    RankOperators::Clear();
    EXPECT_EQ(GetTypeCompatibleRank(base, integer, nullptr, kRankAllowConversion), kRankIncompatible);

    // The worse of the two halves counts: the argument against the operator's parameter, and the
    // operator's result against the parameter.
    struct Case {
        const char* what;
        // The parameter kind matters as well as its type: a kSymVarParam operator ranks like one
        // with a value parameter, but a kSymResult one is refused although its types fit.
        Symbol* op;
        TypeRecord* param;
        TypeRecord* arg;
        // The rank before the offset. In the first row Byte widens to the operator's Integer and
        // the result matches base exactly, so the worse half, kRankWidening, is expected.
        std::uint32_t rank;
    } cases[] = {
        {"argument widens to the operator", RankConversionOperator(integer, base), base, byte, kRankWidening},
        {"argument narrows to the operator", RankConversionOperator(byte, base), base, integer, kRankNarrowing},
        {"result is a descendant of the parameter", RankConversionOperator(integer, derived), base, integer,
         kRankCompatible},
        {"reference parameter", RankConversionOperator(integer, base, kSymVarParam), base, integer, kRankExact},
        {"operator with a constant-or-result parameter", RankConversionOperator(integer, base, kSymResult), base,
         integer, kRankIncompatible},
        {"operator that does not take the argument", RankConversionOperator(StdType(kStdBoolean), base), base, integer,
         kRankIncompatible},
    };
    for (const Case& c : cases) {
        // Install empties every slot first, so each round sees just its own operator.
        RankOperators::Install({c.op});
        EXPECT_EQ(GetImplicitConvRank(c.param, c.arg, nullptr), c.rank) << c.what;
        // kRankIncompatible stays as it is: with the offset added, a failed conversion would no
        // longer compare equal to it.
        const std::uint32_t expected = c.rank < kRankIncompatible ? c.rank + kRankByConversion : kRankIncompatible;
        EXPECT_EQ(GetTypeCompatibleRank(c.param, c.arg, nullptr, kRankAllowConversion), expected) << c.what;
    }
}

TEST_F(TypeCompatibleRankTest, AParameterFormOutsideTheTableIsAnInternalError) {
    TypeRecord* broken = NewPointerType(StdType(kStdInteger), nullptr);
    // Only the form is changed, after the record was built as a valid pointer type, so the form is
    // what causes the error.
    broken->form = kFormCount;
    EXPECT_NE(Protected([&] { GetTypeCompatibleRank(broken, StdType(kStdInteger), nullptr, 0); }), 0);
    // An ASSERT, because the next check reads the last message and there must be one.
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().text.find("F2084 Internal Error: OV3202"), std::string::npos)
        << host.messages.back().text;
}

}  // namespace
