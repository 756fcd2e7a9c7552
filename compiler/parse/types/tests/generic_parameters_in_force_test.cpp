// Generic parameters in force inside generic code: copies of the parameters of the type around
// and of a generic method, the pseudo generic record of a generic method's body, and the check
// of type arguments against the constraints of their parameters.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "block_fixture.h"
#include "block_services.h"
#include "class_types.h"
#include "diagnostics.h"
#include "generic_constraint_checks.h"
#include "generic_constraints.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "generic_parameters_in_force.h"
#include "interface_types.h"
#include "method_lists.h"
#include "name_hash.h"
#include "record_fixture.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_declarations.h"
#include "type_records.h"
#include "type_sections.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The place of each parameter is read from the symbol and not counted here, so a list whose order
// and numbering disagree shows up in the comparison.
std::vector<int> Positions(const Symbol* list) {
    std::vector<int> out;
    for (const Symbol* p = list; p; p = p->next) out.push_back(p->memberNo);
    return out;
}

// Runs the functions under test both directly, on parameters and scopes built by hand, and through
// type sections read from source. Tests set the type context and the pending parameters
// themselves, so TearDown has to clear them.
class GenericParametersInForceTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        methodListServices = {};
        classTypeServices = {};
        InstallMethodLists();
        InstallClassTypeParsers();
        InstallInterfaceTypeParsers();
        InstallTypeParameterLists();
        // With this hook in place, a section read inside a generic method's body makes the pseudo
        // record by itself, without a direct call from the test.
        sectionServices.createPseudoGenericMethodRec = CreatePseudoGenericMethodRec;
        Resume(sys);
        DeclareType("IInterface", NewInterfaceType(nullptr));
        DeclareType("IFoo", NewInterfaceType(nullptr));
        Resume(main);
    }
    void TearDown() override {
        methodListServices = {};
        classTypeServices = {};
        // Tests leave the context pointing at records of their own, and
        // CreatePseudoGenericMethodRec sets it too. It is cleared before the base fixture goes
        // down so that the next test does not start inside a generic type.
        symtabState.contextType = nullptr;
        symtabState.typeParams = nullptr;
        RecordTest::TearDown();
    }

    // A type parameter symbol entered nowhere, declared by owner.
    static Symbol* Param(const char* name, TypeRecord* owner) {
        Symbol* s = NewSymbol(kSymType, nullptr, name);
        // The symbol is not entered in any scope, so its hash is set here; a lookup after
        // SymReenter depends on it.
        s->hash = HashName(name);
        // Symbol and type point at each other, and the type also names its owner, which may be
        // null for a parameter not yet claimed by a declaration.
        s->type = NewGenericParamType(s, owner, nullptr);
        return s;
    }
    // The routine Gen<U> whose body scope is entered, U visible in it by name.
    Symbol* EnterGenericMethodBody() {
        Symbol* routine = DeclareRoutine("Gen`1", false);
        Symbol* u = Param("U", routine->type);
        // The parameter hangs on the routine's type, and the scope's owner leads to the routine.
        // Both links are needed before the body counts as that of a generic method.
        routine->type->gen.typeParams = u;
        EnterScope();
        symtabState.curScope->owner = routine;
        // Entering the existing symbol again makes U visible in the body while keeping it the same
        // object as in the routine's list, so tests can compare against it. The caller leaves the
        // scope with ExitScope.
        SymReenter(u);
        return u;
    }
};

TEST_F(GenericParametersInForceTest, TypeArgumentsAreCheckedAgainstEveryConstraint) {
    // Most sources mix arguments that pass with ones that fail, so a case shows both that the
    // constraint is enforced and that it is not too strict. In the interface case TKid passes
    // through its ancestor TImpl, and IFoo meets the constraint itself; only TPlain is reported.
    struct Case {
        const char* source;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"TList<T: class> = class end;\n"
         "TUse = class F: TList<TObject>; G: TList<Integer>; end;",
         {"E2511 Type parameter 'T' must be a class type"}},
        {"TBox<T: record> = record end;\n"
         "TUse = record F: TBox<Integer>; G: TBox<string>; H: TBox<TObject>; end;",
         {"E2512 Type parameter 'T' must be a non-nullable value type",
          "E2512 Type parameter 'T' must be a non-nullable value type"}},
        {"TMake<T: constructor> = class end;\n"
         "TA = class constructor Create; end;\n"
         "TB = class constructor Create(X: Integer); end;\n"
         "TUse = class F: TMake<TA>; G: TMake<TB>; H: TMake<Integer>; end;",
         // A type without members meets the constructor constraint.
         {"E2513 Type parameter 'T' must have one public parameterless constructor named Create"}},
        {"TNeeds<T: IFoo> = class end;\n"
         "TImpl = class(TObject, IFoo) end;\n"
         "TKid = class(TImpl) end;\n"
         "TPlain = class end;\n"
         "TUse = class F: TNeeds<TImpl>; G: TNeeds<TKid>; H: TNeeds<IFoo>; I: TNeeds<TPlain>; end;",
         {"E2514 Type parameter 'T' must support interface 'IFoo'"}},
        {"TBase = class end;\n"
         "TKid = class(TBase) end;\n"
         "TNeeds<T: TBase> = class end;\n"
         "TUse = class F: TNeeds<TBase>; G: TNeeds<TKid>; H: TNeeds<TObject>; end;",
         {"E2515 Type parameter 'T' is not compatible with type 'TBase'"}},
        // A parameter given as argument is judged by its own constraints.
        {"TList<T: class> = class end;\n"
         "TOuter<U: class> = class F: TList<U>; end;\n"
         "TBase = class end;\n"
         "TSub<V: TBase> = class F: TList<V>; end;",
         {}},
        {"TList<T: class> = class end;\n"
         "TOuter<U> = class F: TList<U>; end;",
         {"E2511 Type parameter 'T' must be a class type"}},
        {"TBox<T: record> = record end;\n"
         "TOuter<U: record> = record F: TBox<U>; end;\n"
         "TOther<W: class> = record F: TBox<W>; end;",
         {"E2512 Type parameter 'T' must be a non-nullable value type"}},
    };
    // The expected lists are complete: an argument that should pass adds no message, and each
    // failing one adds exactly one.
    for (const Case& c : cases) EXPECT_EQ(SectionErrors(c.source), c.errors) << c.source;
}

TEST_F(GenericParametersInForceTest, RoutineHeadingsOutsideTypeSectionsSkipTheCheck) {
    Section("TList<T: class> = class end;");
    ASSERT_THAT(Errors(), IsEmpty());
    Symbol* list = Find("TList`1");
    ASSERT_NE(list, nullptr);
    // Integer can never meet the class constraint, so a result of 1 below means that the check was
    // skipped, not that it succeeded.
    TypeList* integer = NewTypeList(StdType(kStdInteger));
    const char* report = "E2511 Type parameter 'T' must be a class type";
    struct Case {
        bool heading;
        std::int32_t sectionState;
        int result;
    };
    // The check is skipped only when both conditions hold: a heading is being read and no type
    // section is open. Changing either one brings the error back.
    for (const Case& c : {Case{true, 0, 1}, Case{true, 1, 0}, Case{false, 0, 0}}) {
        host.messages.clear();
        // The same message is expected twice in this loop. Without clearing the cache, the second
        // one could be held back as a repeat.
        ClearMultipleMessageSupressionCache();
        std::int32_t saved = symtabState.typeSectionState;
        symtabState.typeSectionState = c.sectionState;
        {
            // The inner block limits the marker to this one call; its destructor runs before the
            // section state is put back, so the next round starts unmarked.
            RoutineHeadingParams heading(c.heading);
            EXPECT_EQ(DeclVerifyGenericConstraint(list, integer), c.result);
        }
        // The saved state is restored before the messages are compared, so a failed comparison
        // cannot leave the altered value behind.
        symtabState.typeSectionState = saved;
        if (c.result)
            EXPECT_THAT(Errors(), IsEmpty());
        else
            EXPECT_THAT(Errors(), ElementsAre(report));
    }
    // Closed class arguments pass anywhere.
    EXPECT_EQ(DeclVerifyGenericConstraint(list, NewTypeList(TypeOf("TObject"))), 1);
}

TEST_F(GenericParametersInForceTest, AnAnonymousTypeInAGenericRecordIsGenericOverCopiesOfItsParameters) {
    // Neither the array nor the pointer has a name, yet both mention T. Each must become a generic
    // type of its own, or closing the record over an argument would have nothing to replace inside
    // the field's type.
    Section("TRec<T> = record F: array[0..1] of T; P: ^T; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* rec = TypeOf("TRec`1");
    ASSERT_NE(rec, nullptr);
    Symbol* t = rec->gen.typeParams;
    for (const char* field : {"F", "P"}) {
        Symbol* f = MemberOf(rec, field);
        ASSERT_NE(f, nullptr) << field;
        // The field does not hold the array or pointer directly but an instantiation of the
        // generic one, which is why the form is checked before the generic type is read.
        ASSERT_EQ(f->type->form, kFormInstantiated) << field;
        TypeRecord* generic = f->type->gen.genericType;
        Symbol* copy = generic->gen.typeParams;
        ASSERT_NE(copy, nullptr) << field;
        // The copy is a different symbol with the same name, while its type still counts as the
        // same parameter. Code comparing parameters must therefore use SameTypeParam and not
        // compare pointers.
        EXPECT_NE(copy, t) << field;
        EXPECT_STREQ(copy->name, "T");
        EXPECT_EQ(copy->next, nullptr);
        EXPECT_TRUE(SameTypeParam(copy->type, t->type)) << field;
        // The instantiation is still open, because its argument is the record's own T and not an
        // actual type.
        EXPECT_TRUE(IsOpenGenericInstType(f->type)) << field;
        // Closed over Byte, the type written with the record's T has Byte in its place.
        // The unit's own standard types are taken as they are, without an import.
        TypeRecord* closed =
            InstantiateGenericType(MakeGenericInstTypeImported(generic, NewTypeList(StdType(kStdByte)), 0));
        // F closes to an array and P to a pointer, so the type written with T is found in a
        // different field for each.
        TypeRecord* inner = closed->form == kFormArray ? closed->arr.elementType : closed->ptr.baseType;
        EXPECT_EQ(inner, StdType(kStdByte)) << field;
    }
}

TEST_F(GenericParametersInForceTest, ParametersInForceAreTheContainersThenTheMethodsNumberedAnew) {
    TypeRecord* box = Record("TBox`2");
    Symbol* a = Param("A", box);
    // The list is linked and numbered by hand, as these symbols never went through the parser.
    a->next = Param("B", box);
    a->next->memberNo = 1;
    box->gen.typeParams = a;
    Symbol* u = EnterGenericMethodBody();
    // U is first in the method's own list and so has place 0, the same as A. In the combined list
    // it must be numbered anew as 2, or two parameters would claim one place.
    u->memberNo = 0;

    symtabState.contextType = box;
    Symbol* list = MakeTypeParamListCore();
    EXPECT_THAT(Names(list), ElementsAre("A", "B", "U"));
    EXPECT_THAT(Positions(list), ElementsAre(0, 1, 2));
    const Symbol* originals[] = {a, a->next, u};
    int i = 0;
    for (Symbol* p = list; p; p = p->next, ++i) {
        // Symbols and types are both copied, so renumbering the list leaves the originals with the
        // places their own declarations gave them.
        EXPECT_NE(p, originals[i]);
        EXPECT_NE(p->type, originals[i]->type);
        EXPECT_TRUE(SameTypeParam(p->type, originals[i]->type)) << p->name;
    }
    // Each call makes copies of its own.
    EXPECT_NE(MakeTypeParamListCore(), list);
    // A declaration in progress adds its own parameters beyond the container's.
    Symbol* pending = CopyGenericParamsInForce(box->gen.typeParams, 0);
    // The pending list holds copies of A and B followed by V. The result names A and B once, so
    // the part that repeats the container is recognized, and V comes after the method's U.
    LinkGenericParamsAtEnd(&pending, Param("V", nullptr));
    symtabState.typeParams = pending;
    EXPECT_THAT(Names(MakeTypeParamListCore()), ElementsAre("A", "B", "U", "V"));
    // The pending list and the context are cleared and the scope is left, since each of the three
    // can supply parameters; only then is a null list expected.
    symtabState.typeParams = nullptr;
    // Outside any generic code there are none.
    symtabState.contextType = nullptr;
    ExitScope();
    EXPECT_EQ(MakeTypeParamListCore(), nullptr);
}

TEST_F(GenericParametersInForceTest, TypesInAGenericMethodBodyShareOnePseudoRecordOverItsParameters) {
    TypeRecord* box = Record("TBox`1");
    Symbol* t = Param("T", box);
    box->gen.typeParams = t;
    Symbol* u = EnterGenericMethodBody();
    // With the container set and the scope owned by a generic method, the section has to combine
    // the parameters of both: T from the type and U from the method.
    symtabState.contextType = box;
    Section("TItems = array of U; PItem = ^U;");
    EXPECT_THAT(Errors(), IsEmpty());
    // The section gave the type context back.
    EXPECT_EQ(symtabState.contextType, box);
    // The record is kept on the scope, which is what lets later sections of the same body find it
    // again.
    TypeRecord* pseudo = symtabState.curScope->genericType;
    ASSERT_NE(pseudo, nullptr);
    EXPECT_EQ(pseudo->form, kFormRecord);
    EXPECT_TRUE(IsAnonymousGenericType(pseudo));
    EXPECT_THAT(Names(pseudo->gen.typeParams), ElementsAre("T", "U"));
    EXPECT_THAT(Positions(pseudo->gen.typeParams), ElementsAre(0, 1));
    // Although these are copies, each still counts as the parameter it came from, so a T written
    // in the body and the T of TBox are one and the same.
    EXPECT_TRUE(SameTypeParam(pseudo->gen.typeParams->type, t->type));
    EXPECT_TRUE(SameTypeParam(pseudo->gen.typeParams->next->type, u->type));
    // Its parameters are found by name in its member table, declared by the record.
    Symbol* byName = pseudo->st.memberTable[HashName("U") & 31];
    ASSERT_NE(byName, nullptr);
    EXPECT_STREQ(byName->name, "U");
    // The copies are owned by the pseudo record, not by the method they came from.
    EXPECT_EQ(byName->type->param.owner, pseudo);

    TypeRecord* items = TypeOf("TItems");
    // TItems mentions U alone but is generic over the whole list, T included, so its arguments are
    // given by place for both.
    ASSERT_EQ(items->form, kFormInstantiated);
    TypeRecord* generic = items->gen.genericType;
    EXPECT_THAT(Names(generic->gen.typeParams), ElementsAre("T", "U"));
    // The array over (Word, Byte) is an array of Byte.
    TypeList* args = NewTypeList(StdType(kStdWord));
    args->next = NewTypeList(StdType(kStdByte));
    TypeRecord* closed = InstantiateGenericType(MakeGenericInstTypeImported(generic, args, 0));
    ASSERT_EQ(closed->form, kFormDynArray);
    // A dynamic array keeps its element type in an inner array record, hence the extra step
    // compared with a fixed array.
    EXPECT_EQ(closed->dyn.arrayType->arr.elementType, StdType(kStdByte));

    // A later section of the same body takes the same record.
    Section("TMore = array of T;");
    // The second section mentions T instead of U and still finds the record already made, so types
    // from different sections of one body agree on their parameters.
    EXPECT_EQ(symtabState.curScope->genericType, pseudo);
    ExitScope();
}

TEST_F(GenericParametersInForceTest, OnlyAGenericMethodHasAPseudoRecord) {
    Symbol* routine = DeclareRoutine("Plain", false);
    EnterScope();
    symtabState.curScope->owner = routine;
    // The routine has no type parameters, so null is returned here; after ExitScope the call is
    // tried again with this routine no longer the owner.
    EXPECT_EQ(CreatePseudoGenericMethodRec(nullptr), nullptr);
    ExitScope();
    EXPECT_EQ(CreatePseudoGenericMethodRec(nullptr), nullptr);
    // Without a container the method's own parameters stand alone.
    Symbol* u = EnterGenericMethodBody();
    // A null container is allowed. The list then holds just the method's parameter, as a copy and
    // not as U itself.
    TypeRecord* pseudo = CreatePseudoGenericMethodRec(nullptr);
    ASSERT_NE(pseudo, nullptr);
    EXPECT_THAT(Names(pseudo->gen.typeParams), ElementsAre("U"));
    EXPECT_NE(pseudo->gen.typeParams, u);
    // A second call must return the record made by the first and leave the type context on it. A
    // direct call does not give the earlier context back; that is left to the caller, and here to
    // TearDown.
    EXPECT_EQ(CreatePseudoGenericMethodRec(nullptr), pseudo);
    EXPECT_EQ(symtabState.contextType, pseudo);
    ExitScope();
}

// Whole units read from source: class declarations, then the bodies of their generic methods.
class GenericMethodBodyTest : public BlockTest {
protected:
    void SetUp() override {
        BlockTest::SetUp();
        // The section services are saved before SetUp replaces one of them with a recording
        // wrapper, so that TearDown can remove it.
        savedSections = sectionServices;
        methodListServices = {};
        classTypeServices = {};
        InstallMethodLists();
        InstallClassTypeParsers();
        InstallTypeParameterLists();
        // Blocks read their type sections through this hook; connecting it to the real parser is
        // what makes the types declared in method bodies get parsed.
        blockServices.typeSection = [] { TypeSection(nullptr, 0); };
        Resume(sys);
        Class("TObject");
        Resume(main);
        // The list is static and survives from one test to the next, so it is emptied before the
        // wrapper starts filling it.
        pseudoRecords.clear();
        // The wrapper calls the real function and notes its result, null included, so a test sees
        // one entry for each time a section asked for the record.
        sectionServices.createPseudoGenericMethodRec = [](TypeRecord* container) {
            TypeRecord* made = CreatePseudoGenericMethodRec(container);
            pseudoRecords.push_back(made);
            return made;
        };
    }
    void TearDown() override {
        methodListServices = {};
        classTypeServices = {};
        sectionServices = savedSections;
        BlockTest::TearDown();
    }
    // The member is static because the wrapper is a lambda without captures and could not reach a
    // member of the fixture object.
    static std::vector<TypeRecord*> pseudoRecords;
    SectionServices savedSections{};
};
std::vector<TypeRecord*> GenericMethodBodyTest::pseudoRecords;

TEST_F(GenericMethodBodyTest, TypesDeclaredInAGenericMethodBodyTakeTheClassAndMethodParameters) {
    // Run has two type sections and Plain has one, which gives three calls. The section that
    // declares TBox itself adds none.
    Unit(
        "type TBox<T> = class procedure Run<U>; procedure Plain; end;\n"
        "procedure TBox<T>.Run<U>;\n"
        "type TPairs = array of U; TCell = record A: T; B: U; end;\n"
        "type TMore = array of T;\n"
        "begin end;\n"
        "procedure TBox<T>.Plain;\n"
        "type TItems = array of T;\n"
        "begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    // One record for the generic method's body, shared by its two sections; none for Plain.
    ASSERT_EQ(pseudoRecords.size(), 3u);
    TypeRecord* pseudo = pseudoRecords[0];
    ASSERT_NE(pseudo, nullptr);
    // Equal pointers show that the second section of Run reused the record of the first.
    EXPECT_EQ(pseudoRecords[1], pseudo);
    // Plain belongs to a generic class but has no parameters of its own, so no pseudo record is
    // made and its types rely on the class as their context.
    EXPECT_EQ(pseudoRecords[2], nullptr);
    EXPECT_THAT(Names(pseudo->gen.typeParams), ElementsAre("T", "U"));
    EXPECT_THAT(Positions(pseudo->gen.typeParams), ElementsAre(0, 1));
    // The class parameter in the pseudo record is checked against the one in the class
    // declaration, although the implementation heading wrote T a second time.
    TypeRecord* box = Find("TBox`1")->type;
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(SameTypeParam(pseudo->gen.typeParams->type, box->gen.typeParams->type));
    // The type context was given back after each section.
    EXPECT_EQ(symtabState.contextType, nullptr);
}

}  // namespace
