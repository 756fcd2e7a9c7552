// Code addresses mapped back to source lines over the fixture's line tables: the line, its start
// and length, the code block of an address no line holds, the main block left out on request, and
// the one-entry cache with the generation that makes it stale.

#include <gtest/gtest.h>

#include "line_table_fixture.h"
#include "process_lifecycle.h"
#include "source_line_cache.h"

namespace {

using QueryAddress = dbeval32::ADDRESS;

class SourceLineCacheTest : public LineTableTest {
protected:
    void SetUp() override {
        LineTableTest::SetUp();
        StartProcess();
    }
};

TEST_F(SourceLineCacheTest, AddressesFindTheirLines) {
    struct Case {
        QueryAddress address;
        CodePos pos;
        QueryAddress start;
        int length;
    };
    const Case cases[] = {
        {0x400100, {1, 10, 3}, 0x400100, 8},
        {0x40010B, {1, 11, 3}, 0x400108, 0xC},
        {0x40011F, {1, 13, 3}, 0x400114, 0xC},  // the last byte of a line
        {0x400205, {2, 2, 3}, 0x400200, 6},     // the include, in A
        {0x500046, {2, 2, 3}, 0x500044, 8},     // the include, in B: its entry's alias
        {0x400301, {1, 16, 3}, 0x400300, 4},    // the main block
        {0x400125, {0, 0, 0}, 0x400125, 0},     // code of a1 without a line
        {0x480004, {0, 0, 1}, 0x480004, 0},     // a unit's second section, no routine
        {0x400050, {0, 0, 0}, 0x400050, 0},     // block 0 outside every unit
        {0x480800, {0, 0, 1}, 0x480800, 0},
        {0x700000, {0, 0, 0xFFFFFFFF}, 0x700000, 0},  // no block
        {0, {0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        StartProcess();
        QueryAddress start = 1;
        int length = -1;
        CodePos pos = FindSourceLine(c.address, &start, &length, 1);
        EXPECT_EQ(pos.file_index, c.pos.file_index) << std::hex << c.address;
        EXPECT_EQ(pos.line_no, c.pos.line_no) << std::hex << c.address;
        EXPECT_EQ(pos.symtab_no, c.pos.symtab_no) << std::hex << c.address;
        EXPECT_EQ(start, c.start) << std::hex << c.address;
        EXPECT_EQ(length, c.length) << std::hex << c.address;
    }
}

TEST_F(SourceLineCacheTest, MainBlockOfTheMainUnitIsLeftOutOnRequest) {
    struct Case {
        int skip;
        std::uint32_t unitFlags;
        std::uint32_t line;
    };
    const Case cases[] = {{1, kUnitMain, 16}, {0, kUnitMain, 0}, {0, 0, 16}};
    for (const Case& c : cases) {
        StartProcess();
        unitA->flags = c.unitFlags;
        QueryAddress start = 0;
        int length = 0;
        CodePos pos = FindSourceLine(0x400302, &start, &length, c.skip);
        EXPECT_EQ(pos.line_no, c.line) << c.skip << " " << c.unitFlags;
        EXPECT_EQ(start, c.line ? 0x400300u : 0x400302u) << c.skip << " " << c.unitFlags;
    }
}

TEST_F(SourceLineCacheTest, SecondAddressOfALineComesFromTheCache) {
    QueryAddress start = 0;
    int length = 0;
    FindSourceLine(0x400108, &start, &length, 1);
    int walked = linesWalked;
    EXPECT_GT(walked, 0);
    CodePos pos = FindSourceLine(0x400113, &start, &length, 1);
    EXPECT_EQ(linesWalked, walked);
    EXPECT_EQ(pos.line_no, 11u);
    EXPECT_EQ(start, 0x400108u);
    EXPECT_EQ(length, 0xC);
    // The next line is outside the cached one.
    pos = FindSourceLine(0x400114, &start, &length, 1);
    EXPECT_GT(linesWalked, walked);
    EXPECT_EQ(pos.line_no, 13u);

    // A process that ends and a new one: the cache is emptied, the same address is looked up again.
    DoneProcess();
    StartProcess();
    EXPECT_EQ(lineCache.address, 0u);
    EXPECT_EQ(lineCache.length, 0);
    walked = linesWalked;
    pos = FindSourceLine(0x400114, &start, &length, 1);
    EXPECT_GT(linesWalked, walked);
    EXPECT_EQ(pos.line_no, 13u);
    // A new generation alone makes the entry stale.
    walked = linesWalked;
    InitProcess(nullptr);
    pos = FindSourceLine(0x400115, &start, &length, 1);
    EXPECT_GT(linesWalked, walked);
    EXPECT_EQ(pos.line_no, 13u);
    EXPECT_EQ(start, 0x400114u);
}

}  // namespace
