// Class and record helpers read from source: the types each kind may help, the ancestor helper
// and its helped class, the unit's helper list and the helper in force, the member sections, the
// hidden interface, and the stubs classes declared later receive.

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "class_types.h"
#include "compilation_units.h"
#include "compile_fixture.h"
#include "declaration_types.h"
#include "forward_lists.h"
#include "guid_texts.h"
#include "helper_interfaces.h"
#include "helper_stubs.h"
#include "helper_types.h"
#include "helpers.h"
#include "method_lists.h"
#include "property_declarations.h"
#include "property_descriptor.h"
#include "record_fixture.h"
#include "routine_flags.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Prepares the system unit with the types that helpers rely on, then reads declarations in the
// main unit. TClassHelperBase and IInterface must exist there before any helper is parsed, as they
// become the ancestors of helpers and of their hidden interfaces.
class HelperTypeTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // Saved before the installers run, so that TearDown can put back the state the base
        // fixture set up.
        savedSections = sectionServices;
        // The tables are emptied first, so that no callback left by another test stays in an entry
        // the installers do not fill.
        methodListServices = {};
        classTypeServices = {};
        InstallMethodLists();
        InstallClassTypeParsers();
        InstallHelperTypeParser();
        // Declarations go into the current unit. The base types must land in the system unit, so
        // it is made current here and main is resumed at the end.
        Resume(sys);
        TypeRecord* root = SizedRootClass();
        Symbol* base = DeclareType("TClassHelperBase", NewInstanceType(nullptr));
        SetAncestor(base->type, root);
        // The three slots stand for the methods of IInterface: QueryInterface, _AddRef and
        // _Release. Methods of a descending interface are numbered after them.
        DeclareType("IInterface", NewInterfaceType(nullptr))->type->st.virtualCount = 3;
        Resume(main);
    }
    void TearDown() override {
        methodListServices = {};
        classTypeServices = {};
        sectionServices = savedSections;
        RecordTest::TearDown();
    }
    // Reads text in a fresh environment and returns its errors, so one test can declare the same
    // names repeatedly. Both calls are virtual, so in a derived fixture they run its own SetUp and
    // TearDown. Look types up again after each call instead of keeping pointers from an earlier
    // one.
    std::vector<std::string> SectionErrors(const std::string& text) {
        TearDown();
        SetUp();
        host.messages.clear();
        Section(text);
        return Errors();
    }
    // Gives an empty string for a null helper, for a helper without a helped type and for a helped
    // type without a symbol, so callers need no checks of their own.
    static std::string HelpedName(TypeRecord* helper) {
        TypeRecord* t = helper ? helper->st.cls.extendedType : nullptr;
        return t && t->typeSym ? t->typeSym->name : "";
    }
    std::vector<std::string> MemberNames(TypeRecord* t) {
        std::vector<std::string> out;
        for (Symbol* m = t->st.members; m; m = m->next) out.push_back(m->name);
        return out;
    }

    // Only this table is saved and restored; the method list and class type tables are simply
    // emptied again in TearDown.
    SectionServices savedSections{};
};

// A record helper takes records, sets, ordinals and strings but no classes, and a class helper
// takes only classes. When the type is wrong the helper is still built: a class helper then helps
// TObject, a record helper an empty record.
TEST_F(HelperTypeTest, WhatEachKindOfHelperMayHelp) {
    struct Case {
        const char* source;
        std::vector<std::string> errors;
        const char* helped;  // the helped type's name; "" for the fresh record that stands for an error
    } cases[] = {
        {"TSet = set of Byte;\nTH = record helper for TSet end;", {}, "TSet"},
        {"TH = record helper for Integer end;", {}, "Integer"},
        {"TH = record helper for string end;", {}, ""},
        {"TRec = record A: Integer; end;\nTH = record helper for TRec end;", {}, "TRec"},
        {"TH = record helper for TObject end;", {"E2474 Record type required"}, ""},
        {"TH = class helper for TObject end;", {}, "TObject"},
        {"TRec = record A: Integer; end;\nTH = class helper for TRec end;", {"E2021 Class type required"}, "TObject"},
        {"TH = class helper for Integer end;", {"E2021 Class type required"}, "TObject"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SectionErrors(c.source), c.errors) << c.source;
        TypeRecord* h = TypeOf("TH");
        ASSERT_NE(h, nullptr) << c.source;
        EXPECT_EQ(h->form, kFormHelper) << c.source;
        ASSERT_NE(h->st.cls.extendedType, nullptr) << c.source;
        // An empty name skips the comparison, since the case has no declared name to compare. The
        // string and failed-record cases are examined by form after the loop.
        if (*c.helped) {
            EXPECT_EQ(HelpedName(h), c.helped) << c.source;
        }
        // The open mark has to be gone even after an error; otherwise a later use of TH would be
        // reported as not completely defined.
        EXPECT_EQ(h->st.typeFlags & kTypeOpen, 0) << c.source;
    }
    // A string helper helps the string type itself, a failed record helper a fresh empty record.
    SectionErrors("TH = record helper for string end;");
    // The helped type is recognised by its form here, because the name check in the loop was
    // skipped for string.
    EXPECT_EQ(TypeOf("TH")->st.cls.extendedType->form, kFormUnicodeString);
    SectionErrors("TH = record helper for TObject end;");
    TypeRecord* fresh = TypeOf("TH")->st.cls.extendedType;
    EXPECT_EQ(fresh->form, kFormRecord);
    EXPECT_EQ(fresh->st.members, nullptr);
}

// A type of another unit is helped as this unit imports it: the other unit's own record would
// be written into this unit's image without an index.
TEST_F(HelperTypeTest, AnotherUnitsTypeIsHelpedAsThisUnitImportsIt) {
    struct Case {
        const char* source;
        const char* helped;
    } cases[] = {
        {"TH = class helper for TObject end;", "TObject"},
        {"TH = record helper for TSysRec end;", "TSysRec"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Resume(sys);
        // Keeps the system unit's own record for the comparison below. TObject is already declared
        // there, while TSysRec is created on the spot.
        TypeRecord* own = c.helped == std::string("TObject") ? TypeOf("TObject")
                                                             : DeclareType("TSysRec", NewRecordType(nullptr))->type;
        Resume(main);
        host.messages.clear();
        Section(c.source);
        EXPECT_THAT(Errors(), IsEmpty()) << c.source;
        Symbol* imported = Find(c.helped);
        ASSERT_NE(imported, nullptr) << c.source;
        // A negative level marks a symbol that came in from another unit, which confirms that Find
        // returned the import and not a local declaration.
        EXPECT_LT(imported->level, 0) << c.source;
        TypeRecord* helped = TypeOf("TH")->st.cls.extendedType;
        // Both comparisons are by address: the helped type must be the very record the import
        // symbol points to, and that record must differ from the system unit's.
        EXPECT_EQ(helped, imported->type) << c.source;
        EXPECT_NE(helped, own) << c.source;
        EXPECT_EQ(HelpedName(TypeOf("TH")), c.helped) << c.source;
    }
}

TEST_F(HelperTypeTest, AncestorHelpers) {
    // Placed ahead of each case: TC descends from TA through TB, and TOther is unrelated to both.
    const char* classes = "TA = class end;\nTB = class(TA) end;\nTC = class(TB) end;\nTOther = class end;\n";
    struct Case {
        const char* source;
        std::vector<std::string> errors;
        const char* helped;
    } cases[] = {
        {"HA = class helper for TA end;\nTH = class helper(HA) for TC end;", {}, "TC"},
        {"HA = class helper for TA end;\nTH = class helper(HA) for TA end;", {}, "TA"},
        {"HA = class helper for TA end;\nTH = class helper(HA) for TOther end;",
         {"E2294 A class helper that descends from 'HA' can only help classes that are descendents 'TA'"},
         "TObject"},
        {"TH = class helper(TA) for TA end;", {"E2022 Class helper type required"}, "TA"},
        {"TH = class helper(TH) for TA end;", {"E2086 Type 'TH' is not yet completely defined"}, "TA"},
        {"HA = class helper for TA end;\nTH = class helper(HA for TA end;",
         {"E2029 ')' expected but 'FOR' found"},
         "TA"},
    };
    // A helper's ancestor must be a finished helper, and the new one may help the same class or
    // any descendant, direct or not. With an unrelated class such as TOther it falls back to
    // TObject. If the ancestor itself is at fault, the class named after FOR is still the one
    // helped.
    for (const Case& c : cases) {
        std::string source = std::string(classes) + c.source;
        EXPECT_EQ(SectionErrors(source), c.errors) << c.source;
        TypeRecord* h = TypeOf("TH");
        ASSERT_NE(h, nullptr) << c.source;
        EXPECT_EQ(HelpedName(h), c.helped) << c.source;
    }
    // Without a usable ancestor helper the helper descends from TClassHelperBase.
    SectionErrors(std::string(classes) + "HA = class helper for TA end;\nTH = class helper(HA) for TB end;");
    // A valid ancestor helper is linked directly as st.ancestor, the same field a class uses for
    // its parent.
    EXPECT_EQ(TypeOf("TH")->st.ancestor, TypeOf("HA"));
    SectionErrors(std::string(classes) + "TH = record helper for Integer end;");
    // A record helper also gets TClassHelperBase as its ancestor, although what it helps is not a
    // class.
    ASSERT_NE(TypeOf("TH")->st.ancestor, nullptr);
    EXPECT_STREQ(TypeOf("TH")->st.ancestor->typeSym->name, "TClassHelperBase");
}

// H2 does not descend from H1, so the two are rivals for TA, and the later declaration wins.
TEST_F(HelperTypeTest, HelpersJoinTheUnitsListAndTheNewestIsInForce) {
    Section("TA = class end;\nH1 = class helper for TA end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* a = TypeOf("TA");
    // This lookup is needed for the test: it fills the cache, so the check after H2 would fail if
    // a stale answer were returned.
    EXPECT_EQ(HelperOf(a), TypeOf("H1"));
    // The first answer is cached in the type; the second helper must still be seen.
    Section("H2 = class helper for TA end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(HelperOf(a), TypeOf("H2"));
    // New helpers are put at the head of the unit's list and chained through nextHelper, which is
    // why the newest is found first.
    EXPECT_EQ(main->helpers, TypeOf("H2"));
    EXPECT_EQ(main->helpers->st.cls.nextHelper, TypeOf("H1"));
}

// A nested helper is known by its member name inside its own declaration.
TEST_F(HelperTypeTest, ANestedHelperNamesItself) {
    // TH is still open while P's parameter list is read. As a parameter type the open helper is
    // accepted, unlike in its own ancestor clause, where the same name is an error.
    EXPECT_THAT(SectionErrors("TOuter = class type TH = class helper for TObject procedure P(A: TH); end; end;"),
                IsEmpty());
    Symbol* member = MemberOf(TypeOf("TOuter"), "TH");
    ASSERT_NE(member, nullptr);
    ASSERT_NE(member->type, nullptr);
    EXPECT_EQ(member->type->form, kFormHelper);
}

TEST_F(HelperTypeTest, MemberSections) {
    EXPECT_THAT(SectionErrors("TA = class end;\n"
                              "TH = class helper for TA\n"
                              "  procedure P;\n"
                              "private\n"
                              "  function F: Integer;\n"
                              "strict protected\n"
                              "  procedure Q;\n"
                              "public\n"
                              "  const C = 1;\n"
                              "  type TInner = Integer;\n"
                              "  class procedure S; static;\n"
                              "end;"),
                IsEmpty());
    TypeRecord* h = TypeOf("TH");
    EXPECT_THAT(MemberNames(h), ElementsAre("P", "F", "Q", "C", "TInner", "S"));
    // The low four bits of memberFlags hold the visibility, and other flags share the byte, hence
    // the mask. P comes before any section word and is public by default.
    EXPECT_EQ(MemberOf(h, "P")->memberFlags & 0x0F, kVisPublic);
    EXPECT_EQ(MemberOf(h, "F")->memberFlags & 0x0F, kVisPrivate);
    EXPECT_EQ(MemberOf(h, "Q")->memberFlags & 0x0F, kVisStrictProtected);

    struct Case {
        const char* source;
        std::vector<std::string> errors;
    } cases[] = {
        {"TH = record helper for Integer X: Integer; end;", {"E2599 Field definition not allowed in helper type"}},
        {"TH = record helper for Integer strict public procedure P; end;", {"E2375 PRIVATE or PROTECTED expected"}},
        {"TH = record helper for Integer automated procedure P; end;",
         {"E2599 Field definition not allowed in helper type"}},
    };
    // A helper has no instance data, so a field is refused. The word automated opens no section
    // here and ends in the same field error, and strict must be followed by PRIVATE or PROTECTED.
    for (const Case& c : cases) EXPECT_EQ(SectionErrors(c.source), c.errors) << c.source;
}

TEST_F(HelperTypeTest, VirtualMethodsGiveTheHelperAHiddenInterface) {
    const char* const base = "TA = class end;\nTB = class end;\n";
    // Declares TH after two plain classes and returns its hidden interface, or null if it has
    // none. The interface is kept in an untyped pointer of the helper, hence the cast.
    auto intfOf = [&](const char* helper) -> TypeRecord* {
        EXPECT_THAT(SectionErrors(std::string(base) + helper), IsEmpty()) << helper;
        TypeRecord* h = TypeOf("TH");
        return h ? static_cast<TypeRecord*>(h->st.cls.helperReserved) : nullptr;
    };
    // Ordinary, static and class methods together create no interface; at least one virtual method
    // is needed.
    EXPECT_EQ(intfOf("TH = class helper for TA procedure P; class procedure S; static; class procedure C; end;"),
              nullptr);

    TypeRecord* intf = intfOf("TH = class helper for TA procedure V(X: TA); virtual; procedure P; end;");
    ASSERT_NE(intf, nullptr);
    EXPECT_STREQ(intf->typeSym->name, "$1TH");
    EXPECT_TRUE(IsHelperIntfSym(intf->typeSym));
    // Only virtual methods enter the interface, so P, declared in the same helper, must not
    // appear.
    EXPECT_THAT(MemberNames(intf), ElementsAre("V"));
    EXPECT_STREQ(intf->st.ancestor->typeSym->name, "IInterface");
    // The bytes Python gives for the base GUID: uuid.UUID("{D035EE8A-5F9B-469E-878F-76F0E6F8D34D}").bytes_le.
    const std::uint8_t baseGuid[16] = {0x8A, 0xEE, 0x35, 0xD0, 0x9B, 0x5F, 0x9E, 0x46,
                                       0x87, 0x8F, 0x76, 0xF0, 0xE6, 0xF8, 0xD3, 0x4D};
    // The constant is compared with bytes written out independently, and the parser with the same
    // bytes below, so an error shared by the constant and StrToGuid could not hide.
    EXPECT_EQ(std::vector<std::uint8_t>(kHelperInterfaceBaseGuid, kHelperInterfaceBaseGuid + 16),
              std::vector<std::uint8_t>(baseGuid, baseGuid + 16));
    std::uint8_t parsed[16] = {};
    // A return value of 0 means the text was accepted. The first three groups are stored low byte
    // first, so D035EE8A begins with 8A, while the last eight bytes keep their written order.
    ASSERT_EQ(StrToGuid("{D035EE8A-5F9B-469E-878F-76F0E6F8D34D}", parsed), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(parsed, parsed + 16), std::vector<std::uint8_t>(baseGuid, baseGuid + 16));
    // Copied now, because the next intfOf call tears this environment down and intf must not be
    // read after that.
    std::vector<std::uint8_t> guid(intf->st.intf.guid, intf->st.intf.guid + 16);
    // Bytes 4 to 15 come unchanged from the base GUID. Only the first four depend on the helper,
    // so interfaces of different helpers can be told apart.
    EXPECT_EQ(std::vector<std::uint8_t>(guid.begin() + 4, guid.end()),
              std::vector<std::uint8_t>(baseGuid + 4, baseGuid + 16));
    EXPECT_NE(std::vector<std::uint8_t>(guid.begin(), guid.begin() + 4),
              std::vector<std::uint8_t>(baseGuid, baseGuid + 4));
    TypeRecord* h = TypeOf("TH");
    ASSERT_NE(h->st.interfaces, nullptr);
    // The helper itself lists the hidden interface among its interfaces, besides keeping the
    // pointer to it.
    EXPECT_EQ(h->st.interfaces->interfaceType, intf);

    // Another parameter type changes the first 32 bits and only them.
    TypeRecord* other = intfOf("TH = class helper for TA procedure V(X: TB); virtual; procedure P; end;");
    ASSERT_NE(other, nullptr);
    std::vector<std::uint8_t> otherGuid(other->st.intf.guid, other->st.intf.guid + 16);
    EXPECT_NE(std::vector<std::uint8_t>(otherGuid.begin(), otherGuid.begin() + 4),
              std::vector<std::uint8_t>(guid.begin(), guid.begin() + 4));
    EXPECT_EQ(std::vector<std::uint8_t>(otherGuid.begin() + 4, otherGuid.end()),
              std::vector<std::uint8_t>(guid.begin() + 4, guid.end()));
}

// Taking two bytes per step equals multiplying by 17 for each byte, since 289 is 17 * 17. "AB"
// gives 66 + 65 * 17 = 1171, and "ABC" gives 67 + 1171 * 17 = 19974. An odd last byte is folded in
// alone, and an empty name gives 0.
TEST(HelperVersions, NameVersionTakesTheBytesTwoAtATime) {
    EXPECT_EQ(NameVersion(""), 0u);
    EXPECT_EQ(NameVersion("A"), 0x41u);
    // "AB": 'B' + 0 * 289 + 'A' * 17; then "C": 'C' + v * 17.
    std::uint32_t ab = 0x42u + 0x41u * 17u;
    EXPECT_EQ(NameVersion("AB"), ab);
    EXPECT_EQ(NameVersion("ABC"), 0x43u + ab * 17u);
    EXPECT_NE(FoldHelperVersion(1, 2), FoldHelperVersion(1, 3));
}

// Classes declared after a class helper of their ancestor, with the helper stubs installed.
class HelperStubTest : public HelperTypeTest {
protected:
    void SetUp() override {
        HelperTypeTest::SetUp();
        // These tables are saved after the base SetUp and put back before the base TearDown, so
        // the two fixtures undo their work in reverse order.
        savedProperties = propertyServices;
        savedBlocks = blockServices;
        propertyServices = {};
        // The installers come after the table is emptied and before the recording callback is set;
        // in another order the callback could be wiped or replaced.
        InstallPropertyDeclarations();
        InstallHelperStubs();
        // Records each change of a member number instead of updating a reference entry, so that a
        // test can check the order of the moves.
        propertyServices.updateRefEntryFieldNumber = [](TypeRecord*, std::uint32_t from, std::uint32_t to) {
            renumbered.push_back({from, to});
        };
        // Turns each finished tree into text in place of generating code, so a stub body can be
        // compared as a string such as "TB.P: P(Self, X, @Y, Z)".
        blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t) {
            bodies.push_back(std::string(routine->name) + ": " + Describe(tree));
        };
        // The lists are static and outlive a single test, so they are cleared on each SetUp, which
        // includes the one SectionErrors runs.
        renumbered.clear();
        bodies.clear();
    }
    void TearDown() override {
        propertyServices = savedProperties;
        blockServices = savedBlocks;
        HelperTypeTest::TearDown();
    }

    // A statement tree of a stub body as text: calls, assignments, dropped values, addresses.
    static std::string Describe(Node* n) {
        if (!n) return "";
        // Symbol leaves are handled before the switch, because they carry a name and no operands
        // to descend into.
        if (IsSymbolLeaf(n)) return NodeSym(n)->name;
        switch (n->kind) {
            case kNodeAddressOf: return std::string("@").append(Describe(n->op1));
            case kNodeAssignOrd: return Describe(n->op1) + " := " + Describe(n->op2);
            case 175: return std::string("drop ").append(Describe(n->op1));
            case kNodeCall: {
                std::string out = Describe(n->op1) + "(";
                // Arguments form a chain of cells: op1 is the argument and op2 the next cell. The
                // comma depends on op2, so none follows the last argument.
                for (Node* a = n->op2; a; a = a->op2) out += Describe(a->op1) + (a->op2 ? ", " : "");
                out += ")";
                // The result type is added only where it has a name, so a function call ends in ":
                // Integer" and a procedure call in the closing parenthesis.
                if (n->type && n->type->typeSym) out += ": " + std::string(n->type->typeSym->name);
                return out;
            }
            // A node kind not covered above shows up by number, so an unexpected tree fails the
            // comparison with a readable text.
            default: return "kind " + std::to_string(n->kind);
        }
    }
    // A method symbol keeps the address of its routine symbol in value. The two are separate: the
    // member belongs to the class, while the routine gets the body.
    static Symbol* RoutineOf(Symbol* method) {
        return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(method->value));
    }
    // The generation entries of stubs, in order.
    static std::vector<GenFwdPayload*> StubEntries() {
        // The queue also holds other kinds of entries, so these are filtered out. The pointers
        // lead into the queue itself, so a test can change an entry before generation, but must
        // not use it once the queue has been worked off.
        std::vector<GenFwdPayload*> out;
        for (GenFwdRecord* r = symtabState.genFwdSyms; r; r = r->next)
            if (r->payload.kind == kGenFwdHelperStub) out.push_back(&r->payload);
        return out;
    }
    // Finds the nth member of that name, counting from 0. The counter goes down only on a matching
    // name, so ("O", 1) returns the second overload of O.
    Symbol* HelperMember(const char* helper, const char* name, int nth = 0) {
        for (Symbol* m = TypeOf(helper)->st.members; m; m = m->next)
            if (std::string(m->name) == name && nth-- == 0) return m;
        return nullptr;
    }

    PropertyServices savedProperties{};
    BlockServices savedBlocks{};
    // Static, so that the callbacks above can reach the lists without capturing the fixture.
    static inline std::vector<std::pair<std::uint32_t, std::uint32_t>> renumbered;
    static inline std::vector<std::string> bodies;
};

TEST_F(HelperStubTest, AClassReceivesStubsForTheHelperMethodsItLacks) {
    EXPECT_THAT(SectionErrors("TA = class procedure Own; procedure V2; virtual; end;\n"
                              "TH = class helper for TA\n"
                              "  procedure P(X: Integer; var Y: string);\n"
                              "  function F: Integer; virtual;\n"
                              "  procedure Own;\n"
                              "  procedure V2; virtual;\n"
                              "  class procedure C;\n"
                              "private\n"
                              "  procedure Hidden;\n"
                              "strict private\n"
                              "  procedure Hidden2;\n"
                              "end;\n"
                              "TB = class(TA) procedure Mine; end;"),
                IsEmpty());
    TypeRecord* a = TypeOf("TA");
    TypeRecord* b = TypeOf("TB");
    // Own is TA's already, V2 is virtual in both, the private ones stay in the helper.
    EXPECT_THAT(MemberNames(b), ElementsAre("Mine", "P", "F", "C"));

    Symbol* p = MemberOf(b, "P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, kSymMethod);
    EXPECT_EQ(p->flags, 0x09);
    EXPECT_EQ(p->slot, -15);
    EXPECT_EQ(p->memberFlags & 0x0F, kVisPublic);
    // The stub has a routine type of its own: it is marked as coming from a helper, and the mark
    // of a method inside a helper is dropped.
    std::uint32_t pf = p->type->proc.routineFlags;
    EXPECT_NE(pf & kProcFlagFromHelper, 0u);
    EXPECT_EQ(pf & (kProcFlagInHelper | kProcFlagClassMethod), 0u);
    ASSERT_NE(p->type->proc.params, nullptr);
    EXPECT_STREQ(p->type->proc.params->name, "Self");
    // Self is retyped from the helper's view to TB, so the stub can be called like any method of
    // TB.
    EXPECT_EQ(p->type->proc.params->type, b);
    Symbol* routine = RoutineOf(p);
    ASSERT_NE(routine, nullptr);
    EXPECT_STREQ(routine->name, "TB.P");
    // The routine remains a forward declaration until its body is generated from the queue entry;
    // only then does its kind change.
    EXPECT_EQ(routine->kind, kSymForwardProc);
    EXPECT_EQ(routine->flags, 0x09);
    EXPECT_EQ(GetContainerType(routine), b);

    // A virtual helper method takes the class's next slot and keeps its binding.
    Symbol* f = MemberOf(b, "F");
    EXPECT_EQ(f->flags & 0xC0, 0x40);
    // Slots count from zero, so the ancestor's virtualCount is the first free one. F takes it, and
    // TB's own count becomes one higher.
    EXPECT_EQ(f->slot, a->st.virtualCount);
    EXPECT_EQ(b->st.virtualCount, a->st.virtualCount + 1);

    // A class method keeps a class Self, the class's class reference now.
    Symbol* c = MemberOf(b, "C");
    EXPECT_NE(c->memberFlags & kMemberClass, 0);
    EXPECT_NE(c->type->proc.routineFlags & kProcFlagClassMethod, 0u);
    ASSERT_NE(c->type->proc.params, nullptr);
    ASSERT_EQ(c->type->proc.params->type->form, kFormClassRef);
    EXPECT_EQ(c->type->proc.params->type->ref.classType, b);

    // The helper's hidden interface joins the class's interfaces.
    auto* intf = static_cast<TypeRecord*>(TypeOf("TH")->st.cls.helperReserved);
    ASSERT_NE(intf, nullptr);
    ASSERT_NE(b->st.interfaces, nullptr);
    EXPECT_EQ(b->st.interfaces->interfaceType, intf);
    // The entry names the interface by its symbol, and the class flag below must be set along with
    // it so that the class is known to have interfaces.
    EXPECT_EQ(b->st.interfaces->namedAs, intf->typeSym);
    EXPECT_NE(b->st.cls.classFlags & kClassFlagHasInterfaces, 0u);

    // One generation entry per stub: routine, stub, class, helper method.
    std::vector<std::string> entries;
    for (GenFwdPayload* e : StubEntries()) {
        // An entry has to carry everything the body needs later: the routine to fill, the stub,
        // the class and the helper method to call.
        EXPECT_EQ(e->sym1, RoutineOf(e->sym2)) << e->sym2->name;
        EXPECT_EQ(e->type, b);
        EXPECT_EQ(e->sym3, MemberOf(TypeOf("TH"), e->sym2->name));
        entries.push_back(e->sym2->name);
    }
    EXPECT_THAT(entries, ElementsAre("P", "F", "C"));
}

// A method the class has with the same parameters is not copied: O(Integer) is refused, O(Double)
// gets a stub. If the class's version is virtual or a message method, the answer is "already
// virtual" and that method is handed back. S is virtual only in the helper, so TA's static one
// blocks it. Private methods are never copied, protected ones are.
TEST_F(HelperStubTest, WhichHelperMethodsAClassAlreadyHas) {
    EXPECT_THAT(SectionErrors("TA = class\n"
                              "  procedure O(X: Integer); overload;\n"
                              "  procedure O(X: string); overload;\n"
                              "  procedure V; virtual;\n"
                              "  procedure S;\n"
                              "  procedure M(var Msg); message 5;\n"
                              "end;\n"
                              "TH = class helper for TA\n"
                              "  procedure O(X: Integer); overload;\n"
                              "  procedure O(X: Double); overload;\n"
                              "  procedure V; virtual;\n"
                              "  procedure S; virtual;\n"
                              "  procedure M(var Msg); virtual;\n"
                              "  procedure N;\n"
                              "protected\n"
                              "  procedure Prot;\n"
                              "private\n"
                              "  procedure Hid;\n"
                              "end;"),
                IsEmpty());
    TypeRecord* a = TypeOf("TA");
    struct Case {
        const char* name;
        int nth;
        int answer;
        const char* existing;  // the class's own virtual method returned with 2
    } cases[] = {
        {"O", 0, kHelperMethodNotCopied, nullptr},  {"O", 1, kHelperMethodAddStub, nullptr},
        {"V", 0, kHelperMethodAlreadyVirtual, "V"}, {"S", 0, kHelperMethodNotCopied, nullptr},
        {"M", 0, kHelperMethodAlreadyVirtual, "M"}, {"N", 0, kHelperMethodAddStub, nullptr},
        {"Prot", 0, kHelperMethodAddStub, nullptr}, {"Hid", 0, kHelperMethodNotCopied, nullptr},
    };
    for (const Case& c : cases) {
        Symbol* m = HelperMember("TH", c.name, c.nth);
        ASSERT_NE(m, nullptr) << c.name;
        // Both outputs start out null for each case, so a value from an earlier call cannot pass
        // for this one's answer.
        TypeReplaceList* list = nullptr;
        Symbol* existing = nullptr;
        EXPECT_EQ(CanAddHelperMethod(a, &list, m, &existing), c.answer) << c.name << c.nth;
        if (c.existing)
            EXPECT_EQ(existing, MemberOf(a, c.existing)) << c.name;
        else
            EXPECT_EQ(existing, nullptr) << c.name;
    }
}

TEST_F(HelperStubTest, AHelperDeclaredAfterALookupGivesTheNextClassItsStubs) {
    Section("TA = class end;\nH1 = class helper for TA procedure One; end;");
    // Asking for the helper before H2 exists fills the cached answer in TA; TB must nevertheless
    // receive its stubs from H2.
    EXPECT_EQ(HelperOf(TypeOf("TA")), TypeOf("H1"));
    Section("H2 = class helper for TA procedure Two; end;\nTB = class(TA) end;");
    EXPECT_THAT(Errors(), IsEmpty());
    // Only the helper in force gives stubs. H2 does not descend from H1, so One is absent.
    EXPECT_THAT(MemberNames(TypeOf("TB")), ElementsAre("Two"));
    // Without a helper for its ancestor a class receives nothing.
    Section("TC = class(TB) end;");
    // TC's direct ancestor TB has no helper of its own. TA's helper is not applied a second time,
    // as TC already inherits Two through TB.
    EXPECT_THAT(MemberNames(TypeOf("TC")), IsEmpty());
}

// A class instance has no members of its own until its generic class is instantiated; a class
// descending from one is declared without stubs until then, and without an internal error.
TEST_F(HelperStubTest, AClassOfAnUnexpandedInstanceIsDeclaredWithoutStubs) {
    EXPECT_THAT(SectionErrors("TG<T> = class end;\n"
                              "TH = class helper for TG<Integer> procedure P(X: Integer); end;\n"
                              "TB = class(TG<Integer>) end;"),
                IsEmpty());
    EXPECT_THAT(MemberNames(TypeOf("TB")), IsEmpty());
}

TEST_F(HelperStubTest, AncestorHelpersGiveTheirMethodsAndInterfacesToo) {
    EXPECT_THAT(SectionErrors("TA = class end;\n"
                              "H1 = class helper for TA procedure A1; function V: Integer; virtual; end;\n"
                              "H2 = class helper(H1) for TA procedure A2; function V: Integer; override; end;\n"
                              "TB = class(TA) end;"),
                IsEmpty());
    TypeRecord* b = TypeOf("TB");
    // The newer helper's V stands for both.
    EXPECT_THAT(MemberNames(b), ElementsAre("A2", "V", "A1"));
    // V is an override in H2, but TA has no such method to override. In TB the stub therefore
    // introduces a virtual method and shows the same binding bits as F in the earlier test.
    EXPECT_EQ(MemberOf(b, "V")->flags & 0xE0, 0x40);
    std::vector<std::string> interfaces;
    for (InterfaceEntry* e = b->st.interfaces; e; e = e->next) interfaces.push_back(e->namedAs->name);
    // The older helper's interface must be present although its V got no stub; the test leaves
    // open which others are listed and in what order.
    EXPECT_THAT(interfaces, ::testing::Contains("$1H1"));
}

TEST_F(HelperStubTest, StubBodiesCallTheHelperMethod) {
    EXPECT_THAT(SectionErrors("TA = class end;\n"
                              "TH = class helper for TA\n"
                              "  procedure P(X: Integer; var Y: string; const Z: Integer);\n"
                              "  function F(var A: Integer): Integer;\n"
                              "  function G: Integer;\n"
                              "  procedure O(const A: array of Integer; B: Integer);\n"
                              "end;\n"
                              "TB = class(TA) end;"),
                IsEmpty());
    std::vector<GenFwdPayload*> entries = StubEntries();
    ASSERT_EQ(entries.size(), 4u);
    // The entry of G asks for its value to be dropped.
    entries[2]->flags |= kHelperStubDropResult;
    // Taken from the entry beforehand, because generation empties the queue and the entry cannot
    // be read afterwards.
    Symbol* routine = entries[0]->sym1;
    EXPECT_EQ(GenerateGenFwdSymProcs(), 1);
    EXPECT_THAT(Errors(), IsEmpty());
    // Var parameters and open arrays are passed on by address, value and const Integer parameters
    // directly. A function stub stores the call's value in Result unless its entry asks for it to
    // be dropped.
    EXPECT_THAT(bodies, ElementsAre("TB.P: P(Self, X, @Y, Z)", "TB.F: Result := F(Self, @A): Integer",
                                    "TB.G: drop G(Self): Integer", "TB.O: O(Self, @A, B)"));
    EXPECT_EQ(routine->kind, kSymProc);
    EXPECT_EQ(symtabState.genFwdSyms, nullptr);
    // Every declaration of the unit stays listed once, the stub routines with them.
    std::vector<std::string> declared;
    // The limit of 100 ends the walk if relinking the stub routines ever made the list circular,
    // so the test fails instead of hanging.
    for (Symbol* sym = symtabState.unitScope->symList; sym && declared.size() < 100; sym = sym->next)
        declared.push_back(sym->name);
    for (const char* name : {"TA", "TH", "TB", "TB.P", "TB.F", "TB.G", "TB.O"})
        EXPECT_EQ(std::count(declared.begin(), declared.end(), name), 1) << name;
}

TEST_F(HelperStubTest, PropertiesComeWithTheirAccessorsInFront) {
    // Q has two accessors that TA lacks, V a virtual one, and R one that TA already has as a
    // static method. Mine takes member number 1, so that the added members start at 2.
    EXPECT_THAT(SectionErrors("TA = class function GetR: Integer; end;\n"
                              "TH = class helper for TA\n"
                              "  function GetQ: Integer;\n"
                              "  procedure SetQ(Value: Integer);\n"
                              "  function GetV: Integer; virtual;\n"
                              "  function GetR: Integer;\n"
                              "  procedure Other;\n"
                              "  property Q: Integer read GetQ write SetQ;\n"
                              "  property V: Integer read GetV;\n"
                              "  property R: Integer read GetR;\n"
                              "end;\n"
                              "TB = class(TA) procedure Mine; end;"),
                IsEmpty());
    TypeRecord* b = TypeOf("TB");
    // R's reader is TA's own static method, so R stays with the helper.
    EXPECT_THAT(MemberNames(b), ElementsAre("Mine", "GetQ", "SetQ", "Q", "GetV", "V", "Other"));
    std::vector<int> numbers;
    for (Symbol* m = b->st.members; m; m = m->next) numbers.push_back(m->memberNo);
    EXPECT_THAT(numbers, ElementsAre(1, 2, 3, 4, 5, 6, 7));
    // Each move renumbered the property's reference entry.
    EXPECT_THAT(renumbered, ElementsAre(std::pair<std::uint32_t, std::uint32_t>{2, 3},
                                        std::pair<std::uint32_t, std::uint32_t>{3, 4},
                                        std::pair<std::uint32_t, std::uint32_t>{5, 6}));

    Symbol* q = MemberOf(b, "Q");
    EXPECT_EQ(q->kind, kSymProperty);
    EXPECT_EQ(q->flags, 0x09);
    TypeRecord* helperType = HelperMember("TH", "Q")->type;
    ASSERT_NE(helperType->typeSym, nullptr);
    // The property's type is taken through the type's symbol, so the stub refers to the type the
    // name stands for and not necessarily to the helper's record.
    EXPECT_EQ(q->type, helperType->typeSym->type);
    PropDesc* qd = PropDescOf(q);
    ASSERT_NE(qd, nullptr);
    // The descriptor is a separate one for TB: the declaring class and the accessors are replaced,
    // while values such as the default are carried over.
    EXPECT_EQ(qd->declaringType, b);
    EXPECT_EQ(qd->defaultValue, PropDescOf(HelperMember("TH", "Q"))->defaultValue);
    // Static accessors are reached through their routines, virtual ones as methods.
    EXPECT_EQ(qd->accessors[kPropRead], RoutineOf(MemberOf(b, "GetQ")));
    EXPECT_EQ(qd->accessors[kPropWrite], RoutineOf(MemberOf(b, "SetQ")));
    // GetV may be overridden in a descendant of TB, so the property keeps the method symbol, which
    // holds the slot. A routine here would fix the call to TB's version.
    EXPECT_EQ(PropDescOf(MemberOf(b, "V"))->accessors[kPropRead], MemberOf(b, "GetV"));
    // The accessors lost the mark that kept them from being copied twice.
    for (const char* name : {"GetQ", "SetQ", "GetV", "GetR"})
        EXPECT_EQ(HelperMember("TH", name)->type->proc.routineFlags & kRoutinePropAccessor, 0u) << name;
}

}  // namespace
