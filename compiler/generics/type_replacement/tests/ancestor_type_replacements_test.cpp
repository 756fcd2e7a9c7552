// The replacements between a type and a generic ancestor, through instances and types carrying
// arguments, along ancestors and containers; and argument lists read through them.

#include <gtest/gtest.h>

#include "ancestor_type_replacements.h"
#include "generic_instances.h"
#include "memory.h"
#include "type_clone_fixture.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"
#include "type_replace_application.h"

namespace {

class AncestorReplacementTest : public TypeCloneTest {
protected:
    void SetUp() override {
        TypeCloneTest::SetUp();
        base = Class("TBase`1");
        baseT = TypeParam("T", base, 0);
        base->gen.typeParams = baseT;
    }
    // A class record carrying arguments of a generic, as an earlier instantiation leaves it.
    TypeRecord* Carrier(TypeRecord* generic, TypeRecord* arg) {
        TypeRecord* c = NewInstanceType(nullptr);
        c->gen.genericType = generic;
        c->gen.typeArgs = NewTypeList(arg);
        return c;
    }
    TypeRecord* base = nullptr;
    Symbol* baseT = nullptr;
};

TEST_F(AncestorReplacementTest, TheGenericsParameterIsWrittenInTermsOfTheDerivedType) {
    TypeRecord* integer = CanonicalReplaceType(System("Integer"));
    // Argument lists come out of the type copier, which gives another unit's type as the unit
    // being compiled sees it.
    TypeRecord* localInteger = System("Integer");
    // TMid<U> = class(TBase<U>); TLeaf = class(TMid<Integer>) with the nested class TInner.
    TypeRecord* mid = Class("TMid`1");
    Symbol* u = TypeParam("U", mid, 0);
    mid->gen.typeParams = u;
    mid->st.ancestor = MakeGenericInstType(base, NewTypeList(u->type), 0);
    TypeRecord* leaf = Class("TLeaf", MakeGenericInstType(mid, NewTypeList(integer), 0));
    TypeRecord* inner = Class("TInner", nullptr, leaf);
    struct Case {
        const char* what;
        TypeRecord* type;
        TypeRecord* generic;
    } cases[] = {
        {"an instance as ancestor", Class("TA", MakeGenericInstType(base, NewTypeList(integer), 0)), base},
        {"a carrier as ancestor", Class("TB", Carrier(base, integer)), base},
        {"the generic named by an instance", Class("TC", Carrier(base, integer)),
         MakeGenericInstType(base, NewTypeList(StdType(kStdByte)), 0)},
        {"through an intermediate generic", leaf, base},
        {"through the container", inner, base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeReplaceList* list = BuildTypeReplaceList(c.type, c.generic);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->next, nullptr);
        EXPECT_EQ(list->oldType, baseT->type);
        EXPECT_EQ(TypeReplaceRecType(list), integer);
        TypeList* args = MakeTypeArgsFromGenericTypeAndTRL(base, list);
        ASSERT_NE(args, nullptr);
        EXPECT_EQ(args->type, localInteger);
        EXPECT_EQ(args->next, nullptr);
    }
    // A type that does not derive from the generic gets the empty list.
    EXPECT_EQ(BuildTypeReplaceList(Class("TOther", Class("TRoot")), base), nullptr);
    EXPECT_EQ(BuildTypeReplaceList(mid, Class("TUnrelated`1")), nullptr);
}

TEST_F(AncestorReplacementTest, ArgumentsOfAGenericThroughAListOrAChainOfMaps) {
    TypeRecord* byte = CanonicalReplaceType(System("Byte"));
    TypeRecord* localByte = System("Byte");
    // No replacement: the parameters themselves.
    TypeList* own = MakeTypeArgsFromGenericTypeAndTRL(base, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->type, baseT->type);
    // Through a map: the parameter's record of the outer map.
    TRMap outer;
    TRMapInitNoHash(&outer, &UnitTempAllocator);
    TRMapAdd(&outer, baseT->type, byte);
    TypeList* viaMap = MakeTypeArgsFromGenericTypeAndTRM(base, &outer);
    TRMapFinalize(&outer);
    ASSERT_NE(viaMap, nullptr);
    EXPECT_EQ(viaMap->type, localByte);
    EXPECT_EQ(viaMap->next, nullptr);
    // A list is applied to another: keys stay, replacements pass through the second.
    Symbol* x = TypeParam("X", base, 1);
    TypeReplaceList* a = nullptr;
    EnterTypeReplaceList(&a, baseT->type, x->type);
    TypeReplaceList* b = nullptr;
    EnterTypeReplaceList(&b, x->type, byte);
    TypeReplaceList* before = a;
    ApplyTypeReplaceList(&a, &b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->oldType, baseT->type);
    EXPECT_EQ(TypeReplaceRecType(a), localByte);
    EXPECT_EQ(TypeReplaceRecType(before), x->type);
}

}  // namespace
