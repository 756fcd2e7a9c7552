// Member lists: methods of records read from source, and of classes and object types built in
// code, with their routine types, bindings, slots, directives, override rules and messages.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "diagnostics.h"
#include "members.h"
#include "method_lists.h"
#include "name_hash.h"
#include "options.h"
#include "record_fixture.h"
#include "routine_directives.h"
#include "routine_flags.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Feeds member declarations to the method list parser and checks the symbols, routine types,
// flags, slots and messages that come out. Record tests go through Section or SectionErrors with a
// whole type declaration, while class, object and helper tests build the type in code and pass
// bare member text through Members to MethodList. The derived fixture ClassMemberTest adds an
// ancestor and a descendant class for override checks. The global table methodListServices is
// shared by the tests and emptied around each one, because some install hooks of their own. Loops
// over classes built in code call Restart before parsing a row, so that a row's message list holds
// its own messages alone.
class MethodListTest : public RecordTest {
protected:
    // The table is emptied before InstallMethodLists, so entries that call makes are kept and
    // hooks from elsewhere are not. Swapping the two steps would wipe whatever was installed.
    void SetUp() override {
        RecordTest::SetUp();
        methodListServices = {};
        InstallMethodLists();
    }
    // Hooks set by a test write through static pointers to locals of that test's body. Clearing
    // the table here, before the base fixture is torn down, keeps a later call from reaching a
    // variable that no longer exists.
    void TearDown() override {
        methodListServices = {};
        RecordTest::TearDown();
    }
    // Reads members from text into a type built in code; the token after them must be "end".
    void Members(TypeRecord* type, const std::string& text, std::uint8_t visibility = kVisPublic) {
        // The text must bring its own closing "end", which MethodList leaves as the current token.
        // A list that stops early at a misplaced directive ends on another token and fails here,
        // so such cases call MethodList directly. The 0 expected from Protected means the parse
        // ran to its end.
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      MethodList(type, visibility);
                      EXPECT_EQ(::token.code, tEnd) << text;
                  }),
                  0)
            << text;
    }
    // A fresh class with the given ancestor.
    TypeRecord* NewClass(const char* name, TypeRecord* ancestor = nullptr) {
        TypeRecord* t = Class(name, ancestor);
        // Slots of new methods are numbered from these counters, so a descendant has to start
        // where its ancestor stopped. With three virtual methods in the ancestor, the first new
        // virtual method gets slot 3.
        if (ancestor) {
            t->st.virtualCount = ancestor->st.virtualCount;
            t->st.cls.nextDynamic = ancestor->st.cls.nextDynamic;
        }
        return t;
    }
    // A method of a type built in code, with an empty parameter list and the given binding.
    Symbol* Method(TypeRecord* type, const char* name, std::uint8_t binding, std::uint8_t visibility = kVisPublic) {
        Symbol* m = Member(type, kSymMethod, name, visibility);
        m->flags = binding;
        // Binding 0x40 takes the next virtual slot and raises the count, so the first such method
        // gets 0 and the second 1. Other bindings get -15, the value the parser also leaves on a
        // method without a slot.
        m->slot = binding == 0x40 ? type->st.virtualCount++ : -15;
        m->type->proc.routineFlags = kProcFlagMethod;
        SetContainerType(m, type);
        return m;
    }
    // A missing member gives 0. A check for a set bit then fails instead of crashing, but a check
    // for a clear bit passes as well, so it does not prove that the member exists.
    std::uint32_t RoutineFlags(Symbol* m) { return m && m->type ? m->type->proc.routineFlags : 0; }
};

TEST_F(MethodListTest, RecordMethodsGetTheirRoutineTypesAndSelf) {
    Section(
        "R = record A: Integer; procedure P(X: Integer); function F: Byte; "
        "class function C: Integer; static; constructor Create(X: Integer); end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* r = TypeOf("R");
    Symbol* p = MemberOf(r, "P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, kSymMethod);
    EXPECT_EQ(p->flags, 0);
    EXPECT_EQ(p->slot, -15);
    EXPECT_EQ(p->type->outerType, r);
    // Self is in the parameter chain but is not counted: P(X: Integer) has a count of 1 and a
    // chain of Self, X.
    EXPECT_EQ(p->type->proc.paramCount, 1);
    EXPECT_EQ(RoutineFlags(p) & (kProcFlagMethod | kProcFlagHasSelf), kProcFlagMethod | kProcFlagHasSelf);
    // Self of a record method is a var parameter of the record.
    ASSERT_NE(p->type->proc.params, nullptr);
    EXPECT_STREQ(p->type->proc.params->name, "Self");
    EXPECT_EQ(p->type->proc.params->kind, kSymVarParam);
    EXPECT_EQ(RoutineFlags(MemberOf(r, "F")) & kProcFlagFunction, kProcFlagFunction);
    // A static class method has no Self and is a class member.
    Symbol* c = MemberOf(r, "C");
    ASSERT_NE(c, nullptr);
    // The mask holds one bit more than the expected value, so this proves both that the class
    // method bit is set and that the Self bit is clear. Other flag checks below work the same way.
    EXPECT_EQ(RoutineFlags(c) & (kProcFlagClassMethod | kProcFlagHasSelf), kProcFlagClassMethod);
    EXPECT_EQ(c->memberFlags, kVisPublic | kMemberClass);
    // A record constructor has no hidden flag parameter.
    Symbol* ctor = MemberOf(r, "Create");
    ASSERT_NE(ctor, nullptr);
    EXPECT_EQ(ctor->kind, kSymConstructor);
    EXPECT_EQ(ctor->type->proc.paramCount, 1);
    // X directly after the first parameter, Self, shows that nothing was put between them. In a
    // class constructor's chain of Self, flag, X, the same step would land on the flag.
    EXPECT_STREQ(ctor->type->proc.params->next->name, "X");
    // Each method has a forward implementation symbol.
    Symbol* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(p->value));
    ASSERT_NE(impl, nullptr);
    EXPECT_STREQ(impl->name, "R.P");
    EXPECT_EQ(impl->kind, kSymForwardProc);
}

TEST_F(MethodListTest, RecordMemberFaultsAreReportedAndTheMemberKept) {
    // The whole message list is compared, so a row also fails when one mistake sets off a second
    // message further on.
    struct Case {
        const char* members;
        std::vector<std::string> errors;
    } cases[] = {
        {"procedure P; virtual;", {"E2379 Virtual methods not allowed in record types"}},
        {"procedure P; dynamic;", {"E2379 Virtual methods not allowed in record types"}},
        {"procedure P; override;", {"E1025 Unsupported language feature: 'override'"}},
        {"constructor Create;", {"E2394 Parameterless constructors not allowed on record types"}},
        {"constructor Create(A: Integer = 1);",
         {"E2471 Possibly parameterless constructors not allowed on record types"}},
        {"destructor Destroy;", {"E2465 A record cannot introduce a destructor"}},
        {"class procedure P;", {"E2398 Class methods in record types must be static"}},
        {"procedure P; static;", {"E2376 STATIC can only be used on non-virtual class methods"}},
        {"procedure P; abstract;", {"E2167 Abstract methods must be virtual or dynamic"}},
        {"procedure P; final;", {"E2351 Final methods must be virtual or dynamic"}},
        {"constructor Create(A: Integer); cdecl;",
         {"E2236 Constructors and destructors must have REGISTER calling convention"}},
        {"constructor Create<T>(A: Integer);", {"E2528 Type parameters not allowed on this method"}},
        {"class constructor Create; class constructor Init;",
         {"E2359 Multiple class constructors in class R:  Create and Init"}},
        {"class destructor Done(A: Integer);", {"E2360 Class destructors cannot have parameters"}},
        {"class operator Add(A, B: R): R; virtual;", {"E1030 Invalid compiler directive: 'virtual'"}},
        {"class operator Add<T>(A, B: R): R;", {"E2529 Type parameters not allowed on operator"}},
        {"class constructor Create; virtual;", {"E2534 Class constructor must not be virtual, dynamic nor message"}},
        {"class X: Integer;", {"E2123 PROCEDURE, FUNCTION, PROPERTY, or VAR expected"}},
        {"procedure IFoo.Bar;", {"E2003 Undeclared identifier: 'IFoo'"}},
    };
    for (const Case& c : cases) {
        std::string source = std::string("R = record A: Integer; ") + c.members + " end;";
        EXPECT_EQ(SectionErrors(source), c.errors) << source;
    }
    // An unknown operator ends the list; what follows is the record parser's to report.
    std::vector<std::string> errors = SectionErrors("R = record class operator Plus(A, B: R): R; end;");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "E2393 Invalid operator declaration");
}

TEST_F(MethodListTest, RecordBindingsAreClearedAndClassMethodsMadeStatic) {
    // These declarations are in error, and their messages are covered by the table above. What
    // counts here is the state left behind: a refused binding must leave no flag, slot or virtual
    // count on a record.
    Section("R = record procedure V; virtual; procedure O; override; class procedure C(X: Integer); end;");
    TypeRecord* r = TypeOf("R");
    for (const char* name : {"V", "O"}) {
        Symbol* m = MemberOf(r, name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->flags, 0) << name;
        EXPECT_EQ(m->slot, -15) << name;
    }
    EXPECT_EQ(r->st.virtualCount, 0);
    Symbol* c = MemberOf(r, "C");
    ASSERT_NE(c, nullptr);
    // C lacks the static directive, which is reported, yet it is then treated as static. It gets
    // no Self, so X is the first parameter in the chain.
    EXPECT_EQ(RoutineFlags(c) & kProcFlagHasSelf, 0u);
    EXPECT_STREQ(c->type->proc.params->name, "X");
    EXPECT_EQ(c->type->proc.paramCount, 1);
    EXPECT_EQ(c->memberFlags & kMemberClass, kMemberClass);
}

TEST_F(MethodListTest, DirectivesOutOfOrderEndTheList) {
    // overload belongs before the binding and the modifiers: after them, it is not taken.
    SectionErrors("R = record procedure P; final; overload; end;");
    EXPECT_EQ(RoutineFlags(MemberOf(TypeOf("R"), "P")) & kProcFlagOverload, 0u);
    // In order, every one is taken.
    EXPECT_THAT(SectionErrors("R = record procedure P; overload; cdecl; inline; deprecated 'old'; unsafe; "
                              "procedure P(X: Integer); reintroduce; overload; stdcall; end;"),
                IsEmpty());
    // Both P declarations carry overload, so the check holds whichever of the two the lookup
    // returns.
    Symbol* p = MemberOf(TypeOf("R"), "P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(RoutineFlags(p) & kProcFlagOverload, kProcFlagOverload);
}

TEST_F(MethodListTest, ClassConstructorsAndDestructorsAreNamedApart) {
    Section("R = record class constructor Create; class destructor Destroy; constructor Create(A: Integer); end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* r = TypeOf("R");
    // The "@" suffix keeps the class constructor apart from the ordinary constructor Create in the
    // same record. Without it the two would share one name in the member list.
    Symbol* init = MemberOf(r, "Create@");
    ASSERT_NE(init, nullptr);
    // A class constructor is stored as a plain method, and the constructor bit in its routine
    // flags is what marks it. Code that looks at the kind alone will not recognise it.
    EXPECT_EQ(init->kind, kSymMethod);
    // The record has no visibility section, so its ordinary members are public, but a class
    // constructor is made strict private regardless.
    EXPECT_EQ(init->memberFlags, kVisStrictPrivate | kMemberClass);
    EXPECT_EQ(init->level, 1);
    EXPECT_EQ(RoutineFlags(init) & (kProcFlagClassMethod | kProcFlagConstructor | kProcFlagHasSelf),
              kProcFlagClassMethod | kProcFlagConstructor);
    ASSERT_NE(MemberOf(r, "Destroy@"), nullptr);
    EXPECT_EQ(MemberOf(r, "Create")->kind, kSymConstructor);
    EXPECT_NE(r->st.typeFlags & kTypeHasClassInitializer, 0);
}

TEST_F(MethodListTest, ConstRecordParametersOfMethodsPassByReferenceWhenLarge) {
    // R holds two Int64 fields, 16 bytes, and S holds one, 8 bytes, so the two lie on either side
    // of the size limit on a target with 8-byte registers.
    Section("R = record A, B: Int64; procedure P(const X: R); end; S = record A: Int64; procedure P(const X: S); end;");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* large = MemberOf(TypeOf("R"), "P");
    Symbol* small = MemberOf(TypeOf("S"), "P");
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    // The step to next passes over Self to reach X. A const parameter of a large record becomes a
    // var parameter in the symbol, so the kind no longer shows that the source said const.
    EXPECT_EQ(large->type->proc.params->next->kind, kSymVarParam);
#ifndef QX_TARGET_X86
    // The 32-bit target passes records above a register's size by reference anyway.
    EXPECT_EQ(small->type->proc.params->next->kind, kSymValParam);
#endif
}

TEST_F(MethodListTest, ClassVariablesAndPropertiesWithoutTheirParser) {
    Section("R = record class var Count: Integer; property P: Integer read Count; default; procedure Q; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* r = TypeOf("R");
    Symbol* count = MemberOf(r, "Count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->kind, kSymClassVar);
    // The mask keeps the low five bits, where visibility and the class mark lie, and ignores
    // higher bits that may be set as well.
    EXPECT_EQ(count->memberFlags & 0x1F, kVisPublic | kMemberClass);
    // Finding Q shows that, with no property hook installed, the property is skipped together with
    // its trailing default directive, and that the list goes on at the right token.
    EXPECT_NE(MemberOf(r, "Q"), nullptr);
    // The class variable is a member of the record but takes no room in its instances.
    EXPECT_EQ(r->size, 0);
}

TEST_F(MethodListTest, ClassOperatorsAreNamedByTheirInternalNames) {
    int seen = 0;
    // The hook captures nothing and reaches the local counter through this static pointer. It is
    // assigned in a separate statement because a static initialiser runs once per process, and a
    // repeated run of the test would then write to the old local.
    static int* count;
    count = &seen;
    methodListServices.verifyOperatorParams = [](Symbol* op, TypeRecord* type) {
        EXPECT_EQ(op->type->outerType, type);
        ++*count;
    };
    Section(
        "R = record A: Integer; class operator Add(A, B: R): R; class operator Implicit(A: Integer): R; "
        "class operator In(A: Integer; B: R): Boolean; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    // The hook must run once for each operator, and the record declares three.
    EXPECT_EQ(seen, 3);
    TypeRecord* r = TypeOf("R");
    Symbol* add = MemberOf(r, "&op_Addition");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->kind, kSymMethod);
    std::uint32_t operatorFlags = kProcFlagClassMethod | kProcFlagFunction | kProcFlagOperator;
    // Self and conversion are in the mask but not in the expected value: an operator has no Self,
    // and Add, unlike Implicit below, is not a conversion.
    EXPECT_EQ(RoutineFlags(add) & (operatorFlags | kProcFlagHasSelf | kProcFlagConversion), operatorFlags);
    EXPECT_EQ(add->type->proc.paramCount, 2);
    Symbol* implicit = MemberOf(r, "&op_Implicit");
    ASSERT_NE(implicit, nullptr);
    EXPECT_NE(RoutineFlags(implicit) & kProcFlagConversion, 0u);
    EXPECT_NE(MemberOf(r, "&op_In"), nullptr);
}

TEST_F(MethodListTest, TypeParametersOfAMethodNameItsParameterTypes) {
    Section("R = record A: Integer; function Pick<T>(X, Y: T): T; procedure Q(Z: Integer); end;");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* pick = MemberOf(TypeOf("R"), "Pick");
    ASSERT_NE(pick, nullptr);
    Symbol* t = pick->type->gen.typeParams;
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "T");
    // The pointers are compared, not the names: X and the result must use the very type record
    // that the type parameter T owns.
    EXPECT_EQ(pick->type->proc.params->next->type, t->type);
    EXPECT_EQ(pick->type->proc.resultType, t->type);
    // Outside the method the name is gone again.
    Section("S = record procedure P(X: T); end;");
    EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'T'"));
}

TEST_F(MethodListTest, PrivateMethodsAreKeptForTheNeverUsedCheck) {
    // Hints are switched on before parsing because the list checked below serves the never-used
    // hint for private methods.
    compOptions.buildFlags |= kBuildHints;
    Section("R = record private procedure Hidden; public procedure Shown; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    std::vector<std::string> listed;
    for (FwdEntry* e = symtabState.curScope->fwdList; e; e = e->next) listed.push_back(e->symbol->name);
    // The members themselves, next to the implementations their bodies must complete.
    EXPECT_THAT(listed, ElementsAre("Hidden", "R.Hidden", "R.Shown"));
}

// Gives the tests a class TBase with Run in slot 0, Stop in slot 1 and the final method Sealed in
// slot 2, while Plain has no slot. TDerived starts with a virtual count of 3, which is where the
// slot numbers expected below come from.
class ClassMemberTest : public MethodListTest {
protected:
    void SetUp() override {
        MethodListTest::SetUp();
        base = NewClass("TBase");
        Method(base, "Run", 0x40);
        Method(base, "Stop", 0x40);
        Method(base, "Plain", 0);
        Method(base, "Sealed", 0x40)->type->proc.routineFlags |= kProcFlagFinal;
        derived = NewClass("TDerived", base);
    }
    TypeRecord* base = nullptr;
    TypeRecord* derived = nullptr;
};

TEST_F(ClassMemberTest, OverridesTakeTheAncestorsSlot) {
    Members(derived, "procedure Stop; override; procedure Fresh; virtual; procedure Dyn; dynamic; end");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* stop = MemberOf(derived, "Stop");
    ASSERT_NE(stop, nullptr);
    // An override has the virtual bit 0x40 plus 0x20, while a newly introduced virtual method has
    // 0x40 alone.
    EXPECT_EQ(stop->flags, 0x60);
    EXPECT_EQ(stop->slot, 1);
    Symbol* fresh = MemberOf(derived, "Fresh");
    EXPECT_EQ(fresh->flags, 0x40);
    EXPECT_EQ(fresh->slot, 3);
    // The inherited count of 3 grows by one for Fresh. Stop reuses slot 1 and adds nothing.
    EXPECT_EQ(derived->st.virtualCount, 4);
    Symbol* dyn = MemberOf(derived, "Dyn");
    EXPECT_EQ(dyn->flags, 0x80);
    // Dynamic methods are numbered downwards from -1, apart from the virtual slots, so the next
    // free number afterwards is -2.
    EXPECT_EQ(dyn->slot, -1);
    EXPECT_EQ(derived->st.cls.nextDynamic, -2);
}

TEST_F(ClassMemberTest, OverrideFaults) {
    // An override must find an ancestor method that is virtual, not final, and equal in parameters
    // and calling convention. Redeclaring Run without override is a warning, which reintroduce
    // silences, with or without a new binding.
    struct Case {
        const char* members;
        std::vector<std::string> errors;
    } cases[] = {
        {"procedure Missing; override;", {"E2137 Method 'Missing' not found in base class"}},
        {"procedure Plain; override;", {"E2170 Cannot override a non-virtual method"}},
        {"procedure Sealed; override;", {"E2352 Cannot override a final method"}},
        {"procedure Run(A: Integer); override;", {"E2037 Declaration of 'Run' differs from previous declaration"}},
        {"procedure Run; override; cdecl;", {"E2037 Declaration of 'Run' differs from previous declaration"}},
        {"procedure Run;", {"W1010 Method 'Run' hides virtual method of base type 'TBase'"}},
        {"procedure Run; reintroduce;", {}},
        {"procedure Run; reintroduce; virtual;", {}},
    };
    for (const Case& c : cases) {
        Restart();
        Members(derived, std::string(c.members) + " end");
        EXPECT_EQ(Errors(), c.errors) << c.members;
    }
}

TEST_F(ClassMemberTest, AMissingAncestorMethodMakesANewVirtualMethod) {
    Members(derived, "procedure Missing; override; end");
    Symbol* m = MemberOf(derived, "Missing");
    ASSERT_NE(m, nullptr);
    // After the error the method is kept as if it had been declared virtual: no override bit, and
    // the next free slot, 3.
    EXPECT_EQ(m->flags, 0x40);
    EXPECT_EQ(m->slot, 3);
}

TEST_F(ClassMemberTest, AnOverrideTakesTheAncestorsSpelling) {
    Members(derived, "procedure RUN; override; end");
    EXPECT_THAT(Errors(), ElementsAre("H2365 Override method TDerived.RUN should match case of ancestor TBase.Run"));
    Symbol* m = MemberOf(derived, "Run");
    ASSERT_NE(m, nullptr);
    // The ancestor is found without regard to case, and its spelling then replaces RUN in the
    // symbol. The comparison here is case-sensitive, so it proves the change, whereas the hint
    // still quotes the name as written.
    EXPECT_STREQ(m->name, "Run");
    EXPECT_EQ(m->slot, 0);
}

TEST_F(ClassMemberTest, AnOverrideOfAPrivateMethodOfAnotherUnitIsNotFound) {
    // THidden is built while the sys unit is current and TMine after the switch back to main, so
    // the private method belongs to a different unit from its would-be override.
    Resume(sys);
    TypeRecord* hidden = NewClass("THidden");
    Method(hidden, "Secret", 0x40, kVisStrictPrivate);
    Resume(main);
    TypeRecord* t = NewClass("TMine", hidden);
    Members(t, "procedure Secret; override; end");
    EXPECT_THAT(Errors(), ElementsAre("E2137 Method 'Secret' not found in base class"));
    // An ancestor method that cannot be seen is handled like a missing one, so Secret becomes a
    // new virtual method and not an override.
    EXPECT_EQ(MemberOf(t, "Secret")->flags, 0x40);
}

TEST_F(ClassMemberTest, LowerVisibilityOfAnOverrideIsHintedInTheInterface) {
    // The hint is tied to the interface section, so the global flag is raised just for this parse
    // and put back by hand afterwards.
    compilingInterfaceSection = 1;
    Members(derived, "procedure Run; override; end", kVisProtected);
    compilingInterfaceSection = 0;
    EXPECT_THAT(Errors(), ElementsAre("H2269 Overriding virtual method 'TDerived.Run' has lower visibility "
                                      "(protected) than base class 'TBase' (public)"));
}

TEST_F(ClassMemberTest, MessageMethods) {
    struct Case {
        const char* members;
        std::vector<std::string> errors;
    } cases[] = {
        {"procedure M(var Msg); message 5;", {}},
        {"procedure M(out Msg: Integer); message 49151;", {}},
        {"function M(var Msg): Integer; message 5;", {"E2138 Invalid message parameter list"}},
        {"procedure M(const Msg: Integer); message 5;", {"E2138 Invalid message parameter list"}},
        {"procedure M(var A, B: Integer); message 5;", {"E2138 Invalid message parameter list"}},
        {"class procedure M(var Msg); message 5;", {"E2138 Invalid message parameter list"}},
        {"procedure M(var Msg); message 0;", {"E2139 Illegal message method index"}},
        {"procedure M(var Msg); message 49152;", {"E2139 Illegal message method index"}},
        {"procedure M(var Msg); message 7; procedure N(var Msg); message 7;", {"E2140 Duplicate message method index"}},
    };
    for (const Case& c : cases) {
        Restart();
        Members(derived, std::string(c.members) + " end");
        EXPECT_EQ(Errors(), c.errors) << c.members;
    }
    Restart();
    Members(derived, "procedure M(var Msg); message 300; end");
    Symbol* m = MemberOf(derived, "M");
    ASSERT_NE(m, nullptr);
    // 0xC0 is the virtual value 0x40 and the dynamic value 0x80 together, so the binding has to be
    // compared as a whole. A test of the 0x80 bit alone would take a message method for a dynamic
    // one.
    EXPECT_EQ(m->flags, 0xC0);
    // For a message method the slot holds the message index itself, not a position in a table.
    EXPECT_EQ(m->slot, 300);
}

TEST_F(ClassMemberTest, ConstructorsAndDestructorsOfClassesTakeAHiddenFlag) {
    Members(derived, "constructor Create(A: Integer); destructor Destroy; class constructor Init; end");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* ctor = MemberOf(derived, "Create");
    ASSERT_NE(ctor, nullptr);
    Symbol* p = ctor->type->proc.params;
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Self");
    ASSERT_NE(p->next, nullptr);
    // The hidden flag sits between Self and the declared parameters, giving the chain Self, ".",
    // A. Like Self it is left out of the count, which stays at 1.
    EXPECT_STREQ(p->next->name, ".");
    EXPECT_EQ(p->next->type, StdType(kStdBoolean));
    EXPECT_EQ(p->next->flags, 3);
    EXPECT_EQ(p->next->level, 1);
    EXPECT_STREQ(p->next->next->name, "A");
    EXPECT_EQ(ctor->type->proc.paramCount, 1);
    Symbol* dtor = MemberOf(derived, "Destroy");
    ASSERT_NE(dtor, nullptr);
    EXPECT_STREQ(dtor->type->proc.params->next->name, ".");
    // A class constructor has neither.
    Symbol* init = MemberOf(derived, "Init@");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->type->proc.params, nullptr);
}

TEST_F(ClassMemberTest, StaticAbstractAndFinal) {
    struct Case {
        const char* members;
        std::vector<std::string> errors;
    } cases[] = {
        {"class procedure P; static;", {}},
        {"class procedure P; virtual; static;", {"E2376 STATIC can only be used on non-virtual class methods"}},
        {"procedure P; virtual; abstract;", {}},
        {"procedure P; virtual; final;", {}},
        {"procedure P; virtual; abstract; final;", {"E2371 ABSTRACT and FINAL cannot be used together"}},
        {"procedure P; virtual; inline;", {"E2425 Inline methods must not be virtual nor dynamic"}},
        {"procedure P<T>; virtual;", {"E2533 Virtual, dynamic and message methods cannot have type parameters"}},
        {"procedure P; dispid 3;", {"E2185 Overriding automated virtual method 'P' cannot specify a dispid"}},
    };
    for (const Case& c : cases) {
        Restart();
        Members(derived, std::string(c.members) + " end");
        EXPECT_EQ(Errors(), c.errors) << c.members;
    }
    Restart();
    // The table above compares messages alone, so this parse confirms that abstract also reaches
    // the routine flags.
    Members(derived, "procedure A; virtual; abstract; end");
    EXPECT_NE(RoutineFlags(MemberOf(derived, "A")) & kProcFlagAbstract, 0u);
}

TEST_F(ClassMemberTest, AbstractMethodOfASealedClass) {
    // The type is built in code and has no heading to parse, so sealed is set by hand before the
    // member list is read.
    derived->st.cls.classFlags |= kClassFlagSealed;
    Members(derived, "procedure P; virtual; abstract; end");
    EXPECT_THAT(Errors(), ElementsAre("E2383 ABSTRACT and SEALED cannot be used together"));
}

TEST_F(ClassMemberTest, AutomatedSections) {
    struct Case {
        const char* members;
        std::vector<std::string> errors;
    } cases[] = {
        {"procedure P; dispid 3;", {}},
        {"constructor Create;", {"E2177 Constructors and destructors not allowed in OLE automation section"}},
        {"procedure P; dynamic;", {"E2178 Dynamic methods and message handlers not allowed in OLE automation section"}},
        {"procedure P; cdecl;", {"E2179 Only register calling convention allowed in OLE automation section"}},
    };
    for (const Case& c : cases) {
        Restart();
        // Passing the automated visibility stands in for an automated section heading. The same
        // "dispid 3" that is refused for a public method is accepted here.
        Members(derived, std::string(c.members) + " end", kVisAutomated);
        EXPECT_EQ(Errors(), c.errors) << c.members;
    }
    Restart();
    Members(derived, "procedure P; end", kVisAutomated);
    // The section alone sets the flag; P has no dispid.
    EXPECT_NE(RoutineFlags(MemberOf(derived, "P")) & kProcFlagAutomated, 0u);
}

TEST_F(ClassMemberTest, ClassConstructorsTwiceOrVirtual) {
    Members(derived, "class constructor A; class constructor B; end");
    // The message gives the names as written, A and B, although such members are stored with an
    // "@" at the end.
    EXPECT_THAT(Errors(), ElementsAre("E2359 Multiple class constructors in class TDerived:  A and B"));
    Restart();
    Members(derived, "class constructor A; message 5; end");
    EXPECT_THAT(Errors(), ElementsAre("E2534 Class constructor must not be virtual, dynamic nor message"));
}

TEST_F(ClassMemberTest, OverloadAfterTheBindingEndsTheList) {
    EXPECT_EQ(Protected([&] {
                  // The list takes virtual, then stops with overload as the current token, an
                  // ordinary identifier that could start a field name. P must already be declared
                  // by then.
                  Open("procedure P; virtual; overload; end");
                  MethodList(derived, kVisPublic);
                  EXPECT_EQ(::token.code, tIdent);
                  EXPECT_STREQ(::token.text, "overload");
              }),
              0);
    EXPECT_NE(MemberOf(derived, "P"), nullptr);
}

TEST_F(ClassMemberTest, ObjectTypesGetAVmtPointerWithTheirFirstVirtualMethod) {
    TypeRecord* obj = NewObjectType(nullptr);
    DeclareType("TObj", obj);
    // Size 5 rounds up to 8 under both 4-byte and 8-byte pointer alignment, so the expected offset
    // is the same on either target. The final size is 12 or 16, depending on the pointer size.
    obj->st.cls.instanceSize = 5;
    obj->align = 3;
    Members(obj, "procedure P; virtual 5; procedure Q; virtual; constructor Init; end");
    EXPECT_THAT(Errors(), IsEmpty());
    // The pointer goes at the instance size rounded to the pointer's alignment.
    std::int32_t pointer = StdType(kStdPointer)->size;
    EXPECT_EQ(obj->st.cls.vmtOffset, 8);
    EXPECT_EQ(obj->st.cls.instanceSize, static_cast<std::uint32_t>(8 + pointer));
    // The number after virtual is accepted but does not choose the slot: P gets 0, not 5, and Q
    // follows with 1.
    EXPECT_EQ(MemberOf(obj, "P")->slot, 0);
    EXPECT_EQ(MemberOf(obj, "Q")->slot, 1);
    Symbol* init = MemberOf(obj, "Init");
    ASSERT_NE(init, nullptr);
    // Constructors of object types take a pointer as their hidden parameter, where those of
    // classes take a Boolean.
    EXPECT_EQ(init->type->proc.params->next->type, StdType(kStdPointer));
}

TEST_F(ClassMemberTest, ObjectTypesOverrideByRepeatingVirtual) {
    TypeRecord* parent = NewObjectType(nullptr);
    DeclareType("TParent", parent);
    Members(parent, "procedure P; virtual; procedure S; end");
    TypeRecord* child = NewObjectType(nullptr);
    DeclareType("TChild", child);
    // With no heading parsed, the link to the parent, its virtual count and the offset of its VMT
    // pointer are copied by hand. Without the count, the new method S would not get slot 1.
    child->st.ancestor = parent;
    child->st.virtualCount = parent->st.virtualCount;
    child->st.cls.vmtOffset = parent->st.cls.vmtOffset;
    Members(child, "procedure P; virtual; procedure S; virtual; constructor Init; virtual; end");
    EXPECT_THAT(Errors(), ElementsAre("E2062 Virtual constructors are not allowed"));
    // P is virtual in the parent, so repeating virtual overrides it in slot 0. S is not virtual
    // there, so the same directive introduces a new method in slot 1.
    EXPECT_EQ(MemberOf(child, "P")->flags, 0x60);
    EXPECT_EQ(MemberOf(child, "P")->slot, 0);
    EXPECT_EQ(MemberOf(child, "S")->slot, 1);
}

TEST_F(ClassMemberTest, PropertiesGoToTheirParser) {
    std::vector<std::string> seen;
    static std::vector<std::string>* log;
    log = &seen;
    methodListServices.property = [](Symbol* p, TypeRecord*, std::int32_t) {
        log->push_back(p->name);
        while (::token.code != tSemicolon) Scan();
        Scan();
        return 0;
    };
    Members(derived, "property Run: Integer read X; class property Q: Integer read Y; end");
    EXPECT_THAT(seen, ElementsAre("Run", "Q"));
    // Run is inherited, not redeclared in the type itself.
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ClassMemberTest, HelperMembers) {
    struct Case {
        bool recordHelper;
        const char* members;
        std::vector<std::string> errors;
    } cases[] = {
        {false, "destructor Destroy;", {"E2295 A class helper cannot introduce a destructor"}},
        {false, "constructor Create; procedure P; virtual;", {}},
        {true, "procedure P; virtual;", {"E2598 Virtual methods not allowed in record helper types"}},
        {true, "procedure P; override;", {"E2475 'override' directive not allowed in record helper type"}},
        {true, "constructor Create;", {"E2394 Parameterless constructors not allowed on record types"}},
        {true, "class procedure P;", {"E2398 Class methods in record types must be static"}},
    };
    for (const Case& c : cases) {
        Restart();
        TypeRecord* helper = NewHelperType(nullptr);
        DeclareType("THelper", helper);
        TypeRecord* extended = base;
        // The extended type decides which rules apply. A virtual method passes in a helper for a
        // class but is an error in a helper for a record, which follows the record rules on
        // constructors and class methods too.
        if (c.recordHelper) {
            extended = NewRecordType(nullptr);
            DeclareType("TRec", extended);
        }
        helper->st.cls.extendedType = extended;
        Members(helper, std::string(c.members) + " end");
        EXPECT_EQ(Errors(), c.errors) << c.members;
        for (Symbol* m = helper->st.members; m; m = m->next) {
            // The range test relies on the method, constructor and destructor kinds lying together
            // in the enumeration. Members that were reported but kept must carry the helper flag
            // too.
            if (m->kind >= kSymMethod && m->kind <= kSymDestructor) {
                EXPECT_NE(RoutineFlags(m) & kProcFlagInHelper, 0u) << m->name;
            }
        }
    }
}

TEST_F(ClassMemberTest, APropertyNamedLikeAMemberOfItsTypeIsARedeclaration) {
    methodListServices.property = [](Symbol*, TypeRecord*, std::int32_t) {
        while (::token.code != tSemicolon) Scan();
        Scan();
        return 0;
    };
    // Count is placed in TDerived itself, while Run exists in TBase alone. Just the first clashes
    // with a property of the same name, since a property may reuse an inherited one.
    Member(derived, kSymField, "Count");
    Members(derived, "property Count: Integer read FCount; property Run: Integer read FRun; end");
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'Count'"));
}

}  // namespace
