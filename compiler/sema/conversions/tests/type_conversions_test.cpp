// Casts, integer narrowing, range checks of constants and other values, character narrowing and
// widening through the compiler's ANSI code page, and set rebasing.

#include <gmock/gmock.h>

#include <cstring>

#include "constant_expressions.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "expression_services.h"
#include "options.h"
#include "primitives_fixture.h"
#include "set_constructors.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These tests call the primitive conversions on hand-built trees and check whether a node was
// changed in place, wrapped or rebuilt, mostly by its numeric kind, where 29 is a field cast and
// 174 a conversion. Errors() gives the message texts gathered since host.messages was last
// cleared, so the order of calls matters. Protected runs a call that may break off and gives 0
// when it ran to its end. Tests change global switches, a feature bit and the ANSI code page,
// which TearDown sets to fixed values for the next test.
class TypeConversionTest : public PrimitivesTest {
protected:
    void TearDown() override {
        compOptions.switches['Q' - 'A'] = 0;
        compOptions.switches['R' - 'A'] = 0;
        // Clears just the bit that the character test sets and leaves the other feature flags
        // alone.
        compOptions.featureFlags &= ~0x2000u;
        _ansistr_codepage = 0;
        PrimitivesTest::TearDown();
    }
    // A field cast of the type at offset 0 over the leaf.
    static bool IsFieldCastOf(Node* n, Node* leaf, TypeRecord* t) {
        // A field cast keeps its operand in op2 and its byte offset in ivalue. A null node counts
        // as no match.
        return n && n->kind == 29 && n->op2 == leaf && n->ivalue == 0 && n->type == t;
    }
};

// The low byte of a sum depends only on the low bytes of its operands: 300 + 5 = 305 gives 49, and
// so does 44 + 5. An unmarked addition can thus be computed as Byte. A marked one must keep its
// full width for the overflow check, so it is wrapped in a conversion.
TEST_F(TypeConversionTest, NarrowingAnAdditionToByteDependsOnTheOverflowMark) {
    TypeRecord* integer = Std(kStdInteger);
    TypeRecord* byte = Std(kStdByte);
    Node* i = Var("I", integer);
    Node* j = Var("J", integer);

    Node* sum = NarrowOrd(Op(42, integer, i, j), byte);
    EXPECT_EQ(sum->kind, 42);
    EXPECT_EQ(sum->type, byte);
    EXPECT_TRUE(IsFieldCastOf(sum->op1, i, byte));
    EXPECT_TRUE(IsFieldCastOf(sum->op2, j, byte));

    Node* checked = Checked(42, integer, i, j);
    Node* converted = NarrowOrd(checked, byte);
    EXPECT_EQ(converted->kind, 174);
    EXPECT_EQ(converted->type, byte);
    EXPECT_EQ(converted->op1, checked);
    // The marked addition must stay as it was, with its type and operands untouched.
    EXPECT_EQ(checked->type, integer);
    EXPECT_EQ(checked->op1, i);
}

// The low 32 bits of these operations depend only on the low 32 bits of the operands, so the
// operands are reinterpreted as Integer and the 64-bit operation is replaced by its 32-bit
// counterpart.
TEST_F(TypeConversionTest, A64BitOperationNarrowedTo32BitsBecomesItsTwin) {
    TypeRecord* int64 = Std(kStdInt64);
    TypeRecord* integer = Std(kStdInteger);
    Node* a = Var("A", int64);
    Node* b = Var("B", int64);
    for (std::uint8_t kind : {70, 71, 72, 75, 76, 77}) {
        SCOPED_TRACE(kind);
        Node* n = NarrowOrd(Op(kind, int64, a, b), integer);
        // The twins lie 28 apart: 70 becomes 42 and 77 becomes 49. The negation below follows the
        // same distance, 92 to 64.
        EXPECT_EQ(n->kind, kind - 28);
        EXPECT_EQ(n->type, integer);
        EXPECT_TRUE(IsFieldCastOf(n->op1, a, integer));
        EXPECT_TRUE(IsFieldCastOf(n->op2, b, integer));
    }
    Node* negated = NarrowOrd(Op(92, int64, a), integer);
    EXPECT_EQ(negated->kind, 64);
    EXPECT_TRUE(IsFieldCastOf(negated->op1, a, integer));
    // An and of 64-bit values never narrows to more than 32 bits.
    EXPECT_NE(Protected([&] { NarrowOrd(Op(75, int64, a, b), int64); }), 0);
}

// With a constant count of 3, the low byte of the shifted value needs only the low byte of I, so
// the shift can run as Byte.
TEST_F(TypeConversionTest, AShiftNarrowsOnlyByAConstantCountBelowTheWidth) {
    TypeRecord* integer = Std(kStdInteger);
    TypeRecord* byte = Std(kStdByte);
    Node* i = Var("I", integer);
    Node* j = Var("J", integer);

    Node* by3 = NarrowOrd(Op(50, integer, i, Int(3)), byte);
    EXPECT_EQ(by3->kind, 50);
    EXPECT_EQ(by3->type, byte);
    EXPECT_TRUE(IsFieldCastOf(by3->op1, i, byte));

    // A count of 8 reaches the width of Byte, and J's value is unknown. In both cases the shift
    // stays an Integer operation and only its result is converted.
    for (Node* count : {Int(8), j}) {
        Node* shift = Op(50, integer, i, count);
        Node* n = NarrowOrd(shift, byte);
        EXPECT_EQ(n->kind, 174);
        EXPECT_EQ(n->op1, shift);
        EXPECT_EQ(shift->type, integer);
    }
    // Both rules apply here: the 64-bit shift 78 becomes its 32-bit twin 50, and the count 3 is
    // below 8.
    Node* wide = NarrowOrd(Op(78, Std(kStdInt64), Var("W", Std(kStdInt64)), Int(3)), byte);
    EXPECT_EQ(wide->kind, 50);
}

// The outcome is not symmetric for values of equal width: -1 to Cardinal is an error, while
// 4294967295 to Integer only warns. 255 and -128 are the last values still inside their ranges and
// stay silent.
TEST_F(TypeConversionTest, ConstantsOutsideTheDestinationRange) {
    struct Case {
        const char* name;
        // Rows hold a function, not a node, so the constant is built only when its row runs.
        Node* (*make)();
        int destination;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"Integer -1 to Cardinal",
         [] { return Int(-1); },
         kStdCardinal,
         {"E1012 Constant expression violates subrange bounds"}},
        {"Cardinal 4294967295 to Integer",
         [] { return Card(4294967295u); },
         kStdInteger,
         {"W1012 Constant expression violates subrange bounds"}},
        {"Integer 300 to Byte",
         [] { return Int(300); },
         kStdByte,
         {"E1012 Constant expression violates subrange bounds"}},
        {"Int64 2^32 to Integer",
         [] { return Long(std::int64_t{1} << 32); },
         kStdInteger,
         {"E1012 Constant expression violates subrange bounds"}},
        {"Integer 255 to Byte", [] { return Int(255); }, kStdByte, {}},
        {"Integer -128 to ShortInt", [] { return Int(-128); }, kStdShortInt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        Node* e = c.make();
        Node* result = nullptr;
        EXPECT_EQ(Protected([&] { result = CheckBounds(e, Std(c.destination)); }), 0);
        // Even a constant out of range comes back as the same node; the message is the only sign
        // of failure.
        EXPECT_EQ(result, e);
        EXPECT_EQ(Errors(), c.reports);
    }
}

// Index 0 gets its own message, E2157, while -3 falls under the general E1012.
TEST_F(TypeConversionTest, IndexZeroIntoAStringIndexAndCodeInsight) {
    // An index range from 1 without upper bound, as long strings and open arrays have.
    TypeRecord* index = NewStringIndex();
    EXPECT_EQ(Protected([&] { CheckBounds(Int(0), index); }), 0);
    EXPECT_THAT(Errors(), ElementsAre("E2157 Element 0 inaccessible - use 'Length' or 'SetLength'"));
    host.messages.clear();
    EXPECT_EQ(Protected([&] { CheckBounds(Int(-3), index); }), 0);
    EXPECT_THAT(Errors(), ElementsAre("E1012 Constant expression violates subrange bounds"));
    host.messages.clear();
    Node* five = Int(5);
    EXPECT_EQ(CheckBounds(five, index), five);
    // Code insight rejects a candidate silently.
    EXPECT_EQ(TamblorCheckBounds(Int(0), index), nullptr);
    // CheckBounds reports E1012 for this same pair; here the null result alone tells the caller.
    EXPECT_EQ(TamblorCheckBounds(Int(-1), Std(kStdCardinal)), nullptr);
    EXPECT_THAT(Errors(), IsEmpty());
}

// Without R the variable is returned as it is and only a warning tells of the risk: W1072 for a
// smaller destination, W1071 for equal size with another sign. SmallInt to Integer loses nothing
// and stays silent.
TEST_F(TypeConversionTest, OtherValuesWarnAndGetARangeCheckUnderR) {
    msgOptions.warnStates[71] = msgOptions.warnStates[72] = 1;  // off by default
    Node* i = Var("I", Std(kStdInteger));
    Node* s = Var("S", Std(kStdSmallInt));
    EXPECT_EQ(CheckBounds(i, Std(kStdByte)), i);
    EXPECT_EQ(CheckBounds(i, Std(kStdCardinal)), i);
    EXPECT_EQ(CheckBounds(s, Std(kStdInteger)), s);
    EXPECT_THAT(Errors(),
                ElementsAre("W1072 Implicit conversion may lose significant digits from 'signed 32-bit integer' to "
                            "'unsigned 8-bit integer'",
                            "W1071 Implicit integer cast with potential data loss from 'signed 32-bit integer' to "
                            "'unsigned 32-bit integer'"));
    host.messages.clear();
    // In this mode a variable is passed over, even though the same pair warned above.
    EXPECT_EQ(CheckBoundsProper(i, Std(kStdByte), kBoundsConstantsOnly), i);
    EXPECT_THAT(Errors(), IsEmpty());

    compOptions.switches['R' - 'A'] = 1;
    Node* checked = CheckBounds(i, Std(kStdByte));
    // Under R, node 188 takes the destination type and keeps the unchecked value as its operand.
    EXPECT_EQ(checked->kind, 188);
    EXPECT_EQ(checked->type, Std(kStdByte));
    EXPECT_EQ(checked->op1, i);
    EXPECT_EQ(checked->valueFlags, kValYields);
}

// Each call gives back the result type it was handed. Only the pair of Int64 and UInt64 warns; two
// signed types do not, nor does a pair with the error type.
TEST_F(TypeConversionTest, SignedWithUnsigned64Warns) {
    TypeRecord* mixed = Std(kStdUInt64NoMask);
    EXPECT_EQ(CheckIntMaxCore(mixed, Std(kStdInt64), Std(kStdUInt64)), mixed);
    EXPECT_EQ(CheckIntMaxCore(Std(kStdInt64), Std(kStdInt64), Std(kStdInteger)), Std(kStdInt64));
    EXPECT_EQ(CheckIntMaxCore(mixed, errorType, Std(kStdUInt64)), mixed);
    EXPECT_THAT(Errors(), ElementsAre("W1073 Combining signed type and unsigned 64-bit type - treated as an "
                                      "unsigned type"));
}

TEST_F(TypeConversionTest, CharactersGoThroughTheAnsiCodePage) {
    _ansistr_codepage = 1252;
    // Code page 1252 has the euro sign U+20AC at 0x80. The constant node itself is changed, so its
    // type and value are checked on the same pointer.
    Node* euro = Of(Std(kStdWideChar), 0x20AC);
    EXPECT_EQ(Cast(euro, Std(kStdAnsiChar)), euro);
    EXPECT_EQ(euro->type, Std(kStdAnsiChar));
    EXPECT_EQ(euro->ivalue, 0x80);
    EXPECT_THAT(Errors(), IsEmpty());

    char16_t cjk = 0x4E00;
    // U+4E00 has no place in 1252. The expected byte is taken from the conversion routine at run
    // time, so the test does not fix which substitute is used.
    AnsiStringVal* substitute = ToAnsiString(&cjk, 1, 1252);
    // Keeps length - 1 below from wrapping around on an empty result.
    ASSERT_GT(substitute->length, 0u);
    Node* n = NarrowChar(Of(Std(kStdWideChar), 0x4E00), Std(kStdAnsiChar));
    EXPECT_EQ(n->ivalue, static_cast<std::uint8_t>(substitute->text[substitute->length - 1]));
    EXPECT_THAT(Errors(), ElementsAre("W1061 Narrowing given WideChar constant (#$4E00) to AnsiChar lost information"));

    host.messages.clear();
    // The way back: 0x80 under 1252 widens to U+20AC, not to U+0080.
    Node* widened = Cast(Of(Std(kStdAnsiChar), 0x80), Std(kStdWideChar));
    EXPECT_EQ(widened->type, Std(kStdWideChar));
    EXPECT_EQ(widened->ivalue, 0x20AC);
    // A lead byte of a double-byte code page is no character of its own.
    _ansistr_codepage = 932;
    WidenChar(Of(Std(kStdAnsiChar), 0x81), Std(kStdWideChar));
    EXPECT_THAT(Errors(), ElementsAre("W1063 Widening given AnsiChar constant (#$81) to WideChar lost information"));

    host.messages.clear();
    compOptions.featureFlags |= 0x2000;  // {$COMPATIBLELITERALS ON}
    // Page 932 is still set, yet with the feature bit 0xE9 keeps its number and no loss is
    // reported.
    EXPECT_EQ(NarrowChar(Of(Std(kStdWideChar), 0xE9), Std(kStdAnsiChar))->ivalue, 0xE9);
    EXPECT_THAT(Errors(), IsEmpty());
}

// Casting a constant among ordinals and pointers returns the same node with a new type, so the
// caller's node changes too.
TEST_F(TypeConversionTest, ConstantsAreRetypedInPlace) {
    TypeRecord* pointer = Std(kStdPointer);
    Node* zero = Int(0);
    EXPECT_EQ(Cast(zero, pointer), zero);
    EXPECT_EQ(zero->type, pointer);
    // A type of more than 4 bytes keeps its constant in an 8-byte cell behind value; smaller ones
    // use ivalue.
    if (pointer->size > 4) {
        EXPECT_EQ(zero->value, nullptr);  // a null cell reads as 0
    }
    // Has to hold for either pointer size.
    EXPECT_TRUE(IsNilValue(zero));

    Node* minusOne = Int(-1);
    EXPECT_EQ(Cast(minusOne, pointer), minusOne);
    if (pointer->size > 4) {
        ASSERT_NE(minusOne->value, nullptr);
        EXPECT_EQ(*static_cast<std::int64_t*>(minusOne->value), -1);
        // Holds the same 32 bits as -1, but Cardinal is unsigned and is extended with zeros,
        // whereas Integer -1 was extended with its sign.
        Node* card = Card(0xFFFFFFFFu);
        Cast(card, pointer);
        EXPECT_EQ(*static_cast<std::int64_t*>(card->value), 0xFFFFFFFFll);
    }
    Node* ch = Of(Std(kStdAnsiChar), 0x41);
    EXPECT_EQ(Cast(ch, Std(kStdByte)), ch);
    EXPECT_EQ(ch->type, Std(kStdByte));
    Node* big = Int(0x1234);
    EXPECT_EQ(Cast(big, Std(kStdByte)), big);
    // 0x1234 is cut to its low byte.
    EXPECT_EQ(static_cast<std::int32_t>(big->ivalue), 0x34);

    // Int64 and Boolean are converted: the value may change its representation.
    Node* wide = Cast(Int(-1), Std(kStdInt64));
    EXPECT_EQ(wide->type, Std(kStdInt64));
    EXPECT_EQ(GetInt64Value(wide), -1);
    // Boolean is kept out of plain retyping, so 5 goes through a conversion node that folds back
    // to a constant.
    Node* flag = Cast(Int(5), Std(kStdBoolean));
    EXPECT_EQ(flag->kind, kNodeConst);
    EXPECT_EQ(flag->type, Std(kStdBoolean));
}

TEST_F(TypeConversionTest, MemoryReinterpretedOrConverted) {
    msgOptions.warnStates[48] = 1;  // off by default
    TypeRecord* rec = Record("TRec");
    // Equal sizes do not prevent the warning; for records the form alone brings W1048.
    rec->size = 4;
    TypeRecord* other = Record("TOther");
    other->size = 4;
    Node* r = Var("R", rec);
    Node* asOther = MakeFieldCast(r, other);
    EXPECT_EQ(asOther->kind, 29);
    EXPECT_EQ(asOther->op2, r);
    EXPECT_TRUE(asOther->valueFlags & kValYields);
    EXPECT_THAT(Errors(), ElementsAre("W1048 Unsafe typecast of 'TRec' to 'TOther'"));

    host.messages.clear();
    TypeRecord* base = Class("TBase");
    TypeRecord* derived = Class("TDerived", base);
    Node* c = Var("C", derived);
    // Related classes are reinterpreted without a warning.
    EXPECT_EQ(MakeFieldCast(c, base)->kind, 29);
    EXPECT_THAT(Errors(), IsEmpty());
    // A class reference and a pointer share their memory form, so both directions are field casts.
    EXPECT_EQ(Cast(Var("Obj", base), Std(kStdPointer))->kind, 29);
    EXPECT_EQ(Cast(Var("Ptr", Std(kStdPointer)), base)->kind, 29);

    TypeRecord* integer = Std(kStdInteger);
    Node* i = Var("I", integer);
    // An integer and a real differ in representation, so this needs a conversion node and not a
    // second look at the same memory.
    Node* real = Cast(i, Std(kStdExtended));
    EXPECT_EQ(real->kind, 174);
    EXPECT_EQ(real->op1, i);
    EXPECT_EQ(real->valueFlags, kValYields);
    // A widening conversion takes another type of its kind in place.
    Node* widened = MakeCastExpr(Var("Small", Std(kStdSmallInt)), integer);
    // SmallInt to Integer only widens, so the existing node becomes Cardinal and no second one is
    // stacked on it.
    EXPECT_EQ(Cast(widened, Std(kStdCardinal)), widened);
    EXPECT_EQ(widened->type, Std(kStdCardinal));
    // ... but not a Windows-style Boolean made a Boolean: that conversion normalises the value.
    TypeRecord* longBool = NewOrdRecord();
    InitLongBoolType(longBool);
    Node* normalised = MakeCastExpr(Var("WinBool", NewWindowsBoolType(4, 0x50)), longBool);
    Node* asInteger = Cast(normalised, integer);
    EXPECT_NE(asInteger, normalised);
    EXPECT_EQ(asInteger->op1, normalised);
    // Retyping the inner node would lose the step that normalises the value, so it must keep its
    // type.
    EXPECT_EQ(normalised->type, longBool);
    // SmallInt is smaller than the Integer operand. This conversion drops bits and must stay
    // beneath the new one.
    Node* narrowing = MakeCastExpr(i, Std(kStdSmallInt));
    EXPECT_EQ(Cast(narrowing, Std(kStdWord))->kind, 174);
    EXPECT_NE(Cast(narrowing, Std(kStdWord)), narrowing);
}

TEST_F(TypeConversionTest, SetsAreRebasedToANarrowerRangeAndConvertedToAWiderOne) {
    TypeRecord* all = MakeSetType(Std(kStdByte));  // set of 0..255
    TypeRecord* upper = MakeSetType(NewSubrangeType(Std(kStdInteger), 8, 15));
    TypeRecord* wide = MakeSetType(NewSubrangeType(Std(kStdInteger), 0, 31));
    // Element 8 is bit 0 of byte 1, so a set of 8..15 begins at byte 1 of the full image.
    ASSERT_EQ(upper->set.firstByte, 1);

    Node* v = Var("V", all);
    // The narrower set already lies inside V: it is the part at byte offset 1, reached by a field
    // cast without any conversion.
    Node* narrowed = CastSet(v, upper);
    EXPECT_EQ(narrowed->kind, 29);
    EXPECT_EQ(narrowed->ivalue, 1);
    EXPECT_EQ(narrowed->type, upper);
    EXPECT_EQ(CastSet(v, all), v);

    Node* u = Var("U", upper);
    // U has no storage for elements 0..7 or 16..31, so reinterpreting would read past it; a
    // conversion is needed.
    Node* widened = CastSet(u, wide);
    EXPECT_EQ(widened->kind, 174);
    EXPECT_EQ(widened->op1, u);

    // A constant of 8..15 seen as 0..31: byte 1 still holds element 9.
    Node* constant = MakeEmptySet(upper);
    auto* image = static_cast<std::uint8_t*>(constant->value);
    // Bit 1 of byte 1 stands for element 1 * 8 + 1 = 9.
    image[1] = 0x02;
    // The value of a set constant points at the byte named by firstByte, so the pointer moves on
    // by one.
    constant->value = image + 1;
    Node* converted = CastSet(constant, wide);
    ASSERT_EQ(converted->kind, kNodeConst);
    ASSERT_EQ(converted->type, wide);
    const auto* bytes = static_cast<const std::uint8_t*>(converted->value);
    // Byte numbers are absolute and the stored image starts at firstByte, hence the subtraction.
    EXPECT_EQ(bytes[1 - wide->set.firstByte], 0x02);

    // Rebasing a union narrows both sides.
    Node* both = Op(144, all, Var("A", all), Var("B", all));
    // Bits of a union do not affect one another, so each operand can be rebased to offset 1 before
    // joining.
    Node* rebased = NarrowSet(both, upper);
    EXPECT_EQ(rebased->type, upper);
    EXPECT_EQ(rebased->op1->kind, 29);
    EXPECT_EQ(rebased->op2->ivalue, 1);
    // A value that is no set is a caller's mistake and breaks the call off instead of giving a
    // node.
    EXPECT_NE(Protected([&] { CastSet(Var("I", Std(kStdInteger)), upper); }), 0);
}

}  // namespace
