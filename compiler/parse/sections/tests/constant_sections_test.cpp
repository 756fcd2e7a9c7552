// Constant sections (true, typed and class constants) and resource-string sections with the
// data record each resource string gets.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "constant_sections.h"
#include "constant_expressions.h"
#include "constant_symbols.h"
#include "constant_values.h"
#include "declaration_fixture.h"
#include "declaration_types.h"
#include "directive_words.h"
#include "hint_directives.h"
#include "members.h"
#include "name_hash.h"
#include "options.h"
#include "resource_string_sections.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Initialization {
    Symbol* owner;
    Symbol* member;
    Symbol* sym;
    std::int32_t line;
};
std::vector<Initialization> initializations;
std::vector<std::string> routineList;
std::vector<std::string> emitted;

// Stands in for the initialiser: records the call and passes over the value, up to the ";" or
// the hint directive after it.
void RecordInitialization(Symbol* owner, Symbol* member, Symbol* sym, std::int32_t line) {
    initializations.push_back({owner, member, sym, line});
    while (::token.code != tSemicolon && ::token.code != tEndOfFile && GetCurrentDirective() != kDirDeprecated) Scan();
}
void RecordRoutine(Symbol* sym) { routineList.push_back(sym->name); }

// A recording emitter.
std::int32_t position = 0;
void SegmentStart(Symbol* sym, std::int32_t section, std::uint8_t alignCode) {
    emitted.push_back("start " + std::string(sym->name) + " section " + std::to_string(section) + " align " +
                      std::to_string(alignCode));
}
void SegmentEnd() { emitted.push_back("end"); }
std::int32_t Position() { return position; }
void NilPointer() {
    emitted.push_back("pointer");
    position += 8;
}
void FixupAt(std::uint8_t kind, Symbol* target, std::int32_t at) {
    emitted.push_back("fixup " + std::to_string(kind) + " " + target->name + " at " + std::to_string(at));
}

class ConstantSectionTest : public DeclarationTest {
protected:
    void SetUp() override {
        DeclarationTest::SetUp();
        InitDecl();
        Resume(sys);
        Declare(kSymVar, "HInstance", StdType(kStdPointer));
        Resume(main);
        initializations.clear();
        routineList.clear();
        emitted.clear();
        position = 16;
        sectionServices = {};
        sectionServices.appendUnitRoutine = RecordRoutine;
    }
    void TearDown() override {
        sectionServices = {};
        compOptions.switches['J' - 'A'] = 0;
        DeclarationTest::TearDown();
    }
    void Constants(const std::string& text, TypeRecord* enclosing = nullptr, std::uint8_t visibility = kVisPublic) {
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      ConstSection(enclosing, visibility);
                  }),
                  0)
            << text;
    }
    void ResourceStrings(const std::string& text) {
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      ResStringSection();
                  }),
                  0);
    }
    Symbol* Find(const char* name) { return TrySymLookupEx(HashName(name), name, nullptr); }
};

TEST_F(ConstantSectionTest, TrueConstantsHoldTheirValue) {
    Constants("CMax = 10; CNext = CMax + 1; CName = 'abc'; begin");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(::token.code, tBegin);
    for (const char* name : {"CMax", "CNext", "CName"}) {
        EXPECT_EQ(Find(name)->kind, kSymConst) << name;
        EXPECT_EQ(Find(name)->flags, kTrueConstFlags) << name;
    }
    EXPECT_EQ(Find("CNext")->value, 11u);
    EXPECT_TRUE(routineList.empty());
}

TEST_F(ConstantSectionTest, TypedConstantsAndTheirFlagBytes) {
    sectionServices.initialize = RecordInitialization;
    Constants("TRead: Integer = 1;\nTProc: procedure = nil; TArr: array[0..1] of Byte = (1, 2);");
    compOptions.switches['J' - 'A'] = 1;
    Constants("TWrite: Integer = 2; TProc2: procedure = nil;");
    EXPECT_THAT(Errors(), IsEmpty());
    struct Case {
        const char* name;
        std::uint8_t flags;
    };
    for (Case c : {Case{"TRead", kTypedConstFlags},
                   {"TProc", kRoutineTypedConstFlags},
                   {"TArr", kTypedConstFlags},
                   {"TWrite", kWriteableTypedConstFlags},
                   {"TProc2", kRoutineTypedConstFlags}}) {
        Symbol* s = Find(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->kind, kSymTypedConst) << c.name;
        EXPECT_EQ(s->flags, c.flags) << c.name;
    }
    EXPECT_EQ(Find("TArr")->type->form, kFormArray);
    ASSERT_EQ(initializations.size(), 5u);
    EXPECT_EQ(initializations[0].sym, Find("TRead"));
    EXPECT_EQ(initializations[0].member, nullptr);
    EXPECT_EQ(initializations[1].line, 2);
    EXPECT_THAT(routineList, ElementsAre("TRead", "TProc", "TArr", "TWrite", "TProc2"));
}

TEST_F(ConstantSectionTest, WithoutAnInitialiserTheValueIsPassedOver) {
    Constants("TArr: array[0..1] of Integer = (1, (2)); TRec: Integer = 3; CAfter = 4;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Find("CAfter")->value, 4u);
}

TEST_F(ConstantSectionTest, Faults) {
    TypeRecord* open = Record("TOpen");
    open->st.typeFlags |= kTypeOpen;
    struct Case {
        const char* text;
        const char* report;
    };
    const Case cases[] = {
        {"C1 = 1; C1 = 2;", "E2004 Identifier redeclared: 'C1'"},
        {"T1: Integer = 1; T1: Integer = 2;", "E2004 Identifier redeclared: 'T1'"},
        {"T2: TOpen = ();", "E2086 Type 'TOpen' is not yet completely defined"},
        {"C3 := 1;", "E2029 '=' expected but ':=' found"},
        {"1", "E2029 Identifier expected but number found"},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        Constants(c.text);
        EXPECT_THAT(Errors(), ElementsAre(c.report)) << c.text;
    }
    EXPECT_EQ(Find("T2")->type, errorType);
}

// A value that is not constant is reported once where it is read; the constant takes the error
// type, and constants declared from it follow silently.
TEST_F(ConstantSectionTest, ValuesThatAreNotConstantReportE2026Once) {
    Declare(kSymVar, "V", StdType(kStdInteger));
    struct Case {
        const char* text;
        const char* name;  // the constant that takes the error type
    };
    const Case cases[] = {
        {"C1 = V;", "C1"},           {"C2 = V + 1;", "C2"},
        {"C3 = 2 * V;", "C3"},       {"C4 = Integer;", "C4"},  // a type's name is never a constant
        {"C5 = Integer + 1;", "C5"}, {"C6 = V; C7 = C6 + 1; C8 = C7 * 2;", "C8"},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        Constants(c.text);
        EXPECT_THAT(Errors(), ElementsAre("E2026 Constant expression expected")) << c.text;
        ASSERT_NE(Find(c.name), nullptr) << c.text;
        EXPECT_EQ(Find(c.name)->kind, kSymConst) << c.text;
        EXPECT_EQ(Find(c.name)->type, errorType) << c.text;
    }
}

TEST_F(ConstantSectionTest, HintDirectivesFollowTheValue) {
    Constants("COld = 1 deprecated 'use CNew'; CNew = 2 platform;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_TRUE(TestSymFlagsEx(Find("COld"), kHintDeprecated));
    EXPECT_STREQ(GetSymMessage(Find("COld")), "use CNew");
    EXPECT_TRUE(TestSymFlagsEx(Find("CNew"), kHintPlatform));
}

TEST_F(ConstantSectionTest, ClassConstantsAreMembersOfTheirType) {
    sectionServices.initialize = RecordInitialization;
    TypeRecord* owner = Class("TOwner");
    Constants("CSize = 4; CTable: Integer = 7 deprecated; private CHidden = 1;", owner, kVisProtected);
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_TRUE(AtVisibilityWord());
    Symbol* size = FindFieldByName(owner, HashName("CSize"), "CSize");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->kind, kSymConst);
    EXPECT_EQ(size->memberFlags, kVisProtected | kMemberClass);
    EXPECT_EQ(size->value, 4u);
    EXPECT_EQ(owner->st.typeFlags & 0x02, 0x02);

    Symbol* table = FindFieldByName(owner, HashName("CTable"), "CTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->kind, kSymClassVar);
    EXPECT_EQ(table->flags, 3);
    auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(table->value));
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->kind, kSymTypedConst);
    EXPECT_EQ(storage->type, table->type);
    // The hints go to the member as well as to the storage.
    EXPECT_TRUE(TestSymFlagsEx(table, kHintDeprecated));
    EXPECT_TRUE(TestSymFlagsEx(storage, kHintDeprecated));
    ASSERT_EQ(initializations.size(), 1u);
    EXPECT_EQ(initializations[0].owner, owner->typeSym);
    EXPECT_EQ(initializations[0].member, table);
    EXPECT_EQ(initializations[0].sym, storage);
    EXPECT_EQ(FindFieldByName(owner, HashName("CHidden"), "CHidden"), nullptr);
}

TEST_F(ConstantSectionTest, ResourceStringsGetARecordAndAHiddenText) {
    sectionServices.genSegmentStart = SegmentStart;
    sectionServices.genSegmentEnd = SegmentEnd;
    sectionServices.bufferPosition = Position;
    sectionServices.genNilPointer = NilPointer;
    sectionServices.genFixupAt = FixupAt;
    sectionServices.dataSection = 2;
    ResourceStrings("SHello = 'Hello'; SBye = 'Bye' deprecated; begin");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(::token.code, tBegin);
    Symbol* hello = Find("SHello");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->kind, kSymResString);
    EXPECT_EQ(hello->type->form, kFormUnicodeString);
    auto* text = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(hello->value));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->name, ".");
    EXPECT_EQ(text->kind, kSymConst);
    EXPECT_EQ(static_cast<const UnicodeStringVal*>(reinterpret_cast<void*>(text->value))->length, 5u);
    EXPECT_TRUE(TestSymFlagsEx(Find("SBye"), kHintDeprecated));
    EXPECT_THAT(routineList, ElementsAre("SHello", ".", "SBye", "."));
    std::string align = std::to_string(hello->type->align & 0x0F);
    // A pointer-sized absolute address: kind 14 for 64-bit targets, 4 for x86.
    std::string fixup = "fixup " + std::to_string(kFixupAbsoluteAddress) + " HInstance at ";
    EXPECT_THAT(emitted, ElementsAre("start SHello section 2 align " + align, "pointer", fixup + "16", "end",
                                     "start SBye section 2 align " + align, "pointer", fixup + "24", "end"));
}

// A string constant of n characters (longer than one literal may be), declared in code.
void DeclareLongString(const char* name, int n, bool ansi = false) {
    std::u16string text(static_cast<std::size_t>(n), u'x');
    std::string bytes(static_cast<std::size_t>(n), 'x');
    Node* value = ansi ? MakeAnsiStringConstFromToken(bytes.data(), n) : MakeUnicodeStringConst(text.data(), n);
    Symbol* s = SymEnterEx(HashName(name), name, 0);
    s->kind = kSymConst;
    s->flags = kTrueConstFlags;
    SetSymToConst(s, value);
}

TEST_F(ConstantSectionTest, ResourceStringsAreLimitedTo4096Characters) {
    DeclareLongString("CFits", 4096);
    DeclareLongString("CTooLong", 4097);
    DeclareLongString("CAnsiTooLong", 4097, true);
    ResourceStrings("SFits = CFits;");
    EXPECT_THAT(Errors(), IsEmpty());
    ResourceStrings("STooLong = CTooLong;");
    EXPECT_THAT(Errors(), ElementsAre("E2381 Resource string length exceeds Windows limit of 4096 characters"));
    host.messages.clear();
    compOptions.featureFlags |= kFeatureAnsiMode;
    ResourceStrings("SAnsi = CAnsiTooLong;");
    compOptions.featureFlags &= ~kFeatureAnsiMode;
    EXPECT_EQ(Find("SAnsi")->type->form, kFormAnsiString);
    EXPECT_THAT(Errors(), ElementsAre("E2381 Resource string length exceeds Windows limit of 4096 characters"));
    host.messages.clear();
    ResourceStrings("SFits = 'again';");
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'SFits'"));
}

}  // namespace
