// Conditional compilation: the symbol list, the predefined symbols and the selection of text by
// $IFDEF, $IFNDEF, $IFOPT, $IF, $ELSEIF, $ELSE, $ENDIF and $IFEND.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "conditional_directives.h"
#include "conditional_symbols.h"
#include "code_insight.h"
#include "diagnostics.h"
#include "name_hash.h"
#include "options.h"
#include "parse_fixture.h"
#include "scanner.h"
#include "source_reader.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Tests conditional compilation by scanning short sources, or by calling the conditional functions
// directly, and comparing the identifiers that survive, the reported errors and scannerState. The
// fixture saves the global compOptions for each test, restores them afterwards and frees the
// symbol list. Symbols, messages and scanner state carry over within a test, so loops over several
// cases reset whichever of them would disturb the next case. Names and Symbols turn scanner output
// and the symbol list into string vectors for comparison. A test that uses UnitWith must clear
// curUnit and free the unit itself.
class ConditionalTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        // The copy is taken after the base set-up, so it includes whatever that sets.
        savedOptions = compOptions;
    }
    void TearDown() override {
        FreeDefines();
        compOptions = savedOptions;
        ScannerTest::TearDown();
    }
    // Identifiers the scanner delivers from text.
    std::vector<std::string> Names(const std::string& text) {
        std::vector<std::string> names;
        // Only identifiers are kept. Errors do not show in the result, so tests check them
        // separately.
        for (const ScannedToken& t : ScanText(text))
            if (t.code == tIdent) names.push_back(t.text);
        return names;
    }
    // The symbol list, oldest first.
    std::vector<std::string> Symbols() {
        // This mirrors the start of a list node: the link, then the name stored in place, with
        // name[1] as its first byte. The cast below is unchecked, so the layout must stay in step
        // with the real nodes.
        struct Node {
            Node* next;
            char name[1];
        };
        std::vector<std::string> names;
        // The list starts with the newest symbol, so each name goes in front: after A and B are
        // defined, B is read first and A is then put before it.
        for (auto* n = static_cast<Node*>(scannerState.defines); n; n = n->next) names.insert(names.begin(), n->name);
        return names;
    }
    // A unit made current, holding the symbols in its table as its declarations.
    static UnitRecord* UnitWith(std::initializer_list<Symbol*> symbols) {
        UnitRecord* unit = NewUnit("Test");
        // The unit stays current after this returns. The caller has to clear curUnit before
        // freeing it.
        symtabState.curUnit = unit;
        for (Symbol* sym : symbols) {
            sym->hash = HashName(sym->name);
            // The hash is used directly as the bucket index, and a symbol goes in front of those
            // already in its bucket.
            sym->hashNext = unit->symTab[sym->hash];
            unit->symTab[sym->hash] = sym;
        }
        return unit;
    }
    OptionsRecord savedOptions;
};

using Names_ = std::vector<std::string>;

TEST_F(ConditionalTest, SymbolsIgnoreCaseAndAreDefinedOnce) {
    DefineCondSymbol("Debug");
    // The second definition adds nothing, and the first spelling stays in the list.
    DefineCondSymbol("DEBUG");
    EXPECT_EQ(Symbols(), Names_{"Debug"});
    EXPECT_EQ(DefinedCondSymbol("debug"), 1);
    UndefCondSymbol("dEbUg");
    EXPECT_EQ(DefinedCondSymbol("Debug"), 0);
    UndefCondSymbol("Debug");  // nothing to remove
    EXPECT_TRUE(Symbols().empty());
}

TEST_F(ConditionalTest, DefineOptionIsSplitAtNonIdentifierCharacters) {
    // '=' separates as well, so "C=1" defines both C and 1, and the empty pieces between
    // semicolons define nothing.
    EnterDefines("A;B, C=1;;");
    EXPECT_EQ(Symbols(), (Names_{"A", "B", "C", "1"}));
    FreeDefines();
    // A name of 300 characters is cut to 256 and not refused.
    EnterDefines(std::string(300, 'x').c_str());
    ASSERT_EQ(Symbols().size(), 1u);
    EXPECT_EQ(Symbols()[0].size(), 256u);
}

TEST_F(ConditionalTest, PredefinedSymbolsInOrder) {
    // These settings call for CONSOLE and UNICODE. The second half of the test flips them and
    // expects KVN and PIC instead.
    compOptions.appType = 0;
    compOptions.featureFlags &= ~(kFeatureKvn | kFeatureAnsiMode);
    compOptions.codeFlags &= ~0x02;
    std::strcpy(compOptions.defines, "Extra");
    // Stale must be gone afterwards, which shows that InitDefines starts from an empty list.
    // Extra, from the options, comes after the predefined symbols.
    DefineCondSymbol("Stale");
    InitDefines();
#ifdef QX_TARGET_X86
    Names_ target{"XQC",       "WEAKINTFREF", "WEAKREF",   "NATIVECODE",           "CPU386",    "CPUX86",
                  "CPU32BITS", "WIN32",       "MSWINDOWS", "UNDERSCOREIMPORTNAME", "ASSEMBLER", "VER320"};
#else
    Names_ target{"XQC",       "WEAKINTFREF", "WEAKREF",   "NATIVECODE", "CPUX64",
                  "CPU64BITS", "WIN64",       "MSWINDOWS", "ASSEMBLER",  "VER320"};
#endif
    Names_ expected = target;
    for (const char* s : {"CONSOLE", "UNICODE", "CONDITIONALEXPRESSIONS", "Extra"}) expected.push_back(s);
    EXPECT_EQ(Symbols(), expected);

    compOptions.appType = 1;
    compOptions.featureFlags |= kFeatureKvn | kFeatureAnsiMode;
    compOptions.codeFlags |= 0x02;
    compOptions.defines[0] = 0;
    InitDefines();
    expected = target;
    for (const char* s : {"KVN", "PIC", "CONDITIONALEXPRESSIONS"}) expected.push_back(s);
    EXPECT_EQ(Symbols(), expected);
}

TEST_F(ConditionalTest, DirectivesSelectText) {
    struct Case {
        const char* text;
        Names_ names;
    };
    // In the nested row X is undefined, so the inner $ELSE must not turn scanning back on. Only
    // the outer $ELSE does, which delivers e; f is missing because the $DEFINE of Y was itself
    // skipped.
    const Case cases[] = {
        {"{$DEFINE Debug} {$IFDEF DEBUG} a {$ENDIF} b", {"a", "b"}},
        {"{$DEFINE Debug}{$UNDEF debug} {$IFDEF Debug} a {$ELSE} b {$ENDIF} c", {"b", "c"}},
        {"{$IFNDEF X} a {$ELSE} b {$ENDIF}", {"a"}},
        {"(*$IFDEF X*) a (*$ELSE*) b (*$ENDIF*) c", {"b", "c"}},
        // Nested conditionals in skipped text are followed and take no effect.
        {"{$IFDEF X} a {$IFNDEF X} b {$DEFINE Y} {$ELSE} c {$ENDIF} d {$ELSE} e {$ENDIF} {$IFDEF Y} f {$ENDIF}", {"e"}},
        // Strings and comments in skipped text are passed over whole.
        {"{$IFDEF X} ' {$ENDIF} ' { {$ENDIF} } a {$ENDIF} b", {"b"}},
        {"{$ifdef x}\n a\n{$else}\n b\n{$endif}\n c", {"b", "c"}},
        // Unknown directives are still comments here.
        {"{$R+} a {$IFDEF X} {$R-} b {$ENDIF}", {"a"}},
    };
    for (const Case& c : cases) {
        // Debug from the first row would otherwise still be defined in later ones.
        FreeDefines();
        EXPECT_EQ(Names(c.text), c.names) << c.text;
        EXPECT_TRUE(Errors().empty()) << c.text;
        // A depth of 0 shows that each conditional opened was also closed, including those in
        // skipped text.
        EXPECT_EQ(scannerState.ifDepth, 0) << c.text;
        messages.messages.clear();
        ScannerCleanup();
    }
}

TEST_F(ConditionalTest, IfOptComparesTheSwitchExactly) {
    struct Case {
        char letter;
        std::uint8_t value;
        const char* test;
        bool taken;
    };
    // A+ is true for 1 but not for 8, while D+ is true for both 1 and 2. D1 and D2 ask for the
    // exact level.
    const Case cases[] = {
        {'A', 8, "A+", false}, {'A', 1, "A+", true},  {'A', 0, "A-", true}, {'R', 1, "r+", true},
        {'R', 0, "R+", false}, {'D', 1, "D+", true},  {'D', 2, "D+", true}, {'D', 0, "D+", false},
        {'D', 1, "D1", true},  {'D', 2, "D1", false}, {'D', 2, "D2", true}, {'D', 0, "D-", true},
        {'D', 0, "D0", true},  {'D', 1, "D-", false},
    };
    for (const Case& c : cases) {
        // The byte is set directly, so the result does not depend on how switch directives are
        // parsed.
        compOptions.switches[c.letter - 'A'] = c.value;
        std::string text = std::string("{$IFOPT ") + c.test + "} a {$ELSE} b {$ENDIF}";
        EXPECT_EQ(Names(text), Names_{c.taken ? "a" : "b"}) << text << " with " << int(c.value);
        ScannerCleanup();
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ConditionalTest, ReportsForBadDirectives) {
    struct Case {
        const char* text;
        std::vector<std::string> errors;
    };
    // A refused $IFOPT opens no level, so its $ENDIF is reported too. An $IFDEF without a symbol
    // does open one, and its $ENDIF passes.
    const Case cases[] = {
        {"{$DEFINE}", {"E2173 Missing or invalid conditional symbol in '$DEFINE' directive"}},
        {"{$IFDEF } {$ENDIF}", {"E2173 Missing or invalid conditional symbol in '$IFDEF' directive"}},
        {"{$ELSE}", {"E1030 Invalid compiler directive: '$ELSE'"}},
        {"{$ENDIF}", {"E1030 Invalid compiler directive: '$ENDIF'"}},
        {"{$IFOPT D3} {$ENDIF}",
         {"E1030 Invalid compiler directive: '$IFOPT'", "E1030 Invalid compiler directive: '$ENDIF'"}},
        {"{$IFOPT 1+} {$ENDIF}",
         {"E1030 Invalid compiler directive: '$IFOPT'", "E1030 Invalid compiler directive: '$ENDIF'"}},
    };
    for (const Case& c : cases) {
        // A repeated report at the same place is dropped as a follow-on. The cases all start on
        // the same line, so this memory is cleared before each one.
        ClearMultipleMessageSupressionCache();
        lastLineNum = 0;
        ScanText(c.text);
        EXPECT_EQ(Errors(), c.errors) << c.text;
        messages.messages.clear();
        ScannerCleanup();
    }
}

TEST_F(ConditionalTest, LegacyIfEndWantsTheMatchingTerminator) {
    compOptions.featureFlags |= kFeatureLegacyIfEnd;
    Protected([] {
        // The second argument of PushIf says whether $IF opened the level, and PopIf is given true
        // for $IFEND. The first two pairs therefore mismatch, one in each direction, and the third
        // matches and adds no message.
        PushIf(false, false);
        PopIf(true);
        PushIf(false, true);
        PopIf(false);
        PushIf(false, true);
        PopIf(true);
    });
    EXPECT_EQ(Errors(), (std::vector<std::string>{"E2029 $ENDIF expected but $IFEND found",
                                                  "E2029 $IFEND expected but $ENDIF found"}));
    messages.messages.clear();
    // Without the flag the same two mismatches must pass silently.
    compOptions.featureFlags &= ~kFeatureLegacyIfEnd;
    Protected([] {
        PushIf(false, true);
        PopIf(false);
        PushIf(false, false);
        PopIf(true);
    });
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ConditionalTest, ElseIfTakesOneBranchAndIsRefusedAfterElse) {
    Protected([&] {
        PushIf(true, true);  // false condition
        // The argument tells whether to skip, so false stands for a condition that holds. This is
        // the first branch taken and skipBits drops to 0.
        HandleElseIf(false);
        EXPECT_EQ(scannerState.skipBits, 0u);
        HandleElseIf(false);  // a branch was taken already
        EXPECT_EQ(scannerState.skipBits, 1u);
        // $ELSE must stay skipped too, because the first $ELSEIF has already used up the
        // conditional.
        HandleElse();
        EXPECT_EQ(scannerState.skipBits, 1u);
        // After $ELSE only a terminator may follow, hence the one error expected below.
        HandleElseIf(false);
        PopIf(true);
    });
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2029 $ENDIF expected but $ELSEIF found"});
}

TEST_F(ConditionalTest, FileEndingInsideAConditionalEndsTheCompile) {
    host.Add("open.pas", "a\n{$IFDEF X}\nb\n{$IFNDEF Y}\nc\n");
    int trap = Protected([] {
        OpenSource("open.pas");
        for (Scan(); token.code != tEndOfFile; Scan()) {}
    });
    // A nonzero result means that the scan was broken off by a fatal error and did not reach its
    // end.
    EXPECT_NE(trap, 0);
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].text, "E2280 Unterminated conditional directive");
    EXPECT_EQ(messages.messages[0].line, 4);
    EXPECT_EQ(messages.messages[1].text, "E2280 Unterminated conditional directive");
    EXPECT_EQ(messages.messages[1].line, 2);
}

TEST_F(ConditionalTest, ThirtyThirdLevelIsFatalAndWritesNothingPastTheStack) {
    std::string text;
    // X is undefined, so from the second $IFDEF on the scanner is in skipped text. The nested
    // levels must be counted there as well.
    for (int i = 0; i < 33; ++i) text += "{$IFDEF X}";
    stringSource = text;
    int trap = Protected([&] {
        OpenString(stringSource.data());
        Scan();
    });
    EXPECT_NE(trap, 0);
    // The refused 33rd level is not counted, so the depth stays at the limit of 32.
    EXPECT_EQ(scannerState.ifDepth, 32);
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2279 Too many nested conditional directives"});
}

TEST_F(ConditionalTest, IfAndElseIfTakeExactlyOneBranch) {
    const char* text = "{$IF Defined(A) and not Defined(B)} x {$ELSEIF True} y {$ELSE} z {$IFEND} e";
    struct Case {
        const char* defines;
        Names_ names;
    };
    // With A alone the first branch is taken, and $ELSEIF True is passed over although it holds.
    // With B defined as well, or with neither, the first condition fails and y is delivered.
    const Case cases[] = {{"A", {"x", "e"}}, {"A B", {"y", "e"}}, {"", {"y", "e"}}};
    for (const Case& c : cases) {
        FreeDefines();
        EnterDefines(c.defines);
        EXPECT_EQ(Names(text), c.names) << c.defines;
        EXPECT_TRUE(Errors().empty()) << c.defines;
        EXPECT_EQ(scannerState.ifDepth, 0);
        ScannerCleanup();
    }
    FreeDefines();
    // Neither condition holds, so $ELSE is reached. This $IF is closed by $ENDIF in place of
    // $IFEND.
    EXPECT_EQ(Names("{$IF False} x {$ELSEIF Defined(Q)} y {$ELSE} z {$ENDIF} e"), (Names_{"z", "e"}));
}

TEST_F(ConditionalTest, ConditionExpressions) {
    struct Case {
        const char* condition;
        bool taken;
    };
    // The first row runs from left to right: 5 * 4 is 20, and 20 div 2 is 10. The malformed
    // conditions at the end count as false and, as the check in the loop shows, report nothing.
    const Case cases[] = {
        {"(2 + 3) * 4 div 2 = 10", true},
        {"7 mod 4 <> 3", false},
        {"5 >= 5", true},
        {"5 > = 5", false},  // > and = apart are no >=
        {"-3 < 0", true},
        {"1 in [0..2, 5]", true},
        {"4 in [0..2, 5]", false},
        {"not (True xor True)", true},
        {"Defined(CONSOLE) or Declared(Nothing)", false},
        {"Undeclared", false},
        {"True and", false},
    };
    for (const Case& c : cases) {
        std::string text = std::string("{$IF ") + c.condition + "} x {$IFEND} e";
        Names_ expected = c.taken ? Names_{"x", "e"} : Names_{"e"};
        EXPECT_EQ(Names(text), expected) << c.condition;
        EXPECT_TRUE(Errors().empty()) << c.condition;
        ScannerCleanup();
    }
    // The parenthesised form ends at *).
    EXPECT_EQ(Names("(*$IF 2 * 2 = 4*) x (*$IFEND*) e"), (Names_{"x", "e"}));
}

TEST_F(ConditionalTest, ConstantsAndDeclarationsOfTheUnitCount) {
    TypeRecord integer{};
    integer.form = kFormInteger;
    Symbol* limit = NewSymbol(kSymConst, &integer, "Limit");
    // With the value 3, LIMIT > 2 holds. The test writes LIMIT and run for Limit and Run, so
    // lookup in the unit must ignore case.
    limit->value = 3;
    UnitRecord* unit = UnitWith({limit, NewSymbol(kSymProc, nullptr, "Run")});
    EXPECT_EQ(Names("{$IF LIMIT > 2} a {$IFEND} {$IF Declared(run) and not Declared(Walk)} b {$IFEND}"),
              (Names_{"a", "b"}));
    EXPECT_TRUE(Errors().empty());
    // The global is cleared first so that it does not point to a freed unit.
    symtabState.curUnit = nullptr;
    UnitFree(unit);
}

// A variable is no constant: reported once per condition, which takes the false branch; quiet in
// skipped text.
TEST_F(ConditionalTest, AVariableInAConditionReportsE2026AndTakesTheFalseBranch) {
    TypeRecord boolean{};
    // V has the right type for a condition, so the only thing left to object to is that it is not
    // a constant.
    boolean.form = kFormBoolean;
    UnitRecord* unit = UnitWith({NewSymbol(kSymVar, &boolean, "V")});
    struct Case {
        const char* text;
        Names_ names;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"{$IF V} a {$ELSE} b {$IFEND} c", {"b", "c"}, {"E2026 Constant expression expected"}},
        // On its own line: a repeated report at the same place would be dropped as a follow-on.
        {"\n{$IF V or (V and not V)} a {$ELSEIF True} b {$IFEND}", {"b"}, {"E2026 Constant expression expected"}},
        {"{$IFDEF NOTDEFINED} {$IF V} a {$IFEND} {$ENDIF} c", {"c"}, {}},
    };
    for (const Case& c : cases) {
        messages.messages.clear();
        ScannerCleanup();
        EXPECT_EQ(Names(c.text), c.names) << c.text;
        EXPECT_EQ(Errors(), c.errors) << c.text;
    }
    symtabState.curUnit = nullptr;
    UnitFree(unit);
}

TEST_F(ConditionalTest, NonBooleanConditionIsReportedAndSkipped) {
    // The number 1 is not taken as true: the condition is reported and the $ELSE branch is
    // delivered.
    EXPECT_EQ(Names("{$IF 1} a {$ELSE} b {$IFEND} c"), (Names_{"b", "c"}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2012 Type of expression must be BOOLEAN"});
    messages.messages.clear();
    ScannerCleanup();
    // Inside skipped text the condition is evaluated quietly.
    EXPECT_EQ(Names("{$IFDEF X} {$IF 1} a {$ELSEIF 2} b {$IFEND} {$ENDIF} c"), (Names_{"c"}));
    // In live text 1 was reported above, so an empty list shows that the outer $IFDEF silences the
    // inner conditions.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ConditionalTest, LegacyIfEndWantsMatchingTerminators) {
    compOptions.featureFlags |= kFeatureLegacyIfEnd;
    // The wrong terminator is reported but still closes the level, so b is delivered.
    EXPECT_EQ(Names("{$IF True} a {$ENDIF} b"), (Names_{"a", "b"}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2029 $IFEND expected but $ENDIF found"});
    messages.messages.clear();
    ScannerCleanup();
    compOptions.featureFlags &= ~kFeatureLegacyIfEnd;
    EXPECT_EQ(Names("{$IF True} a {$ENDIF} {$IFDEF X} b {$IFEND} c"), (Names_{"a", "c"}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ConditionalTest, DefineWithoutNameAndUnknownDirectivesAreReported) {
    Names("{$DEFINE}\n{$FROB X} a");
    // The unknown directive is named by its first word alone: FROB, without the $ and without the
    // X.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"E2173 Missing or invalid conditional symbol in '$DEFINE' directive",
                                                  "E1030 Invalid compiler directive: 'FROB'"}));
}

TEST_F(ConditionalTest, InsightPointAfterSkippedTextIsFound) {
    host.Add("insight.pas", "a\n{$IFDEF X}\nb\n{$ENDIF} cd\n");
    std::vector<ScannedToken> tokens;
    Protected([&] {
        OpenSource("insight.pas");
        SetTamblor(scannerState.fileName, 4, 10);
        ScannerCleanup();
        OpenSource("insight.pas");
        tokens = ScanToEnd();
    });
    // The marker planted on the line that ends the skipped text is found there, once.
    int points = 0;
    for (const ScannedToken& t : tokens) {
        EXPECT_NE(t.text, "b");
        if (t.code != tTamblorPoint) continue;
        ++points;
        EXPECT_EQ(t.line, 4);
    }
    // A count of 1 rules out both a marker lost with the skipped text and one delivered twice.
    EXPECT_EQ(points, 1);
}

}  // namespace
