// Type-replace maps in their three forms: the first replacement of a key winning, chains stored
// resolved, outer maps blocking and answering, canonical keys, the records as passed through
// enterRec, the slots the walks call, and the caller's list a map writes into.

#include <gmock/gmock.h>

#include <string>

#include "type_replace_fixture.h"
#include "memory.h"
#include "pointer_containers.h"
#include "symbol.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"

namespace {

enum class MapForm { kHashed, kOwnList, kOverList };

std::string FormName(MapForm form) {
    switch (form) {
        case MapForm::kHashed: return "hashed";
        case MapForm::kOwnList: return "own list";
        case MapForm::kOverList: return "over a list";
    }
    return "";
}

class TypeReplaceMapTest : public TypeReplaceTest {
protected:
    // Initialises map in place in the form; callerList receives the records of the third form.
    void Init(TRMap* map, MapForm form) {
        callerList = nullptr;
        switch (form) {
            case MapForm::kHashed: TRMapInitHash(map, &UnitTempAllocator); break;
            case MapForm::kOwnList: TRMapInitNoHash(map, &UnitTempAllocator); break;
            case MapForm::kOverList: TRMapInitForList(map, &UnitTempAllocator, &callerList); break;
        }
    }
    static constexpr MapForm kForms[] = {MapForm::kHashed, MapForm::kOwnList, MapForm::kOverList};

    TypeReplaceList* callerList = nullptr;
};

TEST_F(TypeReplaceMapTest, EveryFormKeepsTheFirstReplacementAndResolvesChains) {
    for (MapForm form : kForms) {
        const std::string name = FormName(form);
        TRMap map;
        Init(&map, form);
        EXPECT_EQ(map.allocator, &UnitTempAllocator) << name;
        EXPECT_EQ(map.ownerAllocator, &UnitTempAllocator) << name;
        EXPECT_EQ(map.outer, nullptr) << name;
        EXPECT_EQ(map.enter(&map, T, T), nullptr) << name;
        EXPECT_EQ(map.enter(&map, T, CopyOf(T)), nullptr) << name;
        EXPECT_EQ(map.findRec(&map, T), nullptr) << name;

        TypeReplaceRec* first = map.enter(&map, T, U);
        ASSERT_NE(first, nullptr) << name;
        EXPECT_EQ(map.enter(&map, T, V), nullptr) << name;
        EXPECT_EQ(TRMapReplaceType(&map, T), U) << name;
        // Entering null removes; then the new replacement gets in.
        EXPECT_EQ(map.enter(&map, T, nullptr), nullptr) << name;
        EXPECT_EQ(map.findRec(&map, T), nullptr) << name;
        map.enter(&map, T, V);
        EXPECT_EQ(TRMapReplaceType(&map, T), V) << name;

        // A -> T after T -> V stores A -> V; T -> A afterwards is blocked by T's record.
        TypeRecord* A = Named(("A" + std::to_string(static_cast<int>(form))).c_str());
        TypeReplaceRec* chained = map.enter(&map, A, T);
        ASSERT_NE(chained, nullptr) << name;
        EXPECT_EQ(chained->newType, V) << name;
        EXPECT_EQ(map.findType(&map, A), V) << name;
    }
}

TEST_F(TypeReplaceMapTest, TheFormsKeepTheirRecordsWhereTheySay) {
    TRMap hashed;
    Init(&hashed, MapForm::kHashed);
    EXPECT_EQ(hashed.list, nullptr);
    ASSERT_NE(hashed.hash, nullptr);
    TypeReplaceRec* h = hashed.enter(&hashed, CopyOf(T), U);
    EXPECT_EQ(FindInPtrHashedMap(hashed.hash, T), h);
    EXPECT_EQ(h->oldType, T);
    EXPECT_EQ(hashed.ownList, nullptr);

    TRMap own;
    Init(&own, MapForm::kOwnList);
    EXPECT_EQ(own.list, &own.ownList);
    EXPECT_EQ(own.hash, nullptr);
    TypeReplaceRec* o1 = own.enter(&own, T, U);
    TypeReplaceRec* o2 = own.enter(&own, U, V);
    EXPECT_EQ(own.ownList, o2);
    EXPECT_EQ(o2->next, o1);

    // Over the caller's list, which sees the records after the map is done with.
    TypeReplaceList* mine = nullptr;
    EnterTypeReplaceList(&mine, V, T);
    TRMap over;
    TRMapInitForList(&over, &UnitTempAllocator, &mine);
    EXPECT_EQ(over.list, &mine);
    // The list's own record blocks V.
    EXPECT_EQ(over.enter(&over, V, U), nullptr);
    TypeReplaceRec* added = over.enter(&over, U, T);
    TRMapFinalize(&over);
    EXPECT_EQ(mine, added);
    EXPECT_EQ(FindNewType(mine, U), T);
    EXPECT_EQ(FindNewType(mine, V), T);

    // A replacement the map does not map is stored as passed by the hashed form and as its
    // canonical type by the list forms.
    TypeRecord* copyOfV = CopyOf(V);
    EXPECT_EQ(hashed.enter(&hashed, Named("H"), copyOfV)->newType, copyOfV);
    EXPECT_EQ(own.enter(&own, Named("L"), copyOfV)->newType, V);

    TRMap* allocated = nullptr;
    TRMap* returned = AllocTRMapHash(&UnitTempAllocator, &allocated);
    EXPECT_EQ(returned, allocated);
    ASSERT_NE(allocated, nullptr);
    EXPECT_NE(allocated->hash, nullptr);
    EXPECT_EQ(allocated->enter, &TRMapEnterOrg);
}

TEST_F(TypeReplaceMapTest, AKeyOfAnOuterMapBlocksTheInnerAndIsFoundThroughIt) {
    for (MapForm outerForm : kForms)
        for (MapForm innerForm : {MapForm::kHashed, MapForm::kOwnList}) {
            const std::string name = FormName(outerForm) + " around " + FormName(innerForm);
            TRMap outer;
            Init(&outer, outerForm);
            TRMap inner;
            if (innerForm == MapForm::kHashed)
                TRMapInitHash(&inner, &UnitTempAllocator);
            else
                TRMapInitNoHash(&inner, &UnitTempAllocator);
            inner.outer = &outer;
            TypeReplaceRec* rec = outer.enter(&outer, T, U);
            EXPECT_EQ(inner.enter(&inner, T, V), nullptr) << name;
            EXPECT_EQ(inner.findRec(&inner, CopyOf(T)), rec) << name;
            EXPECT_EQ(TRMapReplaceType(&inner, T), U) << name;
            // An inner record's replacement is resolved through the outer map.
            TypeReplaceRec* chained = inner.enter(&inner, V, T);
            ASSERT_NE(chained, nullptr) << name;
            EXPECT_EQ(chained->newType, U) << name;
            // Removing through the inner map leaves the outer one alone.
            inner.remove(&inner, T);
            EXPECT_EQ(outer.findRec(&outer, T), rec) << name;
            inner.remove(&inner, V);
            EXPECT_EQ(inner.findRec(&inner, V), nullptr) << name;
        }
}

TEST_F(TypeReplaceMapTest, UnmappedTypesAndImportedReplacements) {
    for (MapForm form : kForms) {
        const std::string name = FormName(form);
        TRMap map;
        Init(&map, form);
        TypeRecord* copy = CopyOf(T);
        // Replacing gives the type exactly as passed; findType gives nothing.
        EXPECT_EQ(TRMapReplaceType(&map, copy), copy) << name;
        EXPECT_EQ(map.findType(&map, copy), nullptr) << name;
        EXPECT_EQ(map.findRec(&map, nullptr), nullptr) << name;

        TypeReplaceRec* rec = map.enter(&map, T, U);
        TypeRecord* imported = NewRecordType(nullptr);
        rec->newTypeSym = NewSymbol(kSymType, imported, "U");
        EXPECT_EQ(TRMapReplaceType(&map, copy), imported) << name;
        EXPECT_EQ(map.findType(&map, T), imported) << name;
    }
}

TEST_F(TypeReplaceMapTest, EnterRecTakesTheRecordAsPassed) {
    for (MapForm form : kForms) {
        const std::string name = FormName(form);
        TRMap map;
        Init(&map, form);
        TypeRecord* copy = CopyOf(T);
        TypeReplaceRec* a = map.enterRec(&map, copy, copy);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->oldType, copy) << name;
        EXPECT_EQ(a->newType, copy) << name;
        EXPECT_EQ(a->newTypeSym, nullptr) << name;
        TypeReplaceRec* b = map.enterRec(&map, T, U);
        EXPECT_NE(b, a) << name;
        EXPECT_EQ(map.findRec(&map, T), b) << name;
    }
}

// The walks enter every pair through the map's enter slot.
TypeRecord* recordedFrom[4];
TypeRecord* recordedTo[4];
int recorded = 0;

TypeReplaceRec* RecordingEnter(TRMap* map, TypeRecord* oldType, TypeRecord* newType) {
    if (recorded < 4) {
        recordedFrom[recorded] = oldType;
        recordedTo[recorded] = newType;
    }
    ++recorded;
    return TRMapEnterOrg(map, oldType, newType);
}

TEST_F(TypeReplaceMapTest, ThePairwiseWalksEnterThroughTheSlot) {
    Symbol* params = Params({Param("X", nullptr, 0), Param("Y", nullptr, 1)});
    TypeRecord* x = params->type;
    TypeRecord* y = params->next->type;
    TRMap map;
    auto run = [&](const char* what, auto walk, TypeRecord* from0, TypeRecord* to0, int pairs) {
        TRMapInitNoHash(&map, &UnitTempAllocator);
        map.enter = RecordingEnter;
        recorded = 0;
        walk();
        EXPECT_EQ(recorded, pairs) << what;
        EXPECT_EQ(recordedFrom[0], from0) << what;
        EXPECT_EQ(recordedTo[0], to0) << what;
    };
    run(
        "parameters and arguments",
        [&] {
            TRMapEnterTypeParamsAndTypeArgs(&map, params, Types({T, U, V}));
        },
        x, T, 2);
    EXPECT_EQ(TRMapReplaceType(&map, y), U);
    run(
        "arguments and parameters", [&] { TRMapEnterTypeArgsAndTypeParams(&map, Types({T}), params); }, T, x, 1);
    EXPECT_EQ(TRMapReplaceType(&map, T), x);
    run(
        "type lists",
        [&] {
            TRMapEnterTypeLists(&map, Types({T, U}), Types({V, T}));
        },
        T, V, 2);
    run(
        "type symbols", [&] { TRMapEnterTypeSymbols(&map, params, params->next); }, x, y, 1);
}

TEST_F(TypeReplaceMapTest, TheLayoutsMapIsEmptyUntilFilledAndCopiesReadTheirOwnList) {
    TypeReplaceMap zero{};
    EXPECT_EQ(TRMapIsEmpty(&zero), 1);
    EXPECT_EQ(TRMapIsEmpty(nullptr), 1);
    TypeReplaceMap map;
    TRMapInitNoHash(&map);
    EXPECT_EQ(TRMapIsEmpty(&map), 1);
    TRMapAdd(&map, T, U);
    EXPECT_EQ(TRMapIsEmpty(&map), 0);
    TypeReplaceMap copy = map;
    EXPECT_EQ(copy.list, &copy.ownList);
    TypeRecord* W = Named("W");
    TRMapAdd(&copy, V, W);
    EXPECT_EQ(TRMapReplace(&copy, V), W);
    EXPECT_EQ(TRMapReplace(&map, V), nullptr);
    EXPECT_EQ(TRMapReplace(&map, T), U);
    // An outer map that holds a record makes the inner one non-empty.
    TypeReplaceMap inner;
    TRMapInitNoHash(&inner);
    inner.outer = &map;
    EXPECT_EQ(TRMapIsEmpty(&inner), 0);
}

}  // namespace
