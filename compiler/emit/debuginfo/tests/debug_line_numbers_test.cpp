// The line walk of a compiled unit: its (address, line) pairs, the source-line subsection that
// splits them by file, and the map file's line numbers, which come from the same walk.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "debug_generation_fixture.h"
#include "debug_image_form.h"
#include "debug_line_numbers.h"
#include "map_file.h"
#include "options.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

using Pairs = std::vector<std::pair<std::uint32_t, std::int32_t>>;

class DebugLineNumbersTest : public DebugGenerationTest {
protected:
    Pairs Walk() {
        std::vector<std::uint32_t> offsets;
        std::vector<std::int32_t> lines;
        InitProcLineTab();
        std::uint32_t n = GenLineNumbers(unit, &offsets, &lines);
        EXPECT_EQ(n, offsets.size());
        Pairs pairs;
        for (std::size_t i = 0; i < offsets.size(); ++i) pairs.emplace_back(offsets[i], lines[i]);
        return pairs;
    }
};

// Inner at 0x401000, Outer at 0x401010 (its lines 14 and 15 are the include file's), Pub at
// 0x401030, the main block at 0x401040; the last pair closes the main block.
const Pairs kPairs = {
    {0x401000, 9},  {0x401003, 10}, {0x40100D, 11},                                  // Inner
    {0x401010, 12}, {0x401014, 13}, {0x401019, 14}, {0x40101F, 15}, {0x401025, 17},  // Outer
    {0x40102C, 18},                                                                  //
    {0x401030, 20}, {0x401033, 21}, {0x40103D, 22},                                  // Pub
    {0x401040, 23}, {0x401042, 24},                                                  // main block
    {0x401048, 25},
};

TEST_F(DebugLineNumbersTest, PairsFollowTheRoutinesAndMergeZeroSteps) {
    MakeUnit();
    // Line 15's two entries (the first adds no line) give one pair; line 16, without code, none.
    EXPECT_EQ(Walk(), kPairs);
    const DebugProcLines* o = ProcLinesOf(outer);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->prologue, 4u);
    EXPECT_EQ(o->epilogue, 4u);
    EXPECT_EQ(o->start, 0x10u);
    EXPECT_EQ(o->end, 0x30u);
    EXPECT_EQ(o->startLine, 12);
    EXPECT_EQ(o->endLine, 20);

    // A compiler-made body shows no lines; the walk still steps over its code.
    pub->type->proc.routineFlags |= kProcFlagGenerated;
    Pairs without;
    for (const auto& p : kPairs)
        if (p.first < 0x401030 || p.first >= 0x401040) without.push_back(p);
    EXPECT_EQ(Walk(), without);
    const DebugProcLines* p = ProcLinesOf(pub);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->firstPair, p->endPair);
    EXPECT_EQ(p->prologue, 0u);
    EXPECT_EQ(p->epilogue, 0u);
}

TEST_F(DebugLineNumbersTest, ARoutineOverAnIncludeFileHasLinesUnderEachFile) {
    MakeUnit();
    DebugInfoReader block = ImageBlock();
    ASSERT_EQ(lastTrap, 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(block.problems.empty()) << ::testing::PrintToString(block.problems);
    std::uint16_t module = 0;
    for (std::size_t m = 0; m < block.modules.size(); ++m)
        if (block.modules[m].name == "U") module = static_cast<std::uint16_t>(m + 1);
    ASSERT_NE(block.lines.count(module), 0u);
    const auto& ranges = block.lines.at(module);
    struct Expected {
        std::string file;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> entries;
    };
    // Offsets from the code base; lines of their own files.
    const std::vector<Expected> expected = {
        {"U.pas", {{0x00, 9}, {0x03, 10}, {0x0D, 11}, {0x10, 12}, {0x14, 13}}},
        {"U.pas", {{0x25, 15}, {0x2C, 16}, {0x30, 18}, {0x33, 19}, {0x3D, 20}, {0x40, 21}, {0x42, 22}, {0x48, 23}}},
        {"inc.inc", {{0x19, 1}, {0x1F, 2}}},
    };
    ASSERT_EQ(ranges.size(), expected.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        SCOPED_TRACE(i);
        std::string file = ranges[i].file.substr(ranges[i].file.find_last_of("\\/") + 1);
        EXPECT_EQ(file, expected[i].file);
        EXPECT_EQ(ranges[i].segment, 1);
        EXPECT_EQ(ranges[i].entries, expected[i].entries);
    }
}

TEST_F(DebugLineNumbersTest, TheMapFileListsTheSamePairs) {
    MakeUnit();
    Pairs walked = Walk();
    walked.pop_back();  // the closing pair ends the last line and starts none
    Pairs listed;
    for (const auto& p : DebugMapLinePairs(unit)) listed.emplace_back(p.first, p.second);
    EXPECT_EQ(listed, walked);

    // Written at -GD, the map lists them by file, mapped through the stretches.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("debug_lines_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    std::uint8_t savedMap = compOptions.mapFile;
    compOptions.mapFile = kMapDetailed;
    std::uint32_t bases[kUnitSections] = {kCodeBase, 0, 0x402000, 0x403000};
    std::string image = (dir / "P.exe").string();
    int trap = Protected([&] { CreateMapFile(image.c_str(), bases, 0, nullptr); });
    compOptions.mapFile = savedMap;
    std::stringstream text;
    {
        std::ifstream in(dir / "P.map");
        text << in.rdbuf();
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    ASSERT_EQ(trap, 0) << ::testing::PrintToString(Messages());
    std::string map = text.str();
    std::size_t inc = map.find("Line numbers for U(inc.inc) segment .text");
    ASSERT_NE(inc, std::string::npos) << map;
    EXPECT_NE(map.find("     1 0001:00000019     2 0001:0000001F", inc), std::string::npos) << map;
    std::size_t own = map.find("Line numbers for U(U.pas) segment .text");
    ASSERT_NE(own, std::string::npos) << map;
    EXPECT_NE(map.find("     9 0001:00000000    10 0001:00000003    11 0001:0000000D    12 0001:00000010", own),
              std::string::npos)
        << map;
    EXPECT_NE(map.find("    15 0001:00000025    16 0001:0000002C    18 0001:00000030    19 0001:00000033"),
              std::string::npos)
        << map;
}

}  // namespace
