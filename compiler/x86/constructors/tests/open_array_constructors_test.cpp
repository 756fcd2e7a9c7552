// Open-array constructors: a list of literals is one pooled constant block, a list with other
// elements a frame temporary with one store per element, prefilled from the literals' block when
// there are enough of them; and the analysis the temporaries pass shares.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "array_constructors.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "constant_values.h"
#include "constant_operands.h"
#include "locations.h"
#include "node_dispatch.h"
#include "pooled_constants.h"
#include "real_types.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class OpenArrayConstructorsTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        X86InitCodeGen();
        StartRoutine();
    }
    Node* List(const std::vector<Node*>& items) {
        Node* cells = nullptr;
        for (auto it = items.rbegin(); it != items.rend(); ++it) cells = MakeArgNode(*it, cells);
        return cells;
    }
    Node* Constructor(TypeRecord* element, const std::vector<Node*>& items) {
        TypeRecord* index = NewSubrangeType(Std(kStdInteger), 0, static_cast<std::int64_t>(items.size()) - 1);
        TypeRecord* array = NewArrayType(index, element, static_cast<std::int32_t>(items.size()));
        Node* n = MakeOp(kNodeListLiteral, array, List(items), nullptr);
        n->valueFlags = kValYields;
        SetNeed(n, TrsAtLeastOneGReg(0));
        return n;
    }
    std::string Code() { return HexOf(Emitted()); }
    int PoolEntries() {
        int count = 0;
        for (x86::PooledConst* e = x86::constPool.head; e; e = e->next) ++count;
        return count;
    }
};

// The analysis over element lists of every valid element type, and the element types it refuses.
TEST_F(OpenArrayConstructorsTest, LiteralCountsAndTheInitialDataRule) {
    Symbol* x = Global("X", Std(kStdInteger));
    const struct {
        const char* what;
        std::vector<Node*> items;
        int literals, others, before, after, useData;
    } rows[] = {
        {"three literals", {Int(1), Int(2), Int(3)}, 3, 0, 0, 0, 1},
        {"two literals", {Int(1), Int(2)}, 2, 0, 0, 0, 0},
        {"one other between", {Int(1), SymNode(x), Int(3)}, 2, 1, 0, 0, 0},
        {"others around", {SymNode(x), Int(1), Int(2), Int(3), Int(4), SymNode(x)}, 4, 2, 1, 1, 1},
        {"others only", {SymNode(x), SymNode(x)}, 0, 2, 2, 0, 0},
    };
    for (const auto& row : rows) {
        ArrayConstructorInfo info{};
        x86::ArrayConstructorCountLiterals(&info, Std(kStdInteger), List(row.items));
        EXPECT_EQ(info.valid, 1) << row.what;
        EXPECT_EQ(info.elementSize, 4) << row.what;
        EXPECT_EQ(info.elementCount, row.literals + row.others) << row.what;
        EXPECT_EQ(info.literalCount, row.literals) << row.what;
        EXPECT_EQ(info.otherCount, row.others) << row.what;
        EXPECT_EQ(info.literalBytes, 4 * row.literals) << row.what;
        EXPECT_EQ(info.otherBytes, 4 * row.others) << row.what;
        EXPECT_EQ(info.othersBeforeFirstLiteral, row.before) << row.what;
        EXPECT_EQ(info.elementsAfterLastLiteral, row.after) << row.what;
        EXPECT_EQ(x86::ShouldUseArrayConstructorInitialData(&info), row.useData) << row.what;
    }
    // Four one-byte literals are worth a block though they take only 4 bytes.
    ArrayConstructorInfo bytes{};
    x86::ArrayConstructorCountLiterals(
        &bytes, Std(kStdByte),
        List({Int(1, Std(kStdByte)), Int(2, Std(kStdByte)), Int(3, Std(kStdByte)), Int(4, Std(kStdByte))}));
    EXPECT_EQ(x86::ShouldUseArrayConstructorInitialData(&bytes), 1);
    TypeRecord* refused[] = {Std(kStdPointer), MakeRealTypeEx(kRealExtended, 0), MakeRealTypeEx(kReal48, 0),
                             MakeRealTypeEx(kRealComp, 0), NewAnsiStringType()};
    for (TypeRecord* t : refused) {
        ArrayConstructorInfo info{};
        info.valid = 1;
        x86::ArrayConstructorCountLiterals(&info, t, List({Int(1)}));
        EXPECT_EQ(info.valid, 0) << static_cast<int>(t->form);
        EXPECT_EQ(x86::ShouldUseArrayConstructorInitialData(&info), 0);
    }
    ArrayConstructorInfo dbl{};
    x86::ArrayConstructorCountLiterals(&dbl, MakeRealTypeEx(kRealDouble, 0), List({Int(1)}));
    EXPECT_EQ(dbl.valid, 1);
}

// The block holds each literal at its index in the element's width (Int64 in 8 bytes, a Double
// converted) and zero where the other elements go; its allocation is rounded to 4 bytes.
TEST_F(OpenArrayConstructorsTest, InitialDataBlocks) {
    Symbol* x = Global("X", Std(kStdInteger));
    TypeRecord* word = Std(kStdWord);
    Node* words =
        x86::BuildArrayConstructorInitialData(nullptr, word, List({Int(0x1234, word), SymNode(x), Int(0xBEEF, word)}));
    ASSERT_TRUE(words);
    EXPECT_TRUE(IsConstNode(words));
    const auto* w = static_cast<const std::uint8_t*>(words->value);
    EXPECT_EQ(HexOf(Bytes(w, w + 8)), "34 12 00 00 EF BE 00 00");
    Node* longs =
        x86::BuildArrayConstructorInitialData(nullptr, Std(kStdInt64), List({Int64(-2), Int64(0x123456789ll)}));
    const auto* l = static_cast<const std::uint8_t*>(longs->value);
    EXPECT_EQ(HexOf(Bytes(l, l + 16)), "FE FF FF FF FF FF FF FF 89 67 45 23 01 00 00 00");
    long double one = 1.5L;
    std::uint8_t ext[10];
    std::memcpy(ext, &one, 10);
    TypeRecord* dbl = MakeRealTypeEx(kRealDouble, 0);
    Node* reals = x86::BuildArrayConstructorInitialData(nullptr, dbl, List({MakeFloatConst(dbl, ext)}));
    double back = 0;
    std::memcpy(&back, reals->value, 8);
    EXPECT_EQ(back, 1.5);
}

// [1, 2, 3] is one 12-byte constant and no code; [1, X, 3] three stores into a temporary; and
// [1, 2, 3, 4, X] a copy of the block and the one store of X.
TEST_F(OpenArrayConstructorsTest, ConstantBlockElementStoresAndPrefill) {
    Symbol* x = Global("X", Std(kStdInteger));
    Node* constant = Constructor(Std(kStdInteger), {Int(1), Int(2), Int(3)});
    GenNode(constant, cg.allRegs);
    EXPECT_EQ(Code(), "");
    EXPECT_EQ(LocOf(constant), kLocAbs);
    ASSERT_EQ(PoolEntries(), 1);
    EXPECT_EQ(x86::constPool.head->size, 12);
    const auto* bytes = static_cast<const std::uint8_t*>(x86::constPool.head->node->value);
    EXPECT_EQ(HexOf(Bytes(bytes, bytes + 12)), "01 00 00 00 02 00 00 00 03 00 00 00");

    Restart();
    Mark();
    Node* mixed = Constructor(Std(kStdInteger), {Int(1), SymNode(x), Int(3)});
    GenNode(mixed, cg.allRegs);
    EXPECT_EQ(LocOf(mixed), kLocFrame);
    std::int32_t t = DispOf(mixed);
    auto disp = [&](std::int32_t d) {
        char text[8];
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(t + d)));
        return std::string(text);
    };
    EXPECT_EQ(Code(), "C7 45 " + disp(0) + " 01 00 00 00 A1 00 00 00 00 89 45 " + disp(4) + " C7 45 " + disp(8) +
                          " 03 00 00 00");
    EXPECT_EQ(PoolEntries(), 0);

    Restart();
    Mark();
    Node* prefilled = Constructor(Std(kStdInteger), {Int(1), Int(2), Int(3), Int(4), SymNode(x)});
    GenNode(prefilled, cg.allRegs);
    t = DispOf(prefilled);
    ASSERT_EQ(PoolEntries(), 1);
    EXPECT_EQ(x86::constPool.head->size, 20);
    std::string code = Code();
    // The block's five dwords copied into the temporary, then X stored at the last element alone.
    EXPECT_EQ(code, "BE 00 00 00 00 8D 7D " + disp(0) + " A5 A5 A5 A5 A5 A1 00 00 00 00 89 45 " + disp(16));
}

// An array of const of a string literal, an Integer and an Int64: each record's value (the
// literal's pooled address, the Integer itself, the Int64's address) with type codes 11, 0 and 16
// at offset 4; the records 8 bytes apart.
TEST_F(OpenArrayConstructorsTest, ArrayOfConstRecordsCarryTheirTypeCodes) {
    Resume(sys);
    TypeRecord* varRec = Record("TVarRec");
    varRec->size = 8;
    Resume(mainUnit);
    Restart();
    Mark();
    Symbol* i = Global("I", Std(kStdInteger));
    Symbol* q = Global("Q", Std(kStdInt64));
    Node* n = Constructor(varRec, {MakeAnsiStringConst("abc", 3), SymNode(i), SymNode(q)});
    GenNode(n, cg.allRegs);
    ASSERT_EQ(LocOf(n), kLocFrame);
    EXPECT_EQ(NodeSize(n), 24);
    std::int32_t t = DispOf(n);
    auto at = [&](std::int32_t d) {
        char text[8];
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(t + d)));
        return std::string(text);
    };
    // MOV EAX, offset 'abc' (its characters behind the pooled header); MOV [t], EAX; MOV byte [t+4], 11; MOV EAX, [I];
    // MOV [t+8], EAX; MOV byte [t+12], 0; MOV [t+16], offset Q; MOV byte [t+20], 16.
    EXPECT_EQ(Code(), "B8 0C 00 00 00 89 45 " + at(0) + " C6 45 " + at(4) + " 0B A1 00 00 00 00 89 45 " + at(8) +
                          " C6 45 " + at(12) + " 00 C7 45 " + at(16) + " 00 00 00 00 C6 45 " + at(20) + " 10");
    bool qByAddress = false;
    for (const Fix& f : EmittedFixes()) qByAddress = qByAddress || f.target == q;
    EXPECT_TRUE(qByAddress);
}

// The type codes of the other element types, and which of them go by address.
TEST_F(OpenArrayConstructorsTest, VarRecTypeCodes) {
    TypeRecord* foo = Class("TFoo");
    const struct {
        TypeRecord* type;
        int code;
        bool byAddress;
    } rows[] = {
        {Std(kStdBoolean), 1, false},
        {Std(kStdAnsiChar), 2, false},
        {MakeRealTypeEx(kRealExtended, 0), 3, true},
        {Std(kStdCurrency), 12, true},
        {NewStringType(256), 4, true},
        {Std(kStdPointer), 5, false},
        {NewPointerType(Std(kStdAnsiChar), nullptr), 6, false},
        {NewPointerType(Std(kStdWideChar), nullptr), 10, false},
        {foo, 7, false},
        {NewClassRefType(foo), 8, false},
        {Std(kStdWideChar), 9, false},
        {NewInterfaceType(nullptr), 14, false},
        {NewWideStringType(), 15, false},
        {NewUnicodeStringType(), 17, false},
    };
    for (const auto& row : rows) {
        bool byAddress = !row.byAddress;
        EXPECT_EQ(x86::VarRecTypeCode(row.type, &byAddress), row.code) << static_cast<int>(row.type->form);
        EXPECT_EQ(byAddress, row.byAddress) << row.code;
    }
}

}  // namespace
