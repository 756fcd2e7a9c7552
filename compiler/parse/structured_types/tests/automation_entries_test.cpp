// OLE automation: the variant type codes, the buffer and entries of automated methods read from
// source and of properties given directly, dispatch-id conflicts within a class and with its
// ancestors, the checks on automated property accessors, and the start of each class afresh.

#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "automation_entries.h"
#include "property_declarations.h"
#include "class_types.h"
#include "diagnostics.h"
#include "memory.h"
#include "method_lists.h"
#include "property_descriptor.h"
#include "record_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Reads automated sections from source, and takes properties built in code, then checks what the
// automation code leaves in its globals: a byte buffer of names and type codes, a linked list of
// entries and the highest dispatch id, plus the table of ids kept on a class. The fixture first
// declares the types that have codes of interest in the system scope, then returns to the main
// one. Because the state is global and describes one class at a time, it is reset around each
// test, and results are read before another class begins.
class AutomationTest : public RecordTest {
protected:
    // Emptying the service tables first lets the installers fill them from scratch. maxDispId is
    // zeroed by hand because automatic ids continue from the number after it, so the first one is
    // 1.
    void SetUp() override {
        RecordTest::SetUp();
        methodListServices = {};
        classTypeServices = {};
        InstallMethodLists();
        InstallClassTypeParsers();
        InstallAutomation();
        FinalizeAutomationList();
        maxDispId = 0;
        Resume(sys);
        SizedRootClass();
        TypeRecord* unknown = NewInterfaceType(nullptr);
        DeclareType("IInterface", unknown);
        TypeRecord* dispatch = NewInterfaceType(nullptr);
        dispatch->st.ancestor = unknown;
        DeclareType("IDispatch", dispatch);
        TypeRecord* plain = NewInterfaceType(nullptr);
        plain->st.ancestor = unknown;
        DeclareType("IPlain", plain);
        TypeRecord* dual = NewInterfaceType(nullptr);
        dual->st.ancestor = dispatch;
        DeclareType("IDual", dual);
        DeclareType("WordBool", NewWindowsBoolType(2, 0));
        DeclareType("LongBool", NewWindowsBoolType(4, 0));
        DeclareType("WideString", NewWideStringType());
        DeclareType("Variant", NewVariantType(0));
        DeclareType("UInt64", StdType(kStdUInt64));
        // TDateTime is an 8-byte Double real by form, so only the identity of this record, kept in
        // systemTDateTime, can give it code 7 instead of Double's 5.
        systemTDateTime = DeclareType("TDateTime", NewRealType(kRealDouble, 8, 0));
        Resume(main);
    }
    void TearDown() override {
        FinalizeAutomationList();
        maxDispId = 0;
        systemTDateTime = nullptr;
        methodListServices = {};
        classTypeServices = {};
        RecordTest::TearDown();
    }
    // The reports of a type section, without the warning every automated section gives.
    std::vector<std::string> SectionErrors(const std::string& text) {
        Restart();
        Section(text);
        std::vector<std::string> out;
        for (const std::string& e : Errors())
            if (e.rfind("W1000", 0) != 0) out.push_back(e);
        return out;
    }
    std::vector<int> Buffer() const { return {automationBuf, automationBuf + automationBufLevel}; }
    // Entries in the order they were made.
    std::vector<AutomationEntry*> Entries() const {
        // New entries go in at the head of automationList, so inserting at the front of the vector
        // turns newest-first into source order. The vector points at the live entries, not at
        // copies.
        std::vector<AutomationEntry*> out;
        for (AutomationEntry* e = automationList; e; e = e->next) out.insert(out.begin(), e);
        return out;
    }
    std::vector<std::int32_t> TableIds(TypeRecord* t) {
        // No table and a table without ids both come out empty here; a test that must tell them
        // apart asks AutomationTableOf itself.
        AutomationTable* table = AutomationTableOf(t);
        if (!table) return {};
        return {table->dispIds, table->dispIds + table->count};
    }
    // A property of type with the given accessors, entered as an automated member.
    Symbol* Property(TypeRecord* type, const char* name, Symbol* getter, Symbol* setter) {
        // Bypasses the property parser: the descriptor is zeroed memory with its slots filled by
        // hand, null for an absent accessor, and the symbol holds its address as an integer in
        // value. The property's type is Integer whatever the accessors take.
        Symbol* p = Member(type, kSymProperty, name, kVisAutomated);
        p->type = StdType(kStdInteger);
        auto* desc = static_cast<PropDesc*>(UnitAllocZ(sizeof(PropDesc)));
        desc->index = static_cast<std::int32_t>(0x80000000u);
        desc->declaringType = type;
        desc->accessors[kPropRead] = getter;
        desc->accessors[kPropWrite] = setter;
        desc->defaultValue = static_cast<std::int32_t>(0x80000000u);
        p->value = reinterpret_cast<std::uintptr_t>(desc);
        return p;
    }
};

// AutoType answers -1 for a type without a code. Cardinal shares 3 with Integer and UInt64 shares
// 20 with Int64, while Word and SmallInt keep separate codes. Of the subranges, -5..127 gets
// ShortInt's 16, but 1..10 and 0..127 get none.
TEST_F(AutomationTest, TypeCodesFollowTheVariantTypes) {
    // The instance is given only a link to its generic type, so the expected 9 is reached by
    // following gen.genericType to IDual and from there to its ancestor IDispatch.
    TypeRecord* instance = NewGenericInstRecord();
    instance->form = kFormInstantiated;
    instance->gen.genericType = TypeOf("IDual");
#ifdef QX_TARGET_X86
    const int extended = -1;
#else
    // The 64-bit target's Extended is a Double.
    const int extended = 5;
#endif
    struct Case {
        TypeRecord* type;
        int code;
        const char* what;
    } cases[] = {
        {StdType(kStdUntyped), 0, "untyped"},
        {TypeOf("WordBool"), 11, "WordBool"},
        {TypeOf("Boolean"), -1, "Boolean"},
        {TypeOf("LongBool"), -1, "LongBool"},
        {TypeOf("SmallInt"), 2, "SmallInt"},
        {TypeOf("Integer"), 3, "Integer"},
        {TypeOf("Cardinal"), 3, "Cardinal"},
        {TypeOf("Byte"), 17, "Byte"},
        {TypeOf("Word"), 18, "Word"},
        {TypeOf("ShortInt"), 16, "ShortInt"},
        {NewSubrangeType(StdType(kStdInteger), -5, 127), 16, "-5..127"},
        {NewSubrangeType(StdType(kStdInteger), 1, 10), -1, "1..10"},
        {NewSubrangeType(StdType(kStdInteger), 0, 127), -1, "0..127"},
        {TypeOf("Int64"), 20, "Int64"},
        {TypeOf("UInt64"), 20, "UInt64"},
        {TypeOf("Single"), 4, "Single"},
        {TypeOf("Double"), 5, "Double"},
        {TypeOf("TDateTime"), 7, "TDateTime"},
        {TypeOf("Currency"), 6, "Currency"},
        {NewRealType(kRealComp, 8, 0), -1, "Comp"},
        {TypeOf("Extended80"), -1, "Extended80"},
        {TypeOf("Real48"), -1, "Real48"},
        {TypeOf("Extended"), extended, "Extended"},
        {TypeOf("AnsiString"), 72, "AnsiString"},
        {TypeOf("WideString"), 8, "WideString"},
        {TypeOf("UnicodeString"), 74, "UnicodeString"},
        {TypeOf("ShortString"), -1, "ShortString"},
        {TypeOf("Variant"), 12, "Variant"},
        {TypeOf("IDispatch"), 9, "IDispatch"},
        {TypeOf("IDual"), 9, "IDual"},
        {instance, 9, "instance of IDual"},
        {TypeOf("IInterface"), 13, "IInterface"},
        {TypeOf("IPlain"), 13, "IPlain"},
        {TypeOf("AnsiChar"), -1, "AnsiChar"},
        {TypeOf("Pointer"), -1, "Pointer"},
        {TypeOf("TObject"), -1, "TObject"},
        {TypeOf("TGUID"), -1, "TGUID"},
    };
    for (const Case& c : cases) EXPECT_EQ(AutoType(c.type), c.code) << c.what;
}

// A method adds its name as a length byte and characters, then a signature: result code, parameter
// count and one code per parameter. A procedure has result 0, a var parameter adds 0x80 and const
// adds nothing, so var WideString is 8 + 0x80 = 0x88 while const Variant stays 12.
TEST_F(AutomationTest, AutomatedMethodsFillTheBufferByteForByte) {
    EXPECT_THAT(SectionErrors("TFoo = class automated\n"
                              "procedure A(X: Integer; var S: WideString; const V: Variant); dispid 3;\n"
                              "function B(W: WordBool): Double;\n"
                              "procedure C; virtual;\n"
                              "end;"),
                IsEmpty());
    EXPECT_THAT(Buffer(), ElementsAre(1, 'A', 0, 3, 3, 0x88, 12,  // A: no result; Integer, var WideString, Variant
                                      1, 'B', 5, 1, 11,           // B: Double; WordBool
                                      1, 'C', 0, 0));
    // Positions are buffer offsets. A fills bytes 0 to 6, so B's name is at 7 and its signature,
    // after two bytes of name, at 9; B's five bytes put C at 12 and 14. A asks for id 3, and the
    // others take the next numbers, 4 and 5.
    std::vector<AutomationEntry*> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(automationEntryCnt, 3);
    struct Expected {
        std::int32_t dispId, namePos, typePos;
        std::uint32_t flags;
        const char* member;
    } expected[] = {{3, 0, 2, kAutoEntryMethod, "A"},
                    {4, 7, 9, kAutoEntryMethod, "B"},
                    {5, 12, 14, kAutoEntryMethod | kAutoEntryVirtual, "C"}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]->dispId, expected[i].dispId) << i;
        EXPECT_EQ(entries[i]->namePos, expected[i].namePos) << i;
        EXPECT_EQ(entries[i]->typePos, expected[i].typePos) << i;
        EXPECT_EQ(entries[i]->flags, expected[i].flags) << i;
        EXPECT_STREQ(entries[i]->member->name, expected[i].member) << i;
    }
    // What the emitter takes: a copy of the buffer and the collection as it stands.
    AutomationInfo info{};
    GetAutomationInfo(&info);
    ASSERT_NE(info.buffer, nullptr);
    EXPECT_NE(info.buffer, automationBuf);
    EXPECT_EQ(std::vector<int>(info.buffer, info.buffer + info.length), Buffer());
    EXPECT_EQ(info.entryCount, 3);
    EXPECT_EQ(info.entries, automationList);
    EXPECT_EQ(info.maxDispId, 5);
    // The class keeps its ids for the classes derived from it.
    TypeRecord* foo = TypeOf("TFoo");
    EXPECT_THAT(TableIds(foo), ElementsAre(3, 4, 5));
    EXPECT_EQ(AutomationTableOf(foo)->highestDispId, 5);
}

// A method without a dispid still takes a number others can clash with: A gets 1, so B may not ask
// for 1. The row with 9, 2, 9, 2 shows that the search covers earlier ids below the highest too,
// since the second 2 is caught.
TEST_F(AutomationTest, AutomatedMethodFaultsAreReported) {
    struct Case {
        const char* members;
        std::vector<std::string> errors;
    } cases[] = {
        {"procedure P(B: Boolean);", {"E2176 Illegal type in OLE automation section: 'Boolean'"}},
        {"function F: Extended80;", {"E2176 Illegal type in OLE automation section: 'Extended80'"}},
        {"function F: Boolean;", {"E2176 Illegal type in OLE automation section: 'Boolean'"}},
        {"procedure P(S: ShortString; var L: LongBool);",
         {"E2176 Illegal type in OLE automation section: 'ShortString'",
          "E2176 Illegal type in OLE automation section: 'LongBool'"}},
        {"procedure A; dispid 3; procedure B; dispid 3;", {"E2180 Dispid '3' already used by 'A'"}},
        {"procedure A; procedure B; dispid 1;", {"E2180 Dispid '1' already used by 'A'"}},
        {"procedure A; dispid 9; procedure B; dispid 2; procedure C; dispid 9; procedure D; dispid 2;",
         {"E2180 Dispid '9' already used by 'A'", "E2180 Dispid '2' already used by 'B'"}},
        {"procedure P(C: Currency; S: Single; D: TDateTime; I: Int64; U: UnicodeString; A: AnsiString; "
         "P: IPlain; Q: IDual; var W: WordBool); function F: Variant;",
         {}},
    };
    for (const Case& c : cases)
        EXPECT_THAT(SectionErrors(std::string("TFoo = class automated ") + c.members + " end;"),
                    ElementsAreArray(c.errors))
            << c.members;
    // An untyped parameter has no type code either.
    std::vector<std::string> untyped = SectionErrors("TFoo = class automated procedure P(var X); end;");
    ASSERT_EQ(untyped.size(), 1u);
    EXPECT_EQ(untyped[0].rfind("E2176 Illegal type in OLE automation section: ", 0), 0u) << untyped[0];
}

// A clash with an ancestor is reported under the ancestor class's name, not the method's, and the
// id is still recorded: C's 5 stays in TB's table. Automatic ids follow the highest one inherited
// or used so far, so B gets 6 after TA's 5, and F gets 7 after E's 6.
TEST_F(AutomationTest, DerivedClassesContinueAfterTheirAncestorsIds) {
    EXPECT_THAT(SectionErrors("TA = class automated procedure A; dispid 5; procedure A2; dispid 2; end;\n"
                              "TB = class(TA) automated procedure B; procedure C; dispid 5; procedure D; dispid 3; "
                              "end;\n"
                              "TC = class(TB) automated procedure E; dispid 6; procedure F; end;"),
                ElementsAre("E2180 Dispid '5' already used by 'TA'", "E2180 Dispid '6' already used by 'TB'"));
    // B takes the number after the ancestor's highest; 3 is free below it.
    EXPECT_THAT(TableIds(TypeOf("TB")), ElementsAre(6, 5, 3));
    EXPECT_EQ(AutomationTableOf(TypeOf("TB"))->highestDispId, 6);
    EXPECT_THAT(TableIds(TypeOf("TC")), ElementsAre(6, 7));
    // A class without automated members keeps no table; one after it starts at 1 again.
    EXPECT_THAT(SectionErrors("TA = class automated procedure A; dispid 5; end;\n"
                              "TB = class procedure X; end;\n"
                              "TC = class automated procedure C; end;"),
                IsEmpty());
    // Checked on the pointer, since TableIds would also be empty for a table of no ids. TC does
    // not descend from TA, so TA's 5 does not raise its numbering.
    EXPECT_EQ(AutomationTableOf(TypeOf("TB")), nullptr);
    EXPECT_THAT(TableIds(TypeOf("TC")), ElementsAre(1));
}

// Reading TB clears what TA collected although TB adds nothing, so a class's entries have to be
// taken before the next class starts.
TEST_F(AutomationTest, EachClassStartsWithAnEmptyCollection) {
    EXPECT_THAT(SectionErrors("TA = class automated procedure A(X: Integer); dispid 4; end;\n"
                              "TB = class procedure X; end;"),
                IsEmpty());
    EXPECT_EQ(automationBufLevel, 0);
    EXPECT_EQ(automationEntryCnt, 0);
    EXPECT_EQ(automationList, nullptr);
    EXPECT_EQ(maxDispId, 0);
    AutomationInfo info{};
    GetAutomationInfo(&info);
    EXPECT_EQ(info.buffer, nullptr);
    EXPECT_EQ(info.length, 0);
    // Finishing frees the buffer and empties the collection.
    Section("TC = class automated procedure C; end;");
    EXPECT_GT(automationBufLevel, 0);
    FinalizeAutomationList();
    EXPECT_EQ(automationBuf, nullptr);
    EXPECT_EQ(automationBufLevel, 0);
    EXPECT_EQ(automationBufMax, 0);
    EXPECT_EQ(automationEntryCnt, 0);
    EXPECT_EQ(automationList, nullptr);
}

// Nine letters and a length byte make 10 bytes, so 300 calls give 3000, and 4096 is the first
// power of two that holds them. The last name runs from its length at 2990 to its final letter at
// 2999.
TEST_F(AutomationTest, TheBufferGrowsByDoubling) {
    Section("TA = class end;");
    for (int i = 0; i < 300; ++i) AutoName("ABCDEFGHI");
    EXPECT_EQ(automationBufLevel, 3000);
    EXPECT_EQ(automationBufMax, 4096);
    EXPECT_EQ(automationBuf[2990], 9);
    EXPECT_EQ(automationBuf[2999], 'I');
}

// Adds TFoo, whose private members serve as accessors, some of them fit for automation and some to
// be refused. None is automated, so the buffer is still empty and the first property a test enters
// starts at offset 0.
class AutomatedPropertyTest : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        Section(
            "TFoo = class F: Integer; private\n"
            "function GetP: Integer; procedure SetP(Value: Integer);\n"
            "procedure SetV(var Value: WideString);\n"
            "function GetC: Integer; cdecl; function GetD: Integer; dynamic;\n"
            "constructor Create;\n"
            "end;");
        EXPECT_THAT(Errors(), IsEmpty());
        foo = TypeOf("TFoo");
    }
    Symbol* M(const char* name) { return MemberOf(foo, name); }
    TypeRecord* foo = nullptr;
};

// Methods and properties of one automated section number on one counter; a property with both
// accessors makes a getter and a setter entry of one id.
TEST_F(AutomationTest, PropertiesFromSourceJoinTheMethodsEntries) {
    Restart();
    InstallPropertyDeclarations();
    Section(
        "TFoo = class private function GetP: Integer; procedure SetP(Value: Integer);\n"
        "automated procedure A; property P: Integer read GetP write SetP;\n"
        "property Q: Integer read GetP dispid 1; end;");
    // Errors also holds the W1000 warning that SectionErrors would filter out, so the list is
    // searched and not compared whole.
    EXPECT_THAT(Errors(), ::testing::Contains("E2180 Dispid '1' already used by 'A'"));
    std::vector<AutomationEntry*> entries = Entries();
    // One entry for A, two for P and one for Q's getter. Q's clash with id 1 is reported but its
    // entry stays, and as 1 is below P's 2, maxDispId remains 2.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_STREQ(entries[0]->member->name, "A");
    EXPECT_EQ(entries[0]->dispId, 1);
    for (int i : {1, 2}) {
        EXPECT_EQ(entries[i]->dispId, 2) << i;
        EXPECT_EQ(entries[i]->namePos, entries[1]->namePos) << i;
    }
    EXPECT_EQ(entries[1]->flags, kAutoEntryGetter);
    EXPECT_EQ(entries[2]->flags, kAutoEntrySetter);
    EXPECT_EQ(maxDispId, 2);
    propertyServices = {};
}

// The name is written once and followed by two signatures: 3, 0 for GetP, an Integer result
// without parameters, and 0, 1, 3 for SetP, no result and one Integer. Both entries therefore have
// namePos 0 but typePos 2 and 4.
TEST_F(AutomatedPropertyTest, BothAccessorsShareOneNameAndOneId) {
    Symbol* p = Property(foo, "P", M("GetP"), M("SetP"));
    AutoProperty(foo, p, 7);
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(Buffer(), ElementsAre(1, 'P', 3, 0, 0, 1, 3));
    std::vector<AutomationEntry*> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->member, M("GetP"));
    EXPECT_EQ(entries[0]->flags, kAutoEntryGetter);
    EXPECT_EQ(entries[0]->typePos, 2);
    EXPECT_EQ(entries[1]->member, M("SetP"));
    EXPECT_EQ(entries[1]->flags, kAutoEntrySetter);
    EXPECT_EQ(entries[1]->typePos, 4);
    for (AutomationEntry* e : entries) {
        EXPECT_EQ(e->dispId, 7);
        EXPECT_EQ(e->namePos, 0);
    }
    EXPECT_EQ(maxDispId, 7);
    // The class's table takes one id per property, so two entries of id 7 leave a single 7.
    EXPECT_THAT(TableIds(foo), ElementsAre(7));

    // A write-only property: only the setter's entry, checked against the earlier ones.
    Symbol* v = Property(foo, "V", nullptr, M("SetV"));
    AutoProperty(foo, v, 7);
    // The message names the property P, although the entries holding 7 have its accessors as
    // members. V's bytes and entry are added despite the clash.
    EXPECT_THAT(Errors(), ElementsAre("E2180 Dispid '7' already used by 'P'"));
    EXPECT_THAT(Buffer(), ElementsAre(1, 'P', 3, 0, 0, 1, 3, 1, 'V', 0, 1, 8 + 0x80));
    ASSERT_EQ(Entries().size(), 3u);
    EXPECT_EQ(Entries()[2]->flags, kAutoEntrySetter);
}

// The check gets the address of an accessor slot and sets the slot to null when it refuses the
// symbol there, so a refused accessor then looks like an absent one. A field and a constructor get
// the same message.
TEST_F(AutomatedPropertyTest, AccessorsMustBeRegisterStaticOrVirtualMethods) {
    struct Case {
        const char* accessor;
        const char* error;  // null: accepted
    } cases[] = {
        {"GetP", nullptr},
        {"F", "E2096 Method identifier expected"},
        {"Create", "E2096 Method identifier expected"},
        {"GetC", "E2179 Only register calling convention allowed in OLE automation section"},
        {"GetD", "E2178 Dynamic methods and message handlers not allowed in OLE automation section"},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        // One error per source line is shown; each case stands on its own.
        ClearMultipleMessageSupressionCache();
        // A local copy of the pointer takes the clearing, so TFoo's own member stays intact and
        // can be looked up again for the comparison below.
        Symbol* place = M(c.accessor);
        ASSERT_NE(place, nullptr) << c.accessor;
        CheckAutoPropertySlot(&place);
        if (c.error) {
            EXPECT_THAT(Errors(), ElementsAre(c.error)) << c.accessor;
            EXPECT_EQ(place, nullptr) << c.accessor;
        } else {
            EXPECT_THAT(Errors(), IsEmpty()) << c.accessor;
            EXPECT_EQ(place, M(c.accessor));
        }
    }
    Symbol* empty = nullptr;
    CheckAutoPropertySlot(&empty);
    EXPECT_EQ(empty, nullptr);
}

}  // namespace
