// Instances of generic routines: one forward routine per container, routine and arguments, with
// the instantiated routine type; and the unit's lists of instantiated routines they are found in.

#include "generic_routine_instances.h"

#include <string>

#include "constant_expressions.h"
#include "constant_symbols.h"
#include "generic_constants.h"
#include "generic_fixture.h"
#include "instantiated_code.h"
#include "instantiated_proc_lists.h"
#include "routine_type_replacements.h"
#include "type_clones.h"
#include "type_instantiation.h"
#include "type_replace_maps.h"

#include "attributes.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

class GenericRoutineInstancesTest : public GenericTest {
protected:
    void SetUp() override {
        GenericTest::SetUp();
        StartInstProcLists();
        savedHooks = typeCloneHooks;
        tc = Class("TC");
        // function TC.Find<T>(A: T; const D: T = ...): T
        find = Member(tc, kSymMethod, "Find`1");
        find->type = GenericMethodType(0, &t);
        find->type->outerType = tc;
        find->type->proc.resultType = t->type;
        Symbol* a = NewSymbol(kSymValParam, t->type, "A");
        a->next = NewSymbol(kSymConst, t->type, "D");
        find->type->proc.params = a;
        SetContainerType(find, tc);
    }
    void TearDown() override {
        typeCloneHooks = savedHooks;
        GenericTest::TearDown();
    }
    static int ListCount() {
        int n = 0;
        for (InstProcList* l = CurrentInstProcLists()->head; l; l = l->next) ++n;
        return n;
    }

    TypeCloneHooks savedHooks{};
    TypeRecord* tc = nullptr;
    Symbol* find = nullptr;
    Symbol* t = nullptr;
};

TEST_F(GenericRoutineInstancesTest, IdenticalArgumentsGiveOneRoutineAndOthersAnother) {
    TypeRecord* integer = foo;
    Symbol* first = InstantiateGenericProc(find, Args({integer}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(InstantiateGenericProc(find, Args({integer})), first);
    EXPECT_EQ(ListCount(), 1);
    EXPECT_EQ(std::string(first->name), "TC.Find`1<Main.TFoo>");

    Symbol* second = InstantiateGenericProc(find, Args({bar}));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(std::string(second->name), "TC.Find`1<Main.TBar>");
    EXPECT_EQ(ListCount(), 2);
    EXPECT_EQ(InstantiateGenericProc(find, Args({bar})), second);

    // A forward routine of the unit with no code address yet, tied to its container and generic.
    EXPECT_EQ(first->kind, kSymForwardProc);
    EXPECT_EQ(static_cast<std::int64_t>(first->value), -0x8000);
    EXPECT_EQ(first->level, 0);
    EXPECT_EQ(GetContainerType(first), tc);
    EXPECT_EQ(GetOrgGenericMethod(first), find);
    InstProcList* list = FindInstantiatedGenericProcList(tc, find, Args({integer}));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->routine, first);
    EXPECT_EQ(list->generic, find);
    EXPECT_EQ(list->container, tc);
    EXPECT_EQ(list->instance, nullptr);
}

TEST_F(GenericRoutineInstancesTest, TheInstanceTypeHasTheArgumentsInPlaceOfTheParameters) {
    TypeRecord* integer = baz;
    TypeRecord* generic = find->type;
    Symbol* routine = InstantiateGenericProc(find, Args({integer}));
    TypeRecord* p = routine->type;
    ASSERT_NE(p, generic);
    EXPECT_EQ(p->form, kFormProcedure);
    EXPECT_EQ(p->gen.typeParams, nullptr);
    ASSERT_NE(p->gen.typeArgs, nullptr);
    EXPECT_EQ(p->gen.typeArgs->type, integer);
    EXPECT_EQ(p->gen.typeArgs->next, nullptr);
    // A routine type of this unit is copied first; the copy is the origin.
    ASSERT_NE(p->gen.genericType, nullptr);
    EXPECT_NE(p->gen.genericType, generic);
    EXPECT_EQ(p->gen.genericType->gen.typeParams, generic->gen.typeParams);
    EXPECT_EQ(p->typeSym, nullptr);
    EXPECT_EQ(p->proc.nextOverload, nullptr);
    EXPECT_EQ(p->outerType, tc);
    EXPECT_EQ(p->proc.resultType, integer);
    ASSERT_NE(p->proc.params, nullptr);
    EXPECT_EQ(p->proc.params->type, integer);
    ASSERT_NE(p->proc.params->next, nullptr);
    EXPECT_EQ(p->proc.params->next->kind, kSymConst);
    EXPECT_EQ(p->proc.params->next->type, integer);
    // The result variable takes the argument; the generic keeps its parameters.
    Symbol* result = FindGenericResultVar(p);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->type, integer);
    EXPECT_EQ(generic->proc.resultType, t->type);
    EXPECT_EQ(generic->proc.params->type, t->type);
    EXPECT_EQ(FindGenericResultVar(generic), nullptr);
}

// The default constant is instantiated while the instance type is made: by then the routine's list
// is in the map already, so a use of the routine by itself finds it instead of starting again.
InstProcList* seenDuringInstantiation = nullptr;
Symbol* seenGeneric = nullptr;
TypeRecord* seenContainer = nullptr;
TypeList* seenArgs = nullptr;

TEST_F(GenericRoutineInstancesTest, TheListIsFoundWhileItsRoutineIsBeingMade) {
    seenDuringInstantiation = nullptr;
    seenGeneric = find;
    seenContainer = tc;
    seenArgs = Args({foo});
    typeCloneHooks.instantiateGenericConst = [](Symbol*, Symbol*, TypeRecord*, TRMap*) {
        seenDuringInstantiation = FindInstantiatedGenericProcList(seenContainer, seenGeneric, seenArgs);
    };
    Symbol* routine = InstantiateGenericProc(find, Args({foo}));
    ASSERT_NE(seenDuringInstantiation, nullptr);
    EXPECT_EQ(ListCount(), 1);
    EXPECT_EQ(seenDuringInstantiation->routine, routine);
}

// A default constant recorded as a body takes, in the instance, the value rebuilt for the
// arguments; the generic's keeps its own.
TypeRecord* replacedDefaultType = nullptr;
TypeRecord* defaultBodyType = nullptr;

TEST_F(GenericRoutineInstancesTest, ARecordedDefaultConstantIsRebuiltForTheArguments) {
    GenericBodyDecoder savedDecoder = genericBodyDecoder;
    GenericConstServices savedServices = genericConstServices;
    auto savedRecorder = recordGenericConstExpr;
    InstallGenericConstants();
    replacedDefaultType = nullptr;
    defaultBodyType = t->type;
    genericBodyDecoder.inlineReplaceGenericTypes = [](Symbol*, PortableBody*, TRMap*,
                                                      void (*replaceType)(TypeRecord**, CloneTypeContext*),
                                                      void (*)(Symbol**, CloneTypeContext*), CloneTypeContext* ctx) {
        replacedDefaultType = defaultBodyType;
        replaceType(&replacedDefaultType, ctx);
    };
    genericBodyDecoder.recallBody = [](Symbol*, Symbol*, std::int32_t*, std::int32_t*) {
        return MakeOrdinalConst(StdType(kStdInteger), 7);
    };
    PortableBody body{};
    Symbol* d = find->type->proc.params->next;
    SymbolAttr* attr = FetchSymAttr(d);
    attr->inlineBody = &body;
    attr->flagsEx |= kSymExInlineBody | kSymExGenericBody;

    Symbol* routine = InstantiateGenericProc(find, Args({foo}));
    genericBodyDecoder = savedDecoder;
    genericConstServices = savedServices;
    recordGenericConstExpr = savedRecorder;
    ASSERT_NE(routine, nullptr);
    Symbol* instanceDefault = routine->type->proc.params->next;
    ASSERT_NE(instanceDefault, nullptr);
    ASSERT_NE(instanceDefault, d);
    EXPECT_EQ(replacedDefaultType, foo);
    EXPECT_EQ(instanceDefault->value, 7u);
    EXPECT_NE(instanceDefault->extraFlags & kSymExGenerated, 0);
    EXPECT_EQ(d->value, 0u);
}

TEST_F(GenericRoutineInstancesTest, ListsOfInstanceMethodsAreFoundByKind) {
    Symbol* add = Member(tc, kSymMethod, "Add");
    Symbol* addImpl = NewSymbol(kSymForwardProc, add->type, "TC.Add");
    // A plain method's list: no type arguments, no chosen method.
    InstProcList* plain = NewInstantiatedProcList(tc, addImpl, nullptr, addImpl, nullptr);
    EnterInstantiatedProcInHashMap(plain, add->hash);
    // A generic routine's list in the same slot does not answer for the plain method.
    InstProcList* withArgs = NewInstantiatedProcList(tc, find, Args({foo}), addImpl, nullptr);
    EnterInstantiatedProcInHashMap(withArgs, find->hash);
    EXPECT_EQ(FindInstantiatedProcList_NoOverload(tc, add, addImpl), plain);
    EXPECT_EQ(FindInstantiatedProcList_NoOverload(foo, add, addImpl), nullptr);
    EXPECT_EQ(FindInstantiatedProcList_NoOverload(tc, add, find), nullptr);
    EXPECT_EQ(FindInstantiatedGenericProcList(tc, find, Args({foo})), withArgs);
    EXPECT_EQ(FindInstantiatedGenericProcList(tc, find, Args({bar})), nullptr);
    EXPECT_EQ(FindInstantiatedGenericProcList(foo, find, Args({foo})), nullptr);
    // Creation order along the unit's chain.
    EXPECT_EQ(CurrentInstProcLists()->head, plain);
    EXPECT_EQ(plain->next, withArgs);
    EXPECT_EQ(CurrentInstProcLists()->tail, withArgs);
}

TEST_F(GenericRoutineInstancesTest, AnOverloadGroupChoosesTheFirstMatchingOverload) {
    TypeRecord* integer = foo;
    auto overload = [&](TypeRecord* paramType) {
        Symbol* m = Member(tc, kSymMethod, "Add");
        m->type->proc.params = NewSymbol(kSymValParam, paramType, "A");
        m->type->proc.paramCount = 1;
        m->type->proc.requiredCount = 1;
        return m;
    };
    // Declared last, the head of the chain is the first member of its name in the bucket.
    Symbol* generic = overload(integer);
    Symbol* byIntegerAgain = overload(integer);
    Symbol* byBar = overload(bar);
    Symbol* byInteger = overload(integer);
    generic->type = GenericMethodType(0, nullptr);
    generic->type->proc.params = NewSymbol(kSymValParam, integer, "A");
    byInteger->type->proc.nextOverload = byBar;
    byBar->type->proc.nextOverload = byIntegerAgain;
    byIntegerAgain->type->proc.nextOverload = generic;
    TypeRecord* wanted = NewProcedureType();
    wanted->proc.params = NewSymbol(kSymValParam, integer, "X");
    wanted->proc.paramCount = 1;
    wanted->proc.requiredCount = 1;

    InstProcList* group = NewInstantiatedProcList(tc, nullptr, nullptr, nullptr, tc);
    BuildOverloadedMethodList(group, tc, byInteger->hash, "ADD", wanted);
    EnterInstantiatedProcInHashMap(group, byInteger->hash);
    ASSERT_NE(group->overloadCandidates, nullptr);
    EXPECT_EQ(group->overloadCandidates->method, byInteger);
    ASSERT_NE(group->overloadCandidates->next, nullptr);
    EXPECT_EQ(group->overloadCandidates->next->method, byIntegerAgain);
    EXPECT_EQ(group->overloadCandidates->next->next, nullptr);
    EXPECT_EQ(group->chosen, byInteger);
    EXPECT_EQ(group->procType, wanted);
    // Found through any of its candidates, never through a method outside the group.
    EXPECT_EQ(FindInstantiatedProcList_Overload(tc, byIntegerAgain), group);
    EXPECT_EQ(FindInstantiatedProcList_Overload(tc, byBar), nullptr);
    EXPECT_EQ(FindInstantiatedProcList_NoOverload(tc, byInteger, nullptr), nullptr);

    // No member of that name: nothing is chosen and the routine type is not taken.
    InstProcList* none = NewInstantiatedProcList(tc, nullptr, nullptr, nullptr, tc);
    BuildOverloadedMethodList(none, tc, HashName("Missing"), "Missing", wanted);
    EXPECT_EQ(none->chosen, nullptr);
    EXPECT_EQ(none->procType, nullptr);
}

TEST_F(GenericRoutineInstancesTest, AMethodOfAnInstanceReplacesItsDeclaringGenericsParameters) {
    // TPair<K,V>.Get<X> seen from the instance TPair<TFoo,TBar>.
    Symbol* x = nullptr;
    TypeRecord* method = GenericMethodType(2, &x);
    method->outerType = pair;
    TypeRecord* instance = Class("TPairInst");
    instance->gen.genericType = pair;
    instance->gen.typeArgs = Args({foo, bar});
    TypeRecord* instanceMethod = NewProcedureType();
    instanceMethod->outerType = instance;
    TRMap map;
    TRMapInitNoHash(&map, &UnitTempAllocator);
    TRMapEnterTypeReplaceForProc(&map, instanceMethod, method, Args({baz}));
    EXPECT_EQ(TRMapReplaceType(&map, x->type), baz);
    EXPECT_EQ(TRMapReplaceType(&map, k->type), foo);
    EXPECT_EQ(TRMapReplaceType(&map, v->type), bar);
    EXPECT_EQ(TRMapReplaceType(&map, pair), instance);
    TRMapFinalize(&map);

    // Without the instance's routine type, the generic's own declaring type has no arguments.
    TRMap plain;
    TRMapInitNoHash(&plain, &UnitTempAllocator);
    TRMapEnterTypeReplaceForProc(&plain, nullptr, method, Args({baz, foo}));
    EXPECT_EQ(TRMapReplaceType(&plain, x->type), baz);
    EXPECT_EQ(TRMapReplaceType(&plain, k->type), k->type);
    TRMapFinalize(&plain);
}

}  // namespace
