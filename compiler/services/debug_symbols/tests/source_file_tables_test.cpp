// The evaluator's source file tables over units made by hand: which files of a unit are listed,
// one number for every entry of a file several units include, resolving through the unit's
// directory and the include path, mapping a path back by its longest matching tail, paths the
// host sets, units freed under a table, and the tail comparison by whole characters.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "compiler_fixture.h"
#include "debug_symbol_tables.h"
#include "dependency_files.h"
#include "dir_search.h"
#include "process_state.h"
#include "source_file_tables.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"

namespace {

// A file-list entry laid out as the unit keeps it.
struct FileTabListedFile {
    DepFile file;
    char rest[96];
};

class SourceFileTablesTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        InitFileTab();
    }
    void TearDown() override {
        for (DebugSymTab* table : tables) {
            symtabFileTables.release(table);
            std::free(table);
        }
        FreeSlotTable(&processState);
        DeleteFileTab();
        CompilerTest::TearDown();
    }
    // A module's table over the units first to last, in a slot of the current process.
    std::int32_t Slot(UnitRecord* first, UnitRecord* last) {
        auto* table = static_cast<DebugSymTab*>(std::calloc(1, sizeof(DebugSymTab)));
        table->units = UnitListHolder{first, last};
        symtabFileTables.build(table);
        tables.push_back(table);
        return RecordSymtab(table);
    }
    // A unit in the unit list whose file list holds the given (kind, name) entries in order.
    UnitRecord* Unit(const char* name, std::initializer_list<std::pair<std::uint8_t, const char*>> files) {
        UnitRecord* unit = NewUnit(name);
        AttachUnit(unit);
        DepFile** link = &unit->depFiles;
        for (const auto& [kind, fileName] : files) {
            FileTabListedFile& entry = storage.emplace_back();
            std::memset(&entry, 0, sizeof entry);
            entry.file.kind = kind;
            std::strcpy(entry.file.name, fileName);
            *link = &entry.file;
            link = &entry.file.next;
        }
        return unit;
    }
    static std::string Name(std::uint32_t n) {
        const char* name = GetFileName(n);
        return name ? name : "(null)";
    }

    RecordingHost host;
    std::deque<FileTabListedFile> storage;
    std::vector<DebugSymTab*> tables;
};

struct FileTabReportedUnit {
    std::string name;
    int position;
    int first;
    int last;
    bool operator==(const FileTabReportedUnit&) const = default;
};
std::vector<FileTabReportedUnit> fileTabReported;
int fileTabAnswer = 1;

int ReportFileTabUnit(char* name, int position, int first, int last) {
    fileTabReported.push_back(FileTabReportedUnit{name, position, first, last});
    return fileTabAnswer;
}

TEST_F(SourceFileTablesTest, SourcesIncludesAndDirectiveFilesAreListedAndAFileOfSeveralUnitsHasOneNumber) {
    Unit("A", {{0, "A.pas"}, {3, "Common.inc"}, {1, "A.obj"}, {6, "Extra.pas"}});
    Unit("B", {{0, "B.pas"}, {2, "B.res"}, {3, "common.INC"}, {3, "Other.inc"}});
    Unit("C", {{0, "C.pas"}, {3, "Common.inc"}});
    MakeFileTab();

    ASSERT_EQ(GetFileCount(), 8) << "object and resource files are not source files";
    const FileTab* tab = ProcessFileTab();
    struct Expected {
        const char* name;
        std::int32_t number;
    } expected[] = {{"A.pas", 1},      {"Common.inc", 2}, {"Extra.pas", 3}, {"B.pas", 4},
                    {"common.INC", 2}, {"Other.inc", 6},  {"C.pas", 7},     {"Common.inc", 2}};
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_STREQ(tab->entries[i].file->name, expected[i].name) << i;
        EXPECT_EQ(tab->entries[i].number, expected[i].number) << expected[i].name << " at " << i + 1;
        EXPECT_EQ(tab->entries[i].ownNumber, static_cast<std::int32_t>(i + 1));
    }
    // The group is chained from its first member.
    EXPECT_EQ(tab->entries[1].next, 5);
    EXPECT_EQ(tab->entries[4].next, 8);
    EXPECT_EQ(tab->entries[7].next, 0);
    // Every member maps back to the group's number.
    EXPECT_EQ(GetFileIndex("Common.inc"), 2);
    EXPECT_EQ(GetFileIndex("Other.inc"), 6);

    // Building again gives the same numbers, not a second copy of the entries.
    MakeFileTab();
    EXPECT_EQ(GetFileCount(), 8);
    EXPECT_EQ(ProcessFileTab()->entries[7].number, 2);
}

TEST_F(SourceFileTablesTest, APathMapsToTheEntryWithTheLongestMatchingTail) {
    Unit("A", {{0, "src\\Defs.inc"}});
    Unit("B", {{0, "lib\\Defs.inc"}});
    Unit("C", {{0, "Main.pas"}});
    MakeFileTab();
    ASSERT_EQ(SetFileName(1, "C:\\work\\src\\Defs.inc"), 1);
    ASSERT_EQ(SetFileName(2, "C:\\work\\lib\\Defs.inc"), 1);
    ASSERT_EQ(SetFileName(3, "C:\\work\\Main.pas"), 1);

    struct Case {
        const char* path;
        std::int32_t number;
    } cases[] = {
        {"C:\\work\\src\\Defs.inc", 1},  // the very path
        {"D:\\other\\src\\Defs.inc", 1},
        {"D:\\other\\LIB\\defs.INC", 2},
        {"E:\\Defs.inc", 2},  // equal tails: the entry nearest the end
        {"Defs.inc", 2},
        {"D:\\other\\Missing.inc", 0},  // no entry of that name
        {"D:\\other\\src\\Defs.pas", 0},
        {"C:\\work\\src", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetFileIndex(c.path), c.number) << c.path;
}

TEST_F(SourceFileTablesTest, NamesAreResolvedInTheUnitsDirectoryThenOnTheIncludePathAndKept) {
    host.Add("C:\\src\\Main.pas", "unit Main; end.");
    host.Add("C:\\inc\\Defs.inc", "");
    NewDir(3, "C:\\inc\\");
    UnitRecord* unit = Unit("Main", {{0, "Main.pas"}, {3, "Defs.inc"}, {3, "Gone.inc"}});
    unit->unitDirectory = "C:\\src\\";
    MakeFileTab();

    struct Case {
        std::uint32_t n;
        const char* name;
    } cases[] = {{1, "C:\\src\\Main.pas"}, {2, "C:\\inc\\Defs.inc"}, {3, "Gone.inc"}, {0, "(null)"}, {4, "(null)"}};
    for (const Case& c : cases) EXPECT_EQ(Name(c.n), c.name) << c.n;

    // A resolved path stays what it was.
    host.files.clear();
    host.stamps.clear();
    EXPECT_EQ(Name(1), "C:\\src\\Main.pas");
}

TEST_F(SourceFileTablesTest, AHostsPathReplacesTheNameAndKeepsTheNumbering) {
    Unit("A", {{0, "A.pas"}, {3, "Common.inc"}});
    Unit("B", {{0, "B.pas"}, {3, "Common.inc"}});
    MakeFileTab();

    EXPECT_EQ(SetFileName(4, "X:\\shared\\Common.inc"), 1);
    EXPECT_EQ(Name(4), "X:\\shared\\Common.inc");
    EXPECT_EQ(GetFileCount(), 4);
    EXPECT_EQ(ProcessFileTab()->entries[3].number, 2);
    EXPECT_EQ(GetFileIndex("X:\\shared\\Common.inc"), 2);
    EXPECT_EQ(GetFileIndex("B.pas"), 3);

    // Entries that do not exist are not made.
    EXPECT_EQ(SetFileName(0, "X:\\a.pas"), 0);
    EXPECT_EQ(SetFileName(5, "X:\\a.pas"), 0);
    EXPECT_EQ(SetFileName(1, nullptr), 0);
    EXPECT_EQ(GetFileCount(), 4);
    EXPECT_EQ(Name(1), "A.pas");
}

TEST_F(SourceFileTablesTest, AFreedUnitsEntriesKeepTheirNumbersButLoseTheirNames) {
    UnitRecord* a = Unit("A", {{0, "A.pas"}, {3, "Common.inc"}});
    UnitRecord* b = Unit("B", {{0, "B.pas"}, {3, "Common.inc"}});
    MakeFileTab();
    ASSERT_EQ(SetFileName(1, "C:\\src\\A.pas"), 1);

    UnitFree(a);
    EXPECT_EQ(GetFileCount(), 4);
    EXPECT_EQ(Name(1), "(null)");
    EXPECT_EQ(Name(2), "(null)");
    EXPECT_EQ(GetFileIndex("C:\\src\\A.pas"), 0);
    EXPECT_EQ(GetFileIndex("B.pas"), 3);
    EXPECT_EQ(GetFileIndex("Common.inc"), 2) << "the group keeps the number of its freed first member";
    EXPECT_EQ(Name(4), "Common.inc");
    EXPECT_EQ(SetFileName(1, "C:\\src\\A.pas"), 1) << "the entry is still there";

    // With no unit left the table is emptied.
    UnitFree(b);
    EXPECT_EQ(GetFileCount(), 0);
    EXPECT_EQ(Name(1), "(null)");
}

TEST_F(SourceFileTablesTest, ASlotNamesItsTablesFilesAndAFreeSlotTheProcesss) {
    UnitRecord* a = Unit("A", {{0, "A.pas"}, {3, "Common.inc"}});
    UnitRecord* b = Unit("B", {{0, "B.pas"}, {3, "Common.inc"}});
    Unit("C", {{0, "C.pas"}});
    const std::int32_t slot = Slot(a, b);
    const std::int32_t free = slot + 1;

    EXPECT_EQ(getFileCount(slot), 4);
    EXPECT_STREQ(getFileName(slot, 4), "Common.inc");
    EXPECT_EQ(getFileName(slot, 0), nullptr);
    EXPECT_EQ(getFileName(slot, 5), nullptr);
    EXPECT_EQ(getFileIndex(slot, "Common.inc"), 2);
    EXPECT_EQ(getFileIndex(slot, "C.pas"), 0);
    EXPECT_EQ(setFileName(slot, 1, "X:\\src\\A.pas"), 1);
    EXPECT_STREQ(getFileName(slot, 1), "X:\\src\\A.pas");
    EXPECT_EQ(setFileName(slot, 5, "X:\\src\\E.pas"), 0);

    // A free slot: the process's table, built from the unit list when it is empty.
    EXPECT_EQ(GetFileTab(free)->count, 5u);
    EXPECT_STREQ(getFileName(free, 5), "C.pas");
    EXPECT_STREQ(getFileName(-1, 3), "B.pas");
    EXPECT_EQ(getFileCount(free), 0);
    EXPECT_EQ(getFileIndex(free, "C.pas"), 0);
    EXPECT_EQ(setFileName(free, 1, "X:\\A.pas"), 0);
    EXPECT_EQ(GetFileTab(slot)->count, 4u);
}

TEST_F(SourceFileTablesTest, TheUnitsOfATableAreReportedFromTheStartWithTheirFileNumbers) {
    UnitRecord* a = Unit("A", {{0, "A.pas"}, {3, "Common.inc"}});
    Unit("B", {{0, "B.pas"}, {3, "Common.inc"}, {3, "B.inc"}});
    UnitRecord* c = Unit("C", {{1, "C.obj"}});
    Unit("D", {{0, "D.pas"}});
    const std::int32_t slot = Slot(a, c);

    struct Case {
        int start;
        int fileTabAnswer;
        std::vector<FileTabReportedUnit> units;
        int result;
    } cases[] = {
        {1, 1, {{"A", 0, 1, 2}, {"B", 1, 3, 5}, {"C", 2, 0, 0}}, 3},
        {0, 1, {{"A", 0, 1, 2}, {"B", 1, 3, 5}, {"C", 2, 0, 0}}, 3},
        {2, 1, {{"B", 1, 3, 5}, {"C", 2, 0, 0}}, 2},
        {3, 1, {{"C", 2, 0, 0}}, 1},
        {4, 1, {}, 0},
        {1, 0, {{"A", 0, 1, 2}}, 1},  // the callback stops the walk
    };
    for (const Case& k : cases) {
        fileTabReported.clear();
        fileTabAnswer = k.fileTabAnswer;
        EXPECT_EQ(DebuggerGetCompUnitNames(slot, k.start, ReportFileTabUnit), k.result) << k.start;
        EXPECT_EQ(fileTabReported, k.units) << k.start;
    }
    EXPECT_EQ(DebuggerGetCompUnitCnt(slot), 3);
    EXPECT_EQ(DebuggerGetCompUnitCnt(slot + 1), 0);
    EXPECT_EQ(DebuggerGetCompUnitNames(-1, 1, ReportFileTabUnit), 0);
}

TEST_F(SourceFileTablesTest, AFreedUnitLeavesTheUnitRangeOfEveryTableOfTheProcess) {
    UnitRecord* a = Unit("A", {{0, "A.pas"}});
    UnitRecord* b = Unit("B", {{0, "B.pas"}});
    UnitRecord* c = Unit("C", {{0, "C.pas"}});
    Unit("D", {{0, "D.pas"}});
    const std::int32_t slot = Slot(a, c);
    const std::int32_t tail = Slot(c, c);
    DebugSymTab* table = tables[0];

    UnitFree(a);
    EXPECT_EQ(table->units.first, b);
    EXPECT_EQ(table->units.last, c);
    EXPECT_EQ(getFileName(slot, 1), nullptr);
    EXPECT_STREQ(getFileName(slot, 2), "B.pas");
    UnitFree(c);
    EXPECT_EQ(table->units.first, b);
    EXPECT_EQ(table->units.last, b);
    EXPECT_EQ(tables[1]->units.first, nullptr);
    EXPECT_EQ(tables[1]->units.last, nullptr);
    EXPECT_EQ(getFileCount(tail), 0) << "no unit left: the table is emptied";
    EXPECT_EQ(DebuggerGetCompUnitCnt(slot), 1);
    UnitFree(b);
    EXPECT_EQ(table->units.first, nullptr);
    EXPECT_EQ(table->units.last, nullptr);
    EXPECT_EQ(DebuggerGetCompUnitCnt(slot), 0);
}

TEST_F(SourceFileTablesTest, TailsAreComparedByWholeCharactersAndOnlyAsciiIgnoresCase) {
    struct Case {
        const char* a;
        const char* b;
        std::int32_t count;
    } cases[] = {
        {"C:\\a\\X.pas", "d:\\B\\x.PAS", 6},
        {"Main.pas", "Main.pas", 8},
        {"", "Main.pas", 0},
        {"Main.pas", "", 0},
        {"\xc3\xa9.pas", "x\xc3\xa9.pas", 5},        // a two-byte character counts once
        {"\xc3\xa9.pas", "\xc3\x89.pas", 4},         // no case folding beyond ASCII
        {"q\xc3\xa9", "q\xe9", 0},                   // characters of different lengths end the count
        {"\xe9", "\xc9", 0},                         // single bytes above 0x7F compare as they are
        {"\xe2\x82\xac\\x", "a\xe2\x82\xac\\X", 3},  // a three-byte character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountMatchingChars(c.a, c.b), c.count) << c.a << " / " << c.b;
        EXPECT_EQ(CountMatchingChars(c.b, c.a), c.count) << c.b << " / " << c.a;
    }
}

}  // namespace
