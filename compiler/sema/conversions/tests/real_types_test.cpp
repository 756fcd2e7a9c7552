// Result types of real operations under the precision switches, conversions between real types
// with their rescaling by powers of 10000, and the promotion of varargs arguments.

#include <gmock/gmock.h>

#include <cstring>

#include "options.h"
#include "primitives_fixture.h"
#include "real_types.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr std::uint32_t kExtendedCompatibilityFlag = 0x100000;

class RealTypesTest : public PrimitivesTest {
protected:
    void TearDown() override {
        compOptions.codeFlags &= static_cast<std::uint8_t>(~kCodeNoExcessPrecision);
        compOptions.featureFlags &= ~kExtendedCompatibilityFlag;
        PrimitivesTest::TearDown();
    }
    static TypeRecord* Scaled(std::uint8_t kind, std::int16_t scale) {
        static const std::int32_t kSizes[] = {6, 4, 8, 10, 8};
        return NewRealType(kind, kSizes[kind], scale);
    }
    static long double ValueOf(const Node* n) {
        long double x = 0;
        std::memcpy(&x, n->value, 10);
        return x;
    }
    static bool IsFactor(const Node* n, long double factor) {
        return n && n->kind == kNodeConst && n->type && n->type->form == kFormReal && ValueOf(n) == factor;
    }
};

TEST_F(RealTypesTest, SingleAddedToSingleFollowsExcessPrecision) {
    Node* a = Var("A", Scaled(kRealSingle, 0));
    Node* b = Var("B", Scaled(kRealSingle, 0));
    TypeRecord* on = CommonRealType(a, b);
#ifdef QX_TARGET_X86
    EXPECT_EQ(on->real.subtype, kRealExtended);
    EXPECT_EQ(on->size, 10);
#else
    EXPECT_EQ(on->real.subtype, kRealDouble);
    EXPECT_EQ(on, Std(kStdExtended));
    compOptions.codeFlags |= kCodeNoExcessPrecision;
    TypeRecord* off = CommonRealType(a, b);
    EXPECT_EQ(off->real.subtype, kRealSingle);
    EXPECT_EQ(off->size, 4);
    // The widest real operand wins without excess precision.
    EXPECT_EQ(CommonRealType(a, Var("D", Scaled(kRealDouble, 0)))->real.subtype, kRealDouble);
#endif
}

TEST_F(RealTypesTest, CompAndIntegerStayCompAndExtendedCompatibilityWidens) {
    Node* comp = Var("C", Scaled(kRealComp, 0));
    Node* i = Var("I", Std(kStdInteger));
    TypeRecord* t = CommonRealType(comp, i);
#ifdef QX_TARGET_X86
    EXPECT_EQ(t, Std(kStdExtended));
#else
    EXPECT_EQ(t->real.subtype, kRealComp);
    EXPECT_EQ(t->real.scale, 0);
    // Currency with Currency keeps the scale of the non-constant operands.
    EXPECT_EQ(CommonRealType(Var("X", Std(kStdCurrency)), Var("Y", Std(kStdCurrency))), Std(kStdCurrency));
    compOptions.featureFlags |= kExtendedCompatibilityFlag;
    TypeRecord* wide = CommonRealType(Var("S", Scaled(kRealSingle, 0)), i);
    EXPECT_EQ(wide->real.subtype, kRealExtended);
    EXPECT_EQ(wide->size, 10);
#endif
    // Multiplying two Currency values adds their scales.
    TypeRecord* product = MakeMulDivRealType(Var("P", Std(kStdCurrency)), Var("Q", Std(kStdCurrency)), 2);
    EXPECT_EQ(product->real.subtype, kRealComp);
    EXPECT_EQ(product->real.scale, 2);
    EXPECT_EQ(MakeCompType(1), Std(kStdCurrency));
    EXPECT_EQ(MakeRealTypeEx(kRealComp, 1), Std(kStdCurrency));
}

TEST_F(RealTypesTest, AnIntegerBecomesCurrencyByTenThousand) {
    Node* i = Var("I", Std(kStdInteger));
    TypeRecord* currency = Std(kStdCurrency);
    Node* n = CastReal(i, currency);
#ifdef QX_TARGET_X86
    EXPECT_EQ(n->kind, 102);
    EXPECT_EQ(n->type, currency);
    ASSERT_EQ(n->op1->kind, 174);
    EXPECT_EQ(n->op1->type, Std(kStdExtended));
    EXPECT_TRUE(IsFactor(n->op2, 10000));
    EXPECT_EQ(n->op2->type, Std(kStdExtended));
#else
    EXPECT_EQ(n->kind, 102);
    EXPECT_EQ(n->type, currency);
    ASSERT_EQ(n->op1->kind, 174);
    EXPECT_EQ(n->op1->op1, i);
    EXPECT_EQ(n->op1->type->real.subtype, kRealComp);
    EXPECT_EQ(n->op1->type->real.scale, 0);
    EXPECT_TRUE(IsFactor(n->op2, 10000));
    EXPECT_EQ(n->op2->type, currency);
#endif
}

TEST_F(RealTypesTest, ACurrencyProductIsRescaledForStorage) {
    Node* product = Op(102, Scaled(kRealComp, 2), Var("A", Std(kStdCurrency)), Var("B", Std(kStdCurrency)));
    Node* asCurrency = CastReal(product, Std(kStdCurrency));
#ifdef QX_TARGET_X86
    EXPECT_EQ(asCurrency->kind, 103);
    EXPECT_EQ(asCurrency->type, Std(kStdCurrency));
    EXPECT_EQ(asCurrency->op1, product);
#else
    ASSERT_EQ(asCurrency->kind, 174);
    EXPECT_EQ(asCurrency->type, Std(kStdCurrency));
    Node* divide = asCurrency->op1;
    EXPECT_EQ(divide->kind, 103);
    EXPECT_EQ(divide->type, Std(kStdExtended));
    EXPECT_EQ(divide->op1, product);
    EXPECT_TRUE(IsFactor(divide->op2, 10000));
#endif
    Node* asDouble = CastReal(product, Scaled(kRealDouble, 0));
    EXPECT_EQ(asDouble->kind, 103);
    EXPECT_TRUE(IsFactor(asDouble->op2, 100000000));
    // A negative scale goes to the default real type, a scale of two or more to Currency.
    EXPECT_EQ(NormalizeReal(product, product->type)->type, Std(kStdCurrency));
    EXPECT_NE(Protected([&] { NormalizeReal(product, Std(kStdInteger)); }), 0);
}

TEST_F(RealTypesTest, ConstantsAreRescaledAtOnce) {
    Node* five = Real(5);
    Node* asCurrency = CastReal(five, Scaled(kRealDouble, 1));
    EXPECT_EQ(asCurrency->kind, kNodeConst);
    EXPECT_EQ(ValueOf(asCurrency), 50000);
}

TEST_F(RealTypesTest, VarargsArgumentsArePromoted) {
    struct Case {
        const char* name;
        TypeRecord* type;
        std::uint8_t realKind;  // 0xFF: an ordinal result
        int ordinalSlot;
    };
    const Case cases[] = {
        {"Single", Scaled(kRealSingle, 0), kRealDouble, 0}, {"Real48", Scaled(kReal48, 0), kRealDouble, 0},
        {"Byte", Std(kStdByte), 0xFF, kStdCardinal},        {"ShortInt", Std(kStdShortInt), 0xFF, kStdInteger},
        {"Word", Std(kStdWord), 0xFF, kStdCardinal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* v = Var(c.name, c.type);
        Node* passed = PassAsVarargsParam(v);
        ASSERT_NE(passed, v);
        if (c.realKind == 0xFF) {
            EXPECT_EQ(passed->type, Std(c.ordinalSlot));
        } else {
            EXPECT_EQ(passed->type->real.subtype, c.realKind);
            EXPECT_EQ(passed->type->real.scale, 0);
        }
    }
    Node* unchanged[] = {Var("U0", Std(kStdInteger)), Var("U1", Std(kStdCurrency)), Var("U2", Scaled(kRealDouble, 0))};
    for (Node* v : unchanged) EXPECT_EQ(PassAsVarargsParam(v), v);
}

}  // namespace
