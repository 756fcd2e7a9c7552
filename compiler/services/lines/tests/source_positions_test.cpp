// Flat lines of a unit turned into positions through its line runs (main and include files
// interleaved), the lines after the last run of a unit still being compiled, the file table with
// its aliases; and the positions of the call stack's frames.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "compiler_fixture.h"
#include "dependency_files.h"
#include "evaluator_engine.h"
#include "host_callbacks.h"
#include "process_state.h"
#include "source_positions.h"
#include "unit.h"

namespace {

UnitRecord* fixtureUnit = nullptr;

// Main file 0 lines 10-12, include file 1 lines 1-2, main file lines 13-16: 9 flat lines.
const LineRun kRuns[] = {{10, 3, 0}, {1, 2, 1}, {13, 4, 0}};
// The include file is the one the other unit's entry 1 already names.
FileTabEntry fileTable[3];

const LineRun* FixtureRuns(UnitRecord* unit, std::int32_t* count) {
    *count = unit == fixtureUnit ? 3 : 0;
    return unit == fixtureUnit ? kRuns : nullptr;
}
const FileTabEntry* FixtureFiles(UnitRecord*, std::int32_t* count) {
    *count = 3;
    return fileTable;
}
std::int32_t FixtureSymtab(UnitRecord*) { return 7; }

// Routines are told apart by their code address: the call before the return address 0x100 runs
// flat line 5 of lines 4 to 9, 0x200 has no line records. An outer frame's lines are asked for at
// the byte before its return address: the return address itself may be the next line's code.
int FixtureRoutineLines(UnitRecord*, Symbol*, std::uint64_t address, std::uint32_t* current, std::uint32_t* first,
                        std::uint32_t* last) {
    if (address != 0x100 - 1) return 0;
    *current = 5;
    *first = 4;
    *last = 9;
    return 1;
}

class SourcePositionsTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        unit = static_cast<UnitRecord*>(std::calloc(1, sizeof(UnitRecord)));
        other = static_cast<UnitRecord*>(std::calloc(1, sizeof(UnitRecord)));
        fixtureUnit = unit;
        fileTable[0] = {other, 1, 0};
        fileTable[1] = {unit, 0, 0};
        fileTable[2] = {unit, 1, 1};
        // The unit's files: an include file listed before the main source.
        AddDep(kDepInclude, 1);
        AddDep(kDepSource, 0);
        callStackSymbols = kNoCallStackSymbols;
        callStackSymbols.lineRuns = FixtureRuns;
        callStackSymbols.fileTab = FixtureFiles;
        callStackSymbols.symtabOfUnit = FixtureSymtab;
        callStackSymbols.routineLines = FixtureRoutineLines;
    }
    void TearDown() override {
        callStackSymbols = kNoCallStackSymbols;
        for (DepFile* f = unit->depFiles; f;) {
            DepFile* next = f->next;
            std::free(f);
            f = next;
        }
        std::free(unit);
        std::free(other);
        std::free(processState.frames);
        processState.frames = nullptr;
        CompilerTest::TearDown();
    }
    void AddDep(std::uint8_t kind, std::int32_t index) {
        auto* f = static_cast<DepFile*>(std::calloc(1, sizeof(DepFile) + 8));
        f->kind = kind;
        f->index = index;
        DepFile** tail = &unit->depFiles;
        while (*tail) tail = &(*tail)->next;
        *tail = f;
    }
    UnitRecord* unit = nullptr;
    UnitRecord* other = nullptr;
};

TEST_F(SourcePositionsTest, FlatLinesThroughRunsAndFileTable) {
    struct Case {
        std::uint32_t flat;
        std::uint8_t state;
        std::uint32_t file;
        std::uint32_t line;
    };
    const Case cases[] = {
        {1, 0, 2, 10}, {3, 0, 2, 12},  // first run, both ends
        {4, 0, 1, 1},  {5, 0, 1, 2},   // the include file, through its alias
        {6, 0, 2, 13}, {9, 0, 2, 16},  // main file again
        {10, 0, 2, 1}, {14, 0, 2, 5},  // past the runs while compiling: the main source, less 9
        {10, 4, 0, 0}, {0, 0, 0, 0},   // past the runs of a finished unit; no line 0
    };
    for (const Case& c : cases) {
        unit->state = c.state;
        CodePos p = Unit2SourcePos(unit, c.flat);
        EXPECT_EQ(p.file_index, c.file) << c.flat << " state " << int(c.state);
        EXPECT_EQ(p.line_no, c.line) << c.flat << " state " << int(c.state);
        EXPECT_EQ(p.symtab_no, c.file ? 7u : 0u) << c.flat;
    }
}

TEST_F(SourcePositionsTest, NoPositionWithoutMainSourceOrFileTableEntry) {
    // A unit whose only files are includes has no main file for lines past its runs.
    unit->depFiles->next->kind = kDepInclude;
    EXPECT_EQ(Unit2SourcePos(unit, 10).file_index, 0u);
    // A file the table does not list.
    fileTable[1].unit = other;
    EXPECT_EQ(Unit2SourcePos(unit, 1).file_index, 0u);
    EXPECT_EQ(Unit2SourcePos(unit, 1).line_no, 0u);
}

TEST_F(SourcePositionsTest, CallPositionsOfFramesAndOfBadIndices) {
    ResetCallFrames();
    Symbol* routine = reinterpret_cast<Symbol*>(unit);  // only compared, never read
    CallFrame frames[2] = {};
    frames[0].unit = unit;
    frames[0].routine = routine;
    frames[0].rip = 0x200;
    frames[1].unit = unit;
    frames[1].routine = routine;
    frames[1].rip = 0x100;
    frames[1].recursion = -1;
    std::memcpy(CallFrames(), frames, sizeof frames);
    processState.frameCount = 2;

    CodePos start{9, 9, 9}, end{9, 9, 9};
    int recursion = 5;
    CodePos at = evaluatorEngine.getCallPos(2, &start, &end, &recursion);
    EXPECT_EQ(at.file_index, 1u);  // flat 5: the include file's line 2
    EXPECT_EQ(at.line_no, 2u);
    EXPECT_EQ(start.line_no, 1u);  // flat 4
    EXPECT_EQ(end.line_no, 16u);   // flat 9
    EXPECT_EQ(end.symtab_no, 7u);
    EXPECT_EQ(recursion, -1);

    for (unsigned index : {0u, 3u, 1u}) {  // outside the stack; a routine without line records
        start = end = CodePos{9, 9, 9};
        recursion = 5;
        at = GetCallPos(index, &start, &end, &recursion);
        EXPECT_EQ(at.file_index | at.line_no | at.symtab_no, 0u) << index;
        EXPECT_EQ(start.file_index | start.line_no | end.file_index | end.line_no, 0u) << index;
        EXPECT_EQ(recursion, 0) << index;
    }
}

}  // namespace
