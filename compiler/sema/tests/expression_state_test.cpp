// The common-type tables of integer operands against the rule they are built from, the types the
// standard integer types combine in, and the hooks the analyser gives the node makers.

#include <gmock/gmock.h>

#include "expression_services.h"
#include "expression_state.h"
#include "primitives_fixture.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class ExpressionStateTest : public PrimitivesTest {};

// One row of the rule: the range-mask bit it tests and the type each table takes (0: the row is
// skipped for that table). The first row whose bit is set decides; a row may look at a second bit.
struct RuleRow {
    int bit;
    int arith;
    int relop;
    int alsoBit;  // -1: none
    int arithWithAlso;
    int relopWithAlso;
};
constexpr RuleRow kRule[] = {
    {8, 15, 15, 9, 16, 16}, {9, 16, 16, -1, 0, 0}, {0, 0, 5, -1, 0, 0},    {1, 0, 6, -1, 0, 0},
    {2, 0, 8, 3, 0, 7},     {3, 0, 9, -1, 0, 0},   {4, 11, 11, 5, 10, 10}, {5, 12, 12, -1, 0, 0},
    {6, 13, 13, 7, 14, 14}, {7, 14, 14, -1, 0, 0},
};

int RuleEntry(std::uint32_t mask, bool relational) {
    for (const RuleRow& row : kRule) {
        int plain = relational ? row.relop : row.arith;
        if (plain == 0 || !((mask >> row.bit) & 1)) continue;
        bool also = row.alsoBit >= 0 && ((mask >> row.alsoBit) & 1);
        return also ? (relational ? row.relopWithAlso : row.arithWithAlso) : plain;
    }
    return 17;
}

TEST_F(ExpressionStateTest, BothTablesAreTheElevenRowRule) {
    for (std::uint32_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(commonArithTypeTab[i], RuleEntry(i, false)) << "arithmetic, mask " << i;
        ASSERT_EQ(commonRelopTypeTab[i], RuleEntry(i, true)) << "relational, mask " << i;
    }
}

TEST_F(ExpressionStateTest, StandardIntegerTypesCombine) {
    struct Case {
        int a;
        int b;
        int arith;
        int relop;
    };
#ifdef QX_TARGET_X86
    constexpr int kNativeWithInteger = kStdInteger;
    constexpr int kNativeUWithCardinal = kStdCardinal;
#else
    constexpr int kNativeWithInteger = kStdInt64;
    constexpr int kNativeUWithCardinal = kStdUInt64;
#endif
    const Case cases[] = {
        {kStdShortInt, kStdByte, kStdInteger, kStdSmallInt},
        {kStdByte, kStdWord, kStdPosInteger, kStdWord},
        {kStdInteger, kStdCardinal, kStdInt64, kStdInt64},
        {kStdInt64, kStdUInt64, kStdUInt64NoMask, kStdUInt64NoMask},
        {kStdNativeInt, kStdInteger, kNativeWithInteger, kNativeWithInteger},
        {kStdNativeUInt, kStdCardinal, kNativeUWithCardinal, kNativeUWithCardinal},
        {kStdNativeInt, kStdNativeInt, kStdNativeInt, kStdNativeInt},
        {kStdByte, kStdByte, kStdPosInteger, kStdByte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " with " << c.b);
        std::uint32_t mask = Std(c.a)->ord.rangeMask & Std(c.b)->ord.rangeMask;
        EXPECT_EQ(commonArithTypeTab[mask], c.arith);
        EXPECT_EQ(commonRelopTypeTab[mask], c.relop);
    }
}

TEST_F(ExpressionStateTest, TheNodeMakersReachTheAnalyser) {
    ASSERT_EQ(expressionServices.errorNode, ErrorNode());
    EXPECT_EQ(ErrorNode()->type, errorType);
    ASSERT_NE(ErrorNode()->value, nullptr);
    EXPECT_EQ(*static_cast<const char*>(ErrorNode()->value), 0);
    ASSERT_NE(expressionServices.cast, nullptr);
    Node* widened = expressionServices.cast(Int(-2), Std(kStdInt64));
    EXPECT_EQ(widened->type, Std(kStdInt64));
    EXPECT_EQ(*static_cast<std::int64_t*>(widened->value), -2);
    // Indexing a character pointer sees memory as an array of the characters.
    EXPECT_EQ(pcharArrayType.arr.elementType->form, kFormAnsiChar);
    EXPECT_EQ(pwcharArrayType.arr.elementType->form, kFormWideChar);
    EXPECT_EQ(pwcharArrayType.size, 2147483647);
}

}  // namespace
