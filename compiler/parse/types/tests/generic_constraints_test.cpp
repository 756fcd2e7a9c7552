// Type parameter lists read from type sections: duplicate and conflicting names, the constraints
// of each group and their checks, and which types may constrain a parameter.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "block_services.h"
#include "class_operators.h"
#include "class_types.h"
#include "interface_types.h"
#include "method_resolution_clauses.h"
#include "record_types.h"
#include "declaration_types.h"
#include "expression_services.h"
#include "generic_constraints.h"
#include "method_lists.h"
#include "record_fixture.h"
#include "record_services.h"
#include "type_declarations.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reads type sections with the real method list, class type and type parameter parsers installed.
// The service tables are global, so each one the installers may change is saved before the
// installation and put back afterwards.
class GenericConstraintsTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The copies must be taken before the installers below run, or TearDown would put the
        // installed functions back instead of the earlier ones.
        savedSections = sectionServices;
        savedBlocks = blockServices;
        savedExpressions = expressionServices;
        savedParsers = structuredTypeParsers;
        savedNames = nameServices;
        savedRecords = recordServices;
        // These two tables are emptied first so that nothing an earlier test put there remains;
        // TearDown empties them again instead of restoring a copy.
        methodListServices = {};
        classTypeServices = {};
        InstallMethodLists();
        InstallClassTypeParsers();
        InstallTypeParameterLists();
        // TObject and the interfaces are declared in the system unit, then the main unit is made
        // current again, so sources reach them as they would reach predeclared types.
        Resume(sys);
        SizedRootClass();
        DeclareType("IInterface", NewInterfaceType(nullptr));
        DeclareType("IFoo", NewInterfaceType(nullptr));
        Resume(main);
    }
    void TearDown() override {
        methodListServices = {};
        classTypeServices = {};
        sectionServices = savedSections;
        blockServices = savedBlocks;
        expressionServices = savedExpressions;
        structuredTypeParsers = savedParsers;
        nameServices = savedNames;
        recordServices = savedRecords;
        // The base class is taken down last, after the service tables are back to the state in
        // which its own SetUp left them.
        RecordTest::TearDown();
    }
    std::vector<std::string> SectionErrors(const std::string& text) {
        // Each source gets a fresh fixture, since the cases reuse names such as TFoo and TA and
        // would otherwise report redeclarations. The state after the last source stays in place,
        // so a test can still look up its types.
        TearDown();
        SetUp();
        host.messages.clear();
        Section(text);
        return Errors();
    }
    // The parameters of the generic type named (with its arity suffix).
    Symbol* ParamsOf(const char* name) {
        TypeRecord* t = TypeOf(name);
        // The form is tested before the generic part of the record is read, because only some
        // forms have one. Null stands both for a missing type and for one that cannot be generic.
        return t && possibleGenericType[t->form] ? t->gen.typeParams : nullptr;
    }
    static std::vector<std::string> ConstraintNames(const Symbol* p) {
        std::vector<std::string> out;
        // Only constraints that are types are in this list. The words class, record and
        // constructor are kept as flags and do not appear in the names returned.
        for (TypeList* l = p->type->param.constraints; l; l = l->next)
            out.push_back(l->type->typeSym ? l->type->typeSym->name : "?");
        return out;
    }

    SectionServices savedSections{};
    BlockServices savedBlocks{};
    ExpressionServices savedExpressions{};
    StructuredTypeParsers savedParsers{};
    NameServices savedNames{};
    RecordServices savedRecords{};
};

TEST_F(GenericConstraintsTest, ParametersAreNumberedAcrossGroupsAndShareTheirGroupsConstraints) {
    // A and B form one group and C another. The suffix in TFoo`3 counts the parameters of both
    // groups.
    Section(
        "TBase = class(TObject) end;\n"
        "TFoo<A, B: TBase, IFoo, constructor; C: record> = class(TObject) end;");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* a = ParamsOf("TFoo`3");
    ASSERT_NE(a, nullptr);
    Symbol* b = a->next;
    ASSERT_NE(b, nullptr);
    Symbol* c = b->next;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->next, nullptr);
    // Numbering does not start again at the semicolon, so C is 2 and not 0.
    EXPECT_EQ(std::vector<int>({a->memberNo, b->memberNo, c->memberNo}), std::vector<int>({0, 1, 2}));
    for (Symbol* p : {a, b, c}) {
        EXPECT_EQ(p->kind, kSymType);
        ASSERT_EQ(p->type->form, kFormTypeParam);
        EXPECT_EQ(p->type->typeSym, p);
    }
    // This compares pointers: the parameters of one group share a single constraint list, so a
    // change to the list of A would also change that of B.
    EXPECT_EQ(a->type->param.constraints, b->type->param.constraints);
    EXPECT_THAT(ConstraintNames(a), ElementsAre("TBase", "IFoo"));
    EXPECT_EQ(a->type->param.flags, kConstraintConstructor);
    EXPECT_EQ(b->type->param.flags, kConstraintConstructor);
    EXPECT_EQ(c->type->param.flags, kConstraintRecord);
    EXPECT_EQ(c->type->param.constraints, nullptr);
    // The installed service must give the same flags as the record itself, as expression code asks
    // through it.
    EXPECT_EQ(expressionServices.constraintFlags(c->type), kConstraintRecord);
}

TEST_F(GenericConstraintsTest, FaultsOfNamesAndConstraints) {
    // The pairs with the two constraints in both orders matter: E2516 names the constraint that
    // came second, while E2507 reads the same either way. In "T, U: T" the parameter T belongs to
    // the group it would constrain and is refused; AcceptedConstraints has the form with a
    // semicolon, where T is already complete.
    struct Case {
        const char* source;
        std::vector<std::string> errors;
    } cases[] = {
        {"TFoo<T, T> = class end;", {"E2004 Identifier redeclared: 'T'"}},
        {"TFoo<TFoo> = class end;", {"E2004 Identifier redeclared: 'TFoo'"}},
        {"TFoo<T; U, T> = class end;", {"E2004 Identifier redeclared: 'T'"}},
        {"TFoo<T: class, record> = class end;",
         {"E2507 CLASS constraint and RECORD constraint cannot be specified together"}},
        {"TFoo<T: record, class> = class end;",
         {"E2507 CLASS constraint and RECORD constraint cannot be specified together"}},
        {"TFoo<T: record, constructor> = class end;",
         {"E2516 Constraint 'constructor' is conflicting with previous constraints"}},
        {"TFoo<T: constructor, record> = class end;",
         {"E2516 Constraint 'record' is conflicting with previous constraints"}},
        {"TFoo<T: class, class> = class end;", {"E2603 Constraint 'class' cannot be specified more than once"}},
        {"TFoo<T: record, record> = class end;", {"E2603 Constraint 'record' cannot be specified more than once"}},
        {"TFoo<T: constructor, constructor> = class end;",
         {"E2603 Constraint 'constructor' cannot be specified more than once"}},
        {"TA = class(TObject) end;\nTB = class(TObject) end;\nTFoo<T: TA, TB> = class end;",
         {"E2553 Class type constraint cannot be specified more than once"}},
        {"TA = class(TObject) end;\nTFoo<T: class, TA> = class end;",
         {"E2552 CLASS or RECORD constraint and class type constraint cannot be specified together"}},
        {"TA = class(TObject) end;\nTFoo<T: TA, record> = class end;",
         {"E2552 CLASS or RECORD constraint and class type constraint cannot be specified together"}},
        {"TA = class sealed end;\nTFoo<T: TA> = class end;", {"E2510 Type 'TA' is not a valid constraint"}},
        {"TFoo<T: TObject> = class end;", {"E2510 Type 'TObject' is not a valid constraint"}},
        {"TR = record end;\nTFoo<T: TR> = class end;", {"E2510 Type 'TR' is not a valid constraint"}},
        {"TFoo<T: Integer> = class end;", {"E2510 Type 'Integer' is not a valid constraint"}},
        {"TFoo<T, U: T> = class end;", {"E2510 Type 'T' is not a valid constraint"}},
    };
    // The whole list is compared, so a case also fails if a fault is reported twice or brings a
    // second message with it.
    for (const Case& c : cases) EXPECT_EQ(SectionErrors(c.source), c.errors) << c.source;
}

TEST_F(GenericConstraintsTest, AcceptedConstraints) {
    // These are the near neighbours of the faults above: a parameter from an earlier group,
    // several interfaces beside the class constraint, a class type followed by an interface and
    // constructor, and a class that is only declared forward at that point.
    const char* sources[] = {
        "TFoo<T; U: T> = class end;",
        "TFoo<T: IFoo, IInterface, class, constructor> = class end;",
        "TA = class(TObject) end;\nTFoo<T: TA, IFoo, constructor> = class end;",
        "TLater = class;\nTFoo<T: TLater> = class end;\nTLater = class(TObject) end;",
    };
    for (const char* s : sources) EXPECT_THAT(SectionErrors(s), IsEmpty()) << s;
    // The fixture still holds the last source, so TFoo`1 is the one constrained by TLater. The
    // constraint refers to the type by a name that was completed only after the list was read.
    Symbol* t = ParamsOf("TFoo`1");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ConstraintNames(t), std::vector<std::string>{"TLater"});
}

TEST_F(GenericConstraintsTest, AParameterNamedLikeOneOfTheContainerIsHinted) {
    // TInner may hide the T of TOuter, so this gives a hint and no error; U has no counterpart
    // outside and is not mentioned.
    Section(
        "TOuter<T> = class(TObject)\n"
        "type\n"
        "  TInner<T, U> = class(TObject) end;\n"
        "end;");
    EXPECT_THAT(Errors(), ElementsAre("H2509 Identifier 'T' conflicts with type parameters of container type"));
}

// Generic records and interfaces declared from source with their parameter lists.
class GenericDeclarationsTest : public GenericConstraintsTest {
protected:
    // The record, interface, resolution clause and operator parsers are added on top of the base
    // set, so the TearDown inherited from the base fixture, which restores the saved tables, is
    // enough.
    void SetUp() override {
        GenericConstraintsTest::SetUp();
        InstallRecordTypeParsers();
        InstallInterfaceTypeParsers();
        InstallMethodResolutionClauses();
        InstallClassOperators();
    }
};

TEST_F(GenericDeclarationsTest, AnOperatorOfAGenericRecordTakesTheRecordOverItsOwnParameters) {
    // Inside its own declaration TPair<T> must be recognized as the record being declared, because
    // an operator needs an operand or result of that type.
    EXPECT_THAT(SectionErrors("TPair<T> = record\n"
                              "  class operator Add(const A, B: TPair<T>): TPair<T>;\n"
                              "end;"),
                IsEmpty());
    // TPair<Integer> is a different type from TPair<T>, so this operator mentions its own record
    // nowhere. Only the start of the message is compared.
    EXPECT_THAT(SectionErrors("TPair<T> = record\n"
                              "  class operator Add(const A, B: TPair<Integer>): Integer;\n"
                              "end;"),
                ElementsAre(::testing::StartsWith("E2518 ")));
}

TEST_F(GenericDeclarationsTest, AResolutionClauseSelectsTheInterfaceWithIdenticalArguments) {
    const char* list = "IList<T> = interface procedure Add(X: T); end;\n";
    // The clause comes before AddInt is declared, so the method it names can only be looked up
    // later.
    EXPECT_THAT(SectionErrors(std::string(list) + "TFoo = class(TObject, IList<Integer>)\n"
                                                  "  procedure IList<Integer>.Add = AddInt;\n"
                                                  "  procedure AddInt(X: Integer);\n"
                                                  "end;"),
                IsEmpty());
    // The class lists IList<Integer> only. Having the same generic interface is not enough: the
    // arguments must be identical too, so IList<string> is not found.
    EXPECT_THAT(SectionErrors(std::string(list) + "TFoo = class(TObject, IList<Integer>)\n"
                                                  "  procedure IList<string>.Add = AddInt;\n"
                                                  "  procedure AddInt(X: Integer);\n"
                                                  "end;"),
                ElementsAre("E2563 Specified interface type is not declared"));
}

TEST_F(GenericConstraintsTest, DroppedConstraintLeavesTheOthersInForce) {
    // The refused constraint stands in the middle, which shows that reading goes on after it: IFoo
    // before it and constructor after it are both kept.
    Section("TFoo<T: IFoo, Integer, constructor> = class end;");
    EXPECT_THAT(Errors(), ElementsAre("E2510 Type 'Integer' is not a valid constraint"));
    Symbol* t = ParamsOf("TFoo`1");
    ASSERT_NE(t, nullptr);
    EXPECT_THAT(ConstraintNames(t), ElementsAre("IFoo"));
    EXPECT_EQ(t->type->param.flags, kConstraintConstructor);
}

// These lists stand outside the test because the service hooks below are lambdas without captures
// and can reach only variables with static storage.
std::vector<std::string> documented;
std::vector<std::string> verified;

TEST_F(GenericConstraintsTest, EachParameterTakesItsDocumentationAndHasItsAttributesChecked) {
    SymtabServices savedSymtab = symtabServices;
    // The lists outlive a test run, so entries from an earlier repetition must be dropped first.
    documented.clear();
    verified.clear();
    symtabServices.setSymDoc = [](Symbol* s) { documented.push_back(s->name); };
    // Checked after the group's constraints: the flags are known by then.
    sectionServices.verifyAttributes = [](Symbol* s) {
        // Other symbols, such as the class itself, may also be verified; only type parameters are
        // recorded. The flags are written as a number, so an entry shows both the parameter and
        // what was known about it at the time of the call.
        if (s->type && s->type->form == kFormTypeParam)
            verified.push_back(std::string(s->name) + ":" + std::to_string(s->type->param.flags));
    };
    Section("TFoo<A, B: class; C> = class end;");
    // The hook is removed before the assertions, so that a failure cannot leave it installed for
    // later tests.
    symtabServices = savedSymtab;
    EXPECT_THAT(Errors(), IsEmpty());
    // A superset is asked for because other symbols of the section may be documented as well.
    EXPECT_THAT(documented, ::testing::IsSupersetOf({"A", "B", "C"}));
    // A and B share the class constraint of their group, seen here as flag value 4, and C has
    // none. The order is that of the declaration, and each parameter is verified once.
    EXPECT_THAT(verified, ElementsAre("A:4", "B:4", "C:0"));
}

TEST_F(GenericConstraintsTest, ValidConstraintTypes) {
    TypeRecord* open = NewObjectType(nullptr);
    open->form = kFormClass;
    // A class marked incomplete stands for a forward declaration. It must be accepted, since
    // whether it will be sealed is not yet known.
    open->st.typeFlags |= kTypeIncomplete;
    TypeRecord* object = NewObjectType(nullptr);
    object->form = kFormObject;
    TypeRecord* param = NewGenericParamType(nullptr, nullptr, nullptr);
    EXPECT_EQ(CheckValidConstraint(open), 1);
    EXPECT_EQ(CheckValidConstraint(object), 1);
    // The same record is tested again with only this flag changed, so the different result can
    // come from nothing but the sealing.
    object->st.cls.classFlags |= kClassFlagSealed;
    EXPECT_EQ(CheckValidConstraint(object), 0);
    EXPECT_EQ(CheckValidConstraint(param), 1);
    EXPECT_EQ(CheckValidConstraint(NewInterfaceType(nullptr)), 1);
    EXPECT_EQ(CheckValidConstraint(StdType(kStdByte)), 0);
}

}  // namespace
