// The debug symbol tables as the line and call-stack queries read them: a unit's runs of source
// lines from its correspondence records, and a table's files as the queries' entries, each with
// its unit, its number in that unit and the entry that stands for it.

#include <gtest/gtest.h>

#include <cstring>

#include "call_stack_symbols.h"
#include "compiler_fixture.h"
#include "debug_symbol_tables.h"
#include "dependency_files.h"
#include "line_table_symbols.h"
#include "load_blocks.h"
#include "memory.h"
#include "process_state.h"
#include "source_file_tables.h"
#include "symtab_line_views.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace symtab_line_views_test {

// Hand-made units and file lists are read through the callStackSymbols and lineTableSymbols hooks.
// Setup saves both hook sets before installing the symbol table versions, and teardown puts them
// back, so these globals do not carry over into other tests. One test passes correspondence
// records through lineRuns; the other builds a file table, records it in a slot, then asks for it
// by slot and by unit.
class SymtabLineViewsTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        savedCallStack = callStackSymbols;
        savedLines = lineTableSymbols;
        // Starting from an empty process state gives the first recorded table slot 0, the number
        // the file table test passes to the queries.
        processState = ProcessState{};
        InstallSymtabLineViews();
    }
    void TearDown() override {
        // Slots are freed while processState still refers to them; clearing it first would lose
        // them.
        FreeSlotTable(&processState);
        processState = ProcessState{};
        callStackSymbols = savedCallStack;
        lineTableSymbols = savedLines;
        CompilerTest::TearDown();
    }
    static UnitRecord* NewUnitRecord() {
        return static_cast<UnitRecord*>(ExprAllocZ(static_cast<std::int32_t>(sizeof(UnitRecord) + 8)));
    }
    static DepFile* File(const char* name, std::int32_t index) {
        // The name lies at the end of the record, so the block grows by its length; the
        // terminating zero fits in what sizeof already counts.
        auto* f = static_cast<DepFile*>(ExprAllocZ(static_cast<std::int32_t>(sizeof(DepFile) + std::strlen(name))));
        f->index = index;
        std::strcpy(f->name, name);
        return f;
    }
    CallStackSymbols savedCallStack;
    LineTableSymbols savedLines;
};

TEST_F(SymtabLineViewsTest, AUnitsRunsAreItsCorrespondenceRecords) {
    UnitRecord* unit = NewUnitRecord();
    CorrespondenceRecord records[] = {{1, 31, 0}, {7, 4, 2}, {32, 20, 0}};
    unit->emitted[kEmitCorrespondence] = EmittedTable{records, static_cast<std::int32_t>(sizeof records)};
    std::int32_t count = -1;
    const LineRun* runs = callStackSymbols.lineRuns(unit, &count);
    ASSERT_EQ(count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].firstLine, records[i].first) << i;
        EXPECT_EQ(runs[i].count, static_cast<std::int32_t>(records[i].second)) << i;
        EXPECT_EQ(runs[i].file, records[i].third) << i;
    }
    // Records changed where they lie (a unit made again in the same memory) give their own runs.
    records[1].first = 9;
    runs = callStackSymbols.lineRuns(unit, &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(runs[1].firstLine, 9u);
    unit->emitted[kEmitCorrespondence] = EmittedTable{};
    EXPECT_EQ(callStackSymbols.lineRuns(unit, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(SymtabLineViewsTest, ATablesFilesAreTheQueriesEntriesAndItsUnitsKnowTheirSlot) {
    UnitRecord* first = NewUnitRecord();
    UnitRecord* second = NewUnitRecord();
    first->next = second;
    DepFile* main = File("Main.pas", 0);
    DepFile* include = File("Shared.inc", 2);
    DepFile* again = File("Shared.inc", 1);
    main->next = include;
    first->depFiles = main;
    second->depFiles = again;
    DebugSymTab table{};
    table.units = {first, second};
    FileTab* files = static_cast<FileTab*>(std::calloc(1, sizeof(FileTab)));
    table.fileTab = files;
    CreateFileTab(first, second, files);
    ASSERT_EQ(RecordSymtab(&table), 0);

    std::int32_t count = 0;
    const FileTabEntry* entries = lineTableSymbols.fileTab(0, &count);
    ASSERT_EQ(count, 3);
    // Alias and next count entries from 1, with 0 for none. Both units list Shared.inc, so entry 3
    // has alias 2 and entry 2 has next 3, though the file's own number is 2 in one unit and 1 in
    // the other.
    const struct {
        UnitRecord* unit;
        std::uint16_t file;
        std::int32_t alias, next;
    } expected[] = {{first, 0, 0, 0}, {first, 2, 0, 3}, {second, 1, 2, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].unit, expected[i].unit) << i;
        EXPECT_EQ(entries[i].file, expected[i].file) << i;
        EXPECT_EQ(entries[i].alias, expected[i].alias) << i;
        EXPECT_EQ(entries[i].next, expected[i].next) << i;
    }
    const FileTabEntry* ofUnit = callStackSymbols.fileTab(second, &count);
    // A query by unit gives the whole table's array, not just that unit's files.
    EXPECT_EQ(ofUnit, entries);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(callStackSymbols.symtabOfUnit(second), 0);
    UnitRecord* elsewhere = NewUnitRecord();
    // Slot 0 is a valid answer, so a unit in no table gives -1.
    EXPECT_EQ(callStackSymbols.symtabOfUnit(elsewhere), -1);
    EXPECT_EQ(lineTableSymbols.fileTab(1, &count), nullptr) << "a slot without a table";
    EXPECT_EQ(count, 0);
    ZapFileTab(files);
    std::free(files);
}

}  // namespace symtab_line_views_test
