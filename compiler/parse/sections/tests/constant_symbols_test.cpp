// Values of true constants: the type and the unit-lived value each form of value gives.

#include <gmock/gmock.h>

#include <cstring>

#include "constant_expressions.h"
#include "constant_symbols.h"
#include "constant_values.h"
#include "declaration_fixture.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

using ::testing::ElementsAre;

class ConstantSymbolsTest : public DeclarationTest {
protected:
    Symbol* Const(const char* name) { return Declare(kSymConst, name, nullptr, 0); }
    // The constant set from the folded text, with the expression arena reset afterwards so that
    // nothing the constant keeps may live there.
    Symbol* ConstFrom(const char* name, const std::string& text) {
        Symbol* c = Const(name);
        Node* n = Constant(text);
        EXPECT_EQ(Protected([&] { SetSymToConst(c, n); }), 0);
        return c;
    }
    static bool InUnitZone(std::uint64_t value) {
        return GetUnitOf(reinterpret_cast<void*>(static_cast<std::uintptr_t>(value))) != nullptr;
    }
};

TEST_F(ConstantSymbolsTest, RealsGetTheStandardExtendedType) {
    Symbol* c = ConstFrom("Half", "1.5");
    EXPECT_EQ(c->type, StdType(kStdExtended));
    ASSERT_TRUE(InUnitZone(c->value));
    long double v = 0;
    std::memcpy(&v, reinterpret_cast<void*>(static_cast<std::uintptr_t>(c->value)), 10);
    EXPECT_EQ(v, 1.5L);
}

TEST_F(ConstantSymbolsTest, ScaledRealsWithinRangeGetTheCurrencyType) {
    std::uint8_t bytes[16] = {};
    long double value = 2.5L;
    std::memcpy(bytes, &value, 10);
    Symbol* c = Const("Price");
    SetSymToConst(c, MakeFloatConst(NewRealType(kRealCurrency, 8, 1), bytes));
    EXPECT_EQ(c->type, StdType(kStdCurrency));
    value = 1e30L;
    std::memcpy(bytes, &value, 10);
    Symbol* huge = Const("Huge");
    SetSymToConst(huge, MakeFloatConst(NewRealType(kRealCurrency, 8, 1), bytes));
    EXPECT_EQ(huge->type, StdType(kStdExtended));
}

TEST_F(ConstantSymbolsTest, Int64ValuesLiveInAnEightByteBlock) {
    Symbol* c = ConstFrom("Big", "$123456789A");
    EXPECT_EQ(c->type->form, kFormInt64);
    ASSERT_TRUE(InUnitZone(c->value));
    EXPECT_EQ(*reinterpret_cast<std::int64_t*>(static_cast<std::uintptr_t>(c->value)), 0x123456789ALL);
    // A folded constant reads it back.
    EXPECT_EQ(GetInt64Value(Constant("Big + 1")), 0x123456789BLL);
}

TEST_F(ConstantSymbolsTest, SmallOrdinalsStayInline) {
    Symbol* c = ConstFrom("Minus", "-7");
    EXPECT_EQ(c->type->form, kFormInteger);
    EXPECT_EQ(static_cast<std::int32_t>(c->value), -7);
    EXPECT_EQ(GetInt64Value(Constant("Minus * 2")), -14);
}

TEST_F(ConstantSymbolsTest, SetConstantsKeepAUnitLocalSetType) {
    decLevel = 1;
    TypeRecord* setType = NewSetType(StdType(kStdByte), 32);
    Node* value = MakeEmptySet(setType);
    static_cast<std::uint8_t*>(value->value)[3] = 0x81;
    decLevel = 0;
    Symbol* c = Const("Bits");
    SetSymToConst(c, value);
    EXPECT_EQ(c->type->form, kFormSet);
    EXPECT_NE(c->type, setType);
    EXPECT_EQ(c->type->typeSym, nullptr);
    EXPECT_EQ(c->type->size, 32);
    ASSERT_TRUE(InUnitZone(c->value));
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(c->value))[3], 0x81);
}

TEST_F(ConstantSymbolsTest, ShortStringsGetANewShortStringTypeOfTheirSize) {
    Node* value = MakeShortStringConst("abc", 3);
    ASSERT_EQ(value->type->form, kFormShortString);
    ASSERT_EQ(value->type->size, 4);
    Symbol* c = Const("Abc");
    SetSymToConst(c, value);
    EXPECT_EQ(c->type->form, kFormShortString);
    EXPECT_EQ(c->type->size, 4);
    EXPECT_NE(c->type, value->type);
    ASSERT_TRUE(InUnitZone(c->value));
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(static_cast<std::uintptr_t>(c->value)),
                          "\x03"
                          "abc",
                          4),
              0);
}

TEST_F(ConstantSymbolsTest, UndeclaredNamesReportOnceAndGiveTheErrorType) {
    Symbol* c = ConstFrom("Bad", "Nowhere");
    EXPECT_EQ(c->type, errorType);
    EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'Nowhere'"));
    ClearMultipleMessageSupressionCache();
    Symbol* untyped = Const("Untyped");
    SetSymToConst(untyped, MakeConstNode(StdType(kStdUntyped), nullptr));
    EXPECT_EQ(untyped->type, errorType);
    EXPECT_EQ(Errors().back(), "E2003 Undeclared identifier: 'Untyped'");
}

TEST_F(ConstantSymbolsTest, GuidConstantsKeepTheirSixteenBytes) {
    Symbol* guid = TrySymLookupEx(HashName("TGUID"), "TGUID", nullptr);
    ASSERT_NE(guid, nullptr);
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    void* cell = ExprAllocAlignedZ(16);
    std::memcpy(cell, bytes, 16);
    Symbol* c = Const("Id");
    SetSymToConst(c, MakeConstNode(guid->type, cell));
    EXPECT_EQ(c->type, guid->type);
    ASSERT_TRUE(InUnitZone(c->value));
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(static_cast<std::uintptr_t>(c->value)), bytes, 16), 0);
}

TEST_F(ConstantSymbolsTest, GenericValuesWaitForTheirInstances) {
    static Symbol* recorded = nullptr;
    recordGenericConstExpr = [](Symbol*, Symbol* constant, Node*) { recorded = constant; };
    Node* pending = MakeConstNode(StdType(kStdInteger), nullptr);
    pending->valueFlags = 0;
    pending->ivalue = 99;
    Symbol* c = Const("Later");
    SetGenericConstExpr(nullptr, c, pending);
    EXPECT_EQ(recorded, c);
    EXPECT_EQ(c->type->form, kFormInteger);
    EXPECT_EQ(c->value, 0u);
    Symbol* now = Const("Now");
    SetGenericConstExpr(nullptr, now, MakeIntConst(StdType(kStdInteger), 5));
    EXPECT_EQ(now->value, 5u);
    recordGenericConstExpr = nullptr;
}

}  // namespace
