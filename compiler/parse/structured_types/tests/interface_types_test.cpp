// Interface and dispinterface types read from source (forward declarations, ancestors, GUIDs,
// members, directives and dispatch ids) and GUID texts.

#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "class_types.h"
#include "custom_attributes.h"
#include "declaration_types.h"
#include "guid_texts.h"
#include "hint_directives.h"
#include "interface_types.h"
#include "automation_entries.h"
#include "managed_types.h"
#include "members.h"
#include "method_lists.h"
#include "record_services.h"
#include "record_fixture.h"
#include "routine_flags.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol.h"
#include "type_declarations.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Guid = std::array<std::uint8_t, 16>;

// {00020400-0000-0000-C000-000000000046}, as Python's uuid.UUID(text).bytes_le gives it.
constexpr Guid kDispatchGuid = {0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Fixture for reading interface types from source text. SetUp seeds four ready-made interfaces,
// and a test then feeds source through Section, SectionErrors, Type or Reparse and inspects the
// resulting TypeRecord, its member symbols and the collected messages. The seeded slot counts (3,
// 7, 3 and 4) differ where a test must tell from a method's slot which ancestor was taken.
class InterfaceTypeTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // Hooks start out empty for each test, and TearDown empties them again, because some tests
        // install lambdas that write to their own static vectors.
        methodListServices = {};
        InstallInterfaceTypeParsers();
        // The ancestors are declared under sys, and SetUp ends with Resume(main), so the sources
        // of the tests are read with main current and not among these declarations.
        Resume(sys);
        // Three slots are taken before any descendant adds its own, so the first method of an
        // interface with this ancestor lands in slot 3.
        iinterface = Interface("IInterface", nullptr, 3);
        idispatch = Interface("IDispatch", iinterface, 7);
        TypeRecord* excluded = Interface("IExcluded", iinterface, 3);
        // Apart from this flag the record looks like any other descendant of IInterface, so the
        // E2205 it draws in DeclarationFaults comes from the flag alone.
        excluded->st.intf.intfFlags |= kIntfExcluded;
        TypeRecord* guided = Interface("IGuided", iinterface, 4);
        // The flag and the bytes are separate fields and both have to be set. A descendant such as
        // IPlain or IFoo can then show that neither is copied down from an ancestor.
        guided->st.intf.intfFlags |= kIntfHasGuid;
        std::memcpy(guided->st.intf.guid, kDispatchGuid.data(), 16);
        Resume(main);
    }
    void TearDown() override {
        methodListServices = {};
        RecordTest::TearDown();
    }
    // Builds a complete interface without the parser. The slots argument is the total including
    // inherited ones; nothing is added from the ancestor, so the caller must keep the numbers
    // consistent.
    TypeRecord* Interface(const char* name, TypeRecord* ancestor, std::int16_t slots) {
        TypeRecord* t = NewInterfaceType(nullptr);
        t->st.ancestor = ancestor;
        t->st.virtualCount = slots;
        DeclareType(name, t);
        return t;
    }
    // Walks the linked member list in its stored order, so comparisons with ElementsAre check
    // declaration order as well as names.
    static std::vector<std::string> MemberNames(const TypeRecord* t) {
        std::vector<std::string> out;
        for (Symbol* m = t->st.members; m; m = m->next) out.push_back(m->name);
        return out;
    }
    // Returns the raw sixteen bytes in memory order, so expected values must be written in that
    // layout and not in the order of the text.
    static Guid GuidOf(const TypeRecord* t) {
        Guid g{};
        std::memcpy(g.data(), t->st.intf.guid, 16);
        return g;
    }
    // A declaration read by a direct call, for the symbol named.
    TypeRecord* Reparse(const char* name, const std::string& text, int* state) {
        // Stays null if the parser bails out before returning a record.
        TypeRecord* t = nullptr;
        // The symbol is looked up before the parser runs, so the parser receives a name that
        // already has a type. That is what leads it to the redeclaration and continuation paths.
        Symbol* sym = Find(name);
        InTypeSection([&] {
            EXPECT_EQ(Protected([&] {
                          Open(text);
                          // The kind is passed as tInterface, so the text starts after the
                          // keyword, as in "(IGuided) procedure B; end". The parser reports
                          // through state how it treated the existing type.
                          t = ParseInterfaceType(sym, nullptr, tInterface, state, nullptr);
                      }),
                      0);
        });
        return t;
    }
    // Each link is checked before the name is read, so a missing record, ancestor or symbol shows
    // up as a failed comparison and not as a null dereference.
    static std::string AncestorName(const TypeRecord* t) {
        return t && t->st.ancestor && t->st.ancestor->typeSym ? t->st.ancestor->typeSym->name : "";
    }
    // The dispatch id shares the symbol's general value field; the cast brings it to the signed
    // 32-bit form the tests compare with.
    static std::int32_t DispId(const Symbol* m) { return static_cast<std::int32_t>(m->value); }

    TypeRecord* iinterface = nullptr;
    TypeRecord* idispatch = nullptr;
};

TEST_F(InterfaceTypeTest, AnInterfaceTakesItsAncestorsSlotsAndDeclaresAbstractVirtualMethods) {
    Section(
        "IFoo = interface(IGuided) ['{0123abcd-EF45-6789-aBcD-0123456789ef}']\n"
        "  procedure A(X: Integer);\n"
        "  function B: Integer; stdcall;\n"
        "end;\n"
        "IPlain = interface procedure C; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* foo = TypeOf("IFoo");
    ASSERT_EQ(foo->form, kFormInterface);
    EXPECT_EQ(foo->st.ancestor, TypeOf("IGuided"));
    EXPECT_EQ(foo->st.intf.intfFlags & kIntfHasGuid, kIntfHasGuid);
    // The first three groups are stored with their low byte first and the last two in text order:
    // 0123abcd becomes CD AB 23 01, EF45 becomes 45 EF, while aBcD stays AB CD. Mixed-case digits
    // are accepted.
    EXPECT_EQ(GuidOf(foo),
              (Guid{0xCD, 0xAB, 0x23, 0x01, 0x45, 0xEF, 0x89, 0x67, 0xAB, 0xCD, 0x01, 0x23, 0x45, 0x67, 0x89, 0xEF}));
    EXPECT_THAT(MemberNames(foo), ElementsAre("A", "B"));
    Symbol* a = MemberOf(foo, "A");
    Symbol* b = MemberOf(foo, "B");
    EXPECT_EQ(a->kind, kSymMethod);
    EXPECT_EQ(a->memberFlags, kVisPublic);
    EXPECT_EQ(a->flags, 0x40);  // virtual
    // Numbering goes on from the ancestor's virtualCount: IGuided has 4, so A gets 4, B gets 5 and
    // the new total is 6.
    EXPECT_EQ(a->slot, 4);
    EXPECT_EQ(b->slot, 5);
    EXPECT_EQ(foo->st.virtualCount, 6);
    std::uint32_t rf = a->type->proc.routineFlags;
    // The whole mask is compared, so the test fails if even one of the three flags is missing;
    // checking for nonzero would let a partial set pass.
    EXPECT_EQ(rf & (kProcFlagMethod | kProcFlagAbstract | kProcFlagHasSelf),
              kProcFlagMethod | kProcFlagAbstract | kProcFlagHasSelf);
    EXPECT_EQ(rf & kProcFlagFunction, 0u);
    EXPECT_EQ(a->type->outerType, foo);
    EXPECT_NE(b->type->proc.routineFlags & kProcFlagFunction, 0u);
    EXPECT_EQ(b->type->proc.callConv, kCallStdcall);
    EXPECT_EQ(foo->st.typeFlags & kTypeIncomplete, 0);

    // Without ancestor and GUID: IInterface, no GUID; the has-GUID flag is not inherited.
    TypeRecord* plain = TypeOf("IPlain");
    EXPECT_EQ(AncestorName(plain), "IInterface");
    EXPECT_EQ(plain->st.intf.intfFlags & kIntfHasGuid, 0);
    EXPECT_EQ(GuidOf(plain), Guid{});
    EXPECT_EQ(MemberOf(plain, "C")->slot, 3);
}

// IUser refers to IFoo while only its forward declaration exists, and IFoo then takes IUser as its
// ancestor. This works only if completion fills in the existing record, because P already holds a
// pointer to it.
TEST_F(InterfaceTypeTest, AForwardInterfaceIsCompletedInPlace) {
    Section("IFoo = interface;\nIUser = interface procedure P(const F: IFoo); end;\nIFoo = interface(IUser) end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* foo = TypeOf("IFoo");
    TypeRecord* user = TypeOf("IUser");
    Symbol* p = MemberOf(user, "P");
    ASSERT_NE(p, nullptr);
    // The parameter is searched by name, so the test does not depend on what else stands in the
    // list before it.
    Symbol* f = p->type->proc.params;
    while (f && std::strcmp(f->name, "F") != 0) f = f->next;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, foo);
    EXPECT_EQ(foo->st.ancestor, user);
    // IInterface brings 3 slots and P adds one. The completed IFoo declares no method, so it keeps
    // its ancestor's 4.
    EXPECT_EQ(foo->st.virtualCount, 4);
    EXPECT_EQ(foo->st.typeFlags & kTypeIncomplete, 0);
}

// Each source is paired with its full list of messages in order, so a case also fails when the
// parser recovers badly and adds follow-up errors.
TEST_F(InterfaceTypeTest, DeclarationFaults) {
    struct Case {
        const char* source;
        std::vector<std::string> errors;
    } cases[] = {
        {"IFoo = interface end;\nIFoo = interface end;", {"E2004 Identifier redeclared: 'IFoo'"}},
        // The forward dispinterface stays incomplete.
        {"IFoo = dispinterface;\nIFoo = interface end;",
         {"E2004 Identifier redeclared: 'IFoo'", "E2086 Type 'IFoo' is not yet completely defined"}},
        {"IFoo = interface(Integer) end;", {"E2205 Interface type required"}},
        {"IFoo = interface(TObject) end;", {"E2205 Interface type required"}},
        {"IFoo = interface(IExcluded) end;", {"E2205 Interface type required"}},
        {"IFoo = interface(IFoo) end;", {"E2086 Type 'IFoo' is not yet completely defined"}},
        {"IFoo = interface;\nIBar = interface(IFoo) end;\nIFoo = interface end;",
         {"E2086 Type 'IFoo' is not yet completely defined"}},
        {"IFoo = interface(IInterface; end;", {"E2029 ')' expected but ';' found"}},
        {"IFoo = interface private procedure A; end;", {"E2210 'private' directive not allowed in in interface type"}},
        {"IFoo = interface procedure A; published procedure B; end;",
         {"E2210 'published' directive not allowed in in interface type"}},
        {"IFoo = interface X: Integer; end;", {"E2209 Field declarations not allowed in interface type"}},
        {"IFoo = interface procedure A<T>(X: T); end;",
         {"E2535 Interface methods must not have parameterized methods"}},
        {"IFoo = interface procedure A; virtual; end;", {"E2070 Unknown directive: 'virtual'"}},
        {"IFoo = interface fragment end;", {"E1025 Unsupported language feature: 'fragment'"}},
        {"IFoo = interface const end;", {"E2029 'END' expected but 'CONST' found"}},
        {"IFoo = interface procedure ; procedure B; end;", {"E2029 Identifier expected but ';' found"}},
    };
    // The source is printed on failure because the cases share this one assertion.
    for (const Case& c : cases) EXPECT_EQ(SectionErrors(c.source), c.errors) << c.source;
}

// Recovery must resume at the next member: the refused section word and the stray CONST are both
// reported by other cases, and here neither may swallow B or C.
TEST_F(InterfaceTypeTest, MembersAfterAFaultAreStillDeclared) {
    Section("IFoo = interface procedure A; private const procedure B; function C: Integer; end;");
    TypeRecord* foo = TypeOf("IFoo");
    EXPECT_THAT(MemberNames(foo), ElementsAre("A", "B", "C"));
    // A takes 3, B takes 4 and C takes 5, so the faults between them neither use up a slot nor
    // lose one.
    EXPECT_EQ(MemberOf(foo, "C")->slot, 5);
    EXPECT_EQ(foo->st.typeFlags & kTypeIncomplete, 0);
}

TEST_F(InterfaceTypeTest, MethodDirectivesSetConventionHintsAndOverloads) {
    Section(
        "IFoo = interface\n"
        "  procedure A; cdecl; deprecated 'old';\n"
        "  procedure B; safecall; platform; overload;\n"
        "  procedure B(X: Integer); overload; winapi; experimental; library;\n"
        "  procedure D; dispid 12;\n"
        "end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* foo = TypeOf("IFoo");
    Symbol* a = MemberOf(foo, "A");
    EXPECT_EQ(a->type->proc.callConv, kCallCdecl);
    EXPECT_NE(GetSymFlagsEx(a) & kHintDeprecated, 0u);
    EXPECT_STREQ(GetSymMessage(a), "old");
    // The two overloads share a name, so they are gathered by walking the member list; a lookup by
    // name could not tell them apart. List order then gives bs[0] without parameters and bs[1]
    // with X.
    std::vector<Symbol*> bs;
    for (Symbol* m = foo->st.members; m; m = m->next)
        if (std::strcmp(m->name, "B") == 0) bs.push_back(m);
    ASSERT_EQ(bs.size(), 2u);
    EXPECT_EQ(bs[0]->type->proc.callConv, kCallSafecall);
    EXPECT_NE(bs[0]->type->proc.routineFlags & kProcFlagOverload, 0u);
    EXPECT_NE(GetSymFlagsEx(bs[0]) & kHintPlatform, 0u);
    // Winapi has no convention value of its own here; it is stored as stdcall.
    EXPECT_EQ(bs[1]->type->proc.callConv, kCallStdcall);
    EXPECT_EQ(GetSymFlagsEx(bs[1]) & (kHintExperimental | kHintLibrary), kHintExperimental | kHintLibrary);
    // A dispatch id is kept in an ordinary interface too.
    EXPECT_EQ(DispId(MemberOf(foo, "D")), 12);
}

// The hint is read only after the members have been declared, so it has to be applied to them
// afterwards as well as to the type's own symbol.
TEST_F(InterfaceTypeTest, HintsAfterEndHoldForEveryMember) {
    Section("IFoo = interface procedure A; function B: Integer; end platform;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* foo = TypeOf("IFoo");
    EXPECT_NE(GetSymFlagsEx(Find("IFoo")) & kHintPlatform, 0u);
    for (const char* name : {"A", "B"}) EXPECT_NE(GetSymFlagsEx(MemberOf(foo, name)) & kHintPlatform, 0u) << name;
}

TEST_F(InterfaceTypeTest, DispinterfaceMembersAreAutomatedAndNumbered) {
    Section(
        "IDisp = dispinterface ['{00020400-0000-0000-C000-000000000046}']\n"
        "  procedure A;\n"
        "  procedure B; dispid 7;\n"
        "  function C: Integer;\n"
        "  procedure D; stdcall;\n"
        "  procedure E;\n"
        "end;");
    // Only D is reported, for its stdcall. The dispid on B is a directive too, yet it is allowed
    // in a dispinterface.
    EXPECT_THAT(Errors(), ElementsAre("E2230 Methods of dispinterface types cannot specify directives"));
    TypeRecord* disp = TypeOf("IDisp");
    EXPECT_EQ(disp->st.intf.intfFlags & (kIntfDispinterface | kIntfHasGuid), kIntfDispinterface | kIntfHasGuid);
    EXPECT_EQ(GuidOf(disp), kDispatchGuid);
    EXPECT_EQ(AncestorName(disp), "IDispatch");
    // The source gives no hint: a dispinterface is marked as platform specific by itself. That is
    // why naming one as an ancestor gives W1002 in DispinterfaceFaults.
    EXPECT_NE(GetSymFlagsEx(Find("IDisp")) & kHintPlatform, 0u);
    struct Expected {
        const char* name;
        std::int32_t dispId;
    };
    // Only methods without any directive take the counter's next number.
    for (Expected e : {Expected{"A", 1}, {"B", 7}, {"C", 2}, {"D", 0}, {"E", 3}}) {
        Symbol* m = MemberOf(disp, e.name);
        ASSERT_NE(m, nullptr) << e.name;
        EXPECT_EQ(DispId(m), e.dispId) << e.name;
        EXPECT_EQ(m->memberFlags, kVisAutomated) << e.name;
        EXPECT_NE(m->type->proc.routineFlags & kProcFlagAutomated, 0u) << e.name;
    }
    // The directive is reported and still applies.
    EXPECT_EQ(MemberOf(disp, "D")->type->proc.callConv, kCallStdcall);
    // The implied ancestor IDispatch has 7 slots, so the first method gets slot 7 although its
    // dispatch id is 1.
    EXPECT_EQ(MemberOf(disp, "A")->slot, 7);
}

TEST_F(InterfaceTypeTest, DispinterfaceFaults) {
    struct Case {
        const char* source;
        std::vector<std::string> errors;
    } cases[] = {
        {"IDisp = dispinterface procedure A; end;",
         {"E2229 A dispinterface type requires an interface identification"}},
        {"IDisp = dispinterface(IInterface) ['{00020400-0000-0000-C000-000000000046}'] end;",
         {"E2228 A dispinterface type cannot have an ancestor interface"}},
        {"IDisp = dispinterface ['{00020400-0000-0000-C000-000000000046}'] end;\nIFoo = interface(IDisp) end;",
         {"W1002 Symbol 'IDisp' is specific to a platform", "E2205 Interface type required"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SectionErrors(c.source), c.errors) << c.source;
    // The ancestor a dispinterface names is not taken.
    SectionErrors("IDisp = dispinterface(IGuided) ['{00020400-0000-0000-C000-000000000046}'] end;");
    // IGuided was written in the source, but the implied IDispatch remains the ancestor.
    EXPECT_EQ(AncestorName(TypeOf("IDisp")), "IDispatch");
}

TEST_F(InterfaceTypeTest, DispinterfacesNumberWithTheAutomationCounter) {
    // A leftover value shows that the counter starts afresh for a dispinterface: the methods get 1
    // and 2, not 41 and 42.
    maxDispId = 40;
    Section("IDisp = dispinterface ['{00020400-0000-0000-C000-000000000046}'] procedure A; procedure B; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(DispId(MemberOf(TypeOf("IDisp"), "A")), 1);
    EXPECT_EQ(DispId(MemberOf(TypeOf("IDisp"), "B")), 2);
    // The shared counter is left at the last number handed out, not at the next free one.
    EXPECT_EQ(maxDispId, 2);
}

TEST_F(InterfaceTypeTest, PropertiesGoToThePropertyParser) {
    // Without one they are passed over, DEFAULT included.
    Section("IFoo = interface property P[I: Integer]: Integer read GetP; default; procedure A; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(MemberNames(TypeOf("IFoo")), ElementsAre("A"));

    // The lambda captures nothing, so it records into a static vector. Clearing it keeps entries
    // of an earlier run in the same process out of the comparison.
    static std::vector<std::string> seen;
    seen.clear();
    methodListServices.property = [](Symbol* property, TypeRecord* type, std::int32_t) {
        // The symbol must already carry its name, kind and visibility, and the type its own
        // symbol, when the hook is called; each of these goes into the recorded text.
        seen.push_back(std::string(property->name) + (property->memberFlags == kVisAutomated ? " automated" : "") +
                       (property->kind == kSymProperty ? " property" : "") + " of " + type->typeSym->name);
        while (::token.code != tSemicolon) Scan();
        // The hook has to consume the property up to and including its semicolon, since the member
        // loop carries on from the token it leaves behind.
        Scan();
        return 0;
    };
    Section(
        "IBar = interface property P: Integer read GetP; end;\n"
        "IDisp = dispinterface ['{00020400-0000-0000-C000-000000000046}'] property Q: Integer readonly; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(seen, ElementsAre("P property of IBar", "Q automated property of IDisp"));
}

TEST_F(InterfaceTypeTest, ANestedInterfaceCanNameItselfAndItsEnclosingType) {
    // The interface sits inside a class here, so the method list and class parsers are needed
    // besides the interface parsers from SetUp.
    InstallMethodLists();
    InstallClassTypeParsers();
    Section(
        "TOuter = class\n"
        "  type INested = interface function Self_: INested; function Outer: TOuter; end;\n"
        "end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* outer = TypeOf("TOuter");
    Symbol* member = MemberOf(outer, "INested");
    ASSERT_NE(member, nullptr);
    TypeRecord* nested = member->type;
    ASSERT_EQ(nested->form, kFormInterface);
    EXPECT_EQ(nested->outerType, outer);
    // Comparing record pointers shows that INested could be found by name while its own body was
    // still being read; the next check shows the same for the unfinished TOuter.
    EXPECT_EQ(MemberOf(nested, "Self_")->type->proc.resultType, nested);
    EXPECT_EQ(MemberOf(nested, "Outer")->type->proc.resultType, outer);
}

TEST_F(InterfaceTypeTest, ACompleteInterfaceDeclaredAgainIsARedeclaration) {
    Section("IFoo = interface procedure A; end;");
    TypeRecord* first = TypeOf("IFoo");
    // Messages of the first declaration are dropped so that the check below sees only those of the
    // second.
    host.messages.clear();
    // Starting from -1 proves that the parser really stored the 0 expected for a redeclaration.
    int state = -1;
    TypeRecord* again = Reparse("IFoo", "(IGuided) procedure B; end", &state);
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'IFoo'"));
    EXPECT_EQ(state, 0);
    // The first declaration stays as it was; the ancestor clause is not taken.
    EXPECT_NE(again, first);
    EXPECT_THAT(MemberNames(first), ElementsAre("A"));
    EXPECT_EQ(AncestorName(again), "IInterface");
    // Slot 3 confirms that numbering started from IInterface; had IGuided been taken, B would be
    // in slot 4.
    EXPECT_EQ(MemberOf(again, "B")->slot, 3);
}

TEST_F(InterfaceTypeTest, AnUnmarkedContinuationOfAFragmentIsReportedAndContinuesIt) {
    Section("IFoo = interface procedure A; end;");
    TypeRecord* first = TypeOf("IFoo");
    // The flag is set by hand because the 'fragment' directive is refused in source with E1025, as
    // DeclarationFaults shows.
    first->st.typeFlags |= kTypeIsFragment;
    host.messages.clear();
    int state = -1;
    TypeRecord* t = Reparse("IFoo", "procedure B; end", &state);
    EXPECT_THAT(Errors(),
                ElementsAre("E2479 Type fragment declaration of 'IFoo' must be marked with the 'fragment' directive"));
    // State 2 stands for a continuation added to the first record, so the same pointer comes back.
    // The second half of the test gets 1, for a separate record.
    EXPECT_EQ(state, 2);
    EXPECT_EQ(t, first);
    EXPECT_THAT(MemberNames(t), ElementsAre("A", "B"));
    // The slots go on after the first part's.
    EXPECT_EQ(MemberOf(t, "B")->slot, 4);

    // Elsewhere a continuation is an interface of its own, chained to the first part.
    recordServices.fragmentExtendsInPlace = [] { return 0; };
    host.messages.clear();
    TypeRecord* part = Reparse("IFoo", "procedure C; end", &state);
    EXPECT_EQ(state, 1);
    EXPECT_NE(part, first);
    // The link runs from the first part to the new one, and the first part is flagged as having
    // fragments; the new part lists only its own member C.
    EXPECT_EQ(first->st.nextFragment, part);
    EXPECT_NE(first->st.typeFlags & kTypeHasFragments, 0);
    EXPECT_THAT(MemberNames(part), ElementsAre("C"));
}

TEST_F(InterfaceTypeTest, AnInterfaceInsideARoutineIsRefused) {
    // A level above zero makes the parser treat the declaration as local to a routine. It is put
    // back right after the parse, before the messages are checked.
    decLevel = 1;
    Section("IFoo = interface end;");
    decLevel = 0;
    EXPECT_THAT(Errors(), ElementsAre("E2059 Local class, interface or object types not allowed"));
}

TEST_F(InterfaceTypeTest, EveryMethodIsEnteredBeforeItsAttributesAreChecked) {
    static std::vector<std::string> checked;
    checked.clear();
    methodListServices.checkAttributes = [](Symbol* method) {
        TypeRecord* owner = GetContainerType(method);
        // A method counts as entered only if a lookup by hash and name in its container gives back
        // this very symbol, so the order of entering and checking is tested from inside the hook.
        bool entered = owner && FindFieldByName(owner, method->hash, method->name) == method;
        checked.push_back(std::string(method->name) + (entered ? " entered" : ""));
    };
    Section("IFoo = interface procedure A; function B: Integer; stdcall; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(checked, ElementsAre("A entered", "B entered"));
}

// The fault does not stop the parse: the record still gets the default ancestor and A's slot, 3 +
// 1 = 4.
TEST_F(InterfaceTypeTest, AnInterfaceWrittenInPlaceIsReportedAndParsed) {
    TypeRecord* t = Type("interface procedure A; end");
    EXPECT_THAT(Errors(), ElementsAre("E2058 Class, interface and object types only allowed in type section"));
    ASSERT_EQ(t->form, kFormInterface);
    EXPECT_EQ(AncestorName(t), "IInterface");
    EXPECT_EQ(t->st.virtualCount, 4);
}

TEST_F(InterfaceTypeTest, GuidTextsGiveTheBytesOfTheStandardLayout) {
    struct Case {
        const char* text;
        Guid bytes;
    } cases[] = {
        // Expected bytes from Python's uuid.UUID(text).bytes_le.
        {"{00020400-0000-0000-C000-000000000046}", kDispatchGuid},
        {"{0123abcd-EF45-6789-aBcD-0123456789ef}",
         {0xCD, 0xAB, 0x23, 0x01, 0x45, 0xEF, 0x89, 0x67, 0xAB, 0xCD, 0x01, 0x23, 0x45, 0x67, 0x89, 0xEF}},
        {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"{12345678-9ABC-DEF0-1122-334455667788}",
         {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
    };
    // Zero from StrToGuid means success. In the last case 12345678 gives 78 56 34 12 and 9ABC
    // gives BC 9A, while 1122 stays 11 22, so swapping too many or too few groups would be
    // noticed.
    for (const Case& c : cases) {
        Guid g{};
        EXPECT_EQ(StrToGuid(c.text, g.data()), 0) << c.text;
        EXPECT_EQ(g, c.bytes) << c.text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(InterfaceTypeTest, OnlyTheBracedFormIsAGuid) {
    // The text begins with a well-formed GUID of 38 characters and is wrong only because of the
    // 230 spaces after it, 268 characters in all.
    const std::string longText = "{00020400-0000-0000-C000-000000000046}" + std::string(230, ' ');
    // Each text breaks one aspect of the form. The one starting {0002040-00000 keeps the total
    // length, with groups of 7 and 5 digits in place of 8 and 4, so checking the length alone
    // would not catch it.
    for (const char* text :
         {"00020400-0000-0000-C000-000000000046", "{00020400000000000C000000000000046}",
          "(00020400-0000-0000-C000-000000000046)", "{00020400-0000-0000-C000-00000000004G}",
          "{00020400-0000-0000-C000-0000000000460}", "{0002040-00000-0000-C000-000000000046}",
          "{00020400-0000-0000-C000-000000000046", " {00020400-0000-0000-C000-000000000046}", "{}", longText.c_str()}) {
        host.messages.clear();
        Guid g{};
        // A nonzero filler makes a write to the output visible; the check on the first byte below
        // would miss nothing but a later partial write.
        g.fill(0x5A);
        EXPECT_NE(StrToGuid(text, g.data()), 0) << text;
        EXPECT_THAT(Errors(), ElementsAre("E2204 Improper GUID syntax")) << text;
        // Left alone.
        EXPECT_EQ(g[0], 0x5A) << text;
    }
}

TEST_F(InterfaceTypeTest, AConstantGuidTextMayBeEmptyForTheZeroGuid) {
    struct Case {
        const char* source;
        Guid bytes;
        std::vector<std::string> errors;
    } cases[] = {
        {"''", Guid{}, {}},
        {"'{00020400-0000-0000-c000-000000000046}'", kDispatchGuid, {}},
        {"'00020400-0000-0000-C000-000000000046'", Guid{}, {"E2204 Improper GUID syntax"}},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        Guid g{};
        // Cases without errors start from 0x5A, so zeros in the result must have been written by
        // the call. The faulty case starts from zeros, which its expected bytes then match if
        // nothing else is stored.
        g.fill(c.errors.empty() ? 0x5A : 0);
        EXPECT_EQ(Protected([&] {
                      Open(c.source);
                      ConstGuidExpr(g.data());
                  }),
                  0);
        EXPECT_EQ(g, c.bytes) << c.source;
        EXPECT_EQ(Errors(), c.errors) << c.source;
    }
}

TEST_F(InterfaceTypeTest, AnImproperGuidInTheBracketIsReported) {
    EXPECT_THAT(SectionErrors("IFoo = interface ['not a guid'] end;"), ElementsAre("E2204 Improper GUID syntax"));
    EXPECT_THAT(SectionErrors("IFoo = interface [''] end;"), IsEmpty());
    // The flag, not the bytes, tells that an identification was given: here it is set although all
    // sixteen bytes are zero.
    EXPECT_EQ(TypeOf("IFoo")->st.intf.intfFlags & kIntfHasGuid, kIntfHasGuid);
    EXPECT_EQ(GuidOf(TypeOf("IFoo")), Guid{});
}

}  // namespace
