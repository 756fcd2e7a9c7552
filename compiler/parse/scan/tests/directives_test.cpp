// Compiler directives: long ON/OFF switches, number directives, single-letter switches with
// continuations, file directives, message and header directives, PE versions and $RTTI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "conditional_symbols.h"
#include "diagnostics.h"
#include "directive_arguments.h"
#include "directive_services.h"
#include "directives.h"
#include "header_symbols.h"
#include "name_hash.h"
#include "options.h"
#include "parse_fixture.h"
#include "scanner.h"
#include "source_reader.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"

namespace {

// Runs compiler directives through the scanner and checks what they leave behind in compOptions,
// in the current unit and in the reported messages. The fixture puts recording hooks into
// directiveServices, so include, object and resource names end up in the lists below and no real
// file is opened. Most tests go through Apply, which scans one text and returns its error texts;
// the option changes outlast that call and are read afterwards. Tests of errors that end the
// compile call Protected themselves to see its result. Directives that act on a unit need OpenUnit
// first, and TearDown puts the options back and frees the unit.
std::vector<std::string> includes;
std::vector<std::string> loaded;
// Path and kind of a recorded dependency: object files come in with kind 1, resources with kind 2.
std::vector<std::pair<std::string, int>> dependencies;

class DirectiveTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        // Taken after the base SetUp, so TearDown returns to the options that SetUp left, whatever
        // a test changes.
        savedOptions = compOptions;
        includes.clear();
        loaded.clear();
        dependencies.clear();
        // Hooks that are not assigned below go back to their default value, so one set by a single
        // test, such as setSourceLine, does not reach the next.
        directiveServices = {};
        directiveServices.openInclude = [](const char* name) { includes.push_back(name); };
        directiveServices.loadObjectFile = [](const char* path) { loaded.push_back(path); };
        directiveServices.addDependency = [](const char* path, int kind) { dependencies.emplace_back(path, kind); };
        // A name starting with "missing" is not found and leaves path unwritten. Other names
        // succeed under a directory that shows the kind: "code.OBJ" with kind 2 becomes
        // "obj/code.OBJ", while any other kind gives "res/".
        directiveServices.searchFile = [](int kind, const char* name, char* path) {
            if (std::strncmp(name, "missing", 7) == 0) return 0;
            std::strcpy(path, (std::string(kind == 2 ? "obj/" : "res/") + name).c_str());
            return 1;
        };
    }
    void TearDown() override {
        directiveServices = {};
        FreeDefines();
        compOptions = savedOptions;
        // The global pointers are cleared before the unit is freed, so symtabState does not keep
        // pointing at released memory. The unit is null in tests that did not call OpenUnit.
        symtabState.curUnit = nullptr;
        symtabState.curScope = nullptr;
        if (unit) UnitFree(unit);
        ScannerTest::TearDown();
    }
    // Scans text; the error texts it caused.
    std::vector<std::string> Apply(const std::string& text) {
        messages.messages.clear();
        ClearMultipleMessageSupressionCache();
        ScanText(text);
        ScannerCleanup();
        return Errors();
    }
    // Takes a capital letter only, as the index is its distance from 'A': 'R' reads entry 17.
    std::uint8_t Switch(char letter) { return compOptions.switches[letter - 'A']; }
    void OpenUnit() {
        // The name matters to the tests: it appears in the never-build message and replaces the
        // '*' in "*.res".
        unit = NewUnit("Pkg");
        symtabState.curUnit = unit;
    }
    OptionsRecord savedOptions;
    UnitRecord* unit = nullptr;
};

using Texts = std::vector<std::string>;

TEST_F(DirectiveTest, LongSwitchesSetTheirOptions) {
    EXPECT_TRUE(Apply("{$RANGECHECKS ON}{$BOOLEVAL on}{$HINTS OFF}{$SCOPEDENUMS ON}{$DYNAMICBASE ON}").empty());
    EXPECT_EQ(Switch('R'), 1);
    EXPECT_EQ(Switch('B'), 1);
    EXPECT_EQ(compOptions.buildFlags & kBuildHints, 0);
    EXPECT_NE(compOptions.featureFlags & 0x200, 0u);
    EXPECT_NE(compOptions.peOptFlags & 0x40, 0u);

    // An argument that is neither ON nor OFF is reported, yet the switch still changes: R was 1
    // from the first text and is 0 afterwards.
    EXPECT_EQ(Apply("{$RANGECHECKS MAYBE}"), Texts{"E1030 Invalid compiler directive: 'RANGECHECKS'"});
    EXPECT_EQ(Switch('R'), 0);

    // Y and M hold levels, not just on and off. REFERENCEINFO and METHODINFO raise them to 2,
    // DEFINITIONINFO takes Y to 1, and M ends at 1 after TYPEINFO ON and METHODINFO OFF.
    compOptions.switches['Y' - 'A'] = 0;
    compOptions.switches['M' - 'A'] = 0;
    Apply("{$REFERENCEINFO ON}{$METHODINFO ON}");
    EXPECT_EQ(Switch('Y'), 2);
    EXPECT_EQ(Switch('M'), 2);
    Apply("{$DEFINITIONINFO ON}{$TYPEINFO ON}{$METHODINFO OFF}");
    EXPECT_EQ(Switch('Y'), 1);
    EXPECT_EQ(Switch('M'), 1);

    compOptions.featureFlags &= ~0x100u;
    Apply("{$NATIVE_CPP_INTERFACES OFF}");
    EXPECT_NE(compOptions.featureFlags & 0x100, 0u);  // set for OFF too
#ifndef QX_TARGET_X86
    // The flag has the opposite sense of the directive: OFF sets 0x4 and ON clears it.
    compOptions.codeFlags = 0;
    Apply("{$EXCESSPRECISION OFF}");
    EXPECT_EQ(compOptions.codeFlags, 0x4);
    Apply("{$EXCESSPRECISION ON}");
    EXPECT_EQ(compOptions.codeFlags, 0);
#endif
}

TEST_F(DirectiveTest, SingleLetterSwitchesAndContinuations) {
    // Q starts at 1 so that the 0 found afterwards must come from the continuation "Q-".
    compOptions.switches['Q' - 'A'] = 1;
    EXPECT_TRUE(Apply("{$R+,Q-,O+}").empty());
    EXPECT_EQ(Switch('R'), 1);
    EXPECT_EQ(Switch('Q'), 0);
    EXPECT_EQ(Switch('O'), 1);

    compOptions.switches['Q' - 'A'] = 1;
    // A continuation must follow its comma directly. R- has already taken effect when the blank is
    // met, the blank is reported as the letter, and Q keeps its 1.
    EXPECT_EQ(Apply("{$R-, Q-}"), Texts{"E1030 Invalid compiler directive: '$ '"});
    EXPECT_EQ(Switch('R'), 0);
    EXPECT_EQ(Switch('Q'), 1);

    struct Case {
        const char* text;
        char letter;
        // Value expected afterwards; in the rows marked invalid it is the preset 9, meaning the
        // switch was left alone.
        int value;
        bool valid;
    };
    // Signs and numbers map to different values by letter: A+ is 8 and both A- and A1 are 0, Z+ is
    // 4 and Z- is 1, D+ is 2, M- is 8. ALIGN and MINENUMSIZE are the long forms of A and Z and
    // refuse sizes in the same way, as with 3.
    const Case cases[] = {
        {"{$A16}", 'A', 16, true},     {"{$A8}", 'A', 8, true},
        {"{$A+}", 'A', 8, true},       {"{$A1}", 'A', 0, true},
        {"{$A-}", 'A', 0, true},       {"{$A2}", 'A', 2, true},
        {"{$A32}", 'A', 9, false},     {"{$Z2}", 'Z', 2, true},
        {"{$Z+}", 'Z', 4, true},       {"{$Z-}", 'Z', 1, true},
        {"{$Z3}", 'Z', 9, false},      {"{$Y+}", 'Y', 2, true},
        {"{$D1}", 'D', 1, true},       {"{$D+}", 'D', 2, true},
        {"{$D-}", 'D', 0, true},       {"{$M-}", 'M', 8, true},
        {"{$ALIGN 4}", 'A', 4, true},  {"{$ALIGN ON}", 'A', 8, true},
        {"{$ALIGN 3}", 'A', 9, false}, {"{$MINENUMSIZE 4}", 'Z', 4, true},
    };
    for (const Case& c : cases) {
        // No valid row expects 9, so a switch that still holds it was not written.
        compOptions.switches[c.letter - 'A'] = 9;
        Texts errors = Apply(c.text);
        EXPECT_EQ(errors.empty(), c.valid) << c.text;
        EXPECT_EQ(Switch(c.letter), c.value) << c.text;
    }
    // A second digit after Z reports both; the first still applies.
    EXPECT_EQ(Apply("{$Z12}"), Texts{"E1030 Invalid compiler directive: '$Z12'"});
    EXPECT_EQ(Switch('Z'), 1);
    // A letter whose switch is not allowed is refused.
    toggleAllowed['K' - 'A'] = 0;
    EXPECT_EQ(Apply("{$K+}"), Texts{"E1030 Invalid compiler directive: '$K+'"});
    // TearDown restores compOptions but not this table, so the entry is put back here for later
    // tests.
    toggleAllowed['K' - 'A'] = 1;
    EXPECT_EQ(Apply("{$R?x}"), Texts{"E1030 Invalid compiler directive: '$R?x'"});
    // Switches in skipped text take no effect.
    compOptions.switches['R' - 'A'] = 0;
    EXPECT_TRUE(Apply("{$IFDEF X}{$R+}{$RANGECHECKS ON}{$ENDIF}").empty());
    EXPECT_EQ(Switch('R'), 0);
}

TEST_F(DirectiveTest, NumberDirectives) {
    struct Case {
        const char* text;
        std::uint32_t imageBase;
    };
    // The base is cut down to a multiple of 0x10000 and is at least 0x10000: 100 becomes 0x10000,
    // and $12345678 loses its low 16 bits to become 0x12340000.
    for (const Case& c : {Case{"{$IMAGEBASE 100}", 0x10000}, Case{"{$IMAGEBASE $12345678}", 0x12340000}}) {
        EXPECT_TRUE(Apply(c.text).empty()) << c.text;
        EXPECT_EQ(compOptions.imageBase, c.imageBase) << c.text;
    }
    // $80000000 is exactly 2 GB, so the limit itself is already too high.
    EXPECT_EQ(Apply("{$IMAGEBASE $80000000}"), Texts{"E2227 Imagebase is too high - program exceeds 2 GB limit"});

    // Either size pulls the other along so that the minimum does not exceed the maximum. A minimum
    // of 2000000 lifts the maximum from 1048576 to 2000000, and a maximum of 65536 then lowers the
    // minimum to 65536.
    compOptions.maxStackSize = 1048576;
    Apply("{$MINSTACKSIZE 2000000}");
    EXPECT_EQ(compOptions.minStackSize, 2000000u);
    EXPECT_EQ(compOptions.maxStackSize, 2000000u);
    Apply("{$MAXSTACKSIZE 65536}");
    EXPECT_EQ(compOptions.minStackSize, 65536u);
    // With numbers, $M sets the minimum and maximum stack size; with a sign, as in {$M-}, it is a
    // letter switch.
    Apply("{$M 16384,1048576}");
    EXPECT_EQ(compOptions.minStackSize, 16384u);
    EXPECT_EQ(compOptions.maxStackSize, 1048576u);
    EXPECT_EQ(Apply("{$M 100}"), Texts{"E1030 Invalid compiler directive: '$M'"});
    // Here nothing is adjusted: a pair whose maximum lies below its minimum is refused.
    EXPECT_EQ(Apply("{$M 20000,100}"), Texts{"E1030 Invalid compiler directive: '$M'"});

    EXPECT_EQ(Apply("{$CODEALIGN 32}"), Texts{"E1030 Invalid compiler directive: 'CODEALIGN'"});
    EXPECT_TRUE(Apply("{$CODEALIGN 16}").empty());
    EXPECT_EQ(compOptions.codeAlign, 16u);
}

TEST_F(DirectiveTest, VersionsAndExpressions) {
    EXPECT_TRUE(Apply("{$SETPEOSVERSION 6.1}{$SETPESUBSYSVERSION 5}").empty());
    // The major number is stored at index 1 and the minor at index 0. "6.1" gives 6 and 1, and "5"
    // without a minor part gives 5 and 0.
    EXPECT_EQ(compOptions.peOSVersion[1], 6);
    EXPECT_EQ(compOptions.peOSVersion[0], 1);
    EXPECT_EQ(compOptions.peSubsysVersion[1], 5);
    EXPECT_EQ(compOptions.peSubsysVersion[0], 0);
    EXPECT_EQ(Apply("{$SETPEOSVERSION x}"), Texts{"E1030 Invalid compiler directive: 'SETPEOSVERSION'"});

    // The value of the expression is added to the bits already set: $20 or 4 is 0x24, and with the
    // earlier 0x1 the result is 0x25.
    compOptions.peFlags = 0x1;
    EXPECT_TRUE(Apply("{$SETPEFLAGS $20 or 4} a").empty());
    EXPECT_EQ(compOptions.peFlags, 0x25u);
    // The expression is typed, so a Boolean constant is refused instead of being read as 1.
    EXPECT_EQ(Apply("{$SETPEOPTFLAGS True}"), Texts{"E2013 Type of expression must be INTEGER"});
}

TEST_F(DirectiveTest, FileDirectives) {
    DefineCondSymbol("DEF");
    // Names after the file are conditional symbols, and one defined symbol is enough: f.inc is
    // passed over because NOTDEF is not defined, while 'a b.inc' is opened thanks to DEF although
    // X is undefined. A bare "file" gets the extension .pas, and {$I+} is a switch that opens
    // nothing.
    EXPECT_TRUE(Apply("{$I file} {$I f.inc NOTDEF} {$INCLUDE 'a b.inc' X DEF} {$I+}").empty());
    EXPECT_EQ(includes, (Texts{"file.pas", "a b.inc"}));

    // The default extension .OBJ is added before the search, so it shows in the error too. A file
    // that is not found is neither loaded nor recorded as a dependency.
    EXPECT_EQ(Apply("{$L code} {$LINK missing}"), Texts{"E1026 File not found: 'missing.OBJ'"});
    EXPECT_EQ(loaded, Texts{"obj/code.OBJ"});
    ASSERT_EQ(dependencies.size(), 1u);
    EXPECT_EQ(dependencies[0], (std::pair<std::string, int>{"obj/code.OBJ", 1}));

    dependencies.clear();
    Apply("{$R app.res} {$RESOURCE missing}");
    // Unlike an object file, a resource that is not found is still recorded, under the name with
    // its extension but without a directory. "app.res" keeps the extension it came with.
    EXPECT_EQ(dependencies, (std::vector<std::pair<std::string, int>>{{"res/app.res", 2}, {"missing.RES", 2}}));

    // In find-error mode only the single-letter form loads the object file; nothing is recorded.
    loaded.clear();
    dependencies.clear();
    compOptions.compileMode = 2;
    Apply("{$LINK a} {$L b}");
    EXPECT_EQ(loaded, Texts{"obj/b.OBJ"});
    EXPECT_TRUE(dependencies.empty());

    Apply("{$E .dll}");
    EXPECT_STREQ(compOptions.outputExtension, ".dll");
    EXPECT_NE(compOptions.extensionFlags & 0x02, 0);
}

TEST_F(DirectiveTest, TextDirectives) {
    // Two quotes inside the string stand for one.
    EXPECT_TRUE(Apply("{$DESCRIPTION 'It''s mine'}").empty());
    EXPECT_STREQ(compOptions.description, "It's mine");
    // $D followed by a string sets the description; followed by a sign or digit it is the debug
    // switch.
    Apply("{$D 'short'}");
    EXPECT_STREQ(compOptions.description, "short");
    EXPECT_EQ(Apply("{$DESCRIPTION none}"), Texts{"E1030 Invalid compiler directive: 'DESCRIPTION'"});

    Apply("{$LIBPREFIX 'lib'}{$SOSUFFIX '.1'}{$LIBVERSION '2.0'}");
    EXPECT_STREQ(compOptions.libPrefix, "lib");
    EXPECT_NE(compOptions.libNameFlags & 0x02, 0);
    EXPECT_STREQ(compOptions.libSuffix, ".1");
    EXPECT_STREQ(compOptions.libVersion, "2.0");

    EXPECT_EQ(Apply("{$DESCRIPTION '" + std::string(300, 'x') + "'}"),
              Texts{"E2056 String literals may have at most 255 elements"});
    // The text is cut to the first 255 of its 300 characters as well as reported.
    EXPECT_EQ(std::strlen(compOptions.description), 255u);
    // A string has to close on its own line; the brace on the next line does not end it.
    EXPECT_EQ(Apply("{$DESCRIPTION 'open\n}"), Texts{"E2052 Unterminated string"});

    Apply("{$APPTYPE CONSOLE}");
    EXPECT_EQ(compOptions.appType, 0);
    // The unknown type is reported, and appType still moves from 0 to 1.
    EXPECT_EQ(Apply("{$APPTYPE SERVICE}"), Texts{"E1030 Invalid compiler directive: 'APPTYPE'"});
    EXPECT_EQ(compOptions.appType, 1);
}

TEST_F(DirectiveTest, OtherSettings) {
    Apply("{$INLINE AUTO}");
    EXPECT_EQ(compOptions.inlineMode, 2);
    Apply("{$INLINE ON}");
    EXPECT_EQ(compOptions.inlineMode, 0);
    Apply("{$DEBUGINFO 1}");
    EXPECT_EQ(Switch('D'), 1);
    // ERROR turns warnings on and makes them errors, using one flag in each of two fields; OFF
    // must clear both, or warnings enabled later would still count as errors.
    Apply("{$WARNINGS ERROR}");
    EXPECT_NE(compOptions.buildFlags & kBuildWarnings, 0);
    EXPECT_NE(compOptions.featureFlags & kFeatureWarnAsError, 0u);
    Apply("{$WARNINGS OFF}");
    EXPECT_EQ(compOptions.buildFlags & kBuildWarnings, 0);
    EXPECT_EQ(compOptions.featureFlags & kFeatureWarnAsError, 0u);
    compOptions.packageFlags = 0;
    // ON followed by OFF cancels out for DUPLICATEENABLE, so only the 0x2 of DESIGNONLY remains.
    Apply("{$DESIGNONLY ON}{$DUPLICATEENABLE ON}{$DUPLICATEENABLE OFF}");
    EXPECT_EQ(compOptions.packageFlags, 0x2);
    EXPECT_TRUE(Apply("{$REGION 'x'} {$ENDREGION}").empty());

    OpenUnit();
    EXPECT_TRUE(Apply("{$WEAKPACKAGEUNIT ON}").empty());
    // Within the mask 0x380 a weak unit has 0x200 and 0x80 set, and a denied one has 0x100. The
    // two states exclude each other, so the weak bits must be switched off before DENYPACKAGEUNIT
    // is accepted.
    EXPECT_EQ(unit->flags & 0x380, 0x280u);
    EXPECT_EQ(Apply("{$DENYPACKAGEUNIT ON}"), Texts{"E2222 $WEAKPACKAGEUNIT & $DENYPACKAGEUNIT both specified"});
    // DENYPACKAGEUNIT without an argument counts as ON.
    Apply("{$WEAKPACKAGEUNIT OFF}{$DENYPACKAGEUNIT}");
    EXPECT_EQ(unit->flags & 0x380, 0x100u);

    // A never-build package that must be rebuilt ends the compile.
    compOptions.packageFlags = 0x10;
    scannerState.unitKind = tPackageStart;
    messages.messages.clear();
    stringSource = "{$IMPLICITBUILD OFF}";
    // Protected is called directly because its nonzero result is the sign that the error ended the
    // compile.
    EXPECT_NE(Protected([&] {
                  OpenString(stringSource.data());
                  Scan();
              }),
              0);
    EXPECT_EQ(Errors(), Texts{"E2225 Never-build package 'Pkg' must be recompiled"});
}

TEST_F(DirectiveTest, WarnAndMessage) {
    int deprecated = MapWarning("SYMBOL_DEPRECATED");
    // Both the current and the default state start at 1, so the 0 of OFF and the 2 of ERROR are
    // visible changes.
    compOptions.warnStates[deprecated] = 1;
    defOptions.warnStates[deprecated] = 1;
    Apply("{$WARN SYMBOL_DEPRECATED OFF}");
    EXPECT_EQ(compOptions.warnStates[deprecated], 0);
    Apply("{$WARN SYMBOL_DEPRECATED ERROR}");
    EXPECT_EQ(compOptions.warnStates[deprecated], 2);
    Apply("{$WARN ALL OFF}");
    EXPECT_EQ(compOptions.warnStates[0], 0);
    EXPECT_EQ(compOptions.buildFlags & kBuildWarnings, 0);
    Apply("{$WARN ALL DEFAULT}");
    // DEFAULT copies the whole table from defOptions, undoing single settings as well as ALL OFF,
    // and turns warnings on again.
    EXPECT_EQ(std::memcmp(compOptions.warnStates, defOptions.warnStates, sizeof compOptions.warnStates), 0);
    EXPECT_NE(compOptions.buildFlags & kBuildWarnings, 0);
    EXPECT_EQ(Apply("{$WARN NO_SUCH_WARNING ON}"), Texts{"E1030 Invalid compiler directive: 'NO_SUCH_WARNING'"});

    // The messages stand on separate lines because one error per line is shown. Without a kind the
    // text is a hint.
    EXPECT_EQ(Apply("{$MESSAGE 'note'}\n{$MESSAGE WARN 'careful'}\n{$MESSAGE ERROR 'bad'}"),
              (Texts{"H1054 note", "W1054 careful", "E1054 bad"}));
    // An unknown kind is reported, but its text still goes out as a hint.
    EXPECT_EQ(Apply("{$MESSAGE LOUD 'x'}\n{$MESSAGE}"), (Texts{"E1030 Invalid compiler directive: 'LOUD'", "H1054 x",
                                                               "E1030 Invalid compiler directive: 'MESSAGE'"}));
    messages.messages.clear();
    stringSource = "{$MESSAGE FATAL 'stop'} a";
    EXPECT_NE(Protected([&] {
                  OpenString(stringSource.data());
                  Scan();
              }),
              0);
    EXPECT_EQ(Errors(), Texts{"F1054 stop"});
}

TEST_F(DirectiveTest, HeaderDirectives) {
    // Without a current unit there is nowhere to keep the text, so the directive is ignored with a
    // warning.
    EXPECT_EQ(Apply("{$HPPEMIT 'int x;'}"), Texts{"W1034 $HPPEMIT 'int x;' ignored"});
    OpenUnit();
    EXPECT_TRUE(Apply("{$HPPEMIT 'a'}{$HPPEMIT OPENNAMESPACE}{$HPPEMIT END CLOSENAMESPACE}{$HPPEMIT END 'z'}").empty());
    std::vector<std::pair<int, std::string>> entries;
    // The unit links its newest entry first; inserting each one at the front gives back the order
    // of the source.
    for (HppEmitEntry* e = unit->hppEmits; e; e = e->next) entries.insert(entries.begin(), {e->kind, e->text});
    EXPECT_EQ(entries, (std::vector<std::pair<int, std::string>>{{0, "a"}, {2, ""}, {5, ""}, {1, "z"}}));
    EXPECT_EQ(Apply("{$HPPEMIT LINKUNIT 'x'}\n{$HPPEMIT SOMETHING}\n{$EXTERNALSYM}"),
              (Texts{"E1030 Invalid compiler directive: 'HPPEMIT'", "E1030 Invalid compiler directive: 'SOMETHING'",
                     "E1030 Invalid compiler directive: 'EXTERNALSYM'"}));
}

TEST_F(DirectiveTest, RttiSetsTheRequestedVisibilityBits) {
    OpenUnit();
    Symbol* owner = NewSymbol(kSymUnit, nullptr, "Pkg");
    // The directive needs a current scope. Without one it gives E2609, as the end of this test
    // shows.
    Scope scope{};
    scope.owner = owner;
    symtabState.curScope = &scope;
    Symbol* type = NewSymbol(kSymType, nullptr, "TVisibilityClasses");
    type->hash = HashName(type->name);
    type->flags |= kSymFlagInterface;
    // The table is indexed by the name's hash, so the hash must be set before the type is stored.
    unit->symTab[type->hash] = type;

    compOptions.rttiDefaults = 0xFFF;
    EXPECT_TRUE(Apply("{$RTTI EXPLICIT METHODS([2]) FIELDS([])}").empty());
    // Visibility v, from 0 to 3, owns three bits: 3v for fields, 3v+1 for methods and 3v+2 for
    // properties. Starting from 0xFFF, FIELDS([]) clears its four bits, METHODS([2]) leaves only
    // bit 7 (0x80), and the properties, which are not named, keep bits 2, 5, 8 and 11 (0x924).
    // EXPLICIT sets the top bit.
    EXPECT_EQ(compOptions.rttiDefaults, 0x80000000u | 0x924u | 0x80u);
    EXPECT_TRUE(Apply("{$RTTI INHERIT\n PROPERTIES([0..3])}").empty());
    // INHERIT clears the top bit again. PROPERTIES([0..3]) gives the same 0x924, and the methods
    // keep the 0x80 from the directive before.
    EXPECT_EQ(compOptions.rttiDefaults, 0x924u | 0x80u);

    const char* invalid[] = {"{$RTTI}", "{$RTTI EXPLICIT FIELDS([]) FIELDS([])}", "{$RTTI EXPLICIT METHODS [1]}",
                             "{$RTTI INHERIT EVENTS([1])}"};
    for (const char* text : invalid) {
        EXPECT_EQ(Apply(text), Texts{"E1030 Invalid compiler directive: 'RTTI'"}) << text;
        // A refused directive changes nothing, even where a valid part such as FIELDS([]) came
        // before the mistake; EXPLICIT would otherwise have set the top bit.
        EXPECT_EQ(compOptions.rttiDefaults, 0x924u | 0x80u) << text;
    }
    // The directive is invalid too, but one error per line is shown.
    EXPECT_EQ(Apply("{$RTTI EXPLICIT METHODS(3)}"),
              Texts{"E2572 RTTI visibility set constant expression of type System.TVisibilityClasses expected"});
    EXPECT_EQ(compOptions.rttiDefaults, 0x924u | 0x80u);

    symtabState.curScope = nullptr;
    EXPECT_EQ(Apply("{$RTTI INHERIT}").front(),
              "E2609 RTTI directive must be used after PROGRAM, UNIT or LIBRARY header");
}

TEST_F(DirectiveTest, LineMapsTheNextLine) {
    // Static, so that the hook below can use it without a capture; it therefore has to be emptied
    // before use.
    static std::vector<std::pair<std::int32_t, std::int32_t>> lines;
    lines.clear();
    directiveServices.setSourceLine = [](std::int32_t line, std::int32_t file) { lines.emplace_back(line, file); };
    // "known.pas" is already file 1 of the unit, and path and added stay untouched. A new name
    // gets index 7, a full path and the added mark.
    directiveServices.unitFileIndex = [](const char* name, char* path, int* added) {
        if (std::string(name) == "known.pas") return 1;
        if (std::string(name) == "nowhere.pas") return -1;
        std::strcpy(path, (std::string("/src/") + name).c_str());
        *added = 1;
        return 7;
    };
    scannerState.fileIndex = 0;
    EXPECT_TRUE(Apply("{$LINE 40}").empty());
    Apply("{$LINE 10 known.pas}");
    EXPECT_EQ(Apply("{$LINE 'gen.pas'}"), Texts{"E1030 Invalid compiler directive: 'LINE'"});
    messages.messages.clear();
    stringSource = "{$LINE 5 'gen.pas'}";
    Protected([&] {
        OpenString(stringSource.data());
        Scan();
        // A file new to the unit names the following lines.
        EXPECT_STREQ(scannerState.fileName, "/src/gen.pas");
    });
    // The recorded number is one less than the one given, because it is the line after the
    // directive that bears it: 40 is recorded as 39. Without a file name the current index 0 is
    // kept, and the refused {$LINE 'gen.pas'} records nothing.
    EXPECT_EQ(lines, (std::vector<std::pair<std::int32_t, std::int32_t>>{{39, 0}, {9, 1}, {4, 7}}));
}

TEST_F(DirectiveTest, HeaderGeneratorNamesAreRecordedForTheUnit) {
    OpenUnit();
    // Each directive makes one request under its first name; the strings after it add none, and a
    // dotted name is kept whole.
    EXPECT_TRUE(Apply("{$EXTERNALSYM TFoo 'a' 'b'}{$NOINCLUDE Sys.Types}{$OBJTYPENAME TBar 'x'}").empty());
    std::vector<std::pair<std::string, int>> requests;
    for (SpecialSymRequest* r = symtabState.specialRequests; r; r = r->next) requests.emplace_back(r->name, r->kind);
    // Sorted so that the check does not depend on the order in which the list is linked.
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::pair<std::string, int>>{{"Sys.Types", 16}, {"TBar", 32}, {"TFoo", 4}}));
    // TearDown does not reset this list, so it is detached here.
    symtabState.specialRequests = nullptr;
}

TEST_F(DirectiveTest, ArgumentReaders) {
    OpenUnit();
    char name[260];
    char text[] = " *.res rest";
    // The '*' is replaced by the name of the current unit, and the returned pointer stands just
    // behind the file name.
    char* p = GetFileName(text, name);
    EXPECT_STREQ(name, "Pkg.res");
    EXPECT_STREQ(p, " rest");
    std::string longName(400, 'n');
    GetFileName(longName.data(), name);
    // A name of 400 characters is cut to 259, which with the terminator fills the 260-byte buffer.
    EXPECT_EQ(std::strlen(name), 259u);

    char params[] = " 12 'two' $1F 3.5 file.obj}";
    DirectiveParam records[5];
    int count = 0;
    // Each format letter reads one argument into the next record. An r also accepts an integer, so
    // $1F arrives as 31.0, and reading stops at the closing brace.
    p = GetDirectiveParams(true, params, "iprrf", records, &count);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(records[0].integer, 12);
    EXPECT_STREQ(records[1].text, "two");
    EXPECT_EQ(records[2].real, 31.0L);
    EXPECT_EQ(records[3].real, 3.5L);
    EXPECT_STREQ(records[4].text, "file.obj");
    EXPECT_EQ(*p, '}');
    char stops[] = " 'text' 5}";
    // Reading ends at the first argument that does not fit its letter, so the 5 behind 'text' is
    // not reached and the count is 0.
    GetDirectiveParams(true, stops, "ii", records, &count);
    EXPECT_EQ(count, 0);
    int trap = Protected([&] { GetDirectiveParams(true, stops, "x", records, &count); });
    EXPECT_NE(trap, 0);
    // A letter that is no format is an internal error. It is the only error text here, so the
    // reads before it reported nothing.
    EXPECT_EQ(Errors(), Texts{"F2084 Internal Error: S3962"});
}

}  // namespace
