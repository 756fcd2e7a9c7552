// Whole compiles through the code generator's start, run in unicorn: case statements in each of
// their dispatch shapes (compare chain at the selector's width, jump table, bisection, byte table
// in front of an address table, with and without the optimisation switch) choose, for every value
// around each range's ends, the arm a C++ switch over the same labels chooses.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

struct Range {
    std::int32_t low, high;
    int arm;  // 1, 2, ...: the value the arm stores
};

struct CaseShape {
    const char* routine;
    const char* selector;  // a global of the unit
    int width;
    bool isSigned;
    std::vector<Range> ranges;
    bool withElse;
};

std::vector<Range> Spread(int count, int step, int width, int arms, int from) {
    std::vector<Range> r;
    for (int k = 0; k < count; ++k) r.push_back({from + k * step, from + k * step + width - 1, 1 + k % arms});
    return r;
}

const std::vector<CaseShape>& CaseShapes() {
    static const std::vector<CaseShape> shapes = {
        // Chains: a few ranges at the selector's own width.
        {"Dense3", "X", 4, true, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, true},
        {"Mixed4", "X", 4, true, {{-10, -1, 1}, {20, 20, 2}, {21, 21, 3}, {30, 39, 1}}, true},
        {"Edges", "X", 4, true, {{INT32_MIN, -1000000, 1}, {0, 0, 2}, {1000000, INT32_MAX, 3}}, true},
        {"ByteAll", "B8", 1, false, {{0, 255, 1}}, true},
        {"ByteChain", "B8", 1, false, {{0, 0, 1}, {1, 9, 2}, {200, 254, 3}, {255, 255, 1}}, true},
        {"ShortChain", "H8", 1, true, {{-128, -100, 1}, {-1, -1, 2}, {0, 0, 3}, {100, 127, 2}}, false},
        {"WordChain", "W16", 2, false, {{0, 999, 1}, {1000, 1000, 2}, {65000, 65535, 3}}, true},
        // Jump tables, bisections and their segments.
        {"Table10", "X", 4, true, {{10, 10, 1}, {11, 11, 2}, {12, 12, 3}, {13, 13, 4}, {14, 14, 5}}, true},
        {"TableFrom2", "X", 4, true, {{2, 2, 1}, {3, 3, 2}, {4, 4, 3}, {5, 5, 4}, {6, 6, 5}, {8, 8, 1}}, true},
        {"Bisect300",
         "X",
         4,
         true,
         {{1, 1, 1}, {100, 100, 2}, {200, 200, 3}, {300, 300, 4}, {400, 400, 5}, {500, 500, 6}},
         true},
        {"BisectRanges", "X", 4, true, Spread(100, 10, 5, 10, -500), true},
        {"Evens", "X", 4, true, Spread(40, 2, 1, 40, 0), true},
        {"ByteWidened", "B8", 1, false, {{10, 10, 1}, {11, 11, 2}, {12, 12, 3}, {13, 13, 4}, {250, 255, 5}}, true},
        {"ShortWidened", "H8", 1, true, {{-128, -120, 1}, {-5, -5, 2}, {0, 0, 3}, {5, 10, 4}, {127, 127, 5}}, true},
        // Byte tables of arm numbers in front of the address table.
        {"TwoLevel", "X", 4, true, {{0, 2, 1}, {4, 6, 2}, {8, 10, 1}, {12, 14, 2}, {16, 18, 3}, {20, 20, 1}}, true},
        {"TwoLevelHigh", "X", 4, true, Spread(70, 4, 2, 3, 0), true},
        {"TwoLevelBased", "X", 4, true, Spread(8, 3, 2, 2, -40), true},
    };
    return shapes;
}

std::string CaseText(const CaseShape& s) {
    std::string text = std::string("procedure ") + s.routine + "; begin R := 0; case " + s.selector + " of ";
    int arms = 0;
    for (const Range& r : s.ranges) arms = std::max(arms, r.arm);
    for (int arm = 1; arm <= arms; ++arm) {
        std::string labels;
        for (const Range& r : s.ranges) {
            if (r.arm != arm) continue;
            if (!labels.empty()) labels += ", ";
            labels += std::to_string(r.low);
            if (r.high != r.low) labels += ".." + std::to_string(r.high);
        }
        if (!labels.empty()) text += labels + ": R := " + std::to_string(arm) + "; ";
    }
    if (s.withElse) text += "else R := -1 ";
    return text + "end end;\n";
}

std::string CaseUnit(const char* switches) {
    std::string text = std::string(switches) +
                       "unit U; interface var X, R: Integer; B8: Byte; H8: ShortInt; W16: Word;\nimplementation\n";
    for (const CaseShape& s : CaseShapes()) text += CaseText(s);
    return text + "end.";
}

// The arm a switch over the labels chooses: the label's arm, the else branch's -1, or nothing (0).
int Chosen(const CaseShape& s, std::int64_t v) {
    for (const Range& r : s.ranges)
        if (r.low <= v && v <= r.high) return r.arm;
    return s.withElse ? -1 : 0;
}

// The values around every range's ends, within the selector's type.
std::vector<std::int64_t> Probes(const CaseShape& s) {
    std::int64_t lo = s.width == 4 ? INT32_MIN : (s.isSigned ? -(std::int64_t{1} << (8 * s.width - 1)) : 0);
    std::int64_t hi = s.width == 4 ? INT32_MAX
                                   : (s.isSigned ? (std::int64_t{1} << (8 * s.width - 1)) - 1
                                                 : (std::int64_t{1} << (8 * s.width)) - 1);
    std::vector<std::int64_t> v = {lo, lo + 1, hi - 1, hi, 0, -1, 1};
    for (const Range& r : s.ranges)
        for (std::int64_t d : {-1, 0, 1}) {
            v.push_back(std::int64_t{r.low} + d);
            v.push_back(std::int64_t{r.high} + d);
        }
    std::vector<std::int64_t> in;
    for (std::int64_t x : v)
        if (x >= lo && x <= hi) in.push_back(x);
    return in;
}

class CaseStatementsEmulatedTest : public CompiledBodiesTest {};

void CheckAllShapes(const char* switches) {
    for (const CaseShape& s : CaseShapes()) {
        ASSERT_TRUE(bodies.count(s.routine)) << s.routine << " got no code";
        for (std::int64_t v : Probes(s)) {
            EmulatedBody mc;
            if (!mc.m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
            mc.Load(bodies[s.routine]);
            // The selector's neighbouring bytes are garbage that a narrow selector must not read.
            mc.Put<std::uint32_t>(s.selector, 0xC3C3C3C3u);
            std::uint32_t raw = static_cast<std::uint32_t>(v);
            if (std::uint32_t at = mc.Address(s.selector)) mc.m.Write(at, &raw, static_cast<std::size_t>(s.width));
            mc.Put<std::int32_t>("R", 77);
            mc.m.Call({});
            ASSERT_EQ(mc.m.error, "") << s.routine << " " << v;
            EXPECT_EQ(mc.Get<std::int32_t>("R"), Chosen(s, v)) << switches << s.routine << " with " << v;
        }
    }
}

TEST_F(CaseStatementsEmulatedTest, EveryValueAroundTheEndsReachesTheArmCxxChooses) {
    for (const char* switches : {"{$O+}", "{$O-}"}) {
        Source("U", CaseUnit(switches));
        bodies.clear();
        ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
        CheckAllShapes(switches);
    }
}

}  // namespace
