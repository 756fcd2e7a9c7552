// Type denoters in generic contexts parsed from source: instances made once and laid out,
// parameters replaced by those in force, full argument lists of nested generic types, instances
// named without arguments, anonymous generic types and their linked symbols.

#include <gmock/gmock.h>

#include <cstring>

#include "declaration_fixture.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "members.h"
#include "name_hash.h"
#include "scanner.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_declarations.h"
#include "type_identifiers.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"
#include "type_section_items.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class GenericTypesTest : public DeclarationTest {
protected:
    void SetUp() override {
        DeclarationTest::SetUp();
        // type TArr<T> = array of T;
        T = Param("T");
        arr = NewDynamicArrayType(T->type);
        arr->gen.typeParams = T;
        T->type->param.owner = arr;
        DeclareType("TArr`1", arr);
    }
    void TearDown() override {
        symtabState.typeParams = nullptr;
        symtabState.contextType = nullptr;
        DeclarationTest::TearDown();
    }

    // A type parameter symbol, entered nowhere.
    static Symbol* Param(const char* name) {
        Symbol* s = NewSymbol(kSymType, nullptr, name);
        s->hash = HashName(name);
        s->type = NewGenericParamType(s, nullptr, nullptr);
        return s;
    }
    // Generic parameters in force, visible by name: U of a generic type G.
    Symbol* InForce() {
        Symbol* u = Param("U");
        TypeRecord* g = NewDynamicArrayType(u->type);
        g->gen.typeParams = u;
        u->type->param.owner = g;
        DeclareType("U", u->type);
        symtabState.typeParams = u;
        return u;
    }

    Symbol* T = nullptr;
    TypeRecord* arr = nullptr;
};

TEST_F(GenericTypesTest, AClosedInstanceIsMadeOnceAndLaidOutAtOnce) {
    TypeRecord* a = Type("TArr<Integer>");
    TypeRecord* b = Type("TArr<Integer>");
    ASSERT_EQ(a->form, kFormInstantiated);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Type("TArr<Byte>"));
    ASSERT_NE(a->inst.resolved, nullptr);
    EXPECT_EQ(a->inst.resolved->form, kFormDynArray);
    EXPECT_EQ(a->inst.resolved->dyn.arrayType->arr.elementType->form, kFormInteger);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(GenericTypesTest, InATypeSectionInstancesAreMarkedThenReplacedAtItsEnd) {
    InTypeSection([&] {
        TypeRecord* t = Type("array[0..1] of TArr<Word>");
        TypeRecord* instance = t->arr.elementType;
        ASSERT_EQ(instance->form, kFormInstantiated);
        EXPECT_EQ(instance->inst.resolved, nullptr);
        UpdateGenericTypesInTypeSection(0);
        EXPECT_EQ(GenInstState(instance), kGenInstToInstantiate);
        UpdateGenericTypesInTypeSection(1);
        ASSERT_EQ(t->arr.elementType->form, kFormDynArray);
        EXPECT_EQ(t->arr.elementType->dyn.arrayType->arr.elementType->ord.high, 65535);
        FinalizeTypeSectionItems();
    });
}

TEST_F(GenericTypesTest, AnInstanceOverParametersInForceStaysOpen) {
    InForce();
    TypeRecord* t = Type("TArr<U>");
    ASSERT_EQ(t->form, kFormInstantiated);
    EXPECT_TRUE(IsOpenGenericInstType(t));
    EXPECT_EQ(t->inst.resolved, nullptr);
}

TEST_F(GenericTypesTest, AParameterOfAGenericDeclarationNamesTheParameterInForce) {
    DeclareType("T", T->type);
    Symbol* u = InForce();
    EXPECT_EQ(Type("T"), u->type);
    Symbol* named = nullptr;
    Open("T");
    EXPECT_EQ(TypeIdentifier(&named), u->type);
    EXPECT_EQ(named, u);
    // Without parameters in force the name is the parameter itself.
    symtabState.typeParams = nullptr;
    EXPECT_EQ(Type("T"), T->type);
}

TEST_F(GenericTypesTest, APointerWrittenInGenericCodeStandsForItsInstanceOverTheParameters) {
    Symbol* u = InForce();
    TypeRecord* t = Type("^U");
    ASSERT_EQ(t->form, kFormInstantiated);
    TypeRecord* pointer = t->gen.genericType;
    ASSERT_EQ(pointer->form, kFormPointer);
    EXPECT_EQ(pointer->ptr.baseType, u->type);
    // The pointer's parameters are copies of those in force, standing for them.
    ASSERT_NE(pointer->gen.typeParams, nullptr);
    EXPECT_NE(pointer->gen.typeParams, u);
    EXPECT_STREQ(pointer->gen.typeParams->name, "U");
    EXPECT_TRUE(SameTypeParam(pointer->gen.typeParams->type, u->type));
    EXPECT_TRUE(IsAnonymousGenericType(pointer));
    EXPECT_EQ(t->gen.typeArgs->type, pointer->gen.typeParams->type);
    // Replacing the parameter by a type gives the pointer to it.
    // The unit's own standard types are taken as they are, without an import.
    TypeRecord* closed = MakeGenericInstTypeImported(pointer, NewTypeList(StdType(kStdByte)), 0);
    TypeRecord* expanded = InstantiateGenericType(closed);
    ASSERT_EQ(expanded->form, kFormPointer);
    EXPECT_EQ(expanded->ptr.baseType, StdType(kStdByte));
}

TEST_F(GenericTypesTest, AnonymousTypesOfAGenericDeclarationGetLinkedSymbols) {
    struct Case {
        const char* text;
        std::uint8_t form;
    };
    const Case cases[] = {{"1..5", kFormInteger}, {"set of Byte", kFormSet}, {"(Red, Green)", kFormEnum}};
    // Outside generic code only enumerations get a symbol.
    for (const char* text : {"1..5", "set of Byte"}) {
        InTypeSection([&] { EXPECT_EQ(Type(text)->typeSym, nullptr) << text; });
    }
    InForce();
    for (const Case& c : cases) {
        std::string text = c.text;
        if (c.form == kFormEnum) text = "(Blue, Yellow)";
        InTypeSection([&] {
            TypeRecord* t = Type(text);
            ASSERT_EQ(t->form, c.form) << text;
            ASSERT_NE(t->typeSym, nullptr) << text;
            EXPECT_EQ(t->typeSym->name[0], ':') << text;
        });
    }
    // A static array is a generic array over the parameters, with its symbol linked as well.
    InTypeSection([&] {
        TypeRecord* t = Type("array[0..3] of U");
        ASSERT_EQ(t->form, kFormInstantiated);
        ASSERT_NE(t->gen.genericType->typeSym, nullptr);
        EXPECT_EQ(t->gen.genericType->typeSym->name[0], ':');
    });
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(GenericTypesTest, NestedGenericTypesTakeTheArgumentsOfTheirEnclosingInstance) {
    // type Outer<T> = record type Inner<V> = array of V; P = ^T; end;
    TypeRecord* outer = Record("Outer`1");
    Symbol* ot = Param("T");
    outer->gen.typeParams = ot;
    ot->type->param.owner = outer;
    Symbol* v = Param("V");
    TypeRecord* inner = NewDynamicArrayType(v->type);
    inner->gen.typeParams = v;
    inner->outerType = outer;
    v->type->param.owner = inner;
    Member(outer, kSymType, "Inner`1")->type = inner;
    TypeRecord* p = NewPointerType(ot->type, nullptr);
    p->gen.typeParams = ot;
    Member(outer, kSymType, "P")->type = MakeGenericInstType(p, NewTypeList(ot->type), 0);

    TypeRecord* t = Type("Outer<Byte>.Inner<Integer>");
    ASSERT_EQ(t->form, kFormInstantiated);
    EXPECT_EQ(t->gen.genericType, inner);
    ASSERT_EQ(CountTypeList(t->gen.typeArgs), 2);
    EXPECT_EQ(t->gen.typeArgs->type->ord.high, 255);
    EXPECT_EQ(t->gen.typeArgs->next->type->form, kFormInteger);
    // Closed, it is laid out: the inner array over the inner argument.
    ASSERT_NE(t->inst.resolved, nullptr);
    EXPECT_EQ(t->inst.resolved->dyn.arrayType->arr.elementType->form, kFormInteger);

    // A nested type reached through an instance has the instance's arguments in place.
    TypeRecord* pointer = Type("Outer<Word>.P");
    ASSERT_EQ(pointer->form, kFormInstantiated);
    EXPECT_EQ(pointer->gen.genericType, p);
    EXPECT_EQ(pointer->gen.typeArgs->type->ord.high, 65535);
    EXPECT_EQ(InstantiateGenericType(pointer)->ptr.baseType->ord.high, 65535);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(GenericTypesTest, AnInstanceNamedWithoutArgumentsBelongsToTheNamingUnit) {
    Resume(sys);
    TypeRecord* foreign = MakeGenericInstType(arr, NewTypeList(StdType(kStdInteger)), 0);
    Symbol* declared = DeclareType("TIntegers", foreign);
    Resume(main);
    Symbol* named = nullptr;
    Open("TIntegers");
    TypeRecord* t = TypeIdentifier(&named);
    ASSERT_EQ(t->form, kFormInstantiated);
    EXPECT_NE(t, foreign);
    EXPECT_EQ(t->inst.instUnit, main);
    EXPECT_EQ(t->gen.genericType, arr);
    EXPECT_NE(named, declared);
    // Named again, it is the same instance of this unit.
    EXPECT_EQ(Type("TIntegers"), t);
    EXPECT_EQ(Type("TArr<Integer>"), t);
}

TEST_F(GenericTypesTest, AnImportedInstanceResolvedToAVisibleTypeIsKept) {
    Resume(sys);
    TypeRecord* foreign = MakeGenericInstType(arr, NewTypeList(StdType(kStdWord)), 0);
    foreign->inst.resolved = Record("TWords");
    DeclareType("TWordList", foreign);
    Resume(main);
    Symbol* named = nullptr;
    Open("TWordList");
    TypeRecord* t = TypeIdentifier(&named);
    // The import entry itself, not a symbol of its own for a new instance.
    EXPECT_LT(named->level, 0);
    EXPECT_STREQ(named->name, "TWordList");
    EXPECT_EQ(t->inst.resolved, foreign->inst.resolved);
}

TEST_F(GenericTypesTest, ReplacingParametersCopiesOnlyTheTypesThatChange) {
    // A standard record copied by the type copier stands for its System type, which the copy of an
    // unchanged type keeps.
    TypeRecord* integer = ImportFromSystem(HashName("Integer"), "Integer")->type;
    TypeRecord* word = ImportFromSystem(HashName("Word"), "Word")->type;
    TypeRecord* byte = ImportFromSystem(HashName("Byte"), "Byte")->type;
    // function(A: T; B: Integer): T
    TypeRecord* routine = NewProcedureType();
    Symbol* a = NewSymbol(kSymValParam, T->type, "A");
    Symbol* b = NewSymbol(kSymValParam, integer, "B");
    a->next = b;
    routine->proc.params = a;
    routine->proc.resultType = T->type;
    TypeReplaceList* list = nullptr;
    EnterTypeArgsToTypeReplaceList(&list, arr, NewTypeList(StdType(kStdByte)));
    TypeRecord* replaced = ApplyTypeReplaceInType(&list, routine);
    ASSERT_NE(replaced, routine);
    EXPECT_EQ(replaced->proc.resultType, StdType(kStdByte));
    EXPECT_EQ(replaced->proc.params->type, StdType(kStdByte));
    EXPECT_EQ(replaced->proc.params->next->type, integer);
    EXPECT_EQ(routine->proc.params, a);
    EXPECT_EQ(a->type, T->type);
    // Types without the parameter stay themselves; arguments that are the parameters map nothing.
    EXPECT_EQ(ApplyTypeReplaceInType(&list, word), word);
    TypeRecord* set = NewSetType(byte, 32);
    EXPECT_EQ(ApplyTypeReplaceInType(&list, set), set);
    EXPECT_EQ(ApplyTypeReplaceInType(&list, StdType(kStdWord)), word);
    TypeReplaceList* none = nullptr;
    EnterTypeArgsToTypeReplaceList(&none, arr, NewTypeList(T->type));
    EXPECT_EQ(none, nullptr);
}

TEST_F(GenericTypesTest, AHelperCannotBeAnArrayElement) {
    Helper("TIntHelper", StdType(kStdInteger));
    for (const char* text : {"array of TIntHelper", "array[0..1] of TIntHelper"}) {
        host.messages.clear();
        TypeRecord* t = Type(text);
        EXPECT_THAT(Errors(), ElementsAre("E2527 Helper type 'TIntHelper' cannot be used in declarations")) << text;
        TypeRecord* element = t->form == kFormDynArray ? t->dyn.arrayType->arr.elementType : t->arr.elementType;
        EXPECT_EQ(element, errorType) << text;
    }
}

}  // namespace
