// Case label ranges: merging of adjacent ranges of one branch, duplicates, the order the
// statement keeps, and the labels read from source with their bounds checks and the split of
// ranges that wrap in 32 bits.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "case_labels.h"
#include "diagnostics.h"
#include "expression_parser_fixture.h"
#include "memory.h"
#include "scanner.h"
#include "scanner_state.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CaseLabelsTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        for (CaseBranch& b : branches) b = CaseBranch{nullptr, nullptr};
    }
    // "low..high/branch" for each range of the ascending list, the branch as a letter.
    std::string Ranges(CaseLabel* ascending) const {
        std::string out;
        for (CaseLabel* l = ascending; l; l = l->next) {
            if (!out.empty()) out += " ";
            out += std::to_string(l->low) + ".." + std::to_string(l->high) + "/" +
                   static_cast<char>('A' + (l->branch - branches));
        }
        return out;
    }
    // Reads the label lists of successive branches A, B, ... from texts; the token after each
    // list must be the one named.
    std::string Read(TypeRecord* rangeType, const std::vector<std::string>& texts) {
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        CaseLabel* list = nullptr;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(Protected([&] {
                          Open(texts[i] + " x");
                          CaseLabelList(rangeType, &branches[i], &list);
                      }),
                      0)
                << texts[i];
            EXPECT_EQ(::token.code, tIdent) << texts[i];
        }
        return Ranges(ReverseLabelList(list));
    }

    CaseBranch branches[3];
};

struct RangeEntry {
    int low;
    int high;
    int branch;
};

// Ranges entered in any order come out ascending, with neighbours of one branch joined whichever
// side the new range touches, and never joined across branches or across a gap.
TEST_F(CaseLabelsTest, AdjacentRangesOfOneBranchMerge) {
    struct Case {
        std::vector<RangeEntry> entries;
        const char* ranges;
    };
    const Case cases[] = {
        {{{1, 3, 0}, {4, 6, 0}}, "1..6/A"},
        {{{4, 6, 0}, {1, 3, 0}}, "1..6/A"},
        // Fills the gap between two ranges of its branch: all three become one.
        {{{1, 3, 0}, {7, 9, 0}, {4, 6, 0}}, "1..9/A"},
        {{{7, 9, 0}, {1, 3, 0}, {4, 6, 0}}, "1..9/A"},
        {{{1, 3, 0}, {4, 6, 1}}, "1..3/A 4..6/B"},
        {{{1, 3, 0}, {7, 9, 1}, {4, 6, 0}}, "1..6/A 7..9/B"},
        {{{1, 3, 1}, {7, 9, 0}, {4, 6, 0}}, "1..3/B 4..9/A"},
        {{{1, 3, 0}, {5, 6, 0}}, "1..3/A 5..6/A"},
        {{{9, 9, 0}, {1, 1, 1}, {5, 5, 2}}, "1..1/B 5..5/C 9..9/A"},
        // The ends of the 32-bit range neither wrap nor join.
        {{{INT32_MIN, INT32_MIN, 0}, {INT32_MAX, INT32_MAX, 0}}, "-2147483648..-2147483648/A 2147483647..2147483647/A"},
        {{{INT32_MAX - 1, INT32_MAX - 1, 0}, {INT32_MAX, INT32_MAX, 0}}, "2147483646..2147483647/A"},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        CaseLabel* list = nullptr;
        for (const RangeEntry& e : c.entries) AddCaseLabelRange(e.low, e.high, &branches[e.branch], &list);
        EXPECT_EQ(Ranges(ReverseLabelList(list)), c.ranges) << c.ranges;
        EXPECT_THAT(Texts(), IsEmpty()) << c.ranges;
    }
}

// Any overlap with a range already entered, in the same or another branch, is reported and the
// new range dropped.
TEST_F(CaseLabelsTest, OverlapsAreDuplicates) {
    struct Case {
        RangeEntry entry;
        const char* ranges;
    };
    const Case cases[] = {
        {{5, 5, 1}, "1..1/A 5..5/A 10..20/A"},   {{1, 1, 0}, "1..1/A 5..5/A 10..20/A"},
        {{0, 1, 1}, "1..1/A 5..5/A 10..20/A"},   {{15, 25, 1}, "1..1/A 5..5/A 10..20/A"},
        {{2, 30, 1}, "1..1/A 5..5/A 10..20/A"},  {{20, 20, 0}, "1..1/A 5..5/A 10..20/A"},
        {{12, 13, 0}, "1..1/A 5..5/A 10..20/A"},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        CaseLabel* list = nullptr;
        AddCaseLabelRange(10, 20, &branches[0], &list);
        AddCaseLabelRange(1, 1, &branches[0], &list);
        AddCaseLabelRange(5, 5, &branches[0], &list);
        AddCaseLabelRange(c.entry.low, c.entry.high, &branches[c.entry.branch], &list);
        EXPECT_EQ(Ranges(ReverseLabelList(list)), c.ranges) << c.entry.low << ".." << c.entry.high;
        EXPECT_THAT(Texts(), ElementsAre("E2030 Duplicate case label")) << c.entry.low << ".." << c.entry.high;
    }
}

// Labels read from source: constants of the selector's kind checked at their full value against its
// range, reversed bounds kept at the low one, and Cardinal ranges split where they wrap in 32 bits.
TEST_F(CaseLabelsTest, LabelsReadFromSource) {
    TypeRecord* integer = Std(kStdInteger);
    TypeRecord* cardinal = Std(kStdCardinal);
    TypeRecord* byte = Std(kStdByte);
    TypeRecord* ansiChar = Std(kStdAnsiChar);
    struct Case {
        TypeRecord* rangeType;
        std::vector<std::string> branches;
        const char* ranges;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {integer, {"1..3, 4..6:"}, "1..6/A", {}},
        {integer, {"4..6, 1..3:"}, "1..6/A", {}},
        {ansiChar, {"'a'..'z', 'A'..'Z':"}, "65..90/A 97..122/A", {}},
        {integer, {"1:", "1:"}, "1..1/A", {"E2030 Duplicate case label"}},
        {integer, {"1, 2:", "3:", "4:"}, "1..2/A 3..3/B 4..4/C", {}},
        {integer, {"5..3:"}, "5..5/A", {"E2011 Low bound exceeds high bound"}},
        {byte, {"1, 300:"}, "1..1/A 300..300/A", {"W1018 Case label outside of range of case expression"}},
        {byte, {"250..300:"}, "250..300/A", {"W1018 Case label outside of range of case expression"}},
        {cardinal, {"2147483000..2147484000:"}, "-2147483648..-2147483296/A 2147483000..2147483647/A", {}},
        // A label of another type is reported and still entered at its value.
        {integer, {"'a':"}, "97..97/A", {"E2010 Incompatible types: 'Integer' and 'Char'"}},
        // A stray token ends the list at ":".
        {integer, {"1 then:"}, "1..1/A", {"E2029 ':' expected but \'THEN\' found"}},
    };
    for (const Case& c : cases) {
        std::string ranges = Read(c.rangeType, c.branches);
        EXPECT_EQ(ranges, c.ranges) << c.branches[0];
        EXPECT_EQ(Texts(), c.messages) << c.branches[0];
    }
}

// Without an else part the ranges of empty branches go; a constant selector finds its branch by a
// signed comparison, and a value in no range finds none.
TEST_F(CaseLabelsTest, EmptyBranchesAndConstantSelectors) {
    Node* empty = EmptyStatement();
    Node* call = MakeStatement(kNodeStmtList, nullptr, nullptr);
    branches[0].stmt = call;
    branches[1].stmt = empty;
    branches[2].stmt = call;
    CaseLabel* list = nullptr;
    AddCaseLabelRange(INT32_MIN, -1, &branches[0], &list);
    AddCaseLabelRange(1, 1, &branches[0], &list);
    AddCaseLabelRange(2, 2, &branches[1], &list);
    AddCaseLabelRange(3, 3, &branches[2], &list);
    AddCaseLabelRange(7, 9, &branches[1], &list);
    list = ReverseLabelList(list);

    struct Case {
        std::int32_t value;
        int branch;  // -1: none
    };
    const Case cases[] = {{INT32_MIN, 0}, {-5, 0}, {0, -1}, {1, 0}, {2, 1}, {3, 2}, {8, 1}, {10, -1}, {INT32_MAX, -1}};
    for (const Case& c : cases) {
        CaseBranch* found = CaseBranchForValue(list, c.value);
        EXPECT_EQ(found ? static_cast<int>(found - branches) : -1, c.branch) << c.value;
    }

    DropEmptyBranchLabels(&list);
    EXPECT_EQ(Ranges(list), "-2147483648..-1/A 1..1/A 3..3/C");
    EXPECT_EQ(CaseBranchForValue(list, 2), nullptr);
}

}  // namespace
