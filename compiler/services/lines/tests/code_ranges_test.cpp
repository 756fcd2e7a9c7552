// The code the fixture's units occupy: the sections of the units of a symbol table that hold a
// routine with code, and the lines whose code starts inside a range of addresses.

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "code_ranges.h"
#include "line_table_fixture.h"

namespace {

using QueryAddress = dbeval32::ADDRESS;

struct ReportedLinePos {
    std::uint32_t file, line, block;
    QueryAddress address;
    bool operator==(const ReportedLinePos&) const = default;
};

std::vector<std::pair<QueryAddress, int>> codeRangesSeen;
std::vector<ReportedLinePos> codePosSeen;
int rangeAnswersLeft = -1;  // callback answers of 1 before the 0s; -1 always 1

// 1 while answers are left (or always, with -1 left), then 0 from there on.
int NextRangeAnswer() {
    if (rangeAnswersLeft < 0) return 1;
    if (rangeAnswersLeft == 0) return 0;
    --rangeAnswersLeft;
    return 1;
}

int TakeCodeRange(QueryAddress start, int size) {
    codeRangesSeen.emplace_back(start, size);
    return NextRangeAnswer();
}
int TakeCodePos(CodePos pos, QueryAddress address) {
    codePosSeen.push_back({pos.file_index, pos.line_no, pos.symtab_no, address});
    return NextRangeAnswer();
}

void PrintTo(const ReportedLinePos& r, std::ostream* os) {
    *os << r.file << ":" << r.line << " block " << r.block << " at " << std::hex << r.address;
}

class CodeRangesTest : public LineTableTest {
protected:
    void SetUp() override {
        LineTableTest::SetUp();
        codeRangesSeen.clear();
        codePosSeen.clear();
        rangeAnswersLeft = -1;
    }
};

using CodeRangeList = std::vector<std::pair<QueryAddress, int>>;

TEST_F(CodeRangesTest, SectionsOfUnitsHoldingRoutinesWithCode) {
    // B's second section lies in a block of the table but is empty.
    EXPECT_EQ(GetCodeRanges(3, TakeCodeRange), 4);
    EXPECT_EQ(codeRangesSeen,
              (CodeRangeList{{0x400100, 0x300}, {0x480000, 0x10}, {0x500040, 0x20}, {0x600000, 0x100}}));
    // Another symbol table holds none of them.
    codeRangesSeen.clear();
    EXPECT_EQ(GetCodeRanges(4, TakeCodeRange), 0);
    EXPECT_TRUE(codeRangesSeen.empty());
}

TEST_F(CodeRangesTest, OnlyRoutinesMarkedWithCodeCountForTheirUnit) {
    struct Case {
        std::uint8_t kind;
        std::uint8_t flags;
        bool reported;
    };
    const Case cases[] = {
        {kSymProc, 0x10, true}, {kSymStringPool, 0x10, true}, {kSymProc, 0, false}, {kSymVar, 0x10, false}};
    for (const Case& c : cases) {
        b->kind = c.kind;
        b->flags = c.flags;
        codeRangesSeen.clear();
        GetCodeRanges(3, TakeCodeRange);
        bool found = false;
        for (const auto& r : codeRangesSeen) found = found || r.first == 0x500040;
        EXPECT_EQ(found, c.reported) << int(c.kind) << " " << int(c.flags);
    }
}

TEST_F(CodeRangesTest, CallbackStoppingAtOnceGivesOne) {
    rangeAnswersLeft = 0;
    EXPECT_EQ(GetCodeRanges(3, TakeCodeRange), 1);
    EXPECT_EQ(codeRangesSeen, (CodeRangeList{{0x400100, 0x300}}));
}

TEST_F(CodeRangesTest, LinesStartingInsideARange) {
    // From the middle of line 10 up to the main block: line 10's start lies before the range.
    EXPECT_EQ(GetCodePosRanges(0x400104, 0x1FC, TakeCodePos, 1), 4);
    EXPECT_EQ(codePosSeen, (std::vector<ReportedLinePos>{
                               {1, 11, 0, 0x400108}, {1, 13, 0, 0x400114}, {2, 2, 0, 0x400200}, {2, 3, 0, 0x400206}}));
    // B's lines carry B's code block; an empty or inverted range reports nothing.
    codePosSeen.clear();
    EXPECT_EQ(GetCodePosRanges(0x500000, 0x100, TakeCodePos, 1), 2);
    EXPECT_EQ(codePosSeen, (std::vector<ReportedLinePos>{{4, 1, 2, 0x500040}, {2, 2, 2, 0x500044}}));
    codePosSeen.clear();
    EXPECT_EQ(GetCodePosRanges(0x400100, 0, TakeCodePos, 1), 0);
    EXPECT_EQ(GetCodePosRanges(0x400100, -8, TakeCodePos, 1), 0);
    EXPECT_TRUE(codePosSeen.empty());
}

TEST_F(CodeRangesTest, UnitBodyOfTheMainUnitLeftOutOnRequest) {
    struct Case {
        int includeBody;
        std::uint32_t unitFlags;
        int reported;
    };
    const Case cases[] = {{1, kUnitMain, 1}, {0, kUnitMain, 0}, {0, 0, 1}};
    for (const Case& c : cases) {
        unitA->flags = c.unitFlags;
        codePosSeen.clear();
        EXPECT_EQ(GetCodePosRanges(0x400300, 4, TakeCodePos, c.includeBody), c.reported) << c.includeBody;
        if (c.reported) {
            EXPECT_EQ(codePosSeen, (std::vector<ReportedLinePos>{{1, 16, 0, 0x400300}}));
        }
    }
}

TEST_F(CodeRangesTest, StoppingCallbackEndsOnlyThatSectionsScan) {
    rangeAnswersLeft = 0;
    // A range over every block: A's first section and B's section each report one line.
    EXPECT_EQ(GetCodePosRanges(0x400000, 0x300000, TakeCodePos, 1), 3);
    ASSERT_EQ(codePosSeen.size(), 3u);
    EXPECT_EQ(codePosSeen[0].address, 0x400100u);
    EXPECT_EQ(codePosSeen[1].address, 0x500040u);
    EXPECT_EQ(codePosSeen[2].address, 0x600010u);
}

}  // namespace
