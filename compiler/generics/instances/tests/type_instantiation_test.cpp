// Instantiation of generic types: the concrete type of an array, a self-referring pointer and an
// oversized array; the constants of an instantiated enumeration; the result variables of
// instantiated routine types; the method types and open array parameters of instances.

#include "type_instantiation.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "type_clone_fixture.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "attributes.h"
#include "name_hash.h"
#include "options.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

class TypeInstantiationTest : public TypeCloneTest {
protected:
    void SetUp() override {
        TypeCloneTest::SetUp();
        StartGenInstRegistry();
    }
    static TypeList* Args(std::initializer_list<TypeRecord*> types) {
        TypeList* head = nullptr;
        TypeList** tail = &head;
        for (TypeRecord* t : types) {
            *tail = NewTypeList(t);
            tail = &(*tail)->next;
        }
        return head;
    }
    // TArr<T> = array[low..high] of T, declared in Main.
    TypeRecord* GenericArray(const char* name, std::int64_t low, std::int64_t high) {
        TypeRecord* array = NewArrayType(NewIndexType(StdType(kStdInteger), low, high), StdType(kStdByte), 1);
        Symbol* param = TypeParam("T", array, 0);
        array->arr.elementType = param->type;
        array->gen.typeParams = param;
        DeclareType(name, array);
        return array;
    }
    int TooLargeReports() const {
        int n = 0;
        for (const auto& m : host.messages)
            if (m.text.find("E2543 Instantiated data type '") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(TypeInstantiationTest, AnArrayInstanceTakesTheArgumentAndItsSize) {
    TypeRecord* generic = GenericArray("TArr`1", 0, 3);
    TypeRecord* int64 = StdType(kStdInt64);
    // The standard types are the unit's own: the arguments need no import.
    TypeRecord* instance = MakeGenericInstTypeImported(generic, Args({int64}), kGenInstToInstantiate);
    TypeRecord* concrete = InstantiateType(instance);
    ASSERT_NE(concrete, generic);
    EXPECT_EQ(concrete->form, kFormArray);
    EXPECT_EQ(concrete->arr.elementType, int64);
    EXPECT_EQ(concrete->size, 32);
    EXPECT_EQ(instance->size, 32);
    EXPECT_EQ(instance->inst.resolved, concrete);
    // Named at unit level for the instance, and known to the registry by its concrete type.
    ASSERT_NE(concrete->typeSym, nullptr);
    EXPECT_EQ(concrete->typeSym->type, concrete);
    EXPECT_EQ(concrete->typeSym->level, 0);
    EXPECT_NE(std::string(concrete->typeSym->name).find("TArr<"), std::string::npos) << concrete->typeSym->name;
    EXPECT_EQ(FindGenInstRecOfConcrete(concrete), FindGenInstRec(instance));
    EXPECT_EQ(concrete->gen.genericType, generic);
    EXPECT_EQ(concrete->gen.typeParams, nullptr);
    // The generic is untouched, and a second request finds the instance with its concrete type.
    EXPECT_EQ(generic->arr.elementType->form, kFormTypeParam);
    TypeRecord* again = MakeGenericInstTypeImported(generic, Args({int64}), kGenInstToInstantiate);
    EXPECT_EQ(again, instance);
    EXPECT_EQ(again->inst.resolved, concrete);
    EXPECT_EQ(TooLargeReports(), 0);
}

TEST_F(TypeInstantiationTest, AnArrayPastTwoGigabytesIsReportedOnceAndHasOneElement) {
    TypeRecord* generic = GenericArray("TBig`1", 0, 0x3FFFFFFF);
    TypeRecord* concrete = InstantiateType(MakeGenericInstTypeImported(generic, Args({StdType(kStdInt64)}), 0));
    EXPECT_EQ(concrete->size, 8);
    EXPECT_EQ(TooLargeReports(), 1);
}

// A named generic's custom attributes go to the instance's symbol with the arguments in place;
// an aggregate instance numbers its generated member names from its own start.
TEST_F(TypeInstantiationTest, AnInstanceTakesTheGenericsAttributesAndCountsItsOwnNames) {
    TypeRecord* generic = GenericArray("TTagged`1", 0, 1);
    Symbol* param = generic->gen.typeParams;
    // [TTag(T, 7)] on TTagged<T>
    Symbol* arg = NewSymbol(kSymConst, param->type, "");
    arg->value = 7;
    CustomAttribute* tag = NewCustomAttribute(nullptr, arg);
    tag->attrType = param->type;
    SetCustomAttr(generic->typeSym, tag);
    TypeRecord* foo = Class("TFoo");
    // The attribute cloner copies types through the type copier.
    auto saved = attrServices;
    InstallTypeCloning();
    TypeRecord* concrete = InstantiateType(MakeGenericInstType(generic, Args({foo}), kGenInstMade));
    attrServices = saved;
    ASSERT_NE(concrete->typeSym, nullptr);
    auto* own = static_cast<SymbolAttr*>(GetAttr(concrete->typeSym, kAttrSymbol));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->customAttrs, nullptr);
    EXPECT_NE(own->customAttrs, tag);
    EXPECT_EQ(own->customAttrs->attrType, foo);
    ASSERT_NE(own->customAttrs->args, nullptr);
    EXPECT_EQ(own->customAttrs->args->type, foo);
    EXPECT_EQ(own->customAttrs->args->value, 7u);
    EXPECT_EQ(tag->attrType, param->type);
    EXPECT_EQ(arg->type, param->type);

    TypeRecord* record = Record("TRec`1");
    Symbol* t = TypeParam("T", record, 0);
    record->gen.typeParams = t;
    record->st.count = 5;
    TypeRecord* instance = InstantiateType(MakeGenericInstType(record, Args({foo}), kGenInstMade));
    EXPECT_EQ(instance->form, kFormRecord);
    EXPECT_EQ(instance->st.count, 0u);
    EXPECT_EQ(record->st.count, 5u);
}

// PSelf<T> = ^PSelf<T>: the target, met while the instance is built, is the type under
// construction, not a new instantiation.
TEST_F(TypeInstantiationTest, ATypeReferringToItselfFindsTheTypeUnderConstruction) {
    TypeRecord* generic = NewPointerType(nullptr, nullptr);
    Symbol* param = TypeParam("T", generic, 0);
    generic->gen.typeParams = param;
    DeclareType("PSelf`1", generic);
    generic->ptr.baseType = MakeGenericInstTypeEx(generic, nullptr, Args({param->type}), 0);
    TypeRecord* instance = MakeGenericInstType(generic, Args({Class("TFoo")}), 0);
    std::size_t before = 0;
    for (GenInstRec* r = CurrentGenInstRegistry()->head; r; r = r->next) ++before;
    TypeRecord* concrete = InstantiateType(instance);
    EXPECT_EQ(concrete->form, kFormPointer);
    EXPECT_EQ(concrete->ptr.baseType, concrete);
    std::size_t after = 0;
    for (GenInstRec* r = CurrentGenInstRegistry()->head; r; r = r->next) ++after;
    EXPECT_EQ(after, before);
}

// The constants of an enumeration copied for an instance are new symbols with the old names and
// values, placed before the concrete type's symbol in the unit's declaration list, or at its end
// while that symbol is not listed.
TEST_F(TypeInstantiationTest, AnInstantiatedEnumerationGetsItsOwnConstants) {
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "type symbol listed" : "type symbol not listed");
        Symbol* red = NewSymbol(kSymConst, nullptr, "kRed");
        Symbol* blue = NewSymbol(kSymConst, nullptr, "kBlue");
        red->value = 0;
        blue->value = 1;
        red->next = blue;
        TypeRecord* generic = NewEnumType(nullptr, 2, 0, 1, red);
        red->type = blue->type = generic;
        // The concrete type starts as a copy of the generic's record, constants and all.
        TypeRecord* concrete = NewEnumRecord();
        std::memcpy(static_cast<void*>(concrete), generic, static_cast<std::size_t>(typeSizeOfForm[kFormEnum]));
        Symbol* own = NewSymbol(kSymType, concrete, listed ? "TKindA" : "TKindB");
        concrete->typeSym = own;
        if (listed) LinkSymbolToUnitScope(own);
        Symbol* marker = NewSymbol(kSymVar, nullptr, "After");
        LinkSymbolToUnitScope(marker);
        BuildInstantiatedEnumMembers(concrete, generic);
        std::vector<std::string> list;
        for (Symbol* s = symtabState.unitScope->symList; s; s = s->next)
            if (s == own || s == marker || (s->kind == kSymConst && s->type == concrete)) list.push_back(s->name);
        std::vector<std::string> expected = listed ? std::vector<std::string>{"kRed", "kBlue", "TKindA", "After"}
                                                   : std::vector<std::string>{"After", "kRed", "kBlue"};
        EXPECT_EQ(list, expected);
        Symbol* first = concrete->ord.firstLiteral;
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, red);
        EXPECT_EQ(first->type, concrete);
        EXPECT_EQ(first->value, 0u);
        ASSERT_NE(first->next, nullptr);
        EXPECT_STREQ(first->next->name, "kBlue");
        EXPECT_EQ(first->next->value, 1u);
        // The generic's own constants are left as they were.
        EXPECT_EQ(red->next, blue);
        EXPECT_EQ(red->type, generic);
    }
}

TEST_F(TypeInstantiationTest, AResultVariableFollowsTheInstantiatedResultType) {
    struct Case {
        const char* what;
        TypeRecord* result;
        std::uint8_t callConv;
        const char* genericVar;  // null: the generic type has no result variable
        bool existing;           // the copy already has a kind-0 result variable
        bool extendedSyntax;
        const char* name;
        std::uint8_t kind;
        bool safecallFlag;
    } cases[] = {
        {"a string result named like the generic's", NewUnicodeStringType(), 0, "Res", false, true, "Res", kSymResult,
         false},
        {"an Integer result under extended syntax", StdType(kStdInteger), 0, nullptr, false, true, "Result", kSymVar,
         false},
        {"an Integer result without extended syntax", StdType(kStdInteger), 0, nullptr, false, false, ".", kSymVar,
         false},
        {"an existing variable turned into a hidden result", NewUnicodeStringType(), 0, nullptr, true, true, "Result",
         kSymResult, false},
        {"safecall returns through a hidden parameter", StdType(kStdInteger), kCallSafecall, nullptr, false, true,
         "Result", kSymResult, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        compOptions.switches['X' - 'A'] = c.extendedSyntax ? 1 : 0;
        TypeRecord* generic = NewProcedureType();
        generic->proc.resultType = c.result;
        if (c.genericVar) AppendToSymList(&generic->proc.params, NewSymbol(kSymVar, c.result, c.genericVar));
        TypeRecord* copy = NewProcedureType();
        copy->proc.resultType = c.result;
        copy->proc.callConv = c.callConv;
        Symbol* param = NewSymbol(kSymValParam, StdType(kStdByte), "A");
        AppendToSymList(&copy->proc.params, param);
        Symbol* old = nullptr;
        if (c.existing) {
            old = NewSymbol(kSymVar, StdType(kStdInteger), "Result");
            AppendToSymList(&copy->proc.params, old);
        }
        Symbol* var = UpdateResultVar(3, copy, generic);
        ASSERT_NE(var, nullptr);
        if (old) {
            EXPECT_EQ(var, old);
        }
        EXPECT_STREQ(var->name, c.name);
        EXPECT_EQ(var->kind, c.kind);
        EXPECT_EQ(var->type, c.result);
        EXPECT_EQ((var->flags & 0x80) != 0, c.safecallFlag);
        if (!old) {
            EXPECT_EQ(var->level, 3);
            EXPECT_EQ(var->flags & 0x03, 0x03);
        }
        EXPECT_EQ(param->next, var) << "the result variable follows the parameters";
        EXPECT_EQ(var->next, nullptr);
        EXPECT_EQ(FindGenericResultVar(copy), var);
    }
    // A procedure has no result variable to update.
    TypeRecord* procedure = NewProcedureType();
    EXPECT_EQ(UpdateResultVar(1, procedure, procedure), nullptr);
    EXPECT_EQ(procedure->proc.params, nullptr);
}

// TProc<T> = procedure(A: array of T): the instance's open array is one of the argument whose index
// type is that of the high-bound parameter right after it.
TEST_F(TypeInstantiationTest, AnOpenArrayParameterKeepsItsHighBoundInTheInstance) {
    TypeRecord* generic = NewProcedureType();
    Symbol* param = TypeParam("T", generic, 0);
    generic->gen.typeParams = param;
    TypeRecord* openArray = NewOpenArray(param->type);
    Symbol* a = NewSymbol(kSymValParam, openArray, "A");
    Symbol* high = NewSymbol(kSymValParam, openArray->arr.indexType, ".");
    openArray->arr.indexType->typeSym = high;
    a->next = high;
    generic->proc.params = a;
    DeclareType("TProc`1", generic);
    TypeRecord* item = NewRecordType(nullptr);
    DeclareType("TItem", item);
    TypeRecord* concrete = InstantiateType(MakeGenericInstTypeImported(generic, Args({item}), 0));
    ASSERT_EQ(concrete->form, kFormProcedure);
    Symbol* a2 = concrete->proc.params;
    ASSERT_NE(a2, nullptr);
    Symbol* high2 = a2->next;
    ASSERT_NE(high2, nullptr);
    EXPECT_STREQ(high2->name, ".");
    ASSERT_NE(a2->type, openArray);
    EXPECT_LT(a2->type->size, 0);
    EXPECT_EQ(a2->type->arr.elementType, item);
    EXPECT_EQ(a2->type->arr.indexType, high2->type);
    // The generic keeps its own.
    EXPECT_EQ(a->type, openArray);
    EXPECT_EQ(openArray->arr.elementType, param->type);
}

// Outside any instantiation a method type of an instance being built has nothing substituted; a
// closed instance in it becomes its concrete type unless the routine has type parameters of its
// own, and an instance over open arguments stays.
TEST_F(TypeInstantiationTest, AnInstanceMethodTypeInstantiatesOnlyClosedInstances) {
    TypeRecord* generic = GenericArray("TArr`1", 0, 1);
    // A type of Main's own: cloning keeps it.
    TypeRecord* item = NewRecordType(nullptr);
    DeclareType("TItem", item);
    TypeRecord* closed = MakeGenericInstTypeImported(generic, Args({item}), kGenInstToInstantiate);
    TypeRecord* open = MakeGenericInstTypeImported(generic, Args({t->type}), kGenInstToInstantiate);
    TypeRecord* plainMethod = NewProcedureType();
    TypeRecord* genericMethod = NewProcedureType();
    genericMethod->gen.typeParams = TypeParam("M", genericMethod, 0);
    struct Case {
        const char* what;
        TypeRecord* procType;
        TypeRecord* type;
        bool concrete;  // the result is the instance's concrete type; else the type itself
    } cases[] = {
        {"a closed instance", plainMethod, closed, true},
        {"a closed instance in a generic method", genericMethod, closed, false},
        {"an open instance", plainMethod, open, false},
        {"a type parameter", plainMethod, t->type, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeRecord* type = c.type;
        ReplaceInstantiatedTypeInProc(box, c.procType, &type, nullptr);
        if (c.concrete) {
            ASSERT_NE(closed->inst.resolved, nullptr);
            EXPECT_EQ(type, closed->inst.resolved);
            EXPECT_EQ(type->form, kFormArray);
        } else {
            EXPECT_EQ(type, c.type);
        }
    }
    EXPECT_EQ(open->inst.resolved, nullptr);
    // An empty type stays empty under every replacement.
    TypeRecord* none = nullptr;
    ReplaceInstantiatedTypeInProc(box, plainMethod, &none, nullptr);
    EXPECT_EQ(none, nullptr);
    GenericReplaceType(&none);
    EXPECT_EQ(none, nullptr);
    GenericReplaceTypeNoInstantiation(&none);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
