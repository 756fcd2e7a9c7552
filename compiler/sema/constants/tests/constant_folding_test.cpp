// The folder over trees of constants: 32-bit and 64-bit integer rows with their overflow checks
// in the compile-time and optimiser modes, shifts, comparisons of signed and unsigned operands,
// the standard routines that fold, ShortString concatenation and the rewrite of folded nodes.

#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "constant_values.h"
#include "expression_values.h"
#include "folding_fixture.h"
#include "integer_constant_types.h"
#include "standard_routine_ids.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Folds small hand-built operator trees and checks the value, its type, its error code and the
// messages reported. Op or StdCall builds a node, Value evaluates it, and Low32, Wide or Extended
// reads the result in the width of the fold. An error of 0 means a value was produced, even if a
// message went out with it; kValueNotConstant means the folder declined. Messages pile up within a
// test, so what Errors is compared with is a running total. OptFoldExpr and FoldExpr rewrite the
// node they are given, so their tests look at the node afterwards.
const char* const kOverflow = "E2099 Overflow in conversion or arithmetic operation";

class ConstantFoldingTest : public FoldingTest {};

TEST_F(ConstantFoldingTest, IntegerOverflowIsReportedAndTheWrappedValueStands) {
    // 2147483647 + 1 wraps to -2147483648. The overflow shows up only as a message: the error code
    // stays 0 because the wrapped value can still be used.
    ExprValue v = Value(Op(42, Std(kStdInteger), Int(INT32_MAX), Int(1)));
    EXPECT_EQ(v.error, 0);
    EXPECT_EQ(Low32(v), INT32_MIN);
    EXPECT_EQ(v.type, Std(kStdInteger));
    EXPECT_THAT(Errors(), ElementsAre(kOverflow));

    // Low(Integer) div -1 and mod -1 overflow and give 0; the product with -1 overflows too.
    struct Case {
        std::uint8_t kind;
        std::int32_t value;
    };
    // The rows are div, mod and multiplication. The product 2147483648 does not fit and wraps back
    // to -2147483648, while the quotient, which is just as large, is replaced by 0.
    for (const Case& c : {Case{45, 0}, {46, 0}, {44, INT32_MIN}}) {
        ExprValue r = Value(Op(c.kind, Std(kStdInteger), Int(INT32_MIN), Int(-1)));
        EXPECT_EQ(r.error, 0) << int(c.kind);
        EXPECT_EQ(Low32(r), c.value) << int(c.kind);
    }
    // One message is left from the addition above, and the three rows add one each.
    EXPECT_THAT(Errors(), ElementsAre(kOverflow, kOverflow, kOverflow, kOverflow));
}

TEST_F(ConstantFoldingTest, TheOptimiserFoldsSilentlyOrLeavesCheckedNodes) {
    // Without an overflow check on the node the optimiser may wrap: the same node comes back,
    // turned into a constant, and no message is given.
    Node* plain = Op(42, Std(kStdInteger), Int(INT32_MAX), Int(1));
    EXPECT_EQ(OptFoldExpr(plain), plain);
    EXPECT_EQ(plain->kind, kNodeConst);
    EXPECT_EQ(plain->valueFlags, kValYields | kValConstant);
    EXPECT_EQ(static_cast<std::int32_t>(plain->ivalue), INT32_MIN);
    // The optimiser keeps the node's type.
    EXPECT_EQ(plain->type, Std(kStdInteger));

    // The same sum with its overflow check on. The constant flag is set by hand so that the test
    // can see the folder take it away; the kind stays 42, which keeps the checked addition in the
    // tree.
    Node* checked = Checked(42, Std(kStdInteger), Int(INT32_MAX), Int(1));
    checked->valueFlags |= kValConstant;
    OptFoldExpr(checked);
    EXPECT_EQ(checked->kind, 42);
    EXPECT_FALSE(checked->valueFlags & kValConstant);
    // Division overflow is never folded by the optimiser.
    EXPECT_EQ(Value(Op(45, Std(kStdInteger), Int(INT32_MIN), Int(-1)), kFoldOptimiser).error, kValueNotConstant);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ConstantFoldingTest, DivisionByZeroFoldsToZeroWithoutAMessage) {
    // Kinds 45 and 46 are the 32-bit div and mod, 73 and 74 their 64-bit counterparts, so "kind <
    // 70" decides the operand type, the leaves and the reader together. A new kind in this list
    // has to fit that split.
    for (std::uint8_t kind : {45, 46, 73, 74}) {
        TypeRecord* t = kind < 70 ? Std(kStdInteger) : Std(kStdInt64);
        Node* ten = kind < 70 ? Int(10) : Long(10);
        Node* zero = kind < 70 ? Int(0) : Long(0);
        ExprValue v = Value(Op(kind, t, ten, zero));
        EXPECT_EQ(v.error, 0) << int(kind);
        EXPECT_EQ(kind < 70 ? Low32(v) : Wide(v), 0) << int(kind);
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ConstantFoldingTest, IntegerRows) {
    TypeRecord* byteType = Std(kStdByte);
    struct Case {
        const char* what;
        Node* tree;
        std::int64_t expected;
        // Picks the reader: Wide for a row folded in 64 bits, Low32 for one folded in 32.
        bool wide;
    };
    // Worked values: 33 mod 32 and 9 mod 8 are both 1, so both shl rows give 2. shr fills with
    // zeros, so Int64 -1 shr 60 leaves four one bits, 15. Division truncates toward zero (-7 div 2
    // is -3) and mod takes the sign of the dividend (7 mod -3 is 1). Were -1 zero-extended in the
    // mixed sum, the result would be 8589934591 instead of 4294967295.
    const Case cases[] = {
        // The count is taken modulo the operand size in bits.
        {"1 shl 33 on Integer", Op(50, Std(kStdInteger), Int(1), Int(33)), 2, false},
        {"1 shl 9 on Byte", Op(50, byteType, Of(byteType, 1), Int(9)), 2, false},
        {"-1 shr 1", Op(51, Std(kStdInteger), Int(-1), Int(1)), 2147483647, false},
        {"Swap($1234)", Op(67, Std(kStdWord), Of(Std(kStdWord), 0x1234), nullptr), 0x3412, false},
        {"Odd(3)", Op(66, Std(kStdBoolean), Int(3), nullptr), 1, false},
        {"not 0", Op(65, Std(kStdInteger), Int(0), nullptr), -1, false},
        {"-(5)", Op(64, Std(kStdInteger), Int(5), nullptr), -5, false},
        {"7 mod -3", Op(46, Std(kStdInteger), Int(7), Int(-3)), 1, false},
        {"Cardinal 4000000000 div 3", Op(45, Std(kStdCardinal), Card(4000000000u), Card(3)), 1333333333, false},
        // An Integer operand is sign-extended into a 64-bit fold.
        {"-1 + Int64 4294967296", Op(42, Std(kStdInt64), Int(-1), Long(4294967296)), 4294967295, true},
        {"Int64 1 shl 40", Op(78, Std(kStdInt64), Long(1), Int(40)), 1099511627776, true},
        {"Int64 -1 shr 60", Op(79, Std(kStdInt64), Long(-1), Int(60)), 15, true},
        {"Int64 -7 div 2", Op(73, Std(kStdInt64), Long(-7), Long(2)), -3, true},
        {"UInt64 high div 2",
         Op(73, Std(kStdUInt64), MakeLongConst(Std(kStdUInt64), -1), MakeLongConst(Std(kStdUInt64), 2)), INT64_MAX,
         true},
        {"Int64 not 5", Op(93, Std(kStdInt64), Long(5), nullptr), -6, true},
    };
    for (const Case& c : cases) {
        ExprValue v = Value(c.tree);
        EXPECT_EQ(v.error, 0) << c.what;
        EXPECT_EQ(c.wide ? Wide(v) : Low32(v), c.expected) << c.what;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ConstantFoldingTest, SixtyFourBitOverflowAndMostNegativeCases) {
    // Kinds 70, 71 and 72 add, subtract and multiply and keep the low 64 bits: 4294967296 squared
    // is 2^64, which leaves 0. Low(Int64) divided by -1 gives 0 rather than a wrapped quotient, as
    // in the 32-bit rows.
    struct Case {
        std::uint8_t kind;
        std::int64_t l, r, expected;
    };
    // Expected values as Python gives them wrapped to 64 bits.
    for (const Case& c : {Case{70, INT64_MAX, 1, INT64_MIN},
                          {71, INT64_MIN, 1, INT64_MAX},
                          {72, INT64_MIN, -1, INT64_MIN},
                          {72, 4294967296, 4294967296, 0},
                          {73, INT64_MIN, -1, 0},
                          {74, INT64_MIN, -1, 0}}) {
        ExprValue v = Value(Op(c.kind, Std(kStdInt64), Long(c.l), Long(c.r)));
        EXPECT_EQ(v.error, 0) << int(c.kind);
        EXPECT_EQ(Wide(v), c.expected) << int(c.kind) << " " << c.l << " " << c.r;
    }
    // Six rows, six messages; the negation of Low(Int64) below brings the total to seven.
    EXPECT_EQ(Errors().size(), 6u);
    // Negation of Low(Int64) overflows; a small negation gets the smallest type that holds it.
    ExprValue neg = Value(Op(92, Std(kStdInt64), Long(5), nullptr));
    // The operand is an Int64, yet -5 fits ShortInt, so the result drops the 64-bit type and is
    // read with Low32.
    EXPECT_EQ(neg.type, Std(kStdShortInt));
    EXPECT_EQ(Low32(neg), -5);
    // Evaluated only for its message: 9223372036854775808 is one more than Int64 can hold.
    Value(Op(92, Std(kStdInt64), Long(INT64_MIN), nullptr));
    EXPECT_EQ(Errors().size(), 7u);
}

TEST_F(ConstantFoldingTest, ResultTypesFollowTheValue) {
    // 100 * 3 is 300, past Byte but within 0..32767, so the Integer operands do not decide the
    // type of the product.
    EXPECT_EQ(Value(Op(44, Std(kStdInteger), Int(100), Int(3))).type, UIntConstType(300));
    // 1 - 200 is -199, below ShortInt's -128, so the next signed type takes it.
    EXPECT_EQ(Value(Op(43, Std(kStdInteger), Int(1), Int(200))).type, Std(kStdSmallInt));
    // Byte is of the Integer form; a node of another form keeps its type for + - and or xor.
    EXPECT_EQ(Value(Op(42, Std(kStdByte), Of(Std(kStdByte), 1), Of(Std(kStdByte), 2))).type, UIntConstType(3));
    TypeRecord* wideChar = Std(kStdWideChar);
    EXPECT_EQ(Value(Op(42, wideChar, Of(wideChar, 1), Of(wideChar, 2))).type, wideChar);
    EXPECT_EQ(Value(Op(48, wideChar, Of(wideChar, 1), Of(wideChar, 2))).type, wideChar);
    struct Case {
        std::uint64_t value;
        int slot;
    };
    // Most rows are the first value that the previous type cannot hold, such as 128, 256 and
    // 32768. 2^63 is the exception: it still answers Int64, and UInt64 starts one higher, so a
    // plain comparison with High(Int64) would fail this row.
    for (const Case& c : {Case{0, kStdPosShortInt},
                          {127, kStdPosShortInt},
                          {128, kStdByte},
                          {255, kStdByte},
                          {256, kStdPosSmallInt},
                          {32768, kStdWord},
                          {65536, kStdPosInteger},
                          {2147483648u, kStdCardinal},
                          {4294967296u, kStdInt64},
                          {9223372036854775808u, kStdInt64},
                          {9223372036854775809u, kStdUInt64}})
        EXPECT_EQ(UIntConstType(c.value), Std(c.slot)) << c.value;
    // -128 is the last value of ShortInt; the three checks after it each go one below the lower
    // limit of a type and expect the next wider one.
    EXPECT_EQ(IntConstType(-128), Std(kStdShortInt));
    EXPECT_EQ(IntConstType(-129), Std(kStdSmallInt));
    EXPECT_EQ(IntConstType(-32769), Std(kStdInteger));
    EXPECT_EQ(IntConstType(-2147483649LL), Std(kStdInt64));
}

TEST_F(ConstantFoldingTest, ComparisonsReadSignedAndUnsignedOperands) {
    struct Case {
        const char* what;
        Node* tree;
        std::int32_t holds;
    };
    // Integer -1 equals Cardinal 4294967295 because a 32-bit comparison sees the same 32 bits in
    // both. Against an Int64 the -1 is sign-extended first and stays below 0. The UInt64 constant
    // made from -1 is 18446744073709551615 and therefore greater than 1.
    const Case cases[] = {
        {"Cardinal 4294967295 > 1", Op(118, Std(kStdBoolean), Card(4294967295u), Card(1)), 1},
        {"Integer -1 < 1", Op(116, Std(kStdBoolean), Int(-1), Int(1)), 1},
        {"Integer -1 = Cardinal 4294967295", Op(114, Std(kStdBoolean), Int(-1), Card(4294967295u)), 1},
        // A wide operand turns the comparison into a 64-bit one.
        {"Integer -1 < Int64 0", Op(116, Std(kStdBoolean), Int(-1), Long(0)), 1},
        {"Int64 -1 >= Int64 0", Op(99, Std(kStdBoolean), Long(-1), Long(0)), 0},
        {"UInt64 high > Int64 1", Op(98, Std(kStdBoolean), MakeLongConst(Std(kStdUInt64), -1), Long(1)), 1},
        {"2.5 > 2.4", Op(124, Std(kStdBoolean), Real(2.5L), Real(2.4L)), 1},
        {"2.5 = 2.5", Op(120, Std(kStdBoolean), Real(2.5L), Real(2.5L)), 1},
    };
    for (const Case& c : cases) {
        ExprValue v = Value(c.tree);
        EXPECT_EQ(v.error, 0) << c.what;
        EXPECT_EQ(Low32(v), c.holds) << c.what;
        EXPECT_EQ(v.type, Std(kStdBoolean)) << c.what;
    }
    // Of two 64-bit operands of which one type has no range class, that one reads signed and the
    // other unsigned: a negative signed side is the smaller, else both compare unsigned.
    TypeRecord* noClass = NewOrdRecord();
    *noClass = *Std(kStdInt64);
    // The record is a copy of the standard Int64, so clearing its mask here leaves the shared type
    // as it was for other tests.
    noClass->ord.rangeMask = 0;
    // The side without a class reads signed, so -1 is less than 1.
    EXPECT_EQ(Low32(Value(Op(96, Std(kStdBoolean), MakeLongConst(noClass, -1), Long(1)))), 1);
    // Now the class-less side is 5, not negative, so both compare unsigned and -1 counts as
    // 18446744073709551615: greater here, and not less in the check that follows.
    EXPECT_EQ(Low32(Value(Op(98, Std(kStdBoolean), Long(-1), MakeLongConst(noClass, 5)))), 1);
    EXPECT_EQ(Low32(Value(Op(96, Std(kStdBoolean), Long(-1), MakeLongConst(noClass, 5)))), 0);
}

TEST_F(ConstantFoldingTest, RoundTruncAndOtherStandardRoutines) {
    struct Case {
        const char* what;
        int routine;
        long double argument;
        std::int64_t expected;
    };
    // Round takes a tie to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Trunc drops the
    // fraction toward zero, so -2.7 gives -2 and not -3.
    for (const Case& c : {Case{"Round(2.5)", 61, 2.5L, 2},
                          {"Round(3.5)", 61, 3.5L, 4},
                          {"Round(-2.5)", 61, -2.5L, -2},
                          {"Trunc(-2.7)", 62, -2.7L, -2},
                          {"Trunc(2.9)", 62, 2.9L, 2}}) {
        ExprValue v = Value(StdCall(c.routine, Std(kStdInt64), Real(c.argument)));
        EXPECT_EQ(v.error, 0) << c.what;
        EXPECT_EQ(Wide(v), c.expected) << c.what;
    }
    EXPECT_THAT(Errors(), IsEmpty());
    // No Int64 holds these: E2099 and the processor's integer-indefinite value.
    for (long double x : {1e30L, -1e30L, __builtin_infl(), __builtin_nanl("")}) {
        ExprValue v = Value(StdCall(62, Std(kStdInt64), Real(x)));
        EXPECT_EQ(v.error, 0);
        EXPECT_EQ(Wide(v), INT64_MIN);
        // In optimiser mode the folder declines and adds no message, so the four arguments leave
        // four errors, all from the Trunc calls above.
        EXPECT_EQ(Value(StdCall(61, Std(kStdInt64), Real(x)), kFoldOptimiser).error, kValueNotConstant);
    }
    EXPECT_EQ(Errors().size(), 4u);

    // Routine 0 gives the magnitude for Integer, Int64 and real arguments under one number; the
    // checks differ in the reader that suits each type.
    EXPECT_EQ(Low32(Value(StdCall(0, Std(kStdInteger), Int(-7)))), 7);
    EXPECT_EQ(Wide(Value(StdCall(0, Std(kStdInt64), Long(-7)))), 7);
    EXPECT_EQ(Low32(Value(StdCall(50, Std(kStdInteger), Int(-9)))), 81);
    EXPECT_EQ(Extended(Value(StdCall(0, Std(kStdExtended), Real(-1.5L)))), 1.5L);
    // MulDiv over three arguments, and nothing with a fourth; the x64 build's Comp form too.
    Node* args = MakeArgList3(Long(10), Long(7), Long(3));
    // 10 * 7 / 3 is 23.33, so 23 is expected whether the quotient is rounded or truncated; this
    // row does not tell the two apart.
    EXPECT_EQ(Wide(Value(StdCall(kStdRoutineMulDivInt64, Std(kStdInt64), args))), 23);
#ifndef QX_TARGET_X86
    EXPECT_EQ(Wide(Value(StdCall(kStdRoutineMulDivComp, Std(kStdInt64), args))), 23);
#endif
    EXPECT_EQ(Value(StdCall(89, Std(kStdInt64), MakeArgList4(Long(1), Long(1), Long(1), Long(0)))).error,
              kValueNotConstant);
    // Length needs the debuggee.
    EXPECT_EQ(Value(StdCall(30, Std(kStdInteger), MakeArgList1(Int(1)))).error, kValueNotConstant);
}

TEST_F(ConstantFoldingTest, ShortStringsAreJoinedUpTo255Characters) {
    // 256 bytes are one length byte and at most 255 characters, which sets the limit for a joined
    // string.
    TypeRecord* shortString = NewStringType(256);
    auto text = [&](const std::string& s) {
        return MakeConstNode(shortString, HeapNewShortStringVal(static_cast<std::int32_t>(s.size()), s.data()));
    };
    ExprValue v = Value(Op(148, shortString, text("ab"), text("cd")));
    EXPECT_EQ(ShortText(v), "abcd");
    // 200 + 100 characters are 45 too many. The left operand is kept whole and the right one loses
    // its tail, leaving 55 of its characters.
    ExprValue capped = Value(Op(148, shortString, text(std::string(200, 'x')), text(std::string(100, 'y'))));
    EXPECT_EQ(ShortText(capped), std::string(200, 'x') + std::string(55, 'y'));
    // Compared bytewise, then by length.
    EXPECT_EQ(Low32(Value(Op(132, Std(kStdBoolean), text("ab"), text("abc")))), 1);
    // The two operands are separate allocations, so equality has to come from their contents and
    // not from their addresses.
    EXPECT_EQ(Low32(Value(Op(130, Std(kStdBoolean), text("ab"), text("ab")))), 1);
}

TEST_F(ConstantFoldingTest, LongStringsJoinAndCompareWithoutLocale) {
    TypeRecord* unicode = NewUnicodeStringType();
    auto text = [&](const std::u16string& s) {
        return MakeConstNode(unicode, NewUnicodeStringVal(s.data(), static_cast<std::int32_t>(s.size())));
    };
    ExprValue v = Value(Op(149, unicode, text(u"ab"), text(u"\u00e9")));
    // Stops the test here on failure, because the lines below read through the value's pointer.
    ASSERT_EQ(v.error, 0);
    const auto* joined = static_cast<const UnicodeStringVal*>(ValuePtr(v));
    EXPECT_EQ(std::u16string(joined->text, joined->length), u"ab\u00e9");
    // 'B' (0x42) sorts before 'a' (0x61): units, not a locale's order.
    EXPECT_EQ(Low32(Value(Op(138, Std(kStdBoolean), text(u"B"), text(u"a")))), 1);
}

TEST_F(ConstantFoldingTest, SetsCombineCompareAndTestMembership) {
    // 32 bytes give one bit to each element 0..255.
    TypeRecord* set = NewSetType(Std(kStdByte), 32);
    auto image = [&](std::initializer_list<int> elements) {
        auto* bytes = MakeSet();
        // Element e is bit e & 7 of byte e >> 3: 200 is bit 0 of byte 25. Bits are only ever
        // added, so the image has to start out empty.
        for (int e : elements) bytes[e >> 3] |= static_cast<std::uint8_t>(1 << (e & 7));
        return MakeConstNode(set, bytes);
    };
    auto bits = [](const ExprValue& v, int e) {
        return (static_cast<const std::uint8_t*>(ValuePtr(v))[e >> 3] >> (e & 7)) & 1;
    };
    ExprValue u = Value(Op(144, set, image({1, 200}), image({3})));
    // A sum of 3 needs all three bits: the union keeps both elements of the left set and gains the
    // one of the right.
    EXPECT_EQ(bits(u, 1) + bits(u, 3) + bits(u, 200), 3);
    ExprValue d = Value(Op(145, set, image({1, 200}), image({200})));
    // The weights tell the elements apart: 10 means 1 stayed and 200 went, 11 would mean that
    // nothing was removed.
    EXPECT_EQ(bits(d, 1) * 10 + bits(d, 200), 10);
    // 128 asks whether the left set lies within the right, 129 whether it contains it, so the same
    // operands give opposite answers.
    EXPECT_EQ(Low32(Value(Op(128, Std(kStdBoolean), image({1}), image({1, 2})))), 1);
    EXPECT_EQ(Low32(Value(Op(129, Std(kStdBoolean), image({1}), image({1, 2})))), 0);
    EXPECT_EQ(Low32(Value(Op(142, Std(kStdBoolean), Int(200), image({200})))), 1);
    // A negative element must be turned down by its range before any lookup: -8 >> 3 is -1, a byte
    // in front of the image.
    EXPECT_EQ(Low32(Value(Op(142, Std(kStdBoolean), Int(-8), image({200})))), 0);
}

TEST_F(ConstantFoldingTest, FoldExprRewritesTheNodeAndLeavesWhatItCannotFold) {
    Node* n = Op(42, Std(kStdInteger), Int(2), Int(3));
    EXPECT_EQ(FoldExpr(n), n);
    EXPECT_EQ(n->kind, kNodeConst);
    EXPECT_EQ(n->valueFlags, 5);
    EXPECT_EQ(n->nodeFlags, 0);
    EXPECT_EQ(n->ivalue, 5);
    // Here the node is retyped by its value, so 5 gets the type for 0..127, whereas OptFoldExpr
    // leaves the node's Integer in place.
    EXPECT_EQ(n->type, UIntConstType(5));
    // A variable is no constant in the fold mode: the constant flag goes.
    Symbol* var = NewSymbol(kSymVar, Std(kStdInteger), "v");
    Node* withVar = Op(42, Std(kStdInteger), SymNode(var), Int(1));
    // Set by hand so that its removal can be seen; the addition itself must stay in the tree.
    withVar->valueFlags |= kValConstant;
    FoldExpr(withVar);
    EXPECT_EQ(withVar->kind, 42);
    EXPECT_FALSE(withVar->valueFlags & kValConstant);
    // A symbol leaf comes back as it is; kinds past 218 are not constants.
    EXPECT_EQ(FoldExpr(SymNode(var)), SymNode(var));
    EXPECT_EQ(Value(MakeOp(219, Std(kStdInteger), Int(1), nullptr)).error, kValueNotConstant);
    // Declining is silent: a caller learns of it from the error code or the missing flag and has
    // to report it itself.
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
