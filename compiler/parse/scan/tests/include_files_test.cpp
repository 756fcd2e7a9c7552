// Include files and in-memory texts: line correspondence across them, the conditional state
// they share with the includer, and the includes that are refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_insight.h"
#include "conditional_symbols.h"
#include "dir_search.h"
#include "include_files.h"
#include "line_correspondence.h"
#include "options.h"
#include "parse_fixture.h"
#include "scanner.h"
#include "scanner_services.h"
#include "source_reader.h"

namespace {

// Scans main files that pull in other files or in-memory texts, and checks which tokens come out
// and which file and line each belongs to. Sources live in the fixture's host, which also counts
// open handles. Two recording hooks collect the line stretches and the files attached to the unit
// while ScanMain or a test's own Protected block runs the scanner. Physical lines count on through
// the includes, whereas source lines belong to the file being read, and most line checks compare
// the two. Conditional symbols are shared between includer and include, while conditionals must
// close in the file that opened them.
struct CorrEntry {
    std::int32_t srcLineBase, count, fileIndex;
    bool operator==(const CorrEntry&) const = default;
};

// Where an identifier was read: the file and its line there, and the physical line.
struct Placed {
    std::string name;
    std::string file;
    std::int32_t sourceLine;
    std::int32_t line;
    bool operator==(const Placed&) const = default;
};

// Filled by hooks that capture nothing, hence outside the fixture; SetUp empties both lists before
// each test.
std::vector<CorrEntry> corrEntries;
std::vector<std::string> attached;

class IncludeTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        corrEntries.clear();
        attached.clear();
        scannerServices.genCorrEntry = [](std::int32_t base, std::int32_t count, std::int32_t file) {
            corrEntries.push_back({base, count, file});
        };
        // The main source is file 0 of the unit; includes follow.
        scannerServices.attachDepFile2 = [](int kind, int found, const char* name, const char*) {
            EXPECT_EQ(kind, 0);
            EXPECT_EQ(found, 1);
            attached.push_back(name);
            // The size after the push serves as the file index, so the first include is 1 and 0
            // stays with the main source.
            return static_cast<std::int32_t>(attached.size());
        };
        savedOptions = compOptions;
    }
    void TearDown() override {
        // The options go back before the base class tears down, since some tests switch
        // compileMode.
        compOptions = savedOptions;
        ScannerTest::TearDown();
    }

    // Scans the main file to its end; returns the trap's result.
    int ScanMain(std::vector<Placed>* placed = nullptr, const std::string& name = "C:\\src\\main.pas") {
        return Protected([&] {
            OpenSource(name.c_str());
            // The end of an include does not show up as tEndOfFile; scanning carries on in the
            // includer, so this loop ends with the main file.
            for (Scan(); token.code != tEndOfFile; Scan())
                if (placed && token.code == tIdent)
                    placed->push_back({token.text, scannerState.fileName, CurrentSourceLine(), scannerState.line});
        });
    }
    std::vector<std::string> Names(const std::string& mainText) {
        host.Add("C:\\src\\main.pas", mainText);
        std::vector<Placed> placed;
        // A fatal error would end the scan early and leave the list short, so a clean finish is
        // checked too.
        EXPECT_EQ(ScanMain(&placed), 0);
        std::vector<std::string> names;
        for (const Placed& p : placed) names.push_back(p.name);
        return names;
    }

    OptionsRecord savedOptions;
};

using Names_ = std::vector<std::string>;

TEST_F(IncludeTest, LinesOfAnIncludeMapToTheIncludedFile) {
    host.Add("C:\\src\\main.pas", "m1\nm2\nm3\nm4\n{$I inc.inc} m5\nm6\nm7\nm8\nm9\nm10\n");
    host.Add("C:\\src\\inc.inc", "i1\ni2\ni3\n");
    std::vector<Placed> placed;
    ASSERT_EQ(ScanMain(&placed), 0);
    const std::string m = "C:\\src\\main.pas", i = "C:\\src\\inc.inc";
    std::vector<Placed> expected = {
        {"m1", m, 1, 1},  {"m2", m, 2, 2},  {"m3", m, 3, 3},    {"m4", m, 4, 4}, {"i1", i, 1, 5},
        {"i2", i, 2, 6},  {"i3", i, 3, 7},  {"m5", m, 5, 8},    {"m6", m, 6, 9}, {"m7", m, 7, 10},
        {"m8", m, 8, 11}, {"m9", m, 9, 12}, {"m10", m, 10, 13},
    };
    EXPECT_EQ(placed, expected);
    // Physical lines 1-4 are main lines 1-4, 5-7 the include's 1-3, and 8 on main lines 5 on
    // (the last stretch runs to the line counter after the end of the source).
    ASSERT_EQ(corrEntries.size(), 3u);
    EXPECT_EQ(corrEntries[0], (CorrEntry{1, 4, 0}));
    EXPECT_EQ(corrEntries[1], (CorrEntry{1, 3, 1}));
    EXPECT_EQ(corrEntries[2].srcLineBase, 5);
    EXPECT_EQ(corrEntries[2].fileIndex, 0);
    EXPECT_EQ(attached, Names_{"inc.inc"});
    EXPECT_TRUE(Errors().empty());
}

TEST_F(IncludeTest, NestedIncludesResumeEachIncluder) {
    host.Add("C:\\src\\a.inc", "a1 {$INCLUDE b.inc} a2\n");
    // Even without a line end, b2 stays a token of its own and a2 follows it after the return.
    host.Add("C:\\src\\b.inc", "b1\nb2");  // no line end at the end
    host.Add("C:\\src\\c.pas", "c1");
    // In the (*$ form the name ends at the closing *), so "c*)" asks for c, which becomes c.pas.
    EXPECT_EQ(Names("x {$I a.inc} y (*$I c*) z"), (Names_{"x", "a1", "b1", "b2", "a2", "y", "c1", "z"}));
    EXPECT_EQ(scannerState.outer, nullptr);
    EXPECT_EQ(attached, (Names_{"a.inc", "b.inc", "c.pas"}));
}

TEST_F(IncludeTest, IncludeDirectiveForms) {
    struct Case {
        const char* text;
        Names_ names;
    };
    // Each file holds a different word, so the names read tell which file was opened.
    host.Add("C:\\src\\inc.inc", "inc");
    host.Add("C:\\src\\inc.pas", "pas");
    host.Add("C:\\src\\my file.inc", "spaced");
    // Words after the file name are conditional symbols, and one defined symbol is enough to open
    // it; "yes" matches the defined "Yes", as case does not count.
    const Case cases[] = {
        {"{$I inc.inc} x", {"inc", "x"}},
        {"{$I inc} x", {"pas", "x"}},  // default extension .pas
        {"{$include inc.inc} x", {"inc", "x"}},
        {"{$I 'my file.inc'} x", {"spaced", "x"}},
        {"{$I inc.inc NOTDEF} x", {"x"}},
        {"{$DEFINE Yes}{$I inc.inc NOTDEF yes} x", {"inc", "x"}},
        // Not opened in skipped text.
        {"{$IFDEF NOTDEF}{$I missing.inc}{$ENDIF} x", {"x"}},
    };
    for (const Case& c : cases) {
        // Drops the symbol that an earlier row defined, which would otherwise carry over into the
        // next.
        FreeDefines();
        EXPECT_EQ(Names(c.text), c.names) << c.text;
        EXPECT_TRUE(Errors().empty()) << c.text;
        ScannerCleanup();
    }
}

TEST_F(IncludeTest, SymbolsDefinedInAnIncludeStayDefined) {
    // The include changes the includer's own symbols in both directions: its $DEFINE is seen after
    // the return, and its $UNDEF removes a symbol set in the main file, so only a is read.
    host.Add("C:\\src\\defs.inc", "{$DEFINE FromInclude}{$UNDEF FromMain}");
    EXPECT_EQ(Names("{$DEFINE FromMain}{$I defs.inc}{$IFDEF FROMINCLUDE} a {$ENDIF}{$IFDEF FromMain} b {$ENDIF}"),
              Names_{"a"});
}

TEST_F(IncludeTest, ConditionalsSpanningAnIncludeAreBalanced) {
    // A conditional open in the includer stays open through the include and closes after it.
    host.Add("C:\\src\\inc.inc", "{$IFDEF X} hidden {$ELSE} shown {$ENDIF}");
    EXPECT_EQ(Names("{$IFNDEF X} a {$I inc.inc} b {$ENDIF} c"), (Names_{"a", "shown", "b", "c"}));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(scannerState.ifDepth, 0);
}

TEST_F(IncludeTest, ConditionalLeftOpenInAnIncludeEndsTheCompile) {
    host.Add("C:\\src\\main.pas", "{$IFNDEF X}\n{$I inc.inc}\n{$ENDIF}\n");
    host.Add("C:\\src\\inc.inc", "a\n{$IFNDEF Y}\nb\n{$IFDEF Z}\nc\n");
    EXPECT_NE(ScanMain(), 0);
    ASSERT_EQ(messages.messages.size(), 2u);
    // The inner one first, as an error, then the outer one of the include, fatal; both at the
    // lines of their directives in the include.
    EXPECT_EQ(messages.messages[0].text, "E2280 Unterminated conditional directive");
    EXPECT_EQ(messages.messages[0].fileName, "C:\\src\\inc.inc");
    EXPECT_EQ(messages.messages[0].line, 4);
    EXPECT_EQ(messages.messages[1].text, "E2280 Unterminated conditional directive");
    EXPECT_EQ(messages.messages[1].kind, kFatal);
    EXPECT_NE(messages.messages[0].kind, kFatal);
    EXPECT_EQ(messages.messages[1].line, 2);
}

TEST_F(IncludeTest, RecursiveIncludesAreRefused) {
    struct Case {
        const char* includer;  // the text of main.pas
        const char* other;     // the text of other.inc
    };
    const Case cases[] = {
        {"{$I main.pas}", ""},
        {"{$I MAIN.PAS}", ""},  // another spelling of the same file
        {"{$I other.inc}", "{$I main.pas}"},
        {"{$I other.inc}", "{$I Other.Inc}"},
    };
    for (const Case& c : cases) {
        host.Add("C:\\src\\main.pas", c.includer);
        host.Add("C:\\src\\other.inc", c.other);
        // The host gets both spellings, so the file can be found under either one and the refusal
        // has to come from comparing the paths without regard to case.
        host.Add("C:\\src\\MAIN.PAS", c.includer);
        host.Add("C:\\src\\Other.Inc", c.other);
        messages.messages.clear();
        // Each row reports the same kind of error near the same line; without clearing the cache
        // and the last line number, a later row could lose its message.
        ClearMultipleMessageSupressionCache();
        lastLineNum = 0;
        EXPECT_NE(ScanMain(), 0) << c.includer << " / " << c.other;
        ASSERT_EQ(messages.messages.size(), 1u) << c.includer << " / " << c.other;
        // Finding the text at position 0 makes this a prefix test, since the rows differ in the
        // file name that follows.
        EXPECT_EQ(messages.messages[0].text.rfind("E2245 Recursive include file C:\\src\\", 0), 0u)
            << messages.messages[0].text;
        EXPECT_EQ(messages.messages[0].kind, kFatal);
        ScannerCleanup();
    }
}

TEST_F(IncludeTest, MissingIncludeFileIsFatal) {
    // The error is fatal at the directive, so the scan does not get as far as b.
    host.Add("C:\\src\\main.pas", "a {$I absent.inc} b");
    EXPECT_NE(ScanMain(), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"F1026 File not found: 'absent.inc'"});
}

TEST_F(IncludeTest, IncludeFilesAreSearchedAlongTheIncludeList) {
    host.Add("C:\\lib\\shared.inc", "shared");
    // Directories are separated by semicolons and tried in turn; the first one holds no such file.
    NewDirs(3, "C:\\elsewhere;C:\\lib");
    EXPECT_EQ(Names("{$I shared.inc} x"), (Names_{"shared", "x"}));
    char path[260];
    EXPECT_EQ(SearchFile(3, "shared.inc", path), 1);
    EXPECT_STREQ(path, "C:\\lib\\shared.inc");
    // Each kind has its own list, so a directory added for kind 3 is not searched for kind 2.
    EXPECT_EQ(SearchFile(2, "shared.inc", path), 0);  // not an object-file directory
}

TEST_F(IncludeTest, FindErrorModeRecordsNoFile) {
    compOptions.compileMode = 2;
    host.Add("C:\\src\\inc.inc", "i");
    host.Add("C:\\src\\main.pas", "{$I inc.inc}\nm");
    ASSERT_EQ(ScanMain(), 0);
    // The hook that hands out file indexes is not called in this mode, which is why the line entry
    // below carries -1.
    EXPECT_TRUE(attached.empty());
    ASSERT_GE(corrEntries.size(), 2u);
    EXPECT_EQ(corrEntries[1].fileIndex, -1);
}

TEST_F(IncludeTest, IncludeRestoresTheIncludersCodePage) {
    // The include is UTF-8 by its byte-order mark; the includer is read in its own page after it.
    host.Add("C:\\src\\utf8.inc",
             "\xEF\xBB\xBF"
             "x");
    host.Add("C:\\src\\main.pas", "{$I utf8.inc} y");
    std::uint32_t before = 0;
    int trap = Protected([&] {
        OpenSource("C:\\src\\main.pas");
        // Read from the open main file, so the check after the include does not depend on which
        // default page is set.
        before = scannerState.codePage;
        Scan();
        // 65001 is UTF-8, in force while the include's token is current.
        EXPECT_EQ(scannerState.codePage, 65001u);
        Scan();
        EXPECT_STREQ(token.text, "y");
        // y lies behind the include, so the includer's page must be back by the time it is read.
        EXPECT_EQ(scannerState.codePage, before);
    });
    EXPECT_EQ(trap, 0);
}

TEST_F(IncludeTest, IncludedTextIsReadBeforeTheCurrentTokenAgain) {
    host.Add("C:\\src\\main.pas", "a\nb c\n");
    std::vector<std::string> names;
    std::vector<std::int32_t> files;
    // Declared outside the protected block so that the pointer stays valid for the whole scan.
    const char* text = "t1\nt2";
    int trap = Protected([&] {
        OpenSource("C:\\src\\main.pas");
        // An index unlike any default shows that the text's tokens keep the index of the file they
        // are put into.
        scannerState.fileIndex = 7;
        Scan();
        Scan();  // b, on line 2
        // b is already the current token here. It is pushed back behind the text, which gives t1,
        // t2, b, c, with b read a second time.
        OpenIncludeString(text);
        for (Scan(); token.code != tEndOfFile; Scan()) {
            names.push_back(token.text);
            files.push_back(scannerState.fileIndex);
        }
    });
    EXPECT_EQ(trap, 0);
    EXPECT_EQ(names, (Names_{"t1", "t2", "b", "c"}));
    EXPECT_EQ(files, (std::vector<std::int32_t>{7, 7, 7, 7}));
    // Main line 1, the text's two lines (as lines of the current file), then main line 2 on.
    ASSERT_GE(corrEntries.size(), 3u);
    EXPECT_EQ(corrEntries[0], (CorrEntry{1, 1, 7}));
    EXPECT_EQ(corrEntries[1], (CorrEntry{1, 1, 7}));
    EXPECT_EQ(corrEntries[2].srcLineBase, 2);
}

TEST_F(IncludeTest, InsightPointFoundInAndAfterAnInclude) {
    struct Case {
        const char* mainText;
        const char* includeText;
        const char* insightFile;
        std::vector<TokenCode> codes;
    };
    const Case cases[] = {
        // On main line 2, which the include has moved to physical line 3.
        {"{$I inc.inc}\nfoo bar", "x\ny\n", "C:\\src\\main.pas", {tIdent, tIdent, tIdent, tTamblorPoint, tIdent}},
        // On line 2 of the include, physical line 3.
        {"m\n{$I inc.inc} z",
         "a\nfoo bar\n",
         "C:\\src\\inc.inc",
         {tIdent, tIdent, tIdent, tTamblorPoint, tIdent, tIdent}},
    };
    for (const Case& c : cases) {
        host.Add("C:\\src\\main.pas", c.mainText);
        host.Add("C:\\src\\inc.inc", c.includeText);
        SetTamblor(c.insightFile, 2, 4);
        std::vector<TokenCode> codes;
        EXPECT_EQ(Protected([&] {
                      OpenSource("C:\\src\\main.pas");
                      for (Scan(); token.code != tEndOfFile; Scan()) codes.push_back(token.code);
                  }),
                  0);
        EXPECT_EQ(codes, c.codes) << c.mainText;
        // Closes the sources of this row before the next one sets its own point and files.
        ScannerCleanup();
    }
}

TEST_F(IncludeTest, PopIncludesReturnsToTheMainSource) {
    host.Add("C:\\src\\a.inc", "a {$I b.inc} a2");
    host.Add("C:\\src\\b.inc", "b b2");
    host.Add("C:\\src\\main.pas", "{$I a.inc} m");
    std::vector<std::string> rest;
    EXPECT_EQ(Protected([&] {
                  OpenSource("C:\\src\\main.pas");
                  Scan();
                  Scan();
                  EXPECT_STREQ(token.text, "b");
                  // Called inside b.inc, two levels deep. Both includes are closed with b2 and a2
                  // unread, leaving the one handle of the main file, and scanning goes on behind
                  // its directive with m.
                  PopIncludes();
                  EXPECT_EQ(host.openHandles, 1);
                  for (Scan(); token.code != tEndOfFile; Scan()) rest.push_back(token.text);
              }),
              0);
    EXPECT_EQ(rest, Names_{"m"});
}

TEST_F(IncludeTest, CleanupClosesEveryOpenInclude) {
    host.Add("C:\\src\\a.inc", "a {$I b.inc}");
    host.Add("C:\\src\\b.inc", "b");
    host.Add("C:\\src\\main.pas", "{$I a.inc} m");
    int trap = Protected([&] {
        OpenSource("C:\\src\\main.pas");
        Scan();
        Scan();
        EXPECT_STREQ(token.text, "b");
        // The main file and both nested includes are open at the same time.
        EXPECT_EQ(host.openHandles, 3);
    });
    EXPECT_EQ(trap, 0);
    // The scan stopped inside b.inc, so the cleanup has to close the whole chain itself; no end of
    // file has released any of the three.
    ScannerCleanup();
    EXPECT_EQ(host.openHandles, 0);
    EXPECT_EQ(scannerState.outer, nullptr);
    EXPECT_EQ(scannerState.reader, nullptr);
}

}  // namespace
