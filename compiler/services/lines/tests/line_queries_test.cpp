// Source positions mapped to code over the fixture's line tables: the code of one line (none for a
// comment, no address for a unit of a package that is not redirected), the addresses of a line of
// an include file in every unit that takes it in, and the lines with code of a file.

#include <gtest/gtest.h>

#include <vector>

#include "browser_source_lines.h"
#include "library_hooks.h"
#include "line_queries.h"
#include "line_table_fixture.h"
#include "source_position_lists.h"

namespace {

using QueryAddress = dbeval32::ADDRESS;

std::vector<QueryAddress> lineCodesSeen;
std::vector<unsigned> srcLinesSeen;
int lineAnswersLeft = 0;  // callback answers of 1 before the 0s; -1 always 1

// 1 while answers are left (or always, with -1 left), then 0 from there on.
int NextLineAnswer() {
    if (lineAnswersLeft < 0) return 1;
    if (lineAnswersLeft == 0) return 0;
    --lineAnswersLeft;
    return 1;
}

int TakeLineCodeAddress(QueryAddress address) {
    lineCodesSeen.push_back(address);
    return NextLineAnswer();
}
int TakeReportedLine(unsigned line) {
    srcLinesSeen.push_back(line);
    return NextLineAnswer();
}

class LineQueriesTest : public LineTableTest {
protected:
    void SetUp() override {
        LineTableTest::SetUp();
        lineCodesSeen.clear();
        srcLinesSeen.clear();
        lineAnswersLeft = -1;
    }
};

TEST_F(LineQueriesTest, FindLineCodeTellsCodeFromCommentsAndPackageUnits) {
    struct Case {
        CodePos pos;
        std::uint32_t unitPFlags;
        int answer;
        QueryAddress address;
    };
    const Case cases[] = {
        {{1, 10, 3}, kUnitInPackage, 2, 0x400100},  // first line of a1
        {{1, 13, 3}, kUnitInPackage, 2, 0x400114},
        {{2, 2, 3}, kUnitInPackage, 2, 0x400200},  // the include, in A
        {{4, 1, 3}, kUnitInPackage, 2, 0x500040},
        {{1, 12, 3}, kUnitInPackage, 0, 0},  // a comment: the nearest record is line 13's
        {{1, 20, 3}, kUnitInPackage, 0, 0},  // no record from here on
        {{1, 17, 3}, kUnitInPackage, 1, 0},  // a routine no code block holds
        {{5, 2, 3}, kUnitInPackage, 1, 0},   // a package unit whose imports are not redirected
        {{5, 2, 3}, kUnitInPackage | kUnitImportsRedirected, 2, 0x600010},
        {{5, 2, 3}, 0, 2, 0x600010},
        {{1, 9, 3}, kUnitInPackage, 0, 0},  // before the unit's first run of the file
        {{0, 10, 3}, kUnitInPackage, 0, 0},
        {{6, 10, 3}, kUnitInPackage, 0, 0},  // one past the table
        {{1, 10, 4}, kUnitInPackage, 0, 0},  // another symbol table's entry 1 is B's include
    };
    for (const Case& c : cases) {
        unitP->flags = c.unitPFlags;
        QueryAddress address = 0;
        EXPECT_EQ(FindLineCode(c.pos, &address), c.answer) << c.pos.file_index << ":" << c.pos.line_no;
        if (c.answer == 2) {
            EXPECT_EQ(address, c.address) << c.pos.file_index << ":" << c.pos.line_no;
        }
    }
}

TEST_F(LineQueriesTest, IncludeLineHasCodeInEveryUnitThatTakesItIn) {
    EXPECT_EQ(FindLineCodes(CodePos{2, 2, 3}, TakeLineCodeAddress), 2);
    EXPECT_EQ(lineCodesSeen, (std::vector<QueryAddress>{0x400200, 0x500044}));
    // The chain starts at the entry named: B's own entry leads to B alone.
    lineCodesSeen.clear();
    EXPECT_EQ(FindLineCodes(CodePos{3, 2, 3}, TakeLineCodeAddress), 1);
    EXPECT_EQ(lineCodesSeen, (std::vector<QueryAddress>{0x500044}));
    // Counting without a callback; a line without code; positions naming no entry.
    EXPECT_EQ(FindLineCodes(CodePos{2, 3, 3}, nullptr), 1);
    lineCodesSeen.clear();
    for (CodePos none : {CodePos{2, 1, 3}, CodePos{0, 2, 3}, CodePos{6, 2, 3}, CodePos{2, 2, 7}})
        EXPECT_EQ(FindLineCodes(none, TakeLineCodeAddress), 0) << none.file_index << ":" << none.line_no;
    EXPECT_TRUE(lineCodesSeen.empty());
}

TEST_F(LineQueriesTest, StoppingCallbackEndsOnlyThatUnitsScan) {
    lineAnswersLeft = 0;
    EXPECT_EQ(FindLineCodes(CodePos{2, 2, 3}, TakeLineCodeAddress), 2);
    EXPECT_EQ(lineCodesSeen, (std::vector<QueryAddress>{0x400200, 0x500044}));
}

TEST_F(LineQueriesTest, LongEntryChainsAreFollowedToTheirEnd) {
    // Six entries: past the lists' first room for five.
    EXPECT_EQ(FindLineCodes(CodePos{1, 2, 4}, TakeLineCodeAddress), 6);
    EXPECT_EQ(lineCodesSeen, std::vector<QueryAddress>(6, 0x500044));
    SourceUnitList units{};
    SourcePosToUnitList(CodePos{1, 2, 4}, &units);
    EXPECT_EQ(units.count, 6);
    ZapUnitList(&units);
    // A chain that comes back to its start ends after the table's length.
    sixFold[5].next = 1;
    lineCodesSeen.clear();
    EXPECT_EQ(FindLineCodes(CodePos{1, 2, 4}, TakeLineCodeAddress), 6);
}

TEST_F(LineQueriesTest, SourceLinesOfAFileFromThePositionOn) {
    struct Case {
        CodePos pos;
        std::vector<unsigned> srcLinesSeen;
    };
    const Case cases[] = {
        {{1, 10, 3}, {10, 11, 13, 16, 17}},  // the include's records are another file's
        {{1, 13, 3}, {13, 16, 17}},
        {{1, 12, 3}, {13, 16, 17}},
        // The include in A from its flat line 6, then in B from the same flat line.
        {{2, 1, 3}, {2, 3, 2}},
        {{1, 9, 3}, {}},  // no run holds the line
        {{0, 10, 3}, {}},
        {{6, 10, 3}, {}},
    };
    for (const Case& c : cases) {
        srcLinesSeen.clear();
        EXPECT_EQ(GetSrcLines(c.pos, TakeReportedLine), static_cast<int>(c.srcLinesSeen.size())) << c.pos.line_no;
        EXPECT_EQ(srcLinesSeen, c.srcLinesSeen) << c.pos.file_index << ":" << c.pos.line_no;
    }
    // An answer of 0 ends the whole query, not only one unit's scan.
    srcLinesSeen.clear();
    lineAnswersLeft = 1;
    EXPECT_EQ(GetSrcLines(CodePos{2, 1, 3}, TakeReportedLine), 2);
    EXPECT_EQ(srcLinesSeen, (std::vector<unsigned>{2, 3}));
}

// The browser finds a name at a source position in the routine whose lines hold it: the routine of
// the line's record, or of the nearest line with code after it (a comment, a declaration).
TEST_F(LineQueriesTest, TheBrowserTakesTheRoutineOfALineFromTheLineTables) {
    BrowserLineServices saved = browserLineServices;
    InstallLibraryHooks();
    ASSERT_NE(browserLineServices.routineAtLine, nullptr);
    struct Case {
        UnitRecord** unit;
        std::uint32_t flatLine;
        Symbol** routine;  // null: none
    };
    const Case cases[] = {
        {&unitA, 1, &a1}, {&unitA, 3, &a1},  // a comment between two of a1's lines
        {&unitA, 5, &a2}, {&unitA, 8, &a2},     {&unitA, 10, &mainBlock},
        {&unitB, 6, &b},  {&unitA, 0, nullptr}, {&unitA, 12, nullptr},  // no line with code from there on
    };
    for (const Case& c : cases) {
        Symbol* found = browserLineServices.routineAtLine(*c.unit, c.flatLine);
        EXPECT_EQ(found, c.routine ? *c.routine : nullptr) << c.flatLine;
    }
    browserLineServices = saved;
}

}  // namespace
