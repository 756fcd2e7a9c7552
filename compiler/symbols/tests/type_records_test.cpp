// Type records: ranges, sizes and alignment codes, the standard table of each target and the
// constructors' choices of size, alignment and links.

#include <cstring>

#include "compiler_fixture.h"
#include "memory.h"
#include "options.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Gives each test a unit named Main with its own standard types. Tests that only call plain
// calculations use TEST without this fixture.
class TypeRecordTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        // StartSymtab has to follow, since it makes the unit current and with it the table that
        // StdType reads.
        unit = NewUnit("Main");
        StartSymtab(unit);
    }
    UnitRecord* unit = nullptr;
};

// The mask has one bit for each integer type that can hold the value. Bits 0, 2, 4 and 6 stand for
// the signed types of 1, 2, 4 and 8 bytes, bits 1, 3 and 5 for the unsigned ones of 1, 2 and 4. So
// 128 loses bit 0 and gives 0xFE, while -1 keeps just the signed bits, 0x55. The rows sit on both
// sides of each limit.
TEST(TypeRanges, CalcRangeFollowsTheIntegerTypesAValueFits) {
    struct Case {
        std::int64_t v;
        std::uint16_t mask;
    } cases[] = {
        {0, 0xFF},
        {127, 0xFF},
        {128, 0xFE},
        {255, 0xFE},
        {256, 0xFC},
        {32767, 0xFC},
        {32768, 0xF8},
        {65535, 0xF8},
        {65536, 0xF0},
        {2147483647, 0xF0},
        {2147483648LL, 0xE0},
        {4294967295LL, 0xE0},
        {4294967296LL, 0x40},
        {INT64_MAX, 0x40},
        {-1, 0x55},
        {-128, 0x55},
        {-129, 0x54},
        {-32768, 0x54},
        {-32769, 0x50},
        {-2147483648LL, 0x50},
        {-2147483649LL, 0x40},
        {INT64_MIN, 0x40},
    };
    for (const Case& c : cases) EXPECT_EQ(CalcRange(c.v), c.mask) << c.v;
}

// The mask of a range is what the masks of its two bounds have in common, and the lowest bit left
// gives the size. For -1..255 that is 0x55 and 0xFE, leaving 0x54; its lowest bit is 2, the signed
// 2-byte type, so the size is 2.
TEST(TypeRanges, OrdTypeSizeTakesTheSmallestTypeOfTheMask) {
    struct Case {
        std::int64_t low, high;
        std::uint16_t mask;
        std::int32_t size;
    } cases[] = {
        {0, 255, 0xFE, 1},    {-1, 255, 0x54, 2},         {-128, 127, 0x55, 1},        {0, 65535, 0xF8, 2},
        {-1, 65535, 0x50, 4}, {0, 4294967295LL, 0xE0, 4}, {-1, 4294967295LL, 0x40, 8}, {0, 4294967296LL, 0x40, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalcRangeOf(c.low, c.high), c.mask) << c.low << ".." << c.high;
        EXPECT_EQ(OrdTypeSize(c.mask), c.size) << c.low << ".." << c.high;
    }
}

// The alignment of a size is the next power of two that is not smaller, and the code is its
// exponent: 9 gives 16 and code 4. A size of 0 counts as 1.
TEST(TypeAlignment, CodesAndAlignmentsOfSizes) {
    struct Case {
        std::int32_t size, alignment;
        std::uint8_t code;
    } cases[] = {
        {0, 1, 0},  {1, 1, 0},   {2, 2, 1},   {3, 4, 2},   {4, 4, 2},        {5, 8, 3},          {8, 8, 3},
        {9, 16, 4}, {16, 16, 4}, {17, 32, 5}, {33, 64, 6}, {1000, 1024, 10}, {32767, 32768, 15}, {32768, 32768, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlignmentOfSize(c.size), c.alignment) << c.size;
        EXPECT_EQ(AlignCodeOfSize(c.size), c.code) << c.size;
    }
    // The code is capped at 15. Rounding 100000 up to 131072 would call for 17, which does not fit
    // the four bits that the code has in a type's align field.
    EXPECT_EQ(AlignCodeOfSize(100000), 15);
    // This function takes an alignment that is a power of two already and not a size.
    EXPECT_EQ(EncodeAlignCode_Func(1), 0);
    EXPECT_EQ(EncodeAlignCode_Func(8), 3);
    EXPECT_EQ(EncodeAlignCode_Func(1 << 15), 15);
}

// The two last arguments are both limits, and the smaller one applies. Offset 5 with 8 and 4 goes
// up to 8, with 8 and 1 it stays at 5, and an offset that is aligned already, such as 16, does not
// move.
TEST(TypeAlignment, AlignOffsRoundsToTheSmallerPowerOfTwo) {
    EXPECT_EQ(AlignOffs(5, 8, 4), 8);
    EXPECT_EQ(AlignOffs(5, 8, 1), 5);
    EXPECT_EQ(AlignOffs(5, 8, 16), 8);
    EXPECT_EQ(AlignOffs(9, 2, 8), 10);
    EXPECT_EQ(AlignOffs(16, 8, 8), 16);
}

// The alignment byte holds the exponent in its low bits and 0x80 for a switch that is not 0, so a
// setting of 8 gives 0x83. The first half checks how the byte is made, the second how a record
// stores it.
TEST_F(TypeRecordTest, AlignInfoFollowsTheAlignSwitchAndOldLayout) {
    struct Case {
        std::uint8_t a, info;
    } cases[] = {{0, 0x00}, {1, 0x80}, {2, 0x81}, {4, 0x82}, {8, 0x83}, {16, 0x84}};
    for (const Case& c : cases) {
        compOptions.switches[0] = c.a;
        EXPECT_EQ(GetCurAlignInfo(), c.info) << int(c.a);
    }
    // This feature adds 0x40 to the byte, which turns 0x83 into 0xC3.
    compOptions.featureFlags |= 0x10000;
    compOptions.switches[0] = 8;
    EXPECT_EQ(GetCurAlignInfo(), 0xC3);
    // 3 is not a power of two and has no exponent, so the call aborts.
    compOptions.switches[0] = 3;
    EXPECT_EQ(Protected([] { GetCurAlignInfo(); }), 1);

    TypeRecord* rec = NewRecordType(nullptr);
    SetOrigAlignInfo(rec, 0x83, false);
    EXPECT_EQ(GetAlignInfo(rec), 0x83);
    // With true the exponent is dropped and 0x20 is set in its place, while the upper bits stay:
    // 0x83 becomes 0xA0 and 0xC3 becomes 0xE0.
    SetOrigAlignInfo(rec, 0x83, true);
    EXPECT_EQ(GetAlignInfo(rec), 0xA0);
    SetOrigAlignInfo(rec, 0xC3, true);
    EXPECT_EQ(GetAlignInfo(rec), 0xE0);
    // An integer type has no alignment byte of this kind, so asking for it is an internal error.
    EXPECT_EQ(Protected([] { GetAlignInfo(StdType(kStdInteger)); }), 1);

    compOptions.switches[0] = 0;
    EXPECT_EQ(GetMaxAlign(false), 1);
    compOptions.switches[0] = 8;
    EXPECT_EQ(GetMaxAlign(false), 8);
    // The argument true forces 1, although the switch still says 8.
    EXPECT_EQ(GetMaxAlign(true), 1);
}

// Checks the table that describes each form and the number of bytes that a record of that form
// takes. Code that copies or classifies types relies on both, so a new form has to be entered in
// each.
TEST(TypeForms, DescriptorTraitsAndRecordSizes) {
    for (int f : {8, 18, 20, 21, 25}) EXPECT_TRUE(typeDesc[f] & kTdStructured) << f;
    for (int f : {8, 18, 20}) EXPECT_TRUE(typeDesc[f] & kTdFragments) << f;
    for (int f : {1, 2, 3, 4, 5, 11}) EXPECT_TRUE(typeDesc[f] & kTdOrdinal) << f;
    for (int f : {6, 7, 8, 9, 10, 15, 16, 17, 18}) EXPECT_TRUE(typeDesc[f] & kTdPointerValue) << f;
    for (int f : {19, 20, 21, 27}) EXPECT_TRUE(typeDesc[f] & kTdAggregate) << f;
    // Counts how many forms have each of the five trait bits. The totals equal the lengths of the
    // lists above, so a form that gained a trait by mistake would show up here.
    int counts[5] = {};
    for (int f = 0; f < kFormCount; ++f)
        for (int b = 0; b < 5; ++b) counts[b] += (typeDesc[f] >> b) & 1;
    EXPECT_EQ(counts[0], 5);
    EXPECT_EQ(counts[1], 3);
    EXPECT_EQ(counts[2], 6);
    EXPECT_EQ(counts[3], 9);
    EXPECT_EQ(counts[4], 4);
    // A copy of a record takes all its form's fields and never more than the largest shape.
    EXPECT_GE(typeSizeOfForm[kFormEnum], static_cast<std::int32_t>(offsetof(TypeRecord, ord.declUnit) + sizeof(void*)));
    // Forms take different amounts of space, so a record made for a small form must not be treated
    // as one of a larger form.
    EXPECT_LT(typeSizeOfForm[kFormInteger], typeSizeOfForm[kFormEnum]);
    EXPECT_LT(typeSizeOfForm[kFormClass], typeSizeOfForm[kFormHelper]);
    for (int f = 0; f < kFormCount; ++f)
        EXPECT_LE(typeSizeOfForm[f], static_cast<std::int32_t>(sizeof(TypeRecord))) << f;
}

// One expected row of the standard type table. The code is the exponent of the alignment, and the
// mask is compared for ordinal types alone.
struct StdSlot {
    int slot;
    std::uint8_t form;
    std::int32_t size;
    std::uint8_t code;
    std::uint16_t mask;
};

#ifdef QX_TARGET_X86
// The native integers have the mask of the normal type of their size plus a bit of their own:
// 0x150 is Integer's 0x50 with 0x100, and 0x2E0 is Cardinal's 0xE0 with 0x200. Extended has its
// full 10 bytes on this target.
constexpr StdSlot kTargetSlots[] = {
    {kStdNativeInt, kFormInteger, 4, 2, 0x150},
    {kStdNativeUInt, kFormInteger, 4, 2, 0x2E0},
    {kStdExtended, kFormReal, 10, 3, 0},
    {kStdPointer, kFormPointer, 4, 2, 0},
};
// The text form is 138 bytes larger than the file form, and ANSI mode makes both 260 bytes
// smaller. The same differences hold for the other target.
constexpr std::int32_t kFile = 592, kText = 730, kAnsiFile = 332, kAnsiText = 470, kVariant = 16, kPtr = 4;
#else
// The native integers become 8 bytes wide and take the Int64 form, again with the extra bits:
// 0x140 is 0x40 with 0x100, and 0x280 is 0x80 with 0x200. Extended shrinks to 8 bytes here.
constexpr StdSlot kTargetSlots[] = {
    {kStdNativeInt, kFormInt64, 8, 3, 0x140},
    {kStdNativeUInt, kFormInt64, 8, 3, 0x280},
    {kStdExtended, kFormReal, 8, 3, 0},
    {kStdPointer, kFormPointer, 8, 3, 0},
};
// The file sizes are 24 bytes larger than their x86 counterparts, and variants grow from 16 to 24.
constexpr std::int32_t kFile = 616, kText = 754, kAnsiFile = 356, kAnsiText = 494, kVariant = 24, kPtr = 8;
#endif

// Compares the standard types with the rows common to both targets and then with those of the
// target being built, and finally checks how the types are linked to each other.
TEST_F(TypeRecordTest, StandardTableOfTheTarget) {
    const StdSlot common[] = {
        {kStdUntyped, kFormUntyped, 0, 0, 0},        {kStdBoolean, kFormBoolean, 1, 0, 0xFF},
        {kStdAnsiChar, kFormAnsiChar, 1, 0, 0xFE},   {kStdWideChar, kFormWideChar, 2, 1, 0xF8},
        {kStdPosShortInt, kFormInteger, 1, 0, 0xFF}, {kStdShortInt, kFormInteger, 1, 0, 0x55},
        {kStdByte, kFormInteger, 1, 0, 0xFE},        {kStdPosSmallInt, kFormInteger, 2, 1, 0xFC},
        {kStdSmallInt, kFormInteger, 2, 1, 0x54},    {kStdWord, kFormInteger, 2, 1, 0xF8},
        {kStdPosInteger, kFormInteger, 4, 2, 0xF0},  {kStdInteger, kFormInteger, 4, 2, 0x50},
        {kStdCardinal, kFormInteger, 4, 2, 0xE0},    {kStdInt64, kFormInt64, 8, 3, 0x40},
        {kStdUInt64, kFormInt64, 8, 3, 0x80},        {kStdUInt64NoMask, kFormInt64, 8, 3, 0},
        {kStdCurrency, kFormReal, 8, 2, 0},
    };
    auto check = [](const StdSlot& s) {
        const TypeRecord* t = StdType(s.slot);
        EXPECT_EQ(t->form, s.form) << s.slot;
        EXPECT_EQ(t->size, s.size) << s.slot;
        // The code takes the low four bits of align; the rest is masked off because it is not part
        // of it.
        EXPECT_EQ(t->align & 0x0F, s.code) << s.slot;
        if (typeDesc[t->form] & kTdOrdinal) {
            EXPECT_EQ(t->ord.rangeMask, s.mask) << s.slot;
        }
    };
    for (const StdSlot& s : common) check(s);
    for (const StdSlot& s : kTargetSlots) check(s);

    // The unit works on a copy whose links stay inside the copy.
    EXPECT_EQ(symtabState.stdTypes, unit->stdTypes);
    // The types must not be those of the global table, as a test or unit that changes one would
    // then change it for all units.
    EXPECT_NE(StdType(kStdInteger), &stdTypTab[kStdInteger]);
    EXPECT_EQ(HZFindPtr(StdType(kStdInteger)), unit->zone);
    // Integer types from PosShortInt to Integer share Integer as their base. The loop relies on
    // these slots being consecutive.
    for (int slot = kStdPosShortInt; slot <= kStdInteger; ++slot)
        EXPECT_EQ(StdType(slot)->ord.baseType, StdType(kStdInteger)) << slot;
    // These types are their own base, which ends a walk along the base links.
    for (int slot : {kStdBoolean, kStdCardinal, kStdInt64, kStdNativeUInt})
        EXPECT_EQ(StdType(slot)->ord.baseType, StdType(slot)) << slot;
    EXPECT_EQ(StdType(kStdPointer)->ptr.baseType, StdType(kStdUntyped));
#ifdef QX_TARGET_X86
    EXPECT_EQ(StdType(kStdExtended)->real.subtype, kRealExtended);
#else
    EXPECT_EQ(StdType(kStdExtended)->real.subtype, kRealDouble);
#endif
    // Currency is stored as a scaled 8-byte comp value, and its row above gives it alignment 4 and
    // not 8.
    EXPECT_EQ(StdType(kStdCurrency)->real.subtype, kRealComp);
    EXPECT_EQ(StdType(kStdCurrency)->real.scale, 1);
}

// Forms that are a pointer at run time take the pointer size of the target, whatever they refer
// to. A dynamic array of bytes is thus no smaller than a class reference.
TEST_F(TypeRecordTest, TargetSizesOfPointerFormsFilesAndVariants) {
    EXPECT_EQ(NewPointerType(StdType(kStdInteger), nullptr)->size, kPtr);
    EXPECT_EQ(NewProcedureType()->size, kPtr);
    EXPECT_EQ(NewAnsiStringType()->size, kPtr);
    EXPECT_EQ(NewClassRefType(nullptr)->size, kPtr);
    EXPECT_EQ(NewInterfaceType(nullptr)->size, kPtr);
    EXPECT_EQ(NewDynamicArrayType(StdType(kStdByte))->size, kPtr);
    EXPECT_EQ(NewVariantType(0)->size, kVariant);
    EXPECT_EQ(NewFileType(nullptr)->size, kFile);
    EXPECT_EQ(NewTextType()->size, kText);
    // The feature is read when the type is made, so the same constructors give the smaller sizes
    // from here on.
    compOptions.featureFlags |= kFeatureAnsiMode;
    EXPECT_EQ(NewFileType(nullptr)->size, kAnsiFile);
    EXPECT_EQ(NewTextType()->size, kAnsiText);
    // The dynamic array carries an inner array type for its contents, whose index is as wide as
    // the target's pointers.
    TypeRecord* dyn = NewDynamicArrayType(StdType(kStdByte));
    const TypeRecord* index = dyn->dyn.arrayType->arr.indexType;
#ifdef QX_TARGET_X86
    EXPECT_EQ(index->form, kFormInteger);
    EXPECT_EQ(index->size, 4);
#else
    EXPECT_EQ(index->form, kFormInt64);
    EXPECT_EQ(index->size, 8);
    EXPECT_EQ(index->ord.rangeMask, 0x40);
#endif
    // The length is not known at compile time, and -1 marks that, as it does for open arrays.
    EXPECT_EQ(dyn->dyn.arrayType->size, -1);
}

// The Z switch sets a lower limit for the size; the highest value can only raise it. With Z at 1,
// 300 needs 2 bytes and 70000 needs 4, while with Z at 4 even a highest value of 2 takes 4. A
// setting of 0 acts like 1 here.
TEST_F(TypeRecordTest, EnumerationSizeHonoursTheMinimumSize) {
    struct Case {
        std::uint8_t z;
        std::int64_t high;
        std::int32_t size;
        std::uint8_t code;
    } cases[] = {
        {1, 2, 1, 0}, {2, 2, 2, 1}, {4, 2, 4, 2}, {1, 300, 2, 1}, {4, 300, 4, 2}, {1, 70000, 4, 2}, {0, 2, 1, 0},
    };
    for (const Case& c : cases) {
        compOptions.switches['Z' - 'A'] = c.z;
        TypeRecord* e = NewEnumType(nullptr, 0, 0, c.high, nullptr);
        EXPECT_EQ(e->form, kFormEnum);
        EXPECT_EQ(e->size, c.size) << int(c.z) << " " << c.high;
        EXPECT_EQ(e->align & 0x0F, c.code) << int(c.z) << " " << c.high;
        EXPECT_EQ(e->ord.declUnit, unit);
        // An enumeration is its own base, in contrast to a subrange of it.
        EXPECT_EQ(e->ord.baseType, e);
    }
}

// The constructor walks the literal chain and gives the new type to as many symbols as the range
// has values.
TEST_F(TypeRecordTest, EnumerationLiteralsTakeTheType) {
    Symbol* a = NewSymbol(kSymConst, nullptr, "A");
    Symbol* b = NewSymbol(kSymConst, nullptr, "B");
    Symbol* c = NewSymbol(kSymConst, nullptr, "C");
    a->next = b;
    b->next = c;
    // The range 0..1 covers two literals, so A and B are typed and C, though linked behind them,
    // is left as it was.
    TypeRecord* e = NewEnumType(nullptr, 2, 0, 1, a);
    EXPECT_EQ(a->type, e);
    EXPECT_EQ(b->type, e);
    EXPECT_EQ(c->type, nullptr);
    EXPECT_EQ(e->ord.firstLiteral, a);
}

// An integer subrange shrinks to the smallest size that holds its bounds. Characters and
// enumerations keep the size of their base, even where the mask would allow a single byte.
TEST_F(TypeRecordTest, SubrangeSizes) {
    // Makes the enumeration 4 bytes wide, so that a subrange which wrongly shrank to 1 would be
    // noticed.
    compOptions.switches['Z' - 'A'] = 4;
    TypeRecord* en = NewEnumType(nullptr, 0, 0, 9, nullptr);
    struct Case {
        TypeRecord* base;
        std::int64_t low, high;
        std::uint8_t form;
        std::int32_t size;
        std::uint16_t mask;
    } cases[] = {
        {StdType(kStdInteger), 0, 255, kFormInteger, 1, 0xFE},
        {StdType(kStdInteger), -1, 255, kFormInteger, 2, 0x54},
        {StdType(kStdInteger), 0, 100000, kFormInteger, 4, 0xF0},
        {StdType(kStdInt64), 0, 10, kFormInt64, 1, 0xFF},
        {StdType(kStdWideChar), 65, 90, kFormWideChar, 2, 0xFF},
        {en, 2, 5, kFormEnum, 4, 0xFF},
    };
    for (const Case& c : cases) {
        TypeRecord* t = NewSubrangeType(c.base, c.low, c.high);
        EXPECT_EQ(t->form, c.form) << c.low << ".." << c.high;
        EXPECT_EQ(t->size, c.size) << c.low << ".." << c.high;
        EXPECT_EQ(t->ord.rangeMask, c.mask) << c.low << ".." << c.high;
    }
    TypeRecord* sub = NewSubrangeType(en, 1, 2);
    EXPECT_EQ(sub->ord.declUnit, unit);
    EXPECT_EQ(sub->ord.baseType, en);
    // The base is Integer and not Byte, because Byte itself has Integer as its base: the link
    // skips to the end and does not build a chain.
    EXPECT_EQ(NewSubrangeType(StdType(kStdByte), 1, 2)->ord.baseType, StdType(kStdInteger));
}

// Sets of 3 and of 5 to 7 bytes are widened to 4 and 8. The extra bytes go at the end: for bytes 2
// to 8 the size rises from 7 to 8 and the last byte from 8 to 9, while the first stays.
TEST_F(TypeRecordTest, SetSizesAreWidenedToMovableSizes) {
    struct Case {
        std::int32_t first, last, size, lastByte;
    } cases[] = {
        {0, 0, 1, 0}, {0, 1, 2, 1}, {0, 2, 4, 3}, {0, 3, 4, 3}, {0, 4, 8, 7},
        {0, 5, 8, 7}, {0, 6, 8, 7}, {2, 8, 8, 9}, {0, 7, 8, 7}, {0, 31, 32, 31},
    };
    for (const Case& c : cases) {
        TypeRecord* s = NewSetType(StdType(kStdByte), 32);
        // Note the order of the arguments: the last byte comes before the first.
        SetSetTypeSize(s, c.last, c.first);
        EXPECT_EQ(s->size, c.size) << c.first << ".." << c.last;
        EXPECT_EQ(s->set.lastByte, c.lastByte) << c.first << ".." << c.last;
        EXPECT_EQ(s->set.firstByte, c.first);
        EXPECT_EQ(s->align & 0x0F, AlignCodeOfSize(c.size));
    }
    TypeRecord* s = NewSetType(StdType(kStdByte), 32);
    EXPECT_EQ(s->set.firstByte, 0);
    EXPECT_EQ(s->set.lastByte, 31);
}

// Covers the choices that the constructors make by themselves, such as index types, element types
// and the -1 for sizes not known in advance.
TEST_F(TypeRecordTest, ConstructorsOfArraysRealsAndStrings) {
    TypeRecord* idx = NewIndexType(StdType(kStdInteger), 1, 10);
    // Unlike a subrange, the index type 1..10 keeps the 4 bytes of Integer.
    EXPECT_EQ(idx->size, 4);
    EXPECT_EQ(idx->ord.baseType, StdType(kStdInteger));
    TypeRecord* arr = NewArrayType(idx, StdType(kStdSmallInt), 10);
    EXPECT_EQ(arr->form, kFormArray);
    // Ten elements of 2 bytes. The alignment comes from the element and not from the total of 20.
    EXPECT_EQ(arr->size, 20);
    EXPECT_EQ(arr->align & 0x0F, 1);
    TypeRecord* open = NewOpenArray(StdType(kStdWord));
    EXPECT_EQ(open->size, -1);
    EXPECT_EQ(open->arr.indexType->ord.low, 0);
    // Bounds of 0..-1 describe an empty index range. The mask stays Integer's 0x50 and is not
    // worked out from these bounds, which would give 0x55.
    EXPECT_EQ(open->arr.indexType->ord.high, -1);
    EXPECT_EQ(open->arr.indexType->ord.rangeMask, 0x50);

    // The 10-byte real is aligned to 8, where the general rule for sizes would give 16.
    EXPECT_EQ(NewRealType(kRealExtended, 10, 0)->align & 0x0F, 3);
    EXPECT_EQ(NewRealType(kRealSingle, 4, 0)->align & 0x0F, 2);

    TypeRecord* ss = NewStringType(256);
    EXPECT_EQ(ss->form, kFormShortString);
    EXPECT_EQ(ss->arr.indexType, StdType(kStdByte));
    EXPECT_EQ(ss->arr.elementType, StdType(kStdAnsiChar));
    EXPECT_EQ(NewOpenString(StdType(kStdAnsiChar))->size, -1);
    TypeRecord* us = NewUnicodeStringType();
    EXPECT_EQ(us->form, kFormUnicodeString);
    EXPECT_EQ(us->arr.elementType, StdType(kStdWideChar));
    EXPECT_EQ(us->arr.indexType->ord.low, 1);
    // A range of 1..0 is empty too, but it starts at 1, as string positions do.
    EXPECT_EQ(us->arr.indexType->ord.high, 0);
    EXPECT_EQ(NewAnsiStringType()->arr.elementType, StdType(kStdAnsiChar));
    // A negative size is refused with an internal error, while other sizes are taken as given.
    EXPECT_EQ(Protected([] { NewVoidType(-1); }), 1);
    EXPECT_EQ(NewVoidType(12)->size, 12);
}

// Pointer arithmetic needs both the feature and a target with a known element size. The setting is
// fixed when the type is made, so a pointer type made earlier is not affected.
TEST_F(TypeRecordTest, PointerMathOnlyForTypedPointersUnderTheSwitch) {
    EXPECT_EQ(NewPointerType(StdType(kStdByte), nullptr)->ptr.pointerMath, 0);
    compOptions.featureFlags |= 0x4000;
    EXPECT_EQ(NewPointerType(StdType(kStdByte), nullptr)->ptr.pointerMath, 1);
    EXPECT_EQ(NewPointerType(StdType(kStdUntyped), nullptr)->ptr.pointerMath, 0);
}

// Classes and objects get their method table symbol together with the type. Its name is a dot
// followed by the type's name, and its type is a class reference that leads back to the class.
TEST_F(TypeRecordTest, ClassesObjectsAndTheirMethodTables) {
    compOptions.switches['M' - 'A'] = 3;
    Symbol* ts = NewSymbol(kSymType, nullptr, "TFoo");
    TypeRecord* cls = NewInstanceType(ts);
    EXPECT_EQ(cls->form, kFormClass);
    EXPECT_EQ(cls->rttiFlag, 1u);
    // Both fields start at -1, which is distinct from a valid offset of 0.
    EXPECT_EQ(cls->st.cls.vmtOffset, -1);
    EXPECT_EQ(cls->st.cls.nextDynamic, -1);
    EXPECT_EQ(cls->st.cls.classFlags, 0x21u);
    EXPECT_EQ(cls->st.declUnit, unit);
    ASSERT_NE(cls->st.memberTable, nullptr);
    Symbol* vmt = cls->st.cls.vmtSym;
    ASSERT_NE(vmt, nullptr);
    EXPECT_STREQ(vmt->name, ".TFoo");
    EXPECT_EQ(vmt->kind, kSymClassVmt);
    EXPECT_EQ(vmt->type->form, kFormClassRef);
    EXPECT_EQ(vmt->type->ref.classType, cls);
    EXPECT_EQ(vmt->type->size, kPtr);

    compOptions.switches['M' - 'A'] = 0;
    TypeRecord* obj = NewObjectType(nullptr);
    EXPECT_EQ(obj->form, kFormObject);
    EXPECT_EQ(obj->st.cls.classFlags, 0u);
    // Without a type symbol there is no name to add, so just the dot remains.
    EXPECT_STREQ(obj->st.cls.vmtSym->name, ".");

    // The counter is compared with its earlier value because it is shared, and other types may
    // have advanced it before.
    std::int32_t before = helperSequence;
    TypeRecord* helper = NewHelperType(nullptr);
    EXPECT_EQ(helper->form, kFormHelper);
    EXPECT_EQ(helperSequence, before + 1);
    TypeRecord* rec = NewRecordType(nullptr);
    // The newest record carries a stamp one below the counter, so the counter holds the next
    // number to give out.
    EXPECT_EQ(rec->st.stamp, static_cast<std::uint32_t>(helperSequence - 1));
    EXPECT_EQ(rec->st.rttiVisibility, compOptions.rttiDefaults);
}

// Checks instances of generic types, their parameters and the lists of type arguments.
TEST_F(TypeRecordTest, GenericTypesAndTypeLists) {
    TypeRecord* rec = NewRecordType(nullptr);
    TypeList* args = NewTypeList(StdType(kStdInteger));
    args->next = NewTypeList(StdType(kStdByte));
    TypeRecord* inst = NewGenericInstType(rec, args);
    // An instance of a generic record has the provisional size 1, while that of a generic class
    // has the pointer size, since a class variable is a reference.
    EXPECT_EQ(inst->size, 1);
    EXPECT_EQ(inst->gen.genericType, rec);
    EXPECT_EQ(inst->inst.instUnit, unit);
    EXPECT_EQ(NewGenericInstType(NewInstanceType(nullptr), nullptr)->size, kPtr);
    EXPECT_EQ(CountTypeList(args), 2);
    TypeList* copy = CloneTypeList(args);
    ASSERT_EQ(CountTypeList(copy), 2);
    // The list nodes are new but the types they lead to are shared, so relinking one list does not
    // disturb the other.
    EXPECT_NE(copy, args);
    EXPECT_EQ(copy->type, StdType(kStdInteger));
    EXPECT_EQ(copy->next->type, StdType(kStdByte));
    TypeRecord* param = NewGenericParamType(nullptr, rec, nullptr);
    EXPECT_EQ(param->form, kFormTypeParam);
    EXPECT_EQ(param->size, 1);
    // A type parameter has size 1 as well, yet it is aligned like a pointer.
    EXPECT_EQ(param->align & 0x0F, StdType(kStdPointer)->align & 0x0F);
    EXPECT_EQ(param->param.owner, rec);
}

// The error type has an ordinary integer form, so code that looks at the form of a faulty type
// finds a valid one. Both error symbols lead to this same record, which can therefore be
// recognised by its address.
TEST_F(TypeRecordTest, ErrorTypeIsAnIntegerTypeNamedByTheErrorSymbol) {
    ASSERT_NE(errorType, nullptr);
    EXPECT_EQ(errorType->form, kFormInteger);
    EXPECT_EQ(errTypSym.type, errorType);
    EXPECT_EQ(errorSymbol.type, errorType);
}

}  // namespace
