// The shared anonymous types of a unit: System names of the standard records and anonymous
// reals, structural matching through the hash chains, and the order of entry.

#include <gtest/gtest.h>

#include <string>

#include "common_anonymous_types.h"
#include "hash_map.h"
#include "lookup_fixture.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_clone_fixture.h"
#include "type_records.h"
#include "lookup_services.h"
#include "unit.h"

namespace {

// Enters anonymous types as the shared ones of the current unit and checks which record a later,
// equal type is answered with. The fixture fills a System unit with one record for each run-time
// type name, then opens Main, which uses it; lookups run from Main. Standard records and plain
// reals are answered by System name, other types through hash chains that EnterCommonAnonymousType
// fills. The second argument of FindCommonAnonymousType decides whether pointers and arrays may
// match. The map and the list of entered types live in symtabState and start afresh with a new
// unit.
class CommonAnonTypesTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        // System has to be open while its types are declared, and Main is opened after them so
        // that it is the current unit when a test starts.
        sys = OpenUnit("System");
        systemUnit = sys;
        // Each System type is a record of its own, so the answer tells which name was asked for.
        for (const char* n : kRunTimeTypeNames) DeclareType(n, NewRecordType(nullptr));
        main = OpenUnit("Main");
        Uses(sys);
    }
    void TearDown() override {
        // systemUnit points to a unit opened by this fixture, so it is cleared before the base
        // class tears down.
        systemUnit = nullptr;
        LookupTest::TearDown();
    }

    // The type the current unit sees under a System name.
    TypeRecord* System(const char* name) {
        // Expected records are fetched through the import, as Main sees them, and not taken from
        // the declarations in System. A name that is not found gives null.
        Symbol* s = ImportFromSystem(HashName(name), name);
        return s ? s->type : nullptr;
    }

    TypeRecord* Subrange(std::int64_t low, std::int64_t high) {
        // Each call makes a new record, so when a lookup returns an earlier one, the match was
        // made on structure and not on the address.
        return NewSubrangeType(StdType(kStdInteger), low, high);
    }

    UnitRecord* sys = nullptr;
    UnitRecord* main = nullptr;
};

TEST_F(CommonAnonTypesTest, StandardRecordsStandForTheirSystemTypes) {
    // The position in this table is the slot number, so its order must follow the slots. Null
    // marks the slots without a System type (0, 4, 7 and 10); slots 14 and 17 both stand for
    // UInt64.
    const char* expected[kStdTypeCount] = {
        nullptr,  "Boolean",   "AnsiChar",   "WideChar", nullptr,    "ShortInt", "Byte",
        nullptr,  "SmallInt",  "Word",       nullptr,    "Integer",  "Cardinal", "Int64",
        "UInt64", "NativeInt", "NativeUInt", "UInt64",   "Extended", "Currency", "Pointer",
    };
    for (int slot = 0; slot < kStdTypeCount; ++slot) {
        SCOPED_TRACE(slot);
        TypeRecord* found = FindCommonAnonymousType(StdType(slot), 1);
        if (expected[slot]) {
            // Without this check, a name that System lacks would compare null with null and pass.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found, System(expected[slot]));
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
    // A standard record is never entered into the chains: an equal anonymous 0..127 stays apart.
    EXPECT_EQ(FindCommonAnonymousType(Subrange(0, 127), 1), nullptr);
}

TEST_F(CommonAnonTypesTest, AnAddressInsideAStandardRecordIsAnInternalError) {
    // The address lies within the storage of a standard record but is not the start of one, so it
    // can be neither a standard type nor an ordinary record.
    auto* inside = reinterpret_cast<TypeRecord*>(reinterpret_cast<char*>(StdType(kStdByte)) + 8);
    // Protected returns a non-zero value when the error ends the call, which lets the test go on
    // and look at the message.
    EXPECT_NE(Protected([&] { FindCommonAnonymousType(inside, 1); }), 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().text.find("G2473"), std::string::npos) << host.messages.back().text;
}

TEST_F(CommonAnonTypesTest, AnonymousRealsStandForTheSystemTypeOfTheirKind) {
    // Kind and scale together choose the name: Comp with scale 1 is Currency, while the kind
    // kRealCurrency is answered with Extended. Double with scale 2 and Comp with scale 4 have no
    // System type.
    struct Case {
        std::uint8_t kind;
        std::int16_t scale;
        const char* name;  // null: not replaced
    } cases[] = {
        {kReal48, 0, "Real48"},         {kRealSingle, 0, "Single"}, {kRealDouble, 0, "Double"},
        {kRealComp, 0, "Comp"},         {kRealComp, 1, "Currency"}, {kRealExtended, 0, "Extended"},
        {kRealCurrency, 0, "Extended"}, {kRealDouble, 2, nullptr},  {kRealComp, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.scale));
        // The size is 8 for every kind, even Real48 and Single, so the answers below differ by
        // kind and scale alone.
        TypeRecord* real = NewRealType(c.kind, 8, c.scale);
        TypeRecord* found = FindCommonAnonymousType(real, 1);
        if (c.name) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found, System(c.name));
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
}

TEST_F(CommonAnonTypesTest, StructurallyEqualAnonymousTypesShareTheEnteredRecord) {
    TypeRecord* byteRange = Subrange(0, 255);
    EXPECT_EQ(FindCommonAnonymousType(byteRange, 1), nullptr);
    EnterCommonAnonymousType(byteRange);
    EXPECT_EQ(FindCommonAnonymousType(Subrange(0, 255), 1), byteRange);
    EXPECT_EQ(FindCommonAnonymousType(Subrange(0, 255), 0), byteRange);
    EXPECT_EQ(FindCommonAnonymousType(Subrange(0, 254), 1), nullptr);
    EXPECT_EQ(FindCommonAnonymousType(Subrange(1, 255), 1), nullptr);

    // The hash of a set takes in the address of its base type, so the equal set below is built
    // over the same byteRange record and not over another 0..255.
    TypeRecord* set = NewSetType(byteRange, 32);
    EnterCommonAnonymousType(set);
    EXPECT_EQ(FindCommonAnonymousType(NewSetType(byteRange, 32), 1), set);
    EXPECT_EQ(FindCommonAnonymousType(NewSetType(Subrange(0, 254), 32), 1), nullptr);

    TypeRecord* file = NewFileType(byteRange);
    EnterCommonAnonymousType(file);
    EXPECT_EQ(FindCommonAnonymousType(NewFileType(byteRange), 1), file);

    // A Double with scale 2 has no System type to stand for it, so a hit here can come only from
    // the entered record.
    TypeRecord* real = NewRealType(kRealDouble, 8, 2);
    EnterCommonAnonymousType(real);
    EXPECT_EQ(FindCommonAnonymousType(NewRealType(kRealDouble, 8, 2), 1), real);
    EXPECT_EQ(FindCommonAnonymousType(NewRealType(kRealDouble, 8, 3), 1), nullptr);

    // A named type is never replaced by a shared record.
    TypeRecord* named = Subrange(0, 255);
    // The bounds equal those of byteRange, which is already in the chain, so it is the declared
    // name that keeps this record from being replaced.
    DeclareType("TSmall", named);
    EXPECT_EQ(FindCommonAnonymousType(named, 1), nullptr);

    // Records are shared only by identity.
    TypeRecord* rec = NewRecordType(nullptr);
    EnterCommonAnonymousType(rec);
    // The same record finds itself, but another empty record does not match it, even with 0 as the
    // second argument.
    EXPECT_EQ(FindCommonAnonymousType(rec, 1), rec);
    EXPECT_EQ(FindCommonAnonymousType(NewRecordType(nullptr), 0), nullptr);
}

TEST_F(CommonAnonTypesTest, EnumerationsMatchOnlyWithTheSameConstantsAndFlags) {
    Symbol* red = NewSymbol(kSymConst, nullptr, "Red");
    Symbol* blue = NewSymbol(kSymConst, nullptr, "Blue");
    TypeRecord* colours = NewEnumType(nullptr, 2, 0, 1, red);
    EnterCommonAnonymousType(colours);
    // The first constant is the same symbol in both enumerations. With blue the bounds 0..1 are
    // still equal, yet the types stay apart.
    EXPECT_EQ(FindCommonAnonymousType(NewEnumType(nullptr, 2, 0, 1, red), 1), colours);
    EXPECT_EQ(FindCommonAnonymousType(NewEnumType(nullptr, 2, 0, 1, blue), 1), nullptr);
    TypeRecord* scoped = NewEnumType(nullptr, 2, 0, 1, red);
    // Constants and bounds equal those of colours, so only the flag tells the two apart.
    scoped->ord.enumFlags = 1;
    EXPECT_EQ(FindCommonAnonymousType(scoped, 1), nullptr);
}

TEST_F(CommonAnonTypesTest, PointersAndArraysAreMatchedOnlyForFreshClones) {
    TypeRecord* pointer = NewPointerType(StdType(kStdInteger), nullptr);
    TypeRecord* array = NewArrayType(Subrange(0, 9), StdType(kStdInteger), 10);
    EnterCommonAnonymousType(pointer);
    EnterCommonAnonymousType(array);
    TypeRecord* otherPointer = NewPointerType(StdType(kStdInteger), nullptr);
    // The index record of the first array is used again, so the two arrays differ in nothing but
    // their own address and the second argument alone decides the results below.
    TypeRecord* otherArray = NewArrayType(array->arr.indexType, StdType(kStdInteger), 10);
    EXPECT_EQ(FindCommonAnonymousType(otherPointer, 1), nullptr);
    EXPECT_EQ(FindCommonAnonymousType(otherArray, 1), nullptr);
    EXPECT_EQ(FindCommonAnonymousType(otherPointer, 0), pointer);
    EXPECT_EQ(FindCommonAnonymousType(otherArray, 0), array);
    // Passing 0 admits pointers to the search but does not loosen the comparison: the target type
    // must still agree.
    EXPECT_EQ(FindCommonAnonymousType(NewPointerType(StdType(kStdByte), nullptr), 0), nullptr);
}

TEST_F(CommonAnonTypesTest, TheNewestEqualTypeComesFirstAndTheChainKeepsItsHead) {
    TypeRecord* first = Subrange(0, 255);
    EnterCommonAnonymousType(first);
    std::uint32_t hash = HashCommonAnonymousType(first);
    // The map is keyed by the hash itself, widened to pointer size, so types with equal hashes
    // share one entry and one chain.
    void* key = reinterpret_cast<void*>(static_cast<std::uintptr_t>(hash));
    void* head = HashMap_Find(symtabState.commonAnonMap, hash, key);
    ASSERT_NE(head, nullptr);
    TypeRecord* second = Subrange(0, 255);
    EnterCommonAnonymousType(second);
    // The second entry changes which record is found first, but the pointer held by the map stays
    // the same.
    EXPECT_EQ(HashMap_Find(symtabState.commonAnonMap, hash, key), head);
    EXPECT_EQ(FindCommonAnonymousType(Subrange(0, 255), 1), second);
    // The chain is walked from its newest entry, so even the older record is answered by it.
    EXPECT_EQ(FindCommonAnonymousType(first, 1), second);
    ASSERT_NE(symtabState.commonAnonTypes, nullptr);
    // Besides the chains there is a plain list of all entered types, newest first and ended by
    // null. Entering does not drop duplicates: both equal subranges are in it.
    EXPECT_EQ(symtabState.commonAnonTypes->type, second);
    ASSERT_NE(symtabState.commonAnonTypes->next, nullptr);
    EXPECT_EQ(symtabState.commonAnonTypes->next->type, first);
    EXPECT_EQ(symtabState.commonAnonTypes->next->next, nullptr);
}

TEST_F(CommonAnonTypesTest, SharingLastsForOneUnit) {
    EnterCommonAnonymousType(Subrange(0, 255));
    OpenUnit("Other");
    // Opening a unit empties the list, and the lookup below shows that the hash chains no longer
    // answer either.
    EXPECT_EQ(symtabState.commonAnonTypes, nullptr);
    EXPECT_EQ(FindCommonAnonymousType(Subrange(0, 255), 1), nullptr);
}

TEST_F(CommonAnonTypesTest, HashFollowsTheStructuralFormulas) {
    TypeRecord* range = Subrange(0, 255);
    // Each step multiplies and adds modulo 2^32. With h as the start value, 0..255 gives 385 * h +
    // 2805 plus the range mask; for -1..1 the low bound enters as 0xFFFFFFFF, which gives 385 * h
    // - 66 plus the mask.
    std::uint32_t h = kFormInteger * 3u;
    EXPECT_EQ(HashCommonAnonymousType(range), ((h * 5 + 0) * 7 + 255) * 11 + range->ord.rangeMask);
    TypeRecord* negative = Subrange(-1, 1);
    EXPECT_EQ(HashCommonAnonymousType(negative), ((h * 5 + 0xFFFFFFFFu) * 7 + 1) * 11 + negative->ord.rangeMask);
    TypeRecord* real = NewRealType(kRealComp, 8, 4);
    EXPECT_EQ(HashCommonAnonymousType(real), (kFormReal * 3u * 5 + kRealComp) * 7 + 4);
    EXPECT_EQ(HashCommonAnonymousType(NewTextType()), kFormText * 3u);
    TypeRecord* set = NewSetType(range, 32);
    // Only the lower 32 bits of the base type's address go into the hash, so its value for a set
    // differs from run to run.
    auto low32 = [](const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); };
    EXPECT_EQ(HashCommonAnonymousType(set),
              ((kFormSet * 3u * 5 + low32(range)) * 7 + static_cast<std::uint32_t>(set->set.firstByte)) * 11 +
                  static_cast<std::uint32_t>(set->set.lastByte));
}

}  // namespace
