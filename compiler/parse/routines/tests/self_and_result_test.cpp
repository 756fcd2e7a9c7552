// Self and Result: how results are returned on each target, Self of methods, class methods and
// record methods, the Result variable, generated empty type initialisers with the
// class-initialisation flag and the clean-up list, and qualified routine names.

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "class_types.h"
#include "compile_fixture.h"
#include "compilation_units.h"
#include "declaration_fixture.h"
#include "directive_words.h"
#include "formal_parameters.h"
#include "managed_types.h"
#include "members.h"
#include "memory.h"
#include "method_lists.h"
#include "name_hash.h"
#include "options.h"
#include "overload_sets.h"
#include "record_fixture.h"
#include "record_services.h"
#include "routine_flags.h"
#include "self_and_result.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_queries.h"
#include "type_records.h"

namespace {

using ::testing::IsEmpty;

// Checks the parts of a routine that its source does not spell out: the hidden result pointer,
// Self, the Result variable, and the class constructors and destructors generated for a type. The
// first fixture builds types and members by hand and calls the functions one at a time. The second
// parses type sections to check that generating bodies leaves the unit's declaration list intact,
// and the third compiles whole units and records the bodies handed over. All three share the
// global service tables, so each clears them during set-up.
class SelfAndResultTest : public DeclarationTest {
protected:
    void SetUp() override {
        DeclarationTest::SetUp();
        InitDecl();
        // Empties the table so that hooks installed by an earlier test do not take part.
        typeInitializerServices = {};
    }

    // Parses only what follows the routine name, so ": String" is a function without parameters
    // and an empty text is a plain procedure. The result stays null if the parse is broken off.
    TypeRecord* Heading(const std::string& text, std::uint32_t flags = 0) {
        TypeRecord* t = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      t = FormalParList(flags, nullptr);
                  }),
                  0);
        return t;
    }

    // The size is set directly and no fields are added, so a test can ask for any size, such as 3
    // or 16 bytes.
    TypeRecord* SizedRecord(const char* name, std::int32_t size) {
        TypeRecord* r = Record(name);
        SetTypeSize(r, size);
        return r;
    }

    // Makes two symbols: the member listed in the type and the static variable behind it. The
    // member's `value` holds the address of the variable's symbol.
    Symbol* ClassVariable(TypeRecord* type, const char* name, TypeRecord* varType) {
        Symbol* m = MakeFieldOrMethodEx(HashName(name), name, 0);
        m->kind = kSymClassVar;
        m->flags = 0x02;
        m->memberFlags = kVisPublic | kMemberClass;
        m->type = varType;
        EnterField(type, m, 1, 0);
        m->value = reinterpret_cast<std::uintptr_t>(NewClassStaticVarSym(type, name, varType, m->memberFlags, 0x02));
        return m;
    }

    // `which` is the constructor or destructor flag. Together with the class-method flag it makes
    // the method a class constructor or class destructor, and `outerType` links it back to its
    // type.
    Symbol* ClassInitializer(TypeRecord* type, const char* name, std::uint32_t which) {
        Symbol* m = MakeFieldOrMethodEx(HashName(name), name, 0);
        m->kind = kSymMethod;
        m->memberFlags = kVisPublic;
        m->type = NewProcedureType();
        m->type->proc.routineFlags = which | kProcFlagClassMethod | kProcFlagMethod;
        m->type->outerType = type;
        EnterMethod(type, m, 1);
        return m;
    }

    // In the types built by hand here the newest member is at the head of the list, so the
    // expected names read from the last one added to the first.
    static std::vector<std::string> MemberNames(TypeRecord* type) {
        std::vector<std::string> out;
        for (Symbol* m = type->st.members; m; m = m->next) out.push_back(m->name);
        return out;
    }
};

// Records of 3 and 16 bytes need the pointer on both targets and one of 4 bytes on neither. The
// 8-byte record is the only row where the targets differ: it needs the pointer on x86 but not on
// x64. The unsafe-result flag takes the pointer away from a string that otherwise has one.
TEST_F(SelfAndResultTest, WhichResultsTravelThroughAHiddenPointer) {
    // The two string types are taken from parsed headings, so they are the same records a real
    // function result would have.
    TypeRecord* unicode = Heading(": String", kProcFlagFunction)->proc.resultType;
    TypeRecord* shortString = Heading(": ShortString", kProcFlagFunction)->proc.resultType;
    struct Case {
        TypeRecord* type;
        std::uint32_t flags;
        int x64;
        int x86;
    };
    for (Case c : {Case{SizedRecord("R3", 3), 0, 1, 1},
                   {SizedRecord("R16", 16), 0, 1, 1},
                   {SizedRecord("R8", 8), 0, 0, 1},
                   {SizedRecord("R4", 4), 0, 0, 0},
                   {shortString, 0, 1, 1},
                   {unicode, 0, 1, 1},
                   {unicode, kProcFlagUnsafeResult, 0, 0},
                   {StdType(kStdInt64), 0, 0, 0},
                   {StdType(kStdExtended), 0, 0, 0},
                   {StdType(kStdUntyped), 0, 0, 0}}) {
#ifdef QX_TARGET_X86
        // The build target picks the column, so one build checks only one of the two.
        int expected = c.x86;
#else
        int expected = c.x64;
#endif
        EXPECT_EQ(NeedsResPtr(kCallRegister, c.flags, c.type), expected)
            << "size " << c.type->size << " form " << int(c.type->form) << " flags " << c.flags;
        // A safecall routine returns an error code in the register, so the result needs the
        // pointer in each row, even where the register convention does without it.
        EXPECT_EQ(NeedsResPtr(kCallSafecall, c.flags, c.type), 1);
    }
}

// Self has three forms: a class reference in a class method, the class type passed by value in an
// instance method, and a var parameter in a record method, so that the method works on the
// caller's record and not on a copy.
TEST_F(SelfAndResultTest, SelfOfClassMethodsAndRecordMethods) {
    TypeRecord* cls = Class("TC");
    TypeRecord* classMethod = Heading("(A: Integer)", kProcFlagMethod | kProcFlagClassMethod);
    MakeSelf(cls, classMethod);
    Symbol* self = classMethod->proc.params;
    EXPECT_STREQ(self->name, "Self");
    EXPECT_EQ(self->kind, kSymValParam);
    ASSERT_EQ(self->type->form, kFormClassRef);
    EXPECT_EQ(self->type->ref.classType, cls);
    EXPECT_EQ(classMethod->proc.routineFlags & kProcFlagHasSelf, kProcFlagHasSelf);
    // Self is put in front of the declared parameters, so A moves to second place.
    EXPECT_STREQ(self->next->name, "A");

    TypeRecord* instanceMethod = Heading("", kProcFlagMethod);
    MakeSelf(cls, instanceMethod);
    EXPECT_EQ(instanceMethod->proc.params->type, cls);
    EXPECT_EQ(instanceMethod->proc.params->kind, kSymValParam);

    TypeRecord* rec = SizedRecord("TR", 4);
    TypeRecord* recordMethod = Heading("", kProcFlagMethod);
    MakeSelf(rec, recordMethod);
    EXPECT_EQ(recordMethod->proc.params->kind, kSymVarParam);
    EXPECT_EQ(recordMethod->proc.params->type, rec);
}

// The X switch decides only the name here: with it on the variable is called Result, and with it
// off a variable is still made under another name. In both cases the scope's `resultVar` points to
// it.
TEST_F(SelfAndResultTest, TheResultVariable) {
    TypeRecord* f = Heading(": Integer", kProcFlagFunction);
    compOptions.switches['X' - 'A'] = 1;
    // The variable goes into the current scope, so each case opens a new one and finds no Result
    // from the case before.
    EnterScope();
    Symbol* named = SetScopeReturnValue(f, 0);
    EXPECT_STREQ(named->name, "Result");
    EXPECT_EQ(named->kind, kSymVar);
    EXPECT_EQ(symtabState.curScope->resultVar, named);
    ExitScope();

    TypeRecord* big = Heading(": ShortString", kProcFlagFunction);
    EnterScope();
    // A short string comes back through the hidden pointer, so its Result has the kind kSymResult
    // and not that of an ordinary variable.
    EXPECT_EQ(SetScopeReturnValue(big, 0)->kind, kSymResult);
    ExitScope();

    compOptions.switches['X' - 'A'] = 0;
    EnterScope();
    Symbol* temporary = SetScopeReturnValue(f, 0);
    EXPECT_STRNE(temporary->name, "Result");
    EXPECT_EQ(symtabState.curScope->resultVar, temporary);
    ExitScope();
    // The switch is turned on again first, so the null result below is due to the missing result
    // type and not to the switch.
    compOptions.switches['X' - 'A'] = 1;

    EnterScope();
    EXPECT_EQ(SetScopeReturnValue(Heading(""), 0), nullptr);
    ExitScope();
}

// A class constructor without a class destructor gets the missing partner, and the declared one
// stays as it was.
TEST_F(SelfAndResultTest, AClassConstructorAloneGetsAnEmptyClassDestructor) {
    TypeRecord* cls = Class("TC");
    ClassInitializer(cls, "Init", kProcFlagConstructor);
    MakeStubTypeInitializers(cls, cls->typeSym);
    // The call made on its own adds no $ClassInitFlag here, although TA in the compile test, also
    // with just a class constructor, does get one.
    EXPECT_THAT(MemberNames(cls), testing::ElementsAre("Destroy@", "Init"));
    Symbol* dtor = cls->st.members;
    EXPECT_EQ(dtor->memberFlags, 0x18);
    EXPECT_EQ(dtor->slot, -15);
    // The 0x200D bits are common to the generated initialisers, and the constructor or destructor
    // flag comes on top. The compile test relies on the same bits to pick out generated methods.
    EXPECT_EQ(dtor->type->proc.routineFlags, kProcFlagDestructor | 0x200Du);
    EXPECT_EQ(dtor->type->outerType, cls);
    // The method's `value` holds the address of the symbol for the routine that implements it, so
    // it must not be null.
    auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(dtor->value));
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(routine->kind, kSymProc);
    EXPECT_THAT(Errors(), IsEmpty());
}

// With no initialiser declared, one managed class variable is enough to add both of them and the
// flag. The list is newest first: the flag came after Name, then Create@, then Destroy@.
TEST_F(SelfAndResultTest, AManagedClassVariableGetsTheFlagAndBothInitializers) {
    TypeRecord* cls = Class("TC");
    TypeRecord* unicode = Heading(": String", kProcFlagFunction)->proc.resultType;
    ClassVariable(cls, "Name", unicode);
    ASSERT_EQ(HasClassMembersToBeCleanedUp(cls), 1);
    MakeStubTypeInitializers(cls, cls->typeSym);
    EXPECT_THAT(MemberNames(cls), testing::ElementsAre("Destroy@", "Create@", "$ClassInitFlag", "Name"));
    Symbol* flag = cls->st.members->next->next;
    EXPECT_EQ(flag->kind, kSymClassVar);
    EXPECT_EQ(flag->type, StdType(kStdInteger));
    EXPECT_NE(flag->value, 0u);
    // Asking for the flag again returns the existing member, so a type never ends up with two
    // here.
    EXPECT_EQ(InjectClassInitFlag(cls), flag);

    // The clean-up covers the string variable only; the integer flag needs none.
    Node* cleanup = BuildClassMemberCleanupStmtList(cls);
    ASSERT_NE(cleanup, nullptr);
    EXPECT_EQ(cleanup->kind, 68);
    EXPECT_EQ(cleanup->type, unicode);
    EXPECT_EQ(cleanup->op4, nullptr);
}

// An integer needs no clean-up, so neither the flag nor an initialiser is added.
TEST_F(SelfAndResultTest, ClassesWithoutManagedClassVariablesGetNothing) {
    TypeRecord* cls = Class("TC");
    ClassVariable(cls, "Count", StdType(kStdInteger));
    MakeStubTypeInitializers(cls, cls->typeSym);
    EXPECT_THAT(MemberNames(cls), testing::ElementsAre("Count"));
}

// The joined name takes 150 + 1 + 149 = 300 characters, more than the 256-byte buffer holds, so it
// is placed on the heap. A caller must compare the returned pointer with its buffer and free it
// only when they differ.
TEST_F(SelfAndResultTest, LongRoutineNamesGoToTheHeap) {
    char buffer[256];
    EXPECT_EQ(MakeProcName(buffer, "TOwner", "Run"), buffer);
    EXPECT_STREQ(buffer, "TOwner.Run");
    std::string owner(150, 'O'), name(149, 'N');
    char* heap = MakeProcName(buffer, owner.c_str(), name.c_str());
    EXPECT_NE(heap, buffer);
    EXPECT_EQ(std::strlen(heap), 300u);
    MemFree(heap);
    // A null owner leaves out the dot as well, and the suffix follows the name directly.
    EXPECT_STREQ(MakeProcNameEx(buffer, nullptr, "Run", "$1"), "Run$1");
}

// Type initialisers generated for types read from source: their routines join the unit's
// declarations once, and generating their bodies later keeps every declaration made after them.
class TypeInitializersFromSourceTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        methodListServices = {};
        classTypeServices = {};
        InstallMethodLists();
        InstallClassTypeParsers();
        // Whatever hooks this puts into the initialiser table are dropped by the assignment after
        // it, so that assignment has to stay last.
        InstallTypeInitializers();
        // Bodies are generated by the test itself, not compiled.
        typeInitializerServices = {};
    }
    void TearDown() override {
        methodListServices = {};
        classTypeServices = {};
        typeInitializerServices = {};
        RecordTest::TearDown();
    }
    // The unit scope's declarations in order; a list that does not end (a cycle) stops at 100.
    static std::vector<std::string> UnitDeclarations() {
        std::vector<std::string> out;
        for (Symbol* s = symtabState.unitScope->symList; s && out.size() < 100; s = s->next) out.push_back(s->name);
        return out;
    }
    // Null for an empty list. The walk stops after 100 steps, so a cycle makes the test fail
    // instead of hang.
    static Symbol* LastUnitDeclaration() {
        Symbol* last = nullptr;
        int n = 0;
        for (Symbol* s = symtabState.unitScope->symList; s && n < 100; s = s->next, ++n) last = s;
        return last;
    }
};

// Parsing the section queues the generated routines, and GenerateGenFwdSymProcs later makes their
// bodies. The declaration list is copied between the two steps and must be the same afterwards, in
// names and in order.
TEST_F(TypeInitializersFromSourceTest, GeneratingTheBodiesKeepsEveryLaterDeclaration) {
    struct Case {
        const char* source;
        std::vector<const char*> declared;
    };
    const Case cases[] = {
        // The generated routine in the middle of the list.
        {"TA = class class constructor Create; end;\nTB = class end;\nTR = record X: Integer; end;",
         {"TA", "TA.Create@", "TA.Destroy@", "TB", "TR"}},
        // A generated class constructor, the type symbols after it.
        {"TB = class end;\nTA = class class destructor Done; end;", {"TB", "TA", "TA.Done@", "TA.Create@"}},
        // Two generated routines, one of a record, each followed by later declarations.
        {"TA = class class constructor Create; end;\nTR = record class destructor Done; end;\nTB = class end;",
         {"TA", "TA.Create@", "TA.Destroy@", "TR", "TR.Done@", "TR.Create@", "TB"}},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(SectionErrors(c.source), IsEmpty()) << c.source;
        std::vector<std::string> before = UnitDeclarations();
        // A count of exactly 1 catches both a routine that was never linked in and one that was
        // linked in twice.
        for (const char* name : c.declared)
            EXPECT_EQ(std::count(before.begin(), before.end(), name), 1) << c.source << ": " << name;
        EXPECT_EQ(GenerateGenFwdSymProcs(), 1) << c.source;
        // The queue must be empty afterwards, or the same bodies would be generated again by a
        // later call.
        EXPECT_EQ(symtabState.genFwdSyms, nullptr) << c.source;
        EXPECT_EQ(UnitDeclarations(), before) << c.source;
        // The list still ends where further declarations are appended.
        Symbol* last = LastUnitDeclaration();
        ASSERT_NE(last, nullptr) << c.source;
        // `symTail` must be the address of the last symbol's `next`. In the first case that is a
        // symbol declared after the generated TA.Destroy@; a tail left at the generated routine
        // would make the next declaration overwrite the link to those that follow it.
        EXPECT_EQ(symtabState.unitScope->symTail, &last->next) << c.source;
    }
}

}  // namespace

namespace {

// A whole compile gives classes, records and helpers the type initialisers their source leaves out;
// the bodies handed to code generation are recorded as "<type>.<method> <statement kind>".
class TypeInitializersCompileTest : public CompileTest {
protected:
    // The recorder takes the type's name through the method's `outerType`, giving entries such as
    // "TB.Destroy@ 68". The list is static and outlives a test, so it is cleared here.
    void SetUp() override {
        CompileTest::SetUp();
        bodies.clear();
        typeInitializerServices = {};
        typeInitializerServices.compileBody = [](Symbol* method, Node* body, std::int32_t) {
            bodies.push_back(std::string(method->type->outerType->typeSym->name) + "." + method->name + " " +
                             std::to_string(body->kind));
        };
    }
    void TearDown() override {
        typeInitializerServices = {};
        CompileTest::TearDown();
    }
    // Static because the hook captures nothing and so has no fixture object to reach it through.
    static inline std::vector<std::string> bodies;
};

// Each type in U leaves out a different part: one of the two initialisers, both of them next to a
// managed variable, both next to an unmanaged one, or nothing at all. The members, the flags and
// the recorded bodies are then compared type by type.
TEST_F(TypeInitializersCompileTest, ClassesRecordsAndHelpersGetTheMissingInitializers) {
    // These small units are supplied for U to compile against; System declares the base classes
    // for classes and class helpers.
    Source("System",
           "unit System; interface type TObject = class end; TClassHelperBase = class end; implementation end.");
    Source("SysInit", "unit SysInit; interface implementation end.");
    Source("U",
           "unit U; interface type TInts = array of Integer;\n"
           "TA = class class constructor Create; end;\n"
           "TB = class class var Items: TInts; end;\n"
           "TR = record class destructor Done; end;\n"
           "TS = record class var Items: TInts; end;\n"
           "TH = class helper for TA class constructor Init; end;\n"
           "TN = class class var Count: Integer; end;\n"
           "TC = class class constructor Create; class destructor Destroy; end;\n"
           "implementation\n"
           "class constructor TA.Create; begin end;\n"
           "class destructor TR.Done; begin end;\n"
           "class constructor TH.Init; begin end;\n"
           "class constructor TC.Create; begin end;\n"
           "class destructor TC.Destroy; begin end;\n"
           "end.");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_THAT(Messages(), IsEmpty());

    struct Case {
        const char* type;
        std::vector<std::string> members;    // in declaration order
        std::vector<std::string> generated;  // the initialisers made for the type
    };
    // Names of class constructors and destructors carry a trailing @ whether declared or
    // generated, so a declared Create is listed as Create@. TC declares both and has nothing
    // generated, yet it still gets the flag. TN, with only an integer, gets nothing.
    const Case cases[] = {
        {"TA", {"Create@", "$ClassInitFlag", "Destroy@"}, {"Destroy@"}},
        {"TB", {"Items", "$ClassInitFlag", "Create@", "Destroy@"}, {"Create@", "Destroy@"}},
        {"TR", {"Done@", "$ClassInitFlag", "Create@"}, {"Create@"}},
        {"TS", {"Items", "$ClassInitFlag", "Create@", "Destroy@"}, {"Create@", "Destroy@"}},
        {"TH", {"Init@", "$ClassInitFlag", "Destroy@"}, {"Destroy@"}},
        {"TN", {"Count"}, {}},
        {"TC", {"Create@", "$ClassInitFlag", "Destroy@"}, {}},
    };
    for (const Case& c : cases) {
        Symbol* typeSym = Own(unit, c.type);
        ASSERT_NE(typeSym, nullptr) << c.type;
        TypeRecord* type = typeSym->type;
        std::vector<std::string> members, generated;
        for (Symbol* m = type->st.members; m; m = m->next) {
            members.push_back(m->name);
            // All the 0x200D bits must be set, not just some of them. Methods written in the
            // source do not pass, so TA yields Destroy@ but not its declared Create@.
            if (m->kind != kSymMethod || (m->type->proc.routineFlags & 0x200D) != 0x200D) continue;
            generated.push_back(m->name);
            std::uint32_t which = std::string(m->name) == "Create@" ? kProcFlagConstructor : kProcFlagDestructor;
            EXPECT_EQ(m->type->proc.routineFlags, which | 0x200Du) << c.type << "." << m->name;
            EXPECT_EQ(m->type->outerType, type) << c.type << "." << m->name;
            EXPECT_EQ(m->memberFlags, 0x18) << c.type << "." << m->name;
            EXPECT_EQ(m->slot, -15) << c.type << "." << m->name;
            // The implementing routine was generated and is visible to other units.
            std::string routineName = std::string(c.type) + "." + m->name;
            // The implementing routine is a separate symbol of the unit, found under the joined
            // name, for example "TB.Create@".
            Symbol* routine = Own(unit, routineName.c_str());
            ASSERT_NE(routine, nullptr) << routineName;
            EXPECT_EQ(routine->kind, kSymProc) << routineName;
            EXPECT_NE(routine->flags & kSymFlagInterface, 0) << routineName;
        }
        EXPECT_EQ(members, c.members) << c.type;
        EXPECT_EQ(generated, c.generated) << c.type;
        // The type is marked wherever the class-initialisation flag was injected.
        bool flagInjected = std::count(members.begin(), members.end(), "$ClassInitFlag") == 1;
        // TN is the one type expected to have neither the flag member nor the mark.
        EXPECT_EQ((type->st.typeFlags & kTypeHasInitializers) != 0, flagInjected) << c.type;
    }
    // Each generated body is empty but a class destructor's, which finalises the managed class variable.
    const std::string empty = " " + std::to_string(kNodeEmpty), finalise = " 68";
    // Bodies arrive in the order the types were declared, with Create@ before Destroy@ within a
    // type. Only TB and TS own a managed array, so theirs are the only destructors with the
    // clean-up node.
    EXPECT_THAT(bodies, testing::ElementsAre("TA.Destroy@" + empty, "TB.Create@" + empty, "TB.Destroy@" + finalise,
                                             "TR.Create@" + empty, "TS.Create@" + empty, "TS.Destroy@" + finalise,
                                             "TH.Destroy@" + empty));
}

}  // namespace
