// Lists and maps applied to types, type lists and generic types through the type copier.

#include <gtest/gtest.h>

#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "memory.h"
#include "symbol.h"
#include "type_clone_fixture.h"
#include "type_records.h"
#include "type_replace_application.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"

namespace {

class TypeReplaceApplicationTest : public TypeCloneTest {
protected:
    void SetUp() override {
        TypeCloneTest::SetUp();
        // TPair<A, B> and the classes TFoo and TBar of the unit being compiled; T is TUse<T>'s.
        pair = Class("TPair`2");
        a = TypeParam("A", pair, 0);
        a->next = TypeParam("B", pair, 1);
        pair->gen.typeParams = a;
        use = Class("TUse`1");
        t = TypeParam("T", use, 0);
        use->gen.typeParams = t;
        foo = Class("TFoo");
        bar = Class("TBar");
    }
    static TypeList* Args(TypeRecord* first, TypeRecord* second) {
        TypeList* list = NewTypeList(first);
        list->next = NewTypeList(second);
        return list;
    }
    static void ExpectInstance(TypeRecord* type, TypeRecord* generic, TypeRecord* first, TypeRecord* second) {
        ASSERT_NE(type, nullptr);
        ASSERT_EQ(type->form, kFormInstantiated);
        EXPECT_EQ(type->gen.genericType, generic);
        ASSERT_NE(type->gen.typeArgs, nullptr);
        EXPECT_EQ(type->gen.typeArgs->type, first);
        ASSERT_NE(type->gen.typeArgs->next, nullptr);
        EXPECT_EQ(type->gen.typeArgs->next->type, second);
    }

    TypeRecord* pair = nullptr;
    Symbol* a = nullptr;
    TypeRecord* use = nullptr;
    Symbol* t = nullptr;
    TypeRecord* foo = nullptr;
    TypeRecord* bar = nullptr;
};

TEST_F(TypeReplaceApplicationTest, AbsentOrEmptyInputsComeBackUnchanged) {
    TypeRecord* pointer = NewPointerType(t->type, nullptr);
    TypeReplaceList* empty = nullptr;
    EXPECT_EQ(ApplyTypeReplaceInType(nullptr, pointer), pointer);
    EXPECT_EQ(ApplyTypeReplaceInType(&empty, pointer), pointer);
    TRMap map;
    TRMapInitNoHash(&map, &UnitTempAllocator);
    EXPECT_EQ(ApplyTypeReplaceInTypeM(nullptr, pointer), pointer);
    EXPECT_EQ(ApplyTypeReplaceInTypeM(&map, pointer), pointer);
    TypeList* types = Args(pointer, t->type);
    EXPECT_EQ(ReplaceTypesInTypeListM(&map, types), types);
    // A map that only reaches records through its outer map is not empty.
    TRMap inner;
    TRMapInitNoHash(&inner, &UnitTempAllocator);
    inner.outer = &map;
    TRMapAdd(&map, t->type, foo);
    EXPECT_EQ(ApplyTypeReplaceInTypeM(&inner, t->type), foo);
    EXPECT_EQ(ReplaceTypesInTypeListM(&inner, nullptr), nullptr);
    TypeReplaceList* list = nullptr;
    EnterTypeReplaceList(&list, t->type, foo);
    EXPECT_EQ(ApplyTypeReplaceInType(&list, nullptr), nullptr);
    EXPECT_EQ(CloneTypeWithTypeReplaceList(nullptr, &list), nullptr);
    TRMapFinalize(&inner);
    TRMapFinalize(&map);
}

TEST_F(TypeReplaceApplicationTest, CopiesReplaceOnlyWhatChangesAndAreRecordedInTheList) {
    TypeRecord* index = NewOpenIndexType();
    TypeRecord* open = NewOpenArray2(t->type, index);
    TypeRecord* pointer = NewPointerType(t->type, nullptr);
    TypeReplaceList* list = nullptr;
    EnterTypeReplaceList(&list, t->type, foo);
    TypeReplaceList* before = list;
    // An open array becomes a new open array over the same index type.
    TypeRecord* array = ApplyTypeReplaceInType(&list, open);
    ASSERT_NE(array, open);
    EXPECT_EQ(array->form, kFormArray);
    EXPECT_LT(array->size, 0);
    EXPECT_EQ(array->arr.indexType, index);
    EXPECT_EQ(array->arr.elementType, foo);
    EXPECT_EQ(open->arr.elementType, t->type);
    // A pointer to the parameter is copied; the copy is entered into the caller's list.
    TypeRecord* copy = ApplyTypeReplaceInType(&list, pointer);
    ASSERT_NE(copy, pointer);
    EXPECT_EQ(copy->ptr.baseType, foo);
    EXPECT_EQ(pointer->ptr.baseType, t->type);
    ASSERT_NE(FindTypeReplaceRec(list, pointer), nullptr);
    EXPECT_EQ(TypeReplaceRecType(FindTypeReplaceRec(list, pointer)), copy);
    EXPECT_NE(list, before);
    // A type the list does not reach stays itself.
    EXPECT_EQ(ApplyTypeReplaceInType(&list, bar), bar);
    // The map form reads a hashed map as well.
    TRMap* hashed = nullptr;
    AllocTRMapHash(&UnitTempAllocator, &hashed);
    TRMapAdd(hashed, t->type, bar);
    TypeRecord* viaMap = ApplyTypeReplaceInTypeM(hashed, open);
    ASSERT_NE(viaMap, open);
    EXPECT_EQ(viaMap->arr.indexType, index);
    EXPECT_EQ(viaMap->arr.elementType, bar);
    TypeList* types = ReplaceTypesInTypeListM(hashed, Args(t->type, foo));
    ExpectInstance(MakeGenericInstType(pair, types, kGenInstMade), pair, bar, foo);
    TRMapFinalize(hashed);
}

TEST_F(TypeReplaceApplicationTest, AnInstancesArgumentsEnterAnyMapThroughItsSlot) {
    // TPair<T, TBar> under T -> TFoo gives A -> TFoo and B -> TBar, in a list or in a hashed map.
    TypeRecord* instance = MakeGenericInstType(pair, Args(t->type, bar), kGenInstMade);
    TRMap enclosing;
    TRMapInitNoHash(&enclosing, &UnitTempAllocator);
    TRMapAdd(&enclosing, t->type, foo);
    TRMap* hashed = nullptr;
    AllocTRMapHash(&UnitTempAllocator, &hashed);
    EXPECT_EQ(ApplyAndUpdateTypeReplaceListByGenericInstArgsM(&enclosing, hashed, instance), pair);
    EXPECT_EQ(TRMapReplaceType(hashed, a->type), foo);
    EXPECT_EQ(TRMapReplaceType(hashed, a->next->type), bar);
    TypeReplaceList* list = nullptr;
    EnterTypeReplaceList(&list, t->type, foo);
    EXPECT_EQ(ApplyAndUpdateTypeReplaceListByGenericInstArgs(&list, instance), pair);
    EXPECT_EQ(TypeReplacement(list, a->type), foo);
    EXPECT_EQ(TypeReplacement(list, a->next->type), bar);
    EXPECT_EQ(TypeReplacement(list, t->type), nullptr);
    // Without a list the instance comes back.
    EXPECT_EQ(ApplyAndUpdateTypeReplaceListByGenericInstArgs(nullptr, instance), instance);
    TRMapFinalize(hashed);
    TRMapFinalize(&enclosing);
}

TEST_F(TypeReplaceApplicationTest, GenericTypesBecomeInstancesOverTheReplacedArguments) {
    TypeReplaceList* list = nullptr;
    EnterTypeReplaceList(&list, t->type, foo);
    EnterTypeReplaceList(&list, a->type, bar);
    TRMap map;
    TRMapInitNoHash(&map, &UnitTempAllocator);
    TRMapAdd(&map, t->type, foo);
    TRMapAdd(&map, a->type, bar);
    TypeRecord* instance = MakeGenericInstType(pair, Args(t->type, t->type), kGenInstMade);
    struct Case {
        const char* what;
        TypeRecord* type;
        TypeRecord* first;
        TypeRecord* second;
    } cases[] = {
        {"an instance", instance, foo, foo},
        {"the generic type itself", pair, bar, a->next->type},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectInstance(ApplyTypeReplaceListToGenericType(c.type, list), pair, c.first, c.second);
        ExpectInstance(ApplyTypeReplaceMapToGenericType(c.type, &map), pair, c.first, c.second);
    }
    // The caller's list and map are read, never extended.
    EXPECT_EQ(list->next->next, nullptr);
    EXPECT_EQ(TypeReplacement(list, pair), nullptr);
    // A type without generic information is replaced as a whole.
    EXPECT_EQ(ApplyTypeReplaceListToGenericType(t->type, list), foo);
    EXPECT_EQ(ApplyTypeReplaceMapToGenericType(t->type, &map), foo);
    EXPECT_EQ(ApplyTypeReplaceListToGenericType(bar, list), bar);
    TRMapFinalize(&map);
}

}  // namespace
