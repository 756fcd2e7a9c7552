// Var and threadvar sections: names hidden from their own type, the reports of initialised
// variables in their order of precedence, and absolute variables.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "constant_expressions.h"
#include "declaration_types.h"
#include "declaration_fixture.h"
#include "directive_words.h"
#include "name_hash.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_records.h"
#include "type_section_items.h"
#include "variable_sections.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Stands in for the expression parser after absolute: a name gives its symbol, anything else
// is scanned over and gives none.
Symbol* NamedTarget() {
    Symbol* s = nullptr;
    // Looks up only an identifier and leaves the result null for any other token, such as the 0 in
    // AbsoluteFaults. The operand is scanned past in both cases, so the section parser resumes
    // behind it.
    if (::token.code == tIdent) s = SymLookupEx(::token.hash, ::token.text, nullptr);
    Scan();
    return s;
}

// CountInitialization is a free function with no fixture to write to, so the count lives at
// namespace scope and SetUp has to zero it for each test.
int initialized = 0;
// Takes the place of the typed constant reader. It must consume the value through ConstExpr,
// otherwise the section parser would find the value where it expects the semicolon. The arguments
// are ignored and no data is produced.
void CountInitialization(Symbol*, TypeRecord*, Symbol*) {
    ++initialized;
    ConstExpr();
}

// Fixture that calls VarSection directly, with stubs for the two services it needs. Names declared
// by one Section call can still be found by later calls in the same test, which AbsoluteFaults
// relies on when T overlays V2.
class VariableSectionTest : public DeclarationTest {
protected:
    void SetUp() override {
        DeclarationTest::SetUp();
        InitDecl();
        initialized = 0;
        // Filled by position: the initialiser callback comes first, the reader of the absolute
        // operand second.
        variableSectionServices = {CountInitialization, NamedTarget};
    }
    void TearDown() override {
        // The services are global, so the stubs are taken out again before the base fixture is
        // torn down and cannot reach other tests.
        variableSectionServices = {};
        DeclarationTest::TearDown();
    }
    // The text begins after the section keyword, because kind already says whether it is a var or
    // a threadvar section. Each call also checks that Protected gives 0.
    void Section(const std::string& text, std::uint8_t kind = kSymVar) {
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      VarSection(kind);
                  }),
                  0);
    }
    // Shares its lookup with NamedTarget, which passes the scanner's token.hash. HashName
    // therefore has to give the same hash for the same text.
    Symbol* Find(const char* name) { return SymLookupEx(HashName(name), name, nullptr); }
};

TEST_F(VariableSectionTest, NamesGetTheirTypeAndStayVisibleAfterIt) {
    Section("A, B: Integer; C: Byte; begin");
    EXPECT_THAT(Errors(), IsEmpty());
    // The section stops at the first token that cannot start a declaration and leaves it current
    // for the caller.
    EXPECT_EQ(::token.code, tBegin);
    for (const char* name : {"A", "B", "C"}) {
        Symbol* s = Find(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->kind, kSymVar);
        EXPECT_EQ(s->flags, 3);
        EXPECT_EQ(s->value, 1u);
    }
    // Compares pointers: names of one list share a single type record, not two equal ones.
    EXPECT_EQ(Find("A")->type, Find("B")->type);
    EXPECT_EQ(Find("A")->type->form, kFormInteger);
    EXPECT_EQ(symtabState.curScope->symList != nullptr, true);
}

TEST_F(VariableSectionTest, TypeDoesNotSeeTheVariablesItDeclares) {
    // Without hiding, the variable Integer would be found and be no type.
    Section("Integer: Integer;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Find("Integer")->kind, kSymVar);
    // No type X exists, so the lookup has to fail with E2003 and must not find the variable X that
    // is just being declared.
    Section("X: X;");
    EXPECT_THAT(Errors(), ElementsAre(StartsWith("E2003")));
}

// Both kinds of routine type give flags 2. N sits in the same section as the control and keeps the
// 3 of ordinary variables.
TEST_F(VariableSectionTest, VariablesHoldingRoutinesGetFlags2) {
    Section("P: procedure; F: function: Integer; N: Integer;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Find("P")->flags, 2);
    EXPECT_EQ(Find("F")->flags, 2);
    EXPECT_EQ(Find("N")->flags, 3);
}

TEST_F(VariableSectionTest, HintsOfTheFirstNameGoToTheOthers) {
    Section("A, B: Integer platform deprecated 'old';");
    EXPECT_THAT(Errors(), IsEmpty());
    for (const char* name : {"A", "B"}) {
        // The mask drops unrelated flag bits, so the comparison demands both hints and nothing
        // about the rest.
        EXPECT_EQ(GetSymFlagsEx(Find(name)) & (kSymExDeprecated | kSymExPlatform), kSymExDeprecated | kSymExPlatform)
            << name;
        ASSERT_NE(GetSymMessage(Find(name)), nullptr) << name;
        EXPECT_STREQ(GetSymMessage(Find(name)), "old");
    }
}

// The attribute names the helper, not the record it extends. N has a type without a helper and so
// gets no attribute at all.
TEST_F(VariableSectionTest, UnitLevelVariablesRecordTheHelperOfTheirType) {
    TypeRecord* rec = Record("TRec");
    TypeRecord* helper = Helper("TRecHelper", rec);
    Section("R: TRec; N: Integer;");
    EXPECT_THAT(Errors(), IsEmpty());
    auto* used = static_cast<TypeAttr*>(GetAttr(Find("R"), kAttrHelperUsed));
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->type, helper);
    EXPECT_EQ(GetAttr(Find("N"), kAttrHelperUsed), nullptr);
}

TEST_F(VariableSectionTest, UnitLevelVariablesRecordTheFragmentsOfTheirType) {
    TypeRecord* rec = Record("TParts");
    TypeRecord* more = Record("TMore");
    // Only the head of the chain is flagged as a fragment. TMore stays unflagged, so it appears in
    // the list of F while G, declared with TMore itself, records nothing.
    rec->st.typeFlags |= kTypeIsFragment;
    rec->st.nextFragment = more;
    Section("F: TParts; G: TMore;");
    EXPECT_THAT(Errors(), IsEmpty());
    auto* used = static_cast<TypeListAttr*>(GetAttr(Find("F"), kAttrFragmentsUsed));
    ASSERT_NE(used, nullptr);
    ASSERT_NE(used->list, nullptr);
    EXPECT_EQ(used->list->type, rec);
    ASSERT_NE(used->list->next, nullptr);
    EXPECT_EQ(used->list->next->type, more);
    EXPECT_EQ(used->list->next->next, nullptr);
    // Not a fragment itself: nothing recorded.
    EXPECT_EQ(GetAttr(Find("G"), kAttrFragmentsUsed), nullptr);
}

// One call of genLinkSym. The name is copied into a string, so the assertions do not depend on the
// symbol's own text.
struct Reserved {
    std::string name;
    std::int32_t section;
    std::int32_t size;
};
std::vector<Reserved> reserved;
void RecordStorage(Symbol* s, std::int32_t section, std::uint8_t, std::int32_t size) {
    reserved.push_back({s->name, section, size});
}

// Six variables are declared but only A, B and T reserve storage here: Y lies over A, C has an
// initial value and L is declared at level 1, as a local.
TEST_F(VariableSectionTest, UnitLevelStorageGoesToTheSectionOfItsKind) {
    reserved.clear();
    TypeSectionServices saved = typeSectionServices;
    typeSectionServices.genLinkSym = RecordStorage;
    typeSectionServices.uninitializedDataSection = 3;
    typeSectionServices.threadLocalSection = 5;
    Section("A, B: Integer; Y: Integer absolute A; C: Integer = 1;");
    Section("T: Byte;", kSymThreadVar);
    std::int8_t level = decLevel;
    decLevel = 1;
    Section("L: Integer;");
    decLevel = level;
    // Restored before the first assertion, because a failing ASSERT leaves the test at once and
    // would keep RecordStorage installed.
    typeSectionServices = saved;
    ASSERT_EQ(reserved.size(), 3u);
    EXPECT_EQ(reserved[0].name, "A");
    EXPECT_EQ(reserved[0].section, 3);
    EXPECT_EQ(reserved[0].size, 4);
    EXPECT_EQ(reserved[1].name, "B");
    EXPECT_EQ(reserved[2].name, "T");
    EXPECT_EQ(reserved[2].section, 5);
    EXPECT_EQ(reserved[2].size, 1);
}

// The first declaration lacks a comma, the second a type. Each gives one report, all four names
// are still declared, and parsing reaches the end of the text.
TEST_F(VariableSectionTest, MalformedNameListsRecover) {
    Section("A B: Byte;\nC; D: Byte;");
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_THAT(Errors()[0], StartsWith("E2029"));
    EXPECT_THAT(Errors()[1], StartsWith("E2029"));
    EXPECT_EQ(Find("A")->type->size, 1);
    EXPECT_EQ(Find("B")->type->size, 1);
    // No type given: the placeholder stays.
    EXPECT_EQ(Find("C")->type, StdType(kStdInteger));
    EXPECT_EQ(Find("D")->type->size, 1);
    EXPECT_EQ(::token.code, tEndOfFile);
}

TEST_F(VariableSectionTest, ThreadVariables) {
    Section("T: Integer;", kSymThreadVar);
    EXPECT_EQ(Find("T")->kind, kSymThreadVar);
}

// One declaration with the section kind and the decLevel it is parsed under. A null report means
// that no error is expected.
struct InitCase {
    const char* text;
    std::uint8_t kind;
    std::int8_t level;
    const char* report;
};

// Thread-local outranks local, and local outranks multiple names. I4, J4 at level 1 break two
// rules and report only E2195; I5, J5 break all three and report only E2194.
TEST_F(VariableSectionTest, InitialisedVariablesReportOnlyTheFirstApplyingFault) {
    const InitCase cases[] = {
        {"I: Integer = 1;", kSymVar, 0, nullptr},
        {"I2, J2: Integer = 1;", kSymVar, 0, "E2196 Cannot initialize multiple variables"},
        {"I3: Integer = 1;", kSymVar, 1, "E2195 Cannot initialize local variables"},
        {"I4, J4: Integer = 1;", kSymVar, 1, "E2195 Cannot initialize local variables"},
        {"I5, J5: Integer = 1;", kSymThreadVar, 1, "E2194 Cannot initialize thread local variables"},
    };
    std::int8_t saved = decLevel;
    for (const InitCase& c : cases) {
        // Each case must start with no messages, since ElementsAre matches the whole list.
        host.messages.clear();
        decLevel = c.level;
        Section(c.text, c.kind);
        decLevel = saved;
        if (c.report)
            EXPECT_THAT(Errors(), ElementsAre(c.report)) << c.text;
        else
            EXPECT_THAT(Errors(), IsEmpty()) << c.text;
    }
    // Equals the number of cases: the value is read even when the declaration is reported, so the
    // parser gets past it.
    EXPECT_EQ(initialized, 5);
    EXPECT_EQ(Find("I")->kind, kSymTypedConst);
    // After the report for several names, the first one still becomes a typed constant and the
    // second stays a plain variable.
    EXPECT_EQ(Find("I2")->kind, kSymTypedConst);
    EXPECT_EQ(Find("J2")->kind, kSymVar);
}

TEST_F(VariableSectionTest, AbsoluteOverlaysTheFirstVariableOnly) {
    Section("Y: Integer; A, B: Integer absolute Y; C: Integer absolute A;");
    // Only errors are ruled out; messages of other severities may appear.
    EXPECT_THAT(Errors(), Not(Contains(StartsWith("E"))));
    Symbol* y = Find("Y");
    Symbol* a = Find("A");
    EXPECT_EQ(a->kind, kSymAbsolute);
    // For an absolute variable, value holds the address of the target's symbol as an integer.
    EXPECT_EQ(a->value, reinterpret_cast<std::uintptr_t>(y));
    EXPECT_EQ(a->flags, 0);
    EXPECT_EQ(Find("B")->kind, kSymVar);
    // Over another absolute variable: its target is taken over.
    EXPECT_EQ(Find("C")->value, reinterpret_cast<std::uintptr_t>(y));
}

TEST_F(VariableSectionTest, AbsoluteFaults) {
    Section("Z: Integer absolute 0;");
    EXPECT_THAT(Errors(), Contains("E2088 Variable name expected"));
    host.messages.clear();
    // S is hidden while its own declaration is read, so it cannot be its own target.
    Section("S: Integer absolute S;");
    EXPECT_THAT(Errors(), Contains("E2088 Variable name expected"));
    host.messages.clear();
    Section("V: Integer; W: Integer absolute V: 4;");
    EXPECT_THAT(Errors(), Contains("E2091 Segment/Offset pairs not supported"));
    // The offset after the second colon is passed over too, leaving nothing behind for the caller
    // to trip on.
    EXPECT_EQ(::token.code, tEndOfFile);
    host.messages.clear();
    Section("V2: Integer;");
    Section("T: Integer absolute V2;", kSymThreadVar);
    EXPECT_THAT(Errors(), Contains("E2190 Thread local variables cannot be ABSOLUTE"));
}

// The refused type is replaced by errorType in A, and the next declaration is read normally.
TEST_F(VariableSectionTest, RecordsStillBeingDefinedAreRefused) {
    TypeRecord* open = Record("TOpen");
    open->st.typeFlags |= kTypeOpen;
    Section("A: TOpen; B: Integer;");
    EXPECT_THAT(Errors(), ElementsAre("E2086 Type 'TOpen' is not yet completely defined"));
    EXPECT_EQ(Find("A")->type, errorType);
    EXPECT_EQ(Find("B")->type->size, 4);
}

TEST_F(VariableSectionTest, WhichTypesAreIncompleteForADeclaration) {
    struct Case {
        TypeRecord* type;
        int incomplete;
    };
    // Returns the record it changed, so flagged types can be written inline in the table.
    auto flagged = [](TypeRecord* t, std::uint16_t flags) {
        t->st.typeFlags |= flags;
        return t;
    };
    TypeRecord* openRecord = flagged(NewRecordType(nullptr), kTypeOpen);
    // The instance carries no flag of its own; it counts as incomplete because its generic type is
    // still open.
    TypeRecord* instance = NewGenericInstType(openRecord, nullptr);
    const Case cases[] = {
        {nullptr, 1},
        {errorType, 1},
        {openRecord, 1},
        {flagged(NewRecordType(nullptr), kTypeIncomplete), 1},
        {flagged(NewObjectType(nullptr), kTypeOpen), 1},
        {instance, 1},
        {NewRecordType(nullptr), 0},
        // A class declared forward may still be used through a reference.
        {flagged(NewInstanceType(nullptr), kTypeIncomplete), 0},
        {StdType(kStdInteger), 0},
    };
    int i = 0;
    for (const Case& c : cases) EXPECT_EQ(IsIncompleteTypeForDecl(c.type), c.incomplete) << i++;
}

// Log shared by the four attribute stubs. The order of the entries is what the test checks.
std::vector<std::string> attributeCalls;
// Collects the identifiers up to the closing bracket and steps past it. The end-of-file test keeps
// an unclosed list from looping forever.
void ParseAttributeList() {
    std::string text;
    while (::token.code != tRBracket && ::token.code != tEndOfFile) {
        if (::token.code == tIdent) text += ::token.text;
        Scan();
    }
    Scan();
    attributeCalls.push_back("parse " + text);
}
// A nonzero copy leaves the pending attributes for further names; zero hands them over.
void AttachAttributes(Symbol* s, int copy) {
    attributeCalls.push_back((copy ? "copy " : "move ") + std::string(s->name));
}
void RecordFlush() { attributeCalls.push_back("flush"); }
void RecordVerify(Symbol* s) { attributeCalls.push_back("verify " + std::string(s->name)); }

// For A, B the first name gets a copy and the last one takes the originals, then the pending list
// is flushed, and only then is each name verified. A single name, like C, goes straight to the
// move.
TEST_F(VariableSectionTest, AttributesGoToEveryNameOfTheirDeclaration) {
    attributeCalls.clear();
    sectionServices.parseCustomAttributes = ParseAttributeList;
    sectionServices.attachPendingAttributes = AttachAttributes;
    sectionServices.flushPendingAttributes = RecordFlush;
    sectionServices.verifyAttributes = RecordVerify;
    Section("[Weak] A, B: Integer; [Unsafe] C: Byte;");
    sectionServices = {};
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(attributeCalls, ElementsAre("parse Weak", "copy A", "move B", "flush", "verify A", "verify B",
                                            "parse Unsafe", "move C", "flush", "verify C"));
    // Without an attribute parser the list is passed over.
    Section("[Weak] D: Integer;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Find("D")->type->size, 4);
}

}  // namespace
