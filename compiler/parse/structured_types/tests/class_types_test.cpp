// Class and object types read from source: forward declarations, ancestors and interfaces,
// class directives, visibility sections, members that need a class around them, and the
// abstract-method checks and routines of complete classes.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "abstract_stubs.h"
#include "attributes.h"
#include "block_services.h"
#include "class_types.h"
#include "compile_fixture.h"
#include "declaration_types.h"
#include "forward_lists.h"
#include "hint_directives.h"
#include "lookup_services.h"
#include "managed_types.h"
#include "method_lists.h"
#include "name_hash.h"
#include "options.h"
#include "record_services.h"
#include "record_fixture.h"
#include "routine_flags.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol.h"
#include "type_records.h"
#include "variable_sections.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test starts from freshly installed parsers and a few ready-made interface types. The
// service tables are process-wide, so whatever SetUp installs or a test replaces has to be undone
// in TearDown, or it would leak into the next test.
class ClassTypeTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        methodListServices = {};
        classTypeServices = {};
        // A test may swap genEmptyCodeRange, so the whole table is copied here and put back in
        // TearDown. The other two tables are simply zeroed and filled again by the Install calls,
        // which therefore have to come after the zeroing.
        savedBlockServices = blockServices;
        InstallMethodLists();
        InstallClassTypeParsers();
        Resume(sys);
        SizedRootClass();
        // These are declared while sys is the resumed unit, so a test source names them without
        // declaring them itself. The switch back to main must come before the test's own
        // declarations.
        for (const char* name : {"IInterface", "IFoo", "IBar"}) DeclareType(name, NewInterfaceType(nullptr));
        TypeRecord* disp = NewInterfaceType(nullptr);
        // IDisp differs from the plain interfaces in this one flag, which is enough for a class
        // heading to refuse it with E2205.
        disp->st.intf.intfFlags |= kIntfDispinterface;
        DeclareType("IDisp", disp);
        TypeRecord* later = NewInterfaceType(nullptr);
        // ILater stays incomplete for the whole test, standing for an interface that was announced
        // but not finished. Naming it in a class heading gives E2086.
        later->st.typeFlags |= kTypeIncomplete;
        DeclareType("ILater", later);
        Resume(main);
        routines.clear();
        stubs.clear();
        emptyRanges.clear();
        // Set last, when the lists the hooks write to are empty.
        active = this;
    }
    void TearDown() override {
        active = nullptr;
        methodListServices = {};
        classTypeServices = {};
        blockServices = savedBlockServices;
        // One test turns this on to parse a root class. If it stayed on, later tests would parse
        // their classes as those of the system unit, without TObject as ancestor.
        compilingSystem = false;
        RecordTest::TearDown();
    }
    // Line numbers in the order of the reports, so entry i belongs to entry i of the host's
    // message list.
    std::vector<int> Lines() const {
        std::vector<int> out;
        for (const HostMessage& m : host.messages) out.push_back(m.line);
        return out;
    }
    // Walks the list from its head, which is the interface added last: a heading with IFoo, IBar
    // gives IBar, IFoo. An entry without a name symbol shows as "?" so that it still counts.
    std::vector<std::string> InterfaceNames(TypeRecord* t) {
        std::vector<std::string> out;
        for (InterfaceEntry* e = t->st.interfaces; e; e = e->next) out.push_back(e->namedAs ? e->namedAs->name : "?");
        return out;
    }
    // Continues TFoo, declared before as a fragment, with text.
    TypeRecord* Continue(const std::string& text) {
        // Stays null if the parse is abandoned before it returns, so a caller sees a failed
        // continuation and not a stale record. The caller must have set fragmentSym first.
        TypeRecord* t = nullptr;
        InTypeSection([&] {
            EXPECT_EQ(Protected([&] {
                          // The text begins just after the word CLASS, so it opens with the
                          // directives or the ancestor list, as in "abstract(TBase) B: Integer;
                          // end".
                          Open(text);
                          t = ParseObjectType(fragmentSym, nullptr, kFormClass, 2, nullptr);
                      }),
                      0);
        });
        return t;
    }
    // The ancestor's name (TObject comes as this unit's copy of System's).
    static std::string AncestorName(const TypeRecord* t) {
        // A null type, a missing ancestor and an ancestor without a name symbol all give the empty
        // string. A test that expects no ancestor at all therefore compares st.ancestor with
        // nullptr instead.
        return t && t->st.ancestor && t->st.ancestor->typeSym ? t->st.ancestor->typeSym->name : "";
    }
    // Follows the member chain from its head, so the result also shows the order in which members
    // were linked.
    std::vector<std::string> MemberNames(TypeRecord* t) {
        std::vector<std::string> out;
        for (Symbol* m = t->st.members; m; m = m->next) out.push_back(m->name);
        return out;
    }

public:
    // The symbol whose type Continue extends; a test sets it after declaring the first part.
    Symbol* fragmentSym = nullptr;
    BlockServices savedBlockServices{};
    // Filled by the hooks that a test installs; without a hook they stay empty.
    std::vector<std::string> routines;
    std::vector<std::string> stubs;
    std::vector<std::string> emptyRanges;
    // The hooks are lambdas without captures and cannot hold a this pointer, so they reach the
    // running test through this static member.
    static ClassTypeTest* active;
};

ClassTypeTest* ClassTypeTest::active = nullptr;

// Virtual slots count up from 0 and dynamic ones down from -1, and a derived class goes on where
// its ancestor stopped: V has 0 and W gets 1, D has -1 and E gets -2.
TEST_F(ClassTypeTest, AClassTakesItsAncestorsLayoutAndSlots) {
    Section(
        "TBase = class A: Integer; procedure V; virtual; procedure D; dynamic; end;\n"
        "TDerived = class(TBase) B: Integer; procedure W; virtual; procedure E; dynamic; end;\n"
        "TPlain = class end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* base = TypeOf("TBase");
    TypeRecord* derived = TypeOf("TDerived");
    EXPECT_EQ(AncestorName(base), "TObject");
    EXPECT_EQ(AncestorName(TypeOf("TPlain")), "TObject");
    EXPECT_EQ(derived->st.ancestor, base);
    EXPECT_EQ(MemberOf(derived, "W")->slot, 1);
    EXPECT_EQ(MemberOf(derived, "E")->slot, -2);
    EXPECT_EQ(derived->st.virtualCount, 2);
    // Fields go after the ancestor's instance data.
    std::int64_t pointer = StdType(kStdPointer)->size;
    // The first pointer-sized part of an instance is already taken when TBase adds its own field,
    // so A does not start at 0.
    EXPECT_EQ(Offset("TBase", "A"), pointer);
    // A lower bound is enough, since alignment may push B past the end of the ancestor's data.
    EXPECT_GE(Offset("TDerived", "B"), static_cast<std::int64_t>(base->st.cls.instanceSize));
    // A variable of class type is a reference, so the type's size is one pointer however many
    // fields it has. The size of the object itself is kept apart, in cls.instanceSize.
    EXPECT_EQ(derived->size, pointer);
    EXPECT_EQ(derived->st.typeFlags & (kTypeOpen | kTypeIncomplete), 0);
    EXPECT_EQ(derived->typeSym, Find("TDerived"));
    // Members are in declaration order.
    EXPECT_THAT(MemberNames(derived), ElementsAre("B", "W", "E"));
}

// TUser takes TFoo as a field type while TFoo is just a name, and TFoo then derives from TUser.
// That works only if the completion fills the record made by the forward declaration; a new record
// would leave F pointing at an empty class.
TEST_F(ClassTypeTest, AForwardClassIsCompletedInPlace) {
    Section("TFoo = class;\nTUser = class F: TFoo; end;\nTFoo = class(TUser) G: Integer; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* foo = TypeOf("TFoo");
    Symbol* f = MemberOf(TypeOf("TUser"), "F");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, foo);
    EXPECT_EQ(foo->st.ancestor, TypeOf("TUser"));
    EXPECT_NE(MemberOf(foo, "G"), nullptr);
    EXPECT_EQ(foo->st.typeFlags & (kTypeOpen | kTypeIncomplete), 0);
}

// Each row is a complete type section with the exact list of messages it must give. An extra
// follow-up message fails the row just as a missing one does, so the rows also check how parsing
// recovers.
TEST_F(ClassTypeTest, DeclarationFaults) {
    struct Case {
        const char* source;
        std::vector<std::string> errors;
    } cases[] = {
        {"TFoo = class;\nTOther = Integer;", {"E2086 Type 'TFoo' is not yet completely defined"}},
        {"TFoo = class end;\nTFoo = class end;", {"E2004 Identifier redeclared: 'TFoo'"}},
        {"TFoo = class(TFoo) end;", {"E2086 Type 'TFoo' is not yet completely defined"}},
        {"TFoo = class;\nTBar = class(TFoo) end;\nTFoo = class end;",
         {"E2086 Type 'TFoo' is not yet completely defined"}},
        {"TFoo = class(Integer) end;", {"E2021 Class type required"}},
        {"TObj = object(TObject) end;", {"E2019 Object type required"}},
        {"TFoo = class abstract sealed\nend;",
         {"E2383 ABSTRACT and SEALED cannot be used together", "E2540 Cannot seal abstract type 'TFoo'"}},
        {"TBase = class sealed end;\nTFoo = class(TBase) end;", {"E2353 Cannot extend sealed class 'TBase'"}},
        {"TFoo = class(TObject, IFoo, IFoo) end;", {"E2208 Interface 'IFoo' already implemented by 'TFoo'"}},
        {"TFoo = class(TObject, TObject) end;", {"E2205 Interface type required"}},
        {"TFoo = class(TObject, IDisp) end;", {"E2205 Interface type required"}},
        {"TFoo = class(TObject, ILater) end;", {"E2086 Type 'ILater' is not yet completely defined"}},
        {"TFoo = class(TObject, IFoo; end;", {"E2029 ')' expected but ';' found"}},
        {"TFoo = class strict public end;", {"E2375 PRIVATE or PROTECTED expected"}},
        {"TObj = object;\n", {"E2029 'END' expected but ';' found"}},
    };
    // Rows reuse names such as TFoo, which works because SectionErrors starts afresh for each
    // source; otherwise the later rows would also report a redeclaration.
    for (const Case& c : cases) EXPECT_EQ(SectionErrors(c.source), c.errors) << c.source;
}

// A nested type is known by its member name inside its own declaration, as a type at unit level
// is by its own name.
TEST_F(ClassTypeTest, ANestedTypeNamesItselfInItsOwnMembers) {
    // The rows vary the kind of the inner type and the place of its use: a parameter in a record,
    // class and object, then a field in a class. In each, TInner is named while its own
    // declaration is still open.
    const char* sources[] = {
        "TOuter = record type TInner = record procedure P(A: TInner); end; end;",
        "TOuter = class type TInner = class procedure P(A: TInner); end; end;",
        "TOuter = class type TInner = object procedure P(A: TInner); end; end;",
        "TOuter = class type TInner = class F: TInner; end; end;",
    };
    for (const char* source : sources) {
        EXPECT_THAT(SectionErrors(source), IsEmpty()) << source;
        TypeRecord* outer = TypeOf("TOuter");
        Symbol* inner = MemberOf(outer, "TInner");
        ASSERT_NE(inner, nullptr) << source;
        ASSERT_NE(inner->type, nullptr) << source;
        // The link to the enclosing type must be the very record of TOuter, not merely one with
        // the same name.
        EXPECT_EQ(inner->type->outerType, outer) << source;
    }
}

TEST_F(ClassTypeTest, AForwardClassNeverCompletedIsReportedAtItsLine) {
    Section("TOther = Integer;\nTFoo = class;\nTNext = Byte;");
    EXPECT_THAT(Errors(), ElementsAre("E2086 Type 'TFoo' is not yet completely defined"));
    EXPECT_THAT(Lines(), ElementsAre(2));
}

// After the error the class still gets a usable ancestor, so the rest of its body can be parsed as
// usual. The three sources name the class itself, a type that is no class, and an enclosing class
// that is still open.
TEST_F(ClassTypeTest, AnUnusableAncestorLeavesTObject) {
    for (const char* source : {"TFoo = class(TFoo) end;", "TFoo = class(Integer) end;",
                               "TOuter = class type TFoo = class(TOuter) end; end;"}) {
        // Section adds to what is already declared, so without a restart the second TFoo would be
        // a redeclaration.
        Restart();
        Section(source);
        Symbol* foo = Find("TFoo");
        // In the third source TFoo is nested, so it is not found at unit level and has to be
        // fetched as a member of TOuter.
        TypeRecord* t = foo ? foo->type : MemberOf(TypeOf("TOuter"), "TFoo")->type;
        ASSERT_NE(t, nullptr) << source;
        EXPECT_EQ(AncestorName(t), "TObject") << source;
    }
}

TEST_F(ClassTypeTest, InterfacesAreListedWithTheNamesTheyWereGiven) {
    Section("TFoo = class(TObject, IFoo, IBar) end;\nTEmpty = class(TObject);");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* foo = TypeOf("TFoo");
    // New entries go in at the head, hence the reverse of the written order. TObject, first in the
    // parentheses, is taken as the ancestor and does not appear here.
    EXPECT_THAT(InterfaceNames(foo), ElementsAre("IBar", "IFoo"));
    EXPECT_NE(foo->st.cls.classFlags & kClassFlagHasInterfaces, 0u);
    EXPECT_EQ(AncestorName(foo), "TObject");
    // A class may end at ";" after its heading.
    EXPECT_EQ(AncestorName(TypeOf("TEmpty")), "TObject");
}

TEST_F(ClassTypeTest, InterfacesRoundTheInstanceSizeUnlessPacked) {
    for (bool packed : {false, true}) {
        TypeRecord* t = MakeObjectType(Find("TObject"), kFormClass);
        SetOrigAlignInfo(t, GetCurAlignInfo(), packed);
        // A size that is no multiple of 8, chosen to make rounding visible. With 8-byte pointers
        // (12 + 7) & ~7 gives 16; with 4-byte pointers 12 is a multiple already and stays, as it
        // does in a packed class.
        t->st.cls.instanceSize = 12;
        EXPECT_EQ(Protected([&] {
                      // The text starts where the interface list does, after the ancestor and its
                      // comma.
                      Open("IFoo, IBar)");
                      ParseInterfaces(t);
                  }),
                  0);
        // ParseInterfaces stops at the closing parenthesis without consuming it; that is left to
        // its caller.
        EXPECT_EQ(::token.code, tRParen);
        EXPECT_THAT(InterfaceNames(t), ElementsAre("IBar", "IFoo"));
        std::uint32_t pointer = static_cast<std::uint32_t>(StdType(kStdPointer)->size);
        EXPECT_EQ(t->st.cls.instanceSize, packed ? 12u : (12u + pointer - 1) & ~(pointer - 1)) << packed;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ClassTypeTest, TheRootClassOfTheSystemUnitHasNoAncestor) {
    // With this set, a class without a written ancestor gets none, where it would otherwise get
    // TObject.
    compilingSystem = true;
    Section("TRoot = class procedure Free; virtual; procedure Next; virtual; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* root = TypeOf("TRoot");
    EXPECT_EQ(root->st.ancestor, nullptr);
    // The root's methods fill the standard slots below the table's start, the target's count of them.
    const int first = StdType(kStdPointer)->size == 8 ? -14 : -11;
    // With 8-byte pointers Free lands in slot -14 and Next in -13; with 4-byte pointers they get
    // -11 and -10.
    EXPECT_EQ(MemberOf(root, "Free")->slot, first);
    EXPECT_EQ(MemberOf(root, "Next")->slot, first + 1);
}

TEST_F(ClassTypeTest, VisibilitySections) {
    // A stands before any section word and so shows the default visibility. The fields are of a
    // class type because Delphi accepts a published field only if it is of a class or interface
    // type.
    Section(
        "TFoo = class A: TObject; private B: TObject; protected C: TObject; public D: TObject;\n"
        "strict private E: TObject; strict protected F: TObject; published G: TObject; end;");
    EXPECT_THAT(Errors(), ElementsAre("W1055 PUBLISHED caused RTTI ($M+) to be added to type 'TFoo'"));
    TypeRecord* foo = TypeOf("TFoo");
    struct Expect {
        const char* name;
        std::uint8_t visibility;
    } expected[] = {{"A", kVisPublic},        {"B", kVisPrivate},         {"C", kVisProtected}, {"D", kVisPublic},
                    {"E", kVisStrictPrivate}, {"F", kVisStrictProtected}, {"G", kVisPublished}};
    for (const Expect& e : expected) {
        Symbol* m = MemberOf(foo, e.name);
        ASSERT_NE(m, nullptr) << e.name;
        // The visibility is in the low four bits of memberFlags; the mask keeps other member flags
        // out of the comparison.
        EXPECT_EQ(m->memberFlags & 0x0F, e.visibility) << e.name;
    }
    EXPECT_NE(foo->st.cls.classFlags & kClassFlagTypeInfo, 0u);
}

// The first PUBLISHED sets the type information flag and warns; the second finds it set and stays
// silent. TBar inherits the flag, so it draws no warning either.
TEST_F(ClassTypeTest, PublishedAddsTypeInformationOnce) {
    Section("TFoo = class\npublished procedure A;\npublished procedure B;\nend;\nTBar = class(TFoo) X: TObject; end;");
    EXPECT_THAT(Errors(), ElementsAre("W1055 PUBLISHED caused RTTI ($M+) to be added to type 'TFoo'"));
    // A class whose ancestor has type information starts published, and has it too.
    TypeRecord* bar = TypeOf("TBar");
    EXPECT_NE(bar->st.cls.classFlags & kClassFlagTypeInfo, 0u);
    EXPECT_EQ(MemberOf(bar, "X")->memberFlags & 0x0F, kVisPublished);
}

// The refused sections are still parsed, with their members made public, and the PRIVATE after
// them works as usual.
TEST_F(ClassTypeTest, ObjectTypesRefuseClassOnlySections) {
    Section("TObj = object A: Integer;\npublished B: Integer;\nautomated C: Integer;\nprivate D: Integer; end;");
    EXPECT_THAT(Errors(), ElementsAre("E2184 PUBLISHED section valid only in class types",
                                      "E2184 AUTOMATED section valid only in class types"));
    TypeRecord* obj = TypeOf("TObj");
    EXPECT_EQ(MemberOf(obj, "B")->memberFlags & 0x0F, kVisPublic);
    EXPECT_EQ(MemberOf(obj, "C")->memberFlags & 0x0F, kVisPublic);
    EXPECT_EQ(MemberOf(obj, "D")->memberFlags & 0x0F, kVisPrivate);
    EXPECT_EQ(obj->st.ancestor, nullptr);
    // Four Integer fields of 4 bytes each. With no virtual method there is no VMT pointer, and
    // nothing else is added.
    EXPECT_EQ(obj->size, 16);
}

// In a class the section is merely deprecated, and its members keep a visibility of their own
// instead of falling back to public as in an object type.
TEST_F(ClassTypeTest, AutomatedSectionsAreDeprecated) {
    Section("TFoo = class automated procedure P; end;");
    EXPECT_THAT(Errors(), ElementsAre("W1000 Symbol 'AUTOMATED' is deprecated"));
    EXPECT_EQ(MemberOf(TypeOf("TFoo"), "P")->memberFlags & 0x0F, kVisAutomated);
}

// An object type gets its VMT pointer after its own fields, aligned to a pointer. With 8-byte
// pointers A is at 0, the VMT pointer at 8 and the size is 16, so the child's B starts at 16. The
// child uses the parent's VMT pointer and adds none.
TEST_F(ClassTypeTest, ObjectTypesGetTheirVmtPointerAndSize) {
    Section(
        "TParent = object A: Byte; procedure P; virtual 5; end;\n"
        "TChild = object(TParent) B: Integer; procedure P; virtual; procedure Q; virtual; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* parent = TypeOf("TParent");
    TypeRecord* child = TypeOf("TChild");
    std::int32_t pointer = StdType(kStdPointer)->size;
    EXPECT_EQ(parent->st.cls.vmtOffset, pointer);
    EXPECT_EQ(parent->size, 2 * pointer);
    EXPECT_EQ(child->st.ancestor, parent);
    EXPECT_EQ(child->st.cls.vmtOffset, pointer);
    EXPECT_EQ(Offset("TChild", "B"), 2 * pointer);
    // In an object type a repeated VIRTUAL overrides. The value 0x60 is the one an OVERRIDE method
    // gets in a class, while a new virtual method has 0x40. P therefore keeps slot 0 and Q takes
    // 1.
    EXPECT_EQ(MemberOf(child, "P")->flags, 0x60);
    EXPECT_EQ(MemberOf(child, "P")->slot, 0);
    EXPECT_EQ(MemberOf(child, "Q")->slot, 1);
}

TEST_F(ClassTypeTest, MembersThatNeedTheirClass) {
    // Run takes slot 0 and Hidden slot 1. Hidden is strict private, so a derived class cannot
    // override it and it is reported as if it did not exist.
    const char* base = "TBase = class procedure Run; virtual; strict private procedure Hidden; virtual; end;\n";
    struct Case {
        const char* members;
        std::vector<std::string> errors;
    } cases[] = {
        {"procedure Foo; override;", {"E2137 Method 'Foo' not found in base class"}},
        {"procedure Hidden; override;", {"E2137 Method 'Hidden' not found in base class"}},
        {"procedure RUN; override;", {"H2365 Override method TFoo.RUN should match case of ancestor TBase.Run"}},
        {"class constructor A;\nclass constructor B;", {"E2359 Multiple class constructors in class TFoo:  A and B"}},
        {"class constructor A; message 5;", {"E2534 Class constructor must not be virtual, dynamic nor message"}},
        {"function M(var Msg): Integer; message 5;", {"E2138 Invalid message parameter list"}},
        {"procedure M(const Msg: Integer); message 5;", {"E2138 Invalid message parameter list"}},
        {"procedure M(var Msg); message 0;", {"E2139 Illegal message method index"}},
        {"procedure M(var Msg); message 49152;", {"E2139 Illegal message method index"}},
    };
    // The base class takes the first line of every source, so each row needs to hold just the
    // members under test.
    for (const Case& c : cases) {
        std::string source = std::string(base) + "TFoo = class(TBase)\n" + c.members + "\nend;";
        EXPECT_EQ(SectionErrors(source), c.errors) << c.members;
    }
    // A missing ancestor method makes a new virtual one; a mis-spelt override takes the
    // ancestor's spelling and slot.
    Restart();
    Section(std::string(base) + "TFoo = class(TBase) procedure Foo; override; procedure RUN; override; end;");
    TypeRecord* foo = TypeOf("TFoo");
    Symbol* fresh = MemberOf(foo, "Foo");
    ASSERT_NE(fresh, nullptr);
    // Foo found nothing to override, so it has the flags of a new virtual method, not 0x60, and
    // the next slot after Run (0) and Hidden (1).
    EXPECT_EQ(fresh->flags, 0x40);
    EXPECT_EQ(fresh->slot, 2);
    Symbol* run = MemberOf(foo, "Run");
    ASSERT_NE(run, nullptr);
    // The stored name is compared because the source wrote RUN; finding the member says nothing
    // certain about its spelling.
    EXPECT_STREQ(run->name, "Run");
    EXPECT_EQ(run->flags, 0x60);
    EXPECT_EQ(run->slot, 0);
}

// OVERLOAD must come before VIRTUAL. Written after it, the word is no longer read as a directive
// but as the name of a field, which is not allowed after a method. P is thus left without the
// overload flag.
TEST_F(ClassTypeTest, ADirectiveOutOfOrderIsAFieldAfterMethods) {
    std::vector<std::string> errors = SectionErrors("TFoo = class procedure P; virtual; overload; end;");
    // Further messages may follow from the misread word, so only the first is compared, and the
    // list must not be empty before front() is called.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "E2169 Field definition not allowed after methods or properties");
    TypeRecord* foo = TypeOf("TFoo");
    ASSERT_NE(MemberOf(foo, "P"), nullptr);
    EXPECT_EQ(MemberOf(foo, "P")->type->proc.routineFlags & kProcFlagOverload, 0u);
    // The parse goes on to the END.
    EXPECT_EQ(foo->st.typeFlags & kTypeOpen, 0);
}

// A bare field after a method is an error, but one introduced by VAR is not. CONST and TYPE may
// follow in the same way, and a method may come after them.
TEST_F(ClassTypeTest, NestedDeclarationsAndFieldsAfterMethods) {
    Section(
        "TFoo = class procedure P; var A: Integer; const C = 3; type TInner = class end;\n"
        "procedure Q; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* foo = TypeOf("TFoo");
    EXPECT_NE(MemberOf(foo, "A"), nullptr);
    EXPECT_NE(MemberOf(foo, "C"), nullptr);
    Symbol* inner = MemberOf(foo, "TInner");
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->type, nullptr);
    EXPECT_EQ(inner->type->outerType, foo);
    EXPECT_NE(MemberOf(foo, "Q"), nullptr);
}

// The hint is read after the members have been declared, so it has to be applied to them
// afterwards as well as to the type. For DEPRECATED the message text goes along with the flag.
TEST_F(ClassTypeTest, HintsAfterEndHoldForTheMembers) {
    Section("TFoo = class A: Integer; procedure P; end platform;\nTBar = class procedure Q; end deprecated 'gone';");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_NE(GetSymFlagsEx(MemberOf(TypeOf("TFoo"), "P")) & kHintPlatform, 0u);
    EXPECT_NE(GetSymFlagsEx(MemberOf(TypeOf("TFoo"), "A")) & kHintPlatform, 0u);
    EXPECT_NE(GetSymFlagsEx(Find("TFoo")) & kHintPlatform, 0u);
    Symbol* q = MemberOf(TypeOf("TBar"), "Q");
    EXPECT_NE(GetSymFlagsEx(q) & kHintDeprecated, 0u);
    EXPECT_STREQ(GetSymMessage(q), "gone");
}

// The error concerns the place, not the class, so parsing goes on and gives a full record with its
// ancestor and members.
TEST_F(ClassTypeTest, AClassWrittenInPlaceIsParsedAfterItsReport) {
    TypeRecord* t = nullptr;
    InTypeSection([&] { t = Type("class X: Integer; procedure P; end"); });
    EXPECT_THAT(Errors(), ElementsAre("E2058 Class, interface and object types only allowed in type section"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->form, kFormClass);
    EXPECT_EQ(AncestorName(t), "TObject");
    EXPECT_NE(MemberOf(t, "X"), nullptr);
    EXPECT_NE(MemberOf(t, "P"), nullptr);
}

TEST_F(ClassTypeTest, AClassInAVarSectionIsReportedAndStillDeclared) {
    EXPECT_EQ(Protected([&] {
                  // BEGIN ends the variable section, so the parse stops there without needing a
                  // whole unit.
                  Open("X: class A: Integer; end; begin");
                  VarSection(kSymVar);
              }),
              0);
    EXPECT_THAT(Errors(), ElementsAre("E2058 Class, interface and object types only allowed in type section"));
    Symbol* x = Find("X");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->type, nullptr);
    EXPECT_EQ(x->type->form, kFormClass);
    EXPECT_NE(MemberOf(x->type, "A"), nullptr);
    EXPECT_EQ(x->type->st.typeFlags & kTypeOpen, 0);
}

TEST_F(ClassTypeTest, AGenericClassKeepsItsParametersInForce) {
    // The parameter is built by hand and not declared in the unit's scope, so T can be found only
    // while the class puts it in force. That is what lets the final check for a missing T mean
    // something.
    Symbol* param = NewSymbol(kSymType, nullptr, "T");
    param->hash = HashName("T");
    param->type = NewGenericParamType(param, nullptr, nullptr);
    Symbol* box = Declare(kSymType, "TBox`1", nullptr);
    TypeRecord* t = nullptr;
    InTypeSection([&] {
        EXPECT_EQ(Protected([&] {
                      // The text is the class body alone; the heading and its type parameters are
                      // passed to ParseObjectType as arguments.
                      Open("F: T; function Get: T; end");
                      t = ParseObjectType(box, nullptr, kFormClass, 0, param);
                  }),
                  0);
    });
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->gen.typeParams, param);
    // Both uses must refer to the parameter's own type record, which shows that T was resolved and
    // not declared anew.
    EXPECT_EQ(MemberOf(t, "F")->type, param->type);
    EXPECT_EQ(MemberOf(t, "Get")->type->proc.resultType, param->type);
    // The class reference of its table carries a copy of them.
    Symbol* copied = t->st.cls.vmtSym->type->gen.typeParams;
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, param);
    EXPECT_STREQ(copied->name, "T");
    EXPECT_EQ(copied->next, nullptr);
    // Outside the class the name is gone again.
    EXPECT_EQ(Find("T"), nullptr);
}

TEST_F(ClassTypeTest, AFragmentIsContinuedWithTheSameDirectivesAndAncestor) {
    Section("TBase = class end;\nTFoo = class abstract(TBase) A: Integer; end;");
    fragmentSym = Find("TFoo");
    TypeRecord* first = fragmentSym->type;
    // Marks the finished class by hand as a first part that may be continued.
    first->st.typeFlags |= kTypeIsFragment;
    // In place: the new members follow the old ones, and only they take the hints after END.
    TypeRecord* t = Continue("abstract(TBase) B: Integer; end platform");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(t, first);
    EXPECT_THAT(MemberNames(t), ElementsAre("A", "B"));
    EXPECT_NE(GetSymFlagsEx(MemberOf(t, "B")) & kHintPlatform, 0u);
    EXPECT_EQ(GetSymFlagsEx(MemberOf(t, "A")) & kHintPlatform, 0u);
    EXPECT_EQ(t->st.ancestor, TypeOf("TBase"));
    // The directives and the ancestor must be those of the first part.
    const std::string differs = "E2037 Declaration of 'TFoo' differs from previous declaration";
    struct Case {
        const char* text;
        std::vector<std::string> errors;
    } cases[] = {
        {"(TBase) C: Integer; end", {differs}},
        // ABSTRACT and SEALED together is reported at the same place, and taken for a repetition.
        {"abstract sealed(TBase)\nD: Integer;\nend", {differs, "E2540 Cannot seal abstract type 'TFoo'"}},
        {"abstract(TObject) E: Integer; end", {differs}},
        {"abstract F: Integer; end", {differs}},
    };
    for (const Case& c : cases) {
        // The cases share one class without a restart, so earlier messages must go before the
        // lists are compared.
        host.messages.clear();
        // SEALED from the second row would otherwise stay on the shared record and make the later
        // headings differ for the wrong reason.
        first->st.cls.classFlags &= ~std::uint32_t{kClassFlagSealed};
        Continue(c.text);
        EXPECT_EQ(Errors(), c.errors) << c.text;
    }
    // Elsewhere a continuation is a class of its own, chained to the first part.
    recordServices.fragmentExtendsInPlace = [] { return 0; };
    host.messages.clear();
    TypeRecord* part = Continue("abstract(TBase) G: Integer; end");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_NE(part, first);
    EXPECT_EQ(first->st.nextFragment, part);
    EXPECT_NE(first->st.typeFlags & kTypeHasFragments, 0);
    EXPECT_EQ(part->st.ancestor, TypeOf("TBase"));
    EXPECT_THAT(MemberNames(part), ElementsAre("G"));
}

// The symbol is moved to a new record and the old one keeps its contents, so anything that already
// refers to the first class does not see it change.
TEST_F(ClassTypeTest, ACompleteClassDeclaredAgainGetsAFreshRecord) {
    Section("TFoo = class end;");
    fragmentSym = Find("TFoo");
    TypeRecord* old = fragmentSym->type;
    TypeRecord* t = nullptr;
    InTypeSection([&] {
        EXPECT_EQ(Protected([&] {
                      Open("A: Integer; end");
                      t = ParseObjectType(fragmentSym, nullptr, kFormClass, 0, nullptr);
                  }),
                  0);
    });
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'TFoo'"));
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, old);
    EXPECT_EQ(fragmentSym->type, t);
    EXPECT_NE(MemberOf(t, "A"), nullptr);
    EXPECT_EQ(MemberOf(old, "A"), nullptr);
    // The fresh record is laid out under the alignment in force like the first.
    EXPECT_NE(t->st.alignInfo, 0);
    EXPECT_EQ(t->st.alignInfo, old->st.alignInfo);
}

// TDone overrides both abstract methods and passes. THalf leaves out Stop, and the message names
// TBase, where the method was declared, while the second message names the class being sealed.
TEST_F(ClassTypeTest, SealedClassesMustNotBeAbstract) {
    Section(
        "TBase = class procedure Run; virtual; abstract; procedure Stop; virtual; abstract; end;\n"
        "TDone = class sealed(TBase) procedure Run; override; procedure Stop; override; end;\n"
        "THalf = class sealed(TBase) procedure Run; override; end;");
    EXPECT_THAT(Errors(), ElementsAre("E2539 Missing implementation for abstract method 'TBase.Stop'",
                                      "E2540 Cannot seal abstract type 'THalf'"));
    // There is no restart before this section, so the first two messages are still in the list and
    // are expected again.
    Section("TFoo = class sealed\nprocedure Run; virtual; abstract;\nend;");
    EXPECT_THAT(Errors(), ElementsAre("E2539 Missing implementation for abstract method 'TBase.Stop'",
                                      "E2540 Cannot seal abstract type 'THalf'",
                                      "E2383 ABSTRACT and SEALED cannot be used together",
                                      "E2539 Missing implementation for abstract method 'TFoo.Run'",
                                      "E2540 Cannot seal abstract type 'TFoo'"));
}

TEST_F(ClassTypeTest, TheAbstractMethodEnumerationCanBeReplaced) {
    // The replacement offers Named, which is not abstract at all, and returns 1. That the errors
    // still appear shows that the sealing check relies on this service and does not inspect the
    // methods a second time.
    classTypeServices.enumAbstractMethods = [](TypeRecord* cls, AbstractMethodCallback callback) {
        Symbol* m = cls->st.members;
        callback(cls, cls, m);
        return std::int32_t{1};
    };
    Section("TFoo = class sealed procedure Named; end;");
    EXPECT_THAT(Errors(), ElementsAre("E2539 Missing implementation for abstract method 'TFoo.Named'",
                                      "E2540 Cannot seal abstract type 'TFoo'"));
}

// Draw and Area become unit routines with stubs, a dynamic method being treated like a virtual
// one. Move is not abstract and is left out. The generic Open also becomes a routine, but gets an
// empty code range in place of a stub.
TEST_F(ClassTypeTest, AbstractMethodsBecomeRoutinesWithStubs) {
    sectionServices.appendUnitRoutine = [](Symbol* s) { active->routines.push_back(s->name); };
    classTypeServices.genAbstractStub = [](Symbol* s) { active->stubs.push_back(s->name); };
    blockServices.genEmptyCodeRange = [](Symbol* s) { active->emptyRanges.push_back(s->name); };
    Section(
        "TShape = class procedure Draw; virtual; abstract; procedure Move; virtual; "
        "function Area: Integer; dynamic; abstract; end;\n"
        "TLater = class procedure Open<T>; virtual; abstract; end;");
    EXPECT_THAT(routines, ElementsAre("TShape.Draw", "TShape.Area", "TLater.Open"));
    EXPECT_THAT(stubs, ElementsAre("TShape.Draw", "TShape.Area"));
    EXPECT_THAT(emptyRanges, ElementsAre("TLater.Open"));
    // The value of the class member holds the address of the routine's symbol, so it is cast back
    // to reach it. The two are separate symbols, and the routine is the one of kind kSymProc.
    Symbol* draw = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(MemberOf(TypeOf("TShape"), "Draw")->value));
    EXPECT_EQ(draw->kind, kSymProc);
}

TEST_F(ClassTypeTest, CodeInsightGeneratesNoStubs) {
    classTypeServices.genAbstractStub = [](Symbol* s) { active->stubs.push_back(s->name); };
    Section("TShape = class procedure Draw; virtual; abstract; end;");
    // Shows first that the hook works for this class; otherwise the empty list at the end would
    // prove nothing.
    EXPECT_THAT(stubs, ElementsAre("TShape.Draw"));
    stubs.clear();
    // The same class is run again with 1 as the second argument, and this time the hook must not
    // be called.
    PendingGenAbstractStubs(TypeOf("TShape"), 1);
    EXPECT_THAT(stubs, IsEmpty());
}

// The descendant keeps its own flags and adds the inherited ones. Besides the abstract flag, the
// one for an emitted VMT is dropped too: SEALED on t and the base's three flags end as SEALED and
// type information.
TEST_F(ClassTypeTest, SetAncestorInheritsAllButTheAbstractFlag) {
    TypeRecord* base = MakeObjectType(Find("TObject"), kFormClass);
    base->st.cls.classFlags = kClassFlagAbstract | kClassFlagVmtEmitted | kClassFlagTypeInfo;
    base->st.cls.instanceSize = 24;
    base->st.virtualCount = 7;
    base->st.cls.nextDynamic = -4;
    // A record from MakeObjectType is still open, so the flags are cleared to make base look like
    // a finished class.
    base->st.typeFlags = 0;
    TypeRecord* t = MakeObjectType(Find("TObject"), kFormClass);
    t->st.cls.classFlags = kClassFlagSealed;
    SetAncestor(t, base);
    EXPECT_EQ(t->st.ancestor, base);
    EXPECT_EQ(t->st.cls.classFlags, std::uint32_t{kClassFlagSealed} | std::uint32_t{kClassFlagTypeInfo});
    EXPECT_EQ(t->st.cls.instanceSize, 24u);
    EXPECT_EQ(t->st.virtualCount, 7);
    EXPECT_EQ(t->st.cls.nextDynamic, -4);
    // An instance size of its own stays.
    TypeRecord* sized = MakeObjectType(Find("TObject"), kFormClass);
    // Here the size is already set, so the ancestor's 24 does not replace 40, as it did for t,
    // which had no size of its own.
    sized->st.cls.instanceSize = 40;
    SetAncestor(sized, base);
    EXPECT_EQ(sized->st.cls.instanceSize, 40u);
    SetAncestor(sized, nullptr);
    EXPECT_EQ(sized->st.ancestor, nullptr);
    EXPECT_EQ(IsSpecialClassName(base), 0);
}

TEST_F(ClassTypeTest, NativeCppInterfacesAreRecordedOnNewClasses) {
    // The option is read when the record is made, so it needs to be on just for this one call. It
    // is switched off right after, because compOptions outlives the test.
    compOptions.featureFlags |= 0x100;
    TypeRecord* t = MakeObjectType(Find("TObject"), kFormClass);
    compOptions.featureFlags &= ~0x100u;
    EXPECT_NE(t->st.cls.classFlags & kClassFlagNativeCppInterfaces, 0u);
    EXPECT_NE(t->st.typeFlags & kTypeOpen, 0);
    EXPECT_EQ(MakeObjectType(Find("TObject"), kFormObject)->st.cls.classFlags & kClassFlagNativeCppInterfaces, 0u);
}

}  // namespace

namespace {

// Here whole units are compiled, so interface and implementation are both read and the root class
// comes from a real System source instead of the one the fixture above sets up.
class ClassCompileTest : public CompileTest {};

// A whole compile declares the root class in System and classes deriving from it elsewhere.
TEST_F(ClassCompileTest, ClassesOfAUnitDeriveFromTheRootClass) {
    Source("System",
           "unit System; interface type TObject = class constructor Create; procedure Free; "
           "procedure Destroy; virtual; end; implementation constructor TObject.Create; begin end; procedure "
           "TObject.Free; "
           "begin end; procedure TObject.Destroy; begin end; end.");
    Source("SysInit", "unit SysInit; interface implementation end.");
    UnitRecord* system = Compile("System");
    ASSERT_NE(system, nullptr);
    // No messages also means that each method declared in the class was matched with its body in
    // the implementation.
    EXPECT_THAT(Messages(), IsEmpty());
    TypeRecord* root = Own(system, "TObject")->type;
    EXPECT_EQ(root->st.ancestor, nullptr);
    // One virtual method above the target's first root slot (fourteen standard slots on x64, eleven on x86).
    const int first = StdType(kStdPointer)->size == 8 ? -14 : -11;
    // The count runs on from the first root slot and so is negative: on x64, -14 for Destroy
    // leaves -13 as the next slot.
    EXPECT_EQ(root->st.virtualCount, first + 1);

    Source("Shapes",
           "unit Shapes; interface type TShape = class private FSize: Integer; public "
           "procedure Draw; virtual; abstract; procedure Destroy; override; end; "
           "TSquare = class sealed(TShape) procedure Draw; override; end; "
           "implementation procedure TShape.Destroy; begin end; procedure TSquare.Draw; begin end; end.");
    UnitRecord* shapes = Compile("Shapes");
    ASSERT_NE(shapes, nullptr);
    // TSquare is sealed and inherits the abstract Draw, so an empty list also shows that its
    // override satisfies the check.
    EXPECT_THAT(Messages(), IsEmpty());
    TypeRecord* shape = Own(shapes, "TShape")->type;
    TypeRecord* square = Own(shapes, "TSquare")->type;
    ASSERT_NE(shape->st.ancestor, nullptr);
    // Compared by name, since the ancestor may be this unit's own copy of the class and not the
    // record in System.
    EXPECT_STREQ(shape->st.ancestor->typeSym->name, "TObject");
    EXPECT_EQ(square->st.ancestor, shape);
    EXPECT_NE(square->st.cls.classFlags & kClassFlagSealed, 0u);
    Symbol* draw = nullptr;
    for (Symbol* m = square->st.members; m; m = m->next)
        if (std::string(m->name) == "Draw") draw = m;
    ASSERT_NE(draw, nullptr);
    // Destroy overrides the root's slot below the table's start; Draw is the first slot above.
    EXPECT_EQ(draw->slot, first + 1);
}

// A class constructor and a class destructor declared in a class are implemented later in the unit.
TEST_F(ClassCompileTest, ClassConstructorsAndDestructorsAreImplementedInTheirUnit) {
    Source("System", "unit System; interface type TObject = class end; implementation end.");
    Source("SysInit", "unit SysInit; interface implementation end.");
    // The implementation repeats the CLASS CONSTRUCTOR and CLASS DESTRUCTOR headings with the
    // class name in front. An unmatched heading or a missing body would show up as a message.
    Source("U",
           "unit U; interface type TA = class class constructor Create; class destructor Destroy; end;\n"
           "implementation\nclass constructor TA.Create; begin end;\nclass destructor TA.Destroy; begin end;\nend.");
    EXPECT_NE(Compile("U"), nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
}

}  // namespace
