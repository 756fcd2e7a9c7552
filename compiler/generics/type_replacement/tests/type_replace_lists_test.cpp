// Type-replace lists: canonical keys, the first replacement of a type winning, chains stored
// resolved, the pairwise walks, copies and what the compatibility tests are given.

#include <gmock/gmock.h>

#include <utility>
#include <vector>

#include "type_replace_fixture.h"
#include "memory.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "type_replace_lists.h"

namespace {

using TypeReplaceListTest = TypeReplaceTest;

// Each case enters its steps in order into a fresh list, then checks both the answers and the
// number of records, since order decides which replacement wins and how a chain is stored.
TEST_F(TypeReplaceListTest, EnteringKeepsTheFirstReplacementAndStoresChainsResolved) {
    using Step = std::pair<TypeRecord*, TypeRecord*>;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // A type paired with itself means it is unmapped, because FindNewType answers the type it
        // was asked about when no record matches.
        std::vector<Step> found;  // type -> what FindNewType answers
        int records;
    } cases[] = {
        {"T->U then T->V keeps T->U", {{T, U}, {T, V}}, {{T, U}}, 1},
        {"removing T lets T->V in", {{T, U}, {T, nullptr}, {T, V}}, {{T, V}}, 1},
        {"U->V then T->U stores T->V", {{U, V}, {T, U}}, {{T, V}, {U, V}}, 2},
        {"U->V after T->U leaves T->U", {{T, U}, {U, V}}, {{T, U}, {U, V}}, 2},
        {"T->T is ignored", {{T, T}}, {{T, T}}, 0},
        {"T->a copy of T is ignored", {{T, CopyOf(T)}}, {{T, T}}, 0},
        {"removing a type not entered changes nothing", {{T, U}, {V, nullptr}}, {{T, U}, {V, V}}, 1},
    };
    for (const Case& c : cases) {
        TypeReplaceList* list = nullptr;
        for (const Step& s : c.steps) EnterTypeReplaceList(&list, s.first, s.second);
        for (const Step& f : c.found) EXPECT_EQ(FindNewType(list, f.first), f.second) << c.what;
        // The count shows what the answers cannot: T->T answers T whether a record was stored or
        // ignored, and only zero records proves it was ignored.
        int n = 0;
        for (TypeReplaceRec* r = list; r; r = r->next) ++n;
        EXPECT_EQ(n, c.records) << c.what;
    }
}

// Enters under one record and looks up under the other, in both directions, so a key taken from
// the address as passed would fail here.
TEST_F(TypeReplaceListTest, ANamedTypeAndItsSymbolsTypeAreOneKey) {
    TypeRecord* copy = CopyOf(T);
    TypeReplaceList* list = nullptr;
    EnterTypeReplaceList(&list, copy, U);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->oldType, T);
    EXPECT_EQ(FindTypeReplaceRec(list, T), list);
    EXPECT_EQ(FindNewType(list, T), U);
    // The key is taken once: the original is already entered.
    EnterTypeReplaceList(&list, T, V);
    // One record is left, so the second entry was dropped and not put in front of the first.
    EXPECT_EQ(list->next, nullptr);
    // An unmapped copy answers its canonical type, and no type finds nothing.
    EXPECT_EQ(FindNewType(list, CopyOf(V)), V);
    EXPECT_EQ(FindNewType(list, nullptr), nullptr);
    EXPECT_EQ(FindTypeReplaceRec(list, nullptr), nullptr);
    // A replacement stored through a chain is the canonical type.
    TypeReplaceList* chain = nullptr;
    EnterTypeReplaceList(&chain, T, CopyOf(U));
    EXPECT_EQ(chain->newType, U);
    RemoveFromTypeReplaceList(&list, CopyOf(T));
    EXPECT_EQ(list, nullptr);
}

TEST_F(TypeReplaceListTest, ASetTypeSymbolAnswersForItsRecordAndCopiesKeepIt) {
    TypeReplaceList* list = nullptr;
    EnterTypeReplaceList(&list, T, U);
    EnterTypeReplaceList(&list, U, V);
    // The record of T, entered first, learns the symbol its replacement was imported through.
    TypeRecord* imported = NewRecordType(nullptr);
    Symbol* importedSym = NewSymbol(kSymType, imported, "U");
    // New records go to the head: after T and then U were entered, list is U's record and
    // list->next is T's. The symbol is set directly on the record, and its type then wins over the
    // newType U.
    list->next->newTypeSym = importedSym;
    EXPECT_EQ(FindNewType(list, T), imported);
    EXPECT_EQ(TypeReplacement(list, T), imported);

    TypeReplaceList* copy = CloneTypeReplaceList(list);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->next, nullptr);
    EXPECT_EQ(copy->next->next, nullptr);
    EXPECT_NE(copy, list);
    // The copied records live in utmpZone, so they must not be used once that zone is released.
    EXPECT_TRUE(HZhasPtr(utmpZone, copy));
    EXPECT_EQ(copy->oldType, U);
    EXPECT_EQ(copy->next->oldType, T);
    EXPECT_EQ(copy->next->newType, U);
    EXPECT_EQ(copy->next->newTypeSym, importedSym);
    EXPECT_EQ(FindNewType(copy, T), imported);
    // The copy goes its own way.
    RemoveFromTypeReplaceList(&copy, U);
    // U answers itself in the copy but still V in the original, so removal unlinked a record of
    // the copy alone.
    EXPECT_EQ(FindNewType(copy, U), U);
    EXPECT_EQ(FindNewType(list, U), V);
    EXPECT_EQ(CloneTypeReplaceList(nullptr), nullptr);
}

// The surplus is on the key side in all three walks, and a key left without a partner gets no
// record at all, rather than a null or identity replacement.
TEST_F(TypeReplaceListTest, PairwiseWalksStopAtTheShorterList) {
    TypeRecord* A = Named("A");
    TypeRecord* B = Named("B");
    Symbol* params = Params({Param("X", nullptr, 0), Param("Y", nullptr, 1), Param("Z", nullptr, 2)});
    TypeRecord* x = params->type;
    TypeRecord* y = params->next->type;
    TypeRecord* z = params->next->next->type;

    TypeReplaceList* list = nullptr;
    EnterTypeParamsAndTypeArgsToTypeReplaceList(&list, params, Types({A, B}));
    EXPECT_EQ(FindNewType(list, x), A);
    EXPECT_EQ(FindNewType(list, y), B);
    // FindNewType would answer z here and hide the difference, so the record itself is looked for.
    EXPECT_EQ(FindTypeReplaceRec(list, z), nullptr);

    TypeReplaceList* byTypes = nullptr;
    EnterTypeListsToTypeReplaceList(&byTypes, Types({A, B, T}), Types({U, V}));
    EXPECT_EQ(FindNewType(byTypes, A), U);
    EXPECT_EQ(FindNewType(byTypes, B), V);
    EXPECT_EQ(FindTypeReplaceRec(byTypes, T), nullptr);

    Symbol* others = Params({Param("P", nullptr, 0)});
    TypeReplaceList* bySymbols = nullptr;
    EnterTypeSymbolsToTypeReplaceList(&bySymbols, params, others);
    EXPECT_EQ(FindNewType(bySymbols, x), others->type);
    EXPECT_EQ(FindTypeReplaceRec(bySymbols, y), nullptr);
}

// The pairs of one walk replace all at once; only what the list held before is followed.
TEST_F(TypeReplaceListTest, AWalkSwapsParametersAndFollowsEarlierRecordsOnly) {
    Symbol* params = Params({Param("K", nullptr, 0), Param("V", nullptr, 1), Param("W", nullptr, 2)});
    TypeRecord* k = params->type;
    TypeRecord* v = params->next->type;
    TypeRecord* w = params->next->next->type;

    TypeReplaceList* swapped = nullptr;
    // Entered one at a time, K -> V would turn the second pair, V -> K, into V -> V, which is
    // ignored, and V would stay unmapped. The walk must therefore resolve arguments against the
    // list as it stood before the first pair.
    EnterTypeParamsAndTypeArgsToTypeReplaceList(&swapped, params, Types({v, k}));
    EXPECT_EQ(FindNewType(swapped, k), v);
    EXPECT_EQ(FindNewType(swapped, v), k);

    TypeReplaceList* rotated = nullptr;
    // Three pairs show the same for a longer cycle: following the walk's own records would resolve
    // W -> K through K -> V and give V instead of K.
    EnterTypeListsToTypeReplaceList(&rotated, Types({k, v, w}), Types({v, w, k}));
    EXPECT_EQ(FindNewType(rotated, k), v);
    EXPECT_EQ(FindNewType(rotated, v), w);
    EXPECT_EQ(FindNewType(rotated, w), k);

    // A record made before the walk resolves its arguments: T -> U, then K -> T gives K -> U.
    TypeReplaceList* composed = nullptr;
    EnterTypeReplaceList(&composed, T, U);
    EnterTypeParamsAndTypeArgsToTypeReplaceList(&composed, params, Types({T, k}));
    EXPECT_EQ(FindNewType(composed, k), U);
    // K -> U was made by this same walk, so the argument K of the second pair is left as it is and
    // V answers K, not U.
    EXPECT_EQ(FindNewType(composed, v), k);
}

// The parameters come from the generic type of the instance, or from a type around it when it has
// none of its own, and are paired with the arguments by position.
TEST_F(TypeReplaceListTest, AnInstanceMapsItsGenericTypesParametersToItsArguments) {
    TypeRecord* pair = Named("TPair`2");
    pair->gen.typeParams = Params({Param("K", pair, 0), Param("V", pair, 1)});
    TypeRecord* k = pair->gen.typeParams->type;
    TypeRecord* v = pair->gen.typeParams->next->type;
    TypeReplaceList* list = nullptr;
    EnterGenInstToTypeReplaceList(&list, NewGenericInstType(pair, Types({T, U})));
    EXPECT_EQ(FindNewType(list, k), T);
    EXPECT_EQ(FindNewType(list, v), U);

    // A set type made generic by the class around it takes that class's parameters.
    TypeRecord* set = NewSetType(k, 32);
    // The set type has no typeParams itself, so the lookup has to follow outerType to the pair
    // type and use K and V from there.
    set->outerType = pair;
    TypeReplaceList* fromDeclaring = nullptr;
    EnterGenInstToTypeReplaceList(&fromDeclaring, NewGenericInstType(set, Types({V, T})));
    EXPECT_EQ(FindNewType(fromDeclaring, k), V);
    EXPECT_EQ(FindNewType(fromDeclaring, v), T);

    // Neither the type nor one around it has parameters: nothing.
    TypeRecord* lone = NewSetType(U, 32);
    TypeReplaceList* none = nullptr;
    EnterGenInstToTypeReplaceList(&none, NewGenericInstType(lone, Types({T})));
    // T is a plain record type and not an instance, which must also leave the list untouched.
    EnterGenInstToTypeReplaceList(&none, T);
    EXPECT_EQ(none, nullptr);
}

// Checks the list functions through the typeCheckServices table, which InstallTypeReplaceLists
// fills. A null list counts as empty, and one record is enough to make it non-empty.
TEST_F(TypeReplaceListTest, TheCompatibilityTestsCopyListsAndSeeThemEmpty) {
    InstallTypeReplaceLists();
    ASSERT_NE(typeCheckServices.cloneTypeReplaceList, nullptr);
    ASSERT_NE(typeCheckServices.typeReplaceListIsEmpty, nullptr);
    TypeReplaceList* list = nullptr;
    EXPECT_EQ(typeCheckServices.typeReplaceListIsEmpty(list), 1);
    EnterTypeReplaceList(&list, T, U);
    EXPECT_EQ(typeCheckServices.typeReplaceListIsEmpty(list), 0);
    TypeReplaceList* copy = typeCheckServices.cloneTypeReplaceList(list);
    ASSERT_NE(copy, list);
    EXPECT_EQ(FindNewType(copy, T), U);
    // The table is shared state outside the fixture, so it is reset here to keep the installed
    // functions from reaching later tests.
    ResetTypeCheckServices();
}

}  // namespace
