// The debug symbol tables over compile-state files written by the compiler itself: App (a program
// using A) compiled and saved as "C:\app\App.rsm", then nothing left of it in memory, as beside a
// debuggee. Modules are added and removed through the engine entries as a kernel does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "compile_state_file.h"
#include "debug_symbol_tables.h"
#include "dir_search.h"
#include "file_names.h"
#include "line_table_symbols.h"
#include "options.h"
#include "process_state.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"

namespace debug_symbol_tables_test {

constexpr char kUnitA[] = "unit A;\ninterface\nprocedure Go;\nimplementation\nprocedure Go;\nbegin\nend;\nend.\n";
constexpr char kProgram[] = "program App;\nuses A;\nbegin\n  Go;\nend.\n";
constexpr char kAppExe[] = "C:\\app\\App.exe";
constexpr char kAppRsm[] = "C:\\app\\App.rsm";
// Tests add small numbers to this stamp, so a file's stamp tells which copy was picked.
constexpr std::uint32_t kStamp = 0x5B000001;
// Where the program's main block lies in the linked image.
constexpr std::uint32_t kMainText = 0x401000;
// Lies 0x234 bytes into the main block, inside the 0x400 bytes that SetUp gives the program's
// first section.
constexpr std::uint32_t kMainEntry = 0x401234;

using dbeval32::ObjInfo;

// A kernel's module record of base and length.
ObjInfo Record(std::uint64_t base, std::uint32_t length, bool text) {
    // The base is narrowed to the host's pointer size; the bases used in these tests fit in 32
    // bits.
    return ObjInfo{reinterpret_cast<void*>(static_cast<std::uintptr_t>(base)), length, text ? 1 : 0, nullptr};
}

// Compile states as a host keeps them: state 0 current; a state made for a file counts until cleared.
struct FakeCompStates {
    // The hooks below capture nothing and reach the fake through this pointer. The fake is a local
    // of its test, so the hooks must be taken out before anything calls them after the test body
    // ends.
    static FakeCompStates* current;
    std::int32_t cur = 0;
    std::int32_t made = 0;
    std::int32_t cleared = 0;
    std::int32_t next = 1;
    std::int32_t selected = 0;
    // Stays -1 until the restore hook is called, so 0 means that state 0's options were really
    // restored.
    std::int32_t restored = -1;
    // Clears that found a table of the module they were made for, which a switch would bind to.
    std::int32_t clearsSeeingATable = 0;

    static void Install(FakeCompStates* states) {
        current = states;
        // Starts from the set without compile states, so hooks not assigned here, such as find and
        // holder, keep that set's values instead of those of an earlier test.
        symtabCompStates = kNoSymtabCompStates;
        symtabCompStates.current = [] { return current->cur; };
        // Hands out a new number for each call, whatever the name: the first call makes state 1
        // current and leaves next at 2. State 0 stays the host's own.
        symtabCompStates.makeCurrent = [](const char*) {
            ++current->made;
            current->cur = current->next++;
            return current->cur;
        };
        symtabCompStates.select = [](std::int32_t i) {
            current->cur = i;
            ++current->selected;
        };
        symtabCompStates.restoreOptions = [](std::int32_t i) { current->restored = i; };
        // Clearing leaves cur alone. A test that ends with cur at 0 after a state was made
        // therefore also shows that select brought the host's state back.
        symtabCompStates.clear = [](std::int32_t) {
            ++current->cleared;
            if (FindSymtab(kAppExe)) ++current->clearsSeeingATable;
        };
    }
};
FakeCompStates* FakeCompStates::current = nullptr;

// The main block's line at its first byte: the only line the entry point needs.
int MainBlockLine(UnitRecord*, std::uint32_t, Symbol* routine, LineInfoVisitor visit, void* context) {
    // Without a routine there is no line to offer, so the visitor is not called and the answer is
    // 1; otherwise the visitor's own answer is passed on as 1 or 0.
    if (!routine) return 1;
    return visit(LineInfo{1, routine, 0, 0x10}, context) ? 1 : 0;
}

// Each test starts with App held as a file in the fake host and an empty processState, so units
// seen after an Add were loaded from that file unless the test compiles again. Slots and load
// blocks belong to processState, while the tables, the unit list and the compile-state hooks are
// global; a test that plays several processes copies processState in and out, and Reset has to
// clear both kinds.
class SymTabTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("A", kUnitA);
        Source("App", kProgram);
        UnitRecord* app = Compile("App");
        // A fatal failure here leaves SetUp at once and googletest skips the test body, but
        // TearDown still runs.
        ASSERT_NE(app, nullptr) << ::testing::PrintToString(Messages());
        app->sectionInfo[0] = SectionLinkInfo{kMainText, 0x400, 0};
        app->unitSym->value = kMainEntry;
        // The output name and image base are in place before SaveCompState runs. Tests later
        // expect a link base of 0x401000, which is 0x1000 above this image base.
        std::snprintf(compOptions.outputFileName, sizeof compOptions.outputFileName, "%s", kAppExe);
        compOptions.imageBase = 0x400000;
        ASSERT_EQ(SaveCompState(kAppRsm), 0);
        rsm = host.files[kAppRsm];
        host.stamps[kAppRsm] = kStamp;
        ReleaseCompiledUnits();
        // Two search lists get an entry, so a load that changed the lists and did not put them
        // back would show in a comparison of Dirs().
        NewDir(1, "C:\\units\\");
        NewDir(6, "C:\\symbols\\");
        processState = ProcessState{};
        lineTableSymbols = kNoLineTableSymbols;
        lineTableSymbols.iterateLines = MainBlockLine;
    }
    void TearDown() override {
        // A test's compile states are gone with the test.
        symtabCompStates = kNoSymtabCompStates;
        // Has to come after the hooks are taken out: DeleteSymtabs restores options and selects a
        // state through them, and a FakeCompStates of the test no longer exists by now.
        Reset();
        lineTableSymbols = kNoLineTableSymbols;
        CompileTest::TearDown();
    }
    // No table, no process.
    void Reset() {
        // Tables go whatever their reference counts, which lets a test end with additions still
        // standing. The slot and block arrays are freed after that, and processState is zeroed
        // last because it holds the pointers to them.
        EXPECT_EQ(Protected([] { DeleteSymtabs(); }), 0);
        FreeSlotTable(&processState);
        FreeLoadBlockTable(&processState);
        processState = ProcessState{};
    }
    // The module added with a text record from textStart to textEnd and a data record beyond it.
    int Add(const char* name, std::uint64_t imageBase = 0x400000, std::uint64_t textStart = 0x401000,
            std::uint64_t textEnd = 0x403000, dbeval32::ADDRESS* entry = nullptr, int* status = nullptr) {
        // The data record is put ahead of the text record and is much longer, so code that took
        // the first record, or counted data as text, would give a different load block.
        ObjInfo data = Record(textEnd, 0x8000, false);
        ObjInfo text = Record(textStart, static_cast<std::uint32_t>(textEnd - textStart), true);
        ObjInfo* records[] = {&data, &text};
        int answer = 0;
        // A value that no addition returns: if AddSymTab is left through an internal error, slot
        // keeps -99 and the callers' checks for a slot of 0 or more fail too.
        int slot = -99;
        EXPECT_EQ(Protected([&] { slot = AddSymTab(name, 2, records, entry, imageBase, nullptr, &answer, 0, 0, 0); }),
                  0)
            << name;
        if (status) *status = answer;
        return slot;
    }
    // The walk ends at last and not at a null link, because the last unit of one table may be
    // chained on to another table's units in the global list. Names are sorted so that comparisons
    // do not depend on list order; a null first gives an empty result.
    static std::vector<std::string> Names(UnitRecord* first, UnitRecord* last) {
        std::vector<std::string> names;
        for (UnitRecord* u = first; u; u = u == last ? nullptr : u->next)
            names.push_back(u->unitSym ? u->unitSym->name : u->name);
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::string> ListNames() { return Names(unitList, unitLast); }
    static std::vector<std::string> Dirs() {
        std::vector<std::string> dirs;
        for (int list = 0; list < kDirLists; ++list) {
            // A null cursor starts each list from its beginning. The list number in front of each
            // entry makes a directory that moved to another list count as a change.
            void* cursor = nullptr;
            while (const char* d = GetDir(list, &cursor)) dirs.push_back(std::to_string(list) + ":" + d);
        }
        return dirs;
    }
    static int Tables() {
        int n = 0;
        for (DebugSymTab* t = symtabList; t; t = t->next) ++n;
        return n;
    }
    // Entries of removed modules may remain in the array with inUse off, so they are passed over.
    // The result holds copies, which stay readable after the module is removed.
    static std::vector<LoadBlock> Blocks() {
        std::vector<LoadBlock> blocks;
        for (std::int32_t i = 0; i < processState.loadBlockCount; ++i)
            if (processState.loadBlocks[i].inUse) blocks.push_back(processState.loadBlocks[i]);
        return blocks;
    }

    // The bytes of the saved App.rsm, which tests store under other names or cut short.
    std::string rsm;
};

// Kept in sorted order to match Names. System and SysInit belong to the program although its uses
// clause names only A.
const std::vector<std::string> kAppUnits = {"A", "App", "SysInit", "System"};

// Two additions by one process count two references on one table but register one slot and one
// block. The first removal therefore just lowers the count, and the second frees the slot, the
// block, the table and the units.
TEST_F(SymTabTest, AModuleAddedTwiceInOneProcessHasOneSlotThatTheSecondRemovalFrees) {
    int slot = Add(kAppExe);
    ASSERT_GE(slot, 0);
    DebugSymTab* table = DebuggerGetSymtab(slot);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Names(table->units.first, table->units.last), kAppUnits);
    EXPECT_EQ(ListNames(), kAppUnits) << "the process's unit list is the table's";
    ASSERT_NE(symtabStdUnits[0], nullptr);
    EXPECT_STREQ(symtabStdUnits[0]->unitSym->name, "System");
    EXPECT_STREQ(processState.mainModule, kAppExe);

    EXPECT_EQ(Add(kAppExe), slot);
    EXPECT_EQ(DebuggerGetSymtab(slot), table);
    EXPECT_EQ(table->refCount, 2);
    EXPECT_EQ(Blocks().size(), 1u) << "the second addition registers nothing";

    DelSymTab(slot);
    EXPECT_EQ(DebuggerGetSymtab(slot), table);
    EXPECT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(ListNames(), kAppUnits);

    DelSymTab(slot);
    EXPECT_EQ(DebuggerGetSymtab(slot), nullptr);
    EXPECT_EQ(symtabList, nullptr);
    EXPECT_TRUE(Blocks().empty());
    EXPECT_EQ(unitList, nullptr);
    EXPECT_EQ(processState.mainModule, nullptr) << "the name went with its table";
    // Starts as a non-null value that is never followed, so the null found afterwards must have
    // been written by GetSymTabPath.
    char* path = reinterpret_cast<char*>(1);
    GetSymTabPath(slot, &path);
    EXPECT_EQ(path, nullptr);
}

TEST_F(SymTabTest, EachProcessKeepsItsSlotUntilItsOwnAdditionsAreRemoved) {
    // Two processes share App's table: A adds it twice, B once.
    ProcessState a{};
    ProcessState b{};
    struct Step {
        ProcessState* process;
        bool add;
        bool aHolds;
        bool bHolds;
        // Additions less removals over both processes. After the fifth step the count is 1 for B
        // alone: A has lost its slot while the table lives on.
        std::int32_t refCount;
    } steps[] = {
        {&a, true, true, false, 1}, {&b, true, true, true, 2},   {&a, true, true, true, 3},
        {&a, false, true, true, 2}, {&a, false, false, true, 1}, {&b, false, false, false, 0},
    };
    // Whether the process has App in slot 0 with its load block, and the unit list that goes with it.
    auto holds = [](ProcessState& process) {
        // Leaves the asked process as the current one. That does no harm, since the step's result
        // was copied back before this is called and the next step sets processState again.
        processState = process;
        DebugSymTab* table = DebuggerGetSymtab(0);
        std::vector<LoadBlock> blocks = Blocks();
        EXPECT_EQ(blocks.size(), table ? 1u : 0u);
        if (table) {
            EXPECT_EQ(table, symtabList);
            EXPECT_EQ(blocks[0].table, table);
        }
        return table != nullptr;
    };
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        // The process is made current by copying its state in. It is copied back after the step
        // because Add and DelSymTab change the counts and arrays held in it.
        processState = *s.process;
        if (s.add) {
            EXPECT_EQ(Add(kAppExe), 0);
        } else {
            DelSymTab(0);
            // The list follows the current process and not the table: once A has removed its last
            // addition the list is empty, even though B still holds the table.
            EXPECT_EQ(ListNames(), DebuggerGetSymtab(0) ? kAppUnits : std::vector<std::string>{});
        }
        *s.process = processState;
        EXPECT_EQ(symtabList ? symtabList->refCount : 0, s.refCount);
        EXPECT_EQ(holds(a), s.aHolds);
        EXPECT_EQ(holds(b), s.bHolds);
    }
    // The slot and block arrays belong to each process's own state, so both sets are freed here.
    for (ProcessState* p : {&a, &b}) {
        FreeSlotTable(p);
        FreeLoadBlockTable(p);
    }
    // processState still holds a copy of the pointers just freed through b. Clearing it keeps
    // Reset in TearDown from freeing them a second time.
    processState = ProcessState{};
}

// Deletion must unbind the holder first, since the holder lies inside the table and
// currentUnitListLast would otherwise point into freed memory. The cases cover both ways a table
// goes, by force and by its last reference, and one where it stays.
TEST_F(SymTabTest, ATableBoundAsTheUnitListIsUnboundBeforeItGoes) {
    struct Case {
        bool force;
        int additions;
        bool deleted;
        const char* why;
    } cases[] = {
        {true, 2, true, "forced"},
        {false, 1, true, "its last reference"},
        {false, 2, false, "a reference left: it stays bound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (int i = 0; i < c.additions; ++i) ASSERT_EQ(Add(kAppExe), 0);
        DebugSymTab* table = symtabList;
        SwitchUnitListLast(&table->units);
        // Kept as a number because the table may be gone when it is compared; the check never
        // reads through it.
        const auto bound = reinterpret_cast<std::uintptr_t>(&table->units);
        EXPECT_EQ(Protected([&] { DeleteSymtab(table, c.force); }), 0);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(currentUnitListLast) == bound, !c.deleted);
        if (c.deleted) {
            EXPECT_EQ(symtabList, nullptr);
            EXPECT_EQ(unitList, nullptr);
        } else {
            EXPECT_EQ(ListNames(), kAppUnits);
        }
        Reset();
    }
}

// For sharing, the long-path prefix and letter case do not count, and an .ocx is known by its file
// name alone. The two .dll files have the same name, contents and stamp but different directories,
// and still get two tables.
TEST_F(SymTabTest, NamesOfOneModuleShareItsTableAndOthersDoNot) {
    host.Add("C:\\one\\Ctl.rsm", rsm, kStamp);
    host.Add("C:\\two\\Ctl.rsm", rsm, kStamp);
    struct Case {
        const char* first;
        const char* second;
        bool shared;
    } cases[] = {
        {kAppExe, "\\\\?\\C:\\app\\App.exe", true},
        {"\\\\?\\C:\\app\\App.exe", kAppExe, true},
        {kAppExe, "c:\\APP\\app.EXE", true},
        {"C:\\one\\Ctl.ocx", "C:\\two\\Ctl.ocx", true},
        {"C:\\one\\Ctl.dll", "C:\\two\\Ctl.dll", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        int first = Add(c.first);
        int second = Add(c.second);
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        EXPECT_EQ(first == second, c.shared);
        EXPECT_EQ(Tables(), c.shared ? 1 : 2);
        const char* stored = DebuggerGetSymtab(first)->moduleName;
        EXPECT_EQ(std::string(stored), std::string(c.first).substr(c.first[0] == '\\' ? 4 : 0));
        if (c.shared) {
            EXPECT_EQ(DebuggerGetSymtab(first)->refCount, 2);
        }
        Reset();
    }
}

TEST_F(SymTabTest, ModuleNamesCompareAsFileNamesAndControlsByNameAlone) {
    struct Case {
        const char* a;
        const char* b;
        int same;
    } cases[] = {
        {"C:\\app\\App.exe", "c:\\APP\\APP.EXE", 1},  {"C:\\app\\App.exe", "C:\\other\\App.exe", 0},
        {"C:\\one\\Ctl.ocx", "D:\\two\\CTL.OCX", 1},  {"C:\\one\\Ctl.ocx", "C:\\one\\Ctl.dll", 0},
        {"C:\\one\\Ctl.ocx", "C:\\one\\Grid.ocx", 0}, {"C:\\one\\Ctl.dll", "D:\\two\\Ctl.dll", 0},
    };
    // Just zero or nonzero counts, so CompareModuleNames may answer with any nonzero value for a
    // match.
    for (const Case& c : cases) EXPECT_EQ(CompareModuleNames(c.a, c.b) != 0, c.same != 0) << c.a << " " << c.b;
}

// The stamp alone changes, from 0x5B000001 to 0x5B000002, while the file's bytes stay the same.
// The old table keeps its reference and its units, and the new one is loaded in a temporary
// compile state because units are already in use.
TEST_F(SymTabTest, ACompileStateFileWithANewTimeStampGivesANewTable) {
    int first = Add(kAppExe);
    ASSERT_GE(first, 0);
    DebugSymTab* old = DebuggerGetSymtab(first);
    std::vector<std::string> dirs = Dirs();

    FakeCompStates states;
    FakeCompStates::Install(&states);
    host.stamps[kAppRsm] = kStamp + 1;
    int second = Add(kAppExe);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, first);
    DebugSymTab* fresh = DebuggerGetSymtab(second);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(Tables(), 2);
    EXPECT_EQ(old->refCount, 1);
    EXPECT_EQ(fresh->refCount, 1);
    EXPECT_EQ(Names(fresh->units.first, fresh->units.last), kAppUnits);
    // Both tables have units of the same names, so the unit records themselves are compared.
    EXPECT_NE(fresh->units.first, old->units.first) << "the file was read again";
    EXPECT_EQ(Dirs(), dirs) << "loading beside the units in use keeps the search lists";
    EXPECT_EQ(states.made, 1);
    EXPECT_EQ(states.cleared, 1);
    EXPECT_EQ(states.cur, 0);
    EXPECT_EQ(states.clearsSeeingATable, 0) << "the state made for the file is cleared apart from the old table";
    EXPECT_STREQ(fresh->symbolPath, kAppRsm);
}

// The three modules fail at different points: no file at all, a file whose header is refused, and
// a file that fails while it is being loaded. In each case the current process's slots, blocks,
// unit list and search lists must be as before.
TEST_F(SymTabTest, AModuleWithoutSymbolsGivesMinusThreeAndLeavesEverythingAsItWas) {
    FakeCompStates states;
    FakeCompStates::Install(&states);
    host.Add("C:\\app\\Bad.rsm", "CSH9 not a compile state", kStamp);
    // A sound header and nothing after it: only loading finds the fault.
    host.Add("C:\\app\\Cut.rsm", rsm.substr(0, kCompStateHeaderSize + 16), kStamp);
    ASSERT_GE(Add(kAppExe), 0);
    const std::vector<std::string> units = ListNames();
    const std::vector<std::string> dirs = Dirs();
    DebugSymTab* const table = symtabList;
    const std::int32_t slots = processState.symTabCount;

    for (const char* module : {"C:\\app\\None.exe", "C:\\app\\Bad.exe", "C:\\app\\Cut.exe"}) {
        // The second attempt would show anything the first had left behind, such as a listed table
        // or a state not cleared.
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(std::string(module) + " attempt " + std::to_string(attempt));
            int status = 0;
            EXPECT_EQ(Add(module, 0x400000, 0x401000, 0x403000, nullptr, &status), kNoSymbolTable);
            EXPECT_EQ(status, kNoSymbolTable);
            EXPECT_EQ(ListNames(), units);
            EXPECT_EQ(Dirs(), dirs);
            EXPECT_EQ(states.cur, 0);
            EXPECT_EQ(states.made, states.cleared);
            EXPECT_EQ(symtabList, table);
            EXPECT_EQ(table->next, nullptr);
            EXPECT_EQ(processState.symTabCount, slots);
            EXPECT_EQ(Blocks().size(), 1u);
        }
    }
    // The two attempts on Cut.exe account for both states, so App's own load into empty memory and
    // the attempts on None.exe and Bad.exe made none.
    EXPECT_EQ(states.made, 2) << "Cut.rsm was tried in a compile state of its own";
}

TEST_F(SymTabTest, TheLoadBlockCoversTheTextRecordsAndTheEntryPointMovesWithTheImage) {
    // One module in two processes: linked where it lies in the first, moved in the second.
    struct Case {
        std::uint64_t imageBase;
        std::uint64_t textStart;
        std::uint64_t textEnd;
        std::uint64_t blockAt;
        std::uint32_t size;
        // The actual image base less the linked one: 0x10000000 - 0x400000 = 0x0FC00000.
        std::int64_t relocation;
    } cases[] = {
        {0x400000, 0x401000, 0x403000, 0x401000, 0x3000, 0},
        {0x10000000, 0x10001000, 0x10003000, 0x10001000, 0x3000, 0x0FC00000},
    };
    std::vector<ProcessState> processes;
    DebugSymTab* shared = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imageBase);
        processState = ProcessState{};
        dbeval32::ADDRESS entry = 0;
        int slot = Add(kAppExe, c.imageBase, c.textStart, c.textEnd, &entry);
        ASSERT_GE(slot, 0);
        DebugSymTab* table = DebuggerGetSymtab(slot);
        // The first process puts the main block's address into the shared table and asks
        // FindEntryPoint itself. The second relies on that value and checks the entry point
        // AddSymTab hands out: 0x401234 + 0x0FC00000 = 0x10001234.
        if (!shared) {
            shared = table;
            // The image's main block, which the file does not carry.
            UnitRecord* app = UnitFind("App");
            ASSERT_NE(app, nullptr);
            app->unitSym->value = kMainEntry;
            entry = static_cast<dbeval32::ADDRESS>(FindEntryPoint(slot, table->units.first, table->units.last));
        }
        EXPECT_EQ(table, shared);
        EXPECT_EQ(table->linkBase, 0x401000u);
        std::vector<LoadBlock> blocks = Blocks();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].address, c.blockAt);
        // The expected 0x3000 equals the distance from the image base to the end of the text,
        // 0x403000 - 0x400000; the text record itself is 0x2000 bytes long.
        EXPECT_EQ(blocks[0].size, c.size);
        EXPECT_EQ(blocks[0].relocation, c.relocation);
        EXPECT_EQ(blocks[0].slot, slot);
        EXPECT_EQ(blocks[0].table, table);
        EXPECT_EQ(entry, static_cast<dbeval32::ADDRESS>(kMainEntry + c.relocation));
        // Keeps this process alive while the next one starts from an empty state, so the table
        // ends up with one reference from each.
        processes.push_back(processState);
    }
    EXPECT_EQ(shared->refCount, 2);
    // Each removal needs its own process current, because slot 0 means that process's slot. The
    // two removals take the count from 2 to 0 and the table goes.
    for (ProcessState& p : processes) {
        processState = p;
        DelSymTab(0);
        FreeSlotTable(&processState);
        FreeLoadBlockTable(&processState);
    }
    EXPECT_EQ(symtabList, nullptr);
}

TEST_F(SymTabTest, NoTextBeyondTheImageBaseGivesASlotWithoutABlockOrEntryPoint) {
    // Starts at 7 so that the 0 checked below must have been written by the addition.
    dbeval32::ADDRESS entry = 7;
    // The text ends at 0x400000, exactly the image base, so nothing of it lies beyond; the data
    // record above it does not count.
    int slot = Add(kAppExe, 0x400000, 0x3FF000, 0x400000, &entry);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(Blocks().empty());
    EXPECT_EQ(entry, 0u);
}

TEST_F(SymTabTest, TheCompileStateFileIsFoundBesideTheModuleThenOnTheDebuggerPath) {
    // Each copy gets a stamp of its own, so the stamp FindRsmFile returns tells which file it
    // chose.
    host.Add("C:\\symbols\\Far.rsm", rsm, kStamp + 2);
    host.Add("C:\\near\\Both.rsm", rsm, kStamp + 3);
    host.Add("C:\\symbols\\Both.rsm", rsm, kStamp + 4);
    host.Add("C:\\symbols\\Bad.rsm", "CSH9 not a compile state", kStamp + 5);
    struct Case {
        const char* module;
        std::uint32_t stamp;
        const char* path;
    } cases[] = {
        {kAppExe, kStamp, kAppRsm},
        {"C:\\near\\Far.exe", kStamp + 2, "C:\\symbols\\Far.rsm"},
        {"C:\\near\\Both.dll", kStamp + 3, "C:\\near\\Both.rsm"},
        {"C:\\near\\Bad.exe", 0, nullptr},
        {"C:\\near\\None.exe", 0, nullptr},
    };
    // An answer of 0 means no usable file. Bad.rsm is present on the debugger path, but its
    // contents are no compile state, so it gives the same answer as None.exe, and the path is not
    // checked for either.
    for (const Case& c : cases) {
        char path[kFnMax] = "";
        EXPECT_EQ(FindRsmFile(c.module, path), c.stamp) << c.module;
        if (c.path) {
            EXPECT_STREQ(path, c.path) << c.module;
        }
    }
}

TEST_F(SymTabTest, AModuleOfACompileStateInMemoryBorrowsItsUnitsAndGivesThemBack) {
    // App compiled again and held by compile state 1, as the host left it; no file beside it.
    host.files.erase(kAppRsm);
    ASSERT_NE(Compile("App"), nullptr) << ::testing::PrintToString(Messages());
    compOptions.imageBase = 0x600000;
    // Static, so that the hooks can use them without capturing; the values are therefore set anew
    // below.
    static UnitListHolder held;
    static int restored;
    held = UnitListHolder{unitList, unitLast};
    restored = -1;
    // The units now belong to the holder of state 1. Leaving them on the global list as well would
    // give the same chain two owners.
    unitList = unitLast = nullptr;
    symtabCompStates = kNoSymtabCompStates;
    symtabCompStates.current = [] { return 0; };
    // Answers state 1 for App by the module name rule and -1 for other names.
    symtabCompStates.find = [](const char* name) { return CompareModuleNames(name, kAppExe) ? 1 : -1; };
    symtabCompStates.holder = [](std::int32_t i) { return i == 1 ? &held : nullptr; };
    symtabCompStates.restoreOptions = [](std::int32_t i) { restored = i; };
    // A copy of the original ends of the list, since held itself is emptied by the addition and
    // filled again by the removal.
    const UnitListHolder units = held;

    int slot = Add(kAppExe, 0x600000, 0x601000, 0x602000);
    ASSERT_GE(slot, 0);
    DebugSymTab* table = DebuggerGetSymtab(slot);
    // The same unit records are expected, not copies: the table borrows the chain for as long as
    // it lives.
    EXPECT_EQ(table->units.first, units.first);
    EXPECT_EQ(table->units.last, units.last);
    EXPECT_EQ(held.first, nullptr) << "the state's holder is emptied";
    EXPECT_EQ(restored, 1);
    // The angle brackets mark units taken from memory; the name inside is that of the file, which
    // was erased from the host above.
    EXPECT_STREQ(table->symbolPath, "<C:\\app\\App.rsm>");
    // Again 0x1000 above the image base, here the 0x600000 set in the options before the units
    // were handed over.
    EXPECT_EQ(table->linkBase, 0x601000u);
    EXPECT_EQ(Blocks().size(), 1u);

    DelSymTab(slot);
    EXPECT_EQ(symtabList, nullptr);
    EXPECT_EQ(held.first, units.first) << "the units went back to their state";
    EXPECT_EQ(held.last, units.last);
    EXPECT_EQ(Names(held.first, held.last), kAppUnits);
    // Puts the units back on the global list, where Compile had left them, and ends the chain at
    // the last one.
    unitList = held.first;
    unitLast = held.last;
    unitLast->next = nullptr;
}

TEST_F(SymTabTest, AFlaggedTableIsLinkedAgainOnceThroughAnyOfItsUnits) {
    int slot = Add(kAppExe);
    ASSERT_GE(slot, 0);
    DebugSymTab* table = DebuggerGetSymtab(slot);
    // The states before relinking, in list order; the same walk afterwards must give the same
    // values.
    std::vector<std::uint8_t> linked;
    for (UnitRecord* u = table->units.first; u; u = u == table->units.last ? nullptr : u->next)
        linked.push_back(u->state);
    table->flags |= kSymTabRelink;
    UnitRecord* a = UnitFind("A");
    ASSERT_NE(a, nullptr);

    // One unit is passed, but the flag belongs to its table, so the whole table is linked again
    // and the flag cleared.
    EXPECT_EQ(Protected([&] { RelinkUnit(a); }), 0);
    EXPECT_EQ(table->flags & kSymTabRelink, 0);
    std::vector<std::uint8_t> relinked;
    for (UnitRecord* u = table->units.first; u; u = u == table->units.last ? nullptr : u->next)
        relinked.push_back(u->state);
    EXPECT_EQ(relinked, linked);
    EXPECT_EQ(Names(table->units.first, table->units.last), kAppUnits);
    EXPECT_EQ(ListNames(), kAppUnits) << "the process's list again";

    // Unflagged, nothing is touched.
    a->state = 4;
    EXPECT_EQ(Protected([&] { RelinkUnit(a); }), 0);
    // The 4 written above is still there, so without the flag the call left the unit alone.
    EXPECT_EQ(a->state, 4);
}

TEST_F(SymTabTest, WhenTheLastProcessIsGoneEveryTableIsDeleted) {
    FakeCompStates states;
    FakeCompStates::Install(&states);
    host.Add("C:\\lib\\Lib.rsm", rsm, kStamp + 7);
    ASSERT_GE(Add(kAppExe), 0);
    ASSERT_GE(Add(kAppExe), 0);
    ASSERT_GE(Add("C:\\lib\\Lib.dll"), 0);
    ASSERT_EQ(Tables(), 2);
    // Loading Lib beside App's units may itself have switched states, so the count starts again
    // and the 1 below belongs to DeleteSymtabs.
    states.selected = 0;

    EXPECT_EQ(Protected([] { DeleteSymtabs(); }), 0);
    // App stands at two references and Lib at one, and both tables go in a single call.
    EXPECT_EQ(symtabList, nullptr) << "counted references do not keep a table";
    EXPECT_EQ(unitList, nullptr);
    EXPECT_EQ(currentUnitListLast, nullptr);
    EXPECT_EQ(states.restored, 0);
    EXPECT_EQ(states.selected, 1);
    EXPECT_EQ(states.cur, 0);
}

TEST_F(SymTabTest, AdditionWithoutModuleRecordsIsAnInternalError) {
    int status = 0;
    // Protected answers 1 when the code inside stops with an internal error, and 0 when it runs to
    // its end.
    EXPECT_EQ(Protected([&] { AddSymTab(kAppExe, 0, nullptr, nullptr, 0x400000, nullptr, &status, 0, 0, 0); }), 1);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().text.find("BC6062"), std::string::npos) << host.messages.back().text;
    EXPECT_EQ(symtabList, nullptr);
}

TEST_F(SymTabTest, DeletingATableThatIsNotListedIsAnInternalError) {
    // Never put on symtabList, so DeleteSymtab cannot find it there; force overrides the reference
    // count but not this check.
    DebugSymTab stray{};
    EXPECT_EQ(Protected([&] { DeleteSymtab(&stray, true); }), 1);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().text.find("BC3733"), std::string::npos) << host.messages.back().text;
}

}  // namespace debug_symbol_tables_test
