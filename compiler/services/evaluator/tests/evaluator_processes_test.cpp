// Evaluator processes over the compile-state table: the compile state a process is bound to (or
// made for it), what a new process inherits, the switches that start the line caches afresh, and
// the symbol tables a deleted process releases.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compile_states.h"
#include "compiler_fixture.h"
#include "debug_symbol_tables.h"
#include "evaluator_client.h"
#include "evaluator_processes.h"
#include "library_lifecycle.h"
#include "process_lifecycle.h"
#include "source_file_tables.h"
#include "unit.h"
#include "unit_list.h"

namespace {

// Each test works on program-wide data: the process list, the symbol table list, the compile-state
// table and the live processState. SetUp therefore starts from reset compile states, and TearDown
// deletes whatever processes a test left, so a test may end with some still alive.
class EvaluatorProcessesTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        ResetCompStates();
    }
    void TearDown() override {
        // Processes go before the compile states, because deleting a bound process still lowers
        // processCount in its state's entry. The loop ends because each DeleteProcess takes the
        // head off processList.
        SwitchToProcess(nullptr);
        while (processList) DeleteProcess(processList);
        SwitchUnitListLast(nullptr);
        ResetCompStates();
        CompilerDone();
        CompilerTest::TearDown();
    }
    static EvalProcess* New(unsigned flags) { return static_cast<EvalProcess*>(NewProcess(flags)); }
    // Two modules the host compiled, each in a compile state of its own with one unit; the
    // second state is current.
    void CompileTwoModules() {
        CompilerInit0();
        const char* modules[][2] = {{"C:\\app\\App.exe", "AppUnit"}, {"C:\\app\\Lib.dll", "LibUnit"}};
        // SetCompState comes first in each round so that the options and the attached unit land in
        // the new state. Afterwards states[0] belongs to App.exe and states[1] to Lib.dll, and a
        // process made with New(0) binds to states[1].
        for (const auto& m : modules) {
            const std::int32_t state = NewCompState();
            SetCompState(state);
            std::strcpy(compOptions.outputFileName, m[0]);
            compOptions.imageBase = 0x400000;
            AttachUnit(NewUnit(m[1]));
            states.push_back(state);
        }
    }
    // The module added to the current process: its slot, or -3.
    static int Add(const char* module) {
        // Every module gets the same section and image base, so only the name tells one table from
        // another. The status is dropped; callers judge by the returned slot alone.
        dbeval32::ObjInfo text{reinterpret_cast<void*>(std::uintptr_t{0x401000}), 0x1000, 1, nullptr};
        dbeval32::ObjInfo* infos[] = {&text};
        int status = 0;
        return AddSymTab(module, 1, infos, nullptr, 0x400000, nullptr, &status, 0, 0, 0);
    }
    // Names come in list order, newest table first: adding App.exe and then Lib.dll gives Lib.dll,
    // App.exe.
    static std::vector<std::string> Tables() {
        std::vector<std::string> names;
        for (DebugSymTab* t = symtabList; t; t = t->next) names.emplace_back(t->moduleName);
        return names;
    }
    // Looking at the first unit is enough, since CompileTwoModules gives each state just one. The
    // "(none)" text keeps a null record from being read.
    static std::string HeldUnit(std::int32_t state) {
        const UnitRecord* u = compStateTab[state].units.first;
        return u ? u->name : "(none)";
    }
    RecordingHost host;
    std::vector<std::int32_t> states;
};

TEST_F(EvaluatorProcessesTest, AProcessWithoutAStateInUseGetsOneThatGoesWithItsLastProcess) {
    // No compile state exists yet, so New(0) has to make entry 0 itself, which also sets
    // runningAsRemote. The count then runs 1, 2, 1 and 0 as q joins and both processes go.
    EvalProcess* p = New(0);
    ASSERT_EQ(compStateCnt, 1);
    EXPECT_EQ(compStateTab[0].inUse, 1);
    EXPECT_EQ(runningAsRemote, 1);
    EXPECT_EQ(p->compState, 0);
    EXPECT_EQ(p->noCompState, 0);
    EXPECT_EQ(compStateTab[0].processCount, 1);
    EvalProcess* q = New(0);
    EXPECT_EQ(processList, q);
    EXPECT_EQ(q->next, p);
    EXPECT_EQ(compStateCnt, 1) << "the state in use serves the second process";
    EXPECT_EQ(compStateTab[0].processCount, 2);

    // New processes go to the front, so p is the tail here and removing it must leave q as the
    // head.
    DeleteProcess(p);
    EXPECT_EQ(compStateTab[0].processCount, 1);
    EXPECT_EQ(compStateTab[0].inUse, 1);
    EXPECT_EQ(processList, q);
    DeleteProcess(q);
    EXPECT_EQ(compStateTab[0].inUse, 0) << "made for processes, cleared with the last";
    EXPECT_EQ(processList, nullptr);
}

TEST_F(EvaluatorProcessesTest, AProcessWithoutCompileStateLeavesTheCurrentOneInPlace) {
    CompilerInit0();
    const std::int32_t a = NewCompState();
    SetCompState(a);
    const std::int32_t b = NewCompState();
    EvalProcess* p = New(0);
    EXPECT_EQ(p->compState, a);
    SetCompState(b);
    // Flag 1 asks for no compile state. State b is current at this point, so a mistaken binding
    // would show up in its processCount.
    EvalProcess* q = New(1);
    EXPECT_EQ(q->compState, -1);
    EXPECT_EQ(q->noCompState, 1);
    EXPECT_EQ(compStateTab[b].processCount, 0);
    EXPECT_EQ(runningAsRemote, 0) << "the host's states were there";

    // Only p carries a state, so only a switch to p can move compStateCur. Starting from b, q
    // leaves b, p brings a, and then q and no process both leave a in place.
    struct Step {
        EvalProcess* process;
        std::int32_t current;
    } steps[] = {{q, b}, {p, a}, {q, a}, {nullptr, a}, {p, a}};
    for (const Step& s : steps) {
        SwitchToProcess(s.process);
        EXPECT_EQ(compStateCur, s.current);
        EXPECT_EQ(currentProcess, s.process);
    }
    SwitchToProcess(nullptr);
    DeleteProcess(p);
    EXPECT_EQ(compStateTab[a].processCount, 0);
    EXPECT_EQ(compStateTab[a].inUse, 1) << "a state of the host outlives its processes";
}

TEST_F(EvaluatorProcessesTest, TheFirstProcessInheritsTheStateSetUpBeforeIt) {
    CompilerInit0();
    // With no process current, these values sit in the live processState, from which the first
    // process takes its copy.
    processState.regsStale = 5;
    processState.apiDepth = 2;
    FileTab* files = ProcessFileTab();
    EvalProcess* p = New(2);
    EXPECT_EQ(p->saved.skipStack, 1);
    EXPECT_EQ(p->saved.regsStale, 5);
    EXPECT_EQ(p->saved.apiDepth, 2);
    EXPECT_EQ(p->saved.fileTab, files);
    // A second process made before any switch does not share the first one's tables.
    EvalProcess* second = New(0);
    // Plain values such as regsStale are copied to both processes, but the file table goes to the
    // first one only, so the two never hold the same table.
    EXPECT_EQ(second->saved.fileTab, nullptr);
    EXPECT_EQ(second->saved.regsStale, 5);
    DeleteProcess(second);
    SwitchToProcess(p);
    EvalProcess* q = New(0);
    EXPECT_EQ(q->saved.skipStack, 0);
    EXPECT_EQ(q->saved.regsStale, 0) << "a process is current: the new one starts clear";

    // Each keeps its own state across switches.
    processState.regsStale = 9;
    // A switch stores processState in the process being left and loads that of the one entered. So
    // 9 stays with p and 3 with q, while having no process shows 0.
    SwitchToProcess(q);
    EXPECT_EQ(processState.regsStale, 0);
    processState.regsStale = 3;
    SwitchToProcess(p);
    EXPECT_EQ(processState.regsStale, 9);
    EXPECT_EQ(processState.skipStack, 1);
    SwitchToProcess(nullptr);
    EXPECT_EQ(processState.regsStale, 0);
    SwitchToProcess(q);
    EXPECT_EQ(processState.regsStale, 3);
}

TEST_F(EvaluatorProcessesTest, OnlyAChangeOfProcessStartsTheLineCachesAfresh) {
    EvalProcess* p = New(0);
    EvalProcess* q = New(0);
    SwitchToProcess(nullptr);
    struct Step {
        EvalProcess* process;
        bool changed;
    } steps[] = {{nullptr, false}, {p, true}, {p, false}, {q, true}, {nullptr, true}, {q, true}};
    for (const Step& s : steps) {
        // The generation is read again before each step, so only the difference counts. The six
        // steps add 0, 1, 0, 1, 1 and 1: going to or from no process is a change, while repeating
        // the same target is not.
        const std::int32_t before = LineCacheGeneration;
        SwitchToProcess(s.process);
        EXPECT_EQ(LineCacheGeneration, before + (s.changed ? 1 : 0));
    }
}

TEST_F(EvaluatorProcessesTest, DeletingTheCurrentProcessReleasesEveryTableItHoldsNow) {
    CompileTwoModules();
    EvalProcess* p = New(1);
    // The keeper stays alive so that the clean-up done for the last process can't hide a table
    // that p failed to release.
    EvalProcess* keeper = New(1);
    SwitchToProcess(p);
    ASSERT_EQ(Add("C:\\app\\App.exe"), 0);
    EXPECT_EQ(HeldUnit(states[0]), "(none)") << "the table took the state's units";
    // The round trip stores p's slots while they hold App.exe alone. Lib.dll is added afterwards
    // and is known only to the live processState, so deletion has to work from that and not from
    // the older saved copy.
    SwitchToProcess(keeper);
    SwitchToProcess(p);
    ASSERT_EQ(Add("C:\\app\\Lib.dll"), 1) << "added since the last switch";
    EXPECT_EQ(Tables(), (std::vector<std::string>{"C:\\app\\Lib.dll", "C:\\app\\App.exe"}));

    DeleteProcess(p);
    EXPECT_EQ(currentProcess, nullptr);
    EXPECT_TRUE(Tables().empty());
    EXPECT_EQ(HeldUnit(states[0]), "AppUnit") << "the units went back to their state";
    EXPECT_EQ(HeldUnit(states[1]), "LibUnit");
    EXPECT_EQ(processState.symTabs, nullptr);
    EXPECT_EQ(processState.fileTab, nullptr);
}

TEST_F(EvaluatorProcessesTest, TheLastProcessGoneDeletesTablesStillCounted) {
    CompileTwoModules();
    EvalProcess* p = New(1);
    EvalProcess* q = New(1);
    SwitchToProcess(p);
    ASSERT_EQ(Add("C:\\app\\App.exe"), 0);
    ASSERT_EQ(Add("C:\\app\\App.exe"), 0) << "one slot for a module added twice";
    ASSERT_EQ(symtabList->refCount, 2);
    // A reference that no slot of any process holds.
    ASSERT_EQ(NewSymTab("C:\\app\\App.exe"), symtabList);

    DeleteProcess(p);
    EXPECT_EQ(Tables(), std::vector<std::string>{"C:\\app\\App.exe"}) << "the process's counts released";
    EXPECT_EQ(symtabList->refCount, 1);
    // q never added a module, so the table goes because no process is left and not because a count
    // was released.
    DeleteProcess(q);
    EXPECT_TRUE(Tables().empty());
    EXPECT_EQ(HeldUnit(states[0]), "AppUnit");
}

TEST_F(EvaluatorProcessesTest, AProcessBoundToAStateDeletesItsMainModulesTable) {
    CompileTwoModules();
    EvalProcess* p = New(0);
    EvalProcess* keeper = New(1);
    SwitchToProcess(p);
    ASSERT_EQ(Add("C:\\app\\App.exe"), 0);
    ASSERT_EQ(Add("C:\\app\\App.exe"), 0);
    ASSERT_EQ(Add("C:\\app\\Lib.dll"), 1);
    SwitchToProcess(keeper);
    // Slots are numbered per process: Lib.dll is slot 1 in p but slot 0 in the keeper. Its count
    // is 2 here, and falls to 1 when p goes.
    ASSERT_EQ(Add("C:\\app\\Lib.dll"), 0);

    DeleteProcess(p);
    EXPECT_EQ(Tables(), std::vector<std::string>{"C:\\app\\Lib.dll"}) << "the main module goes whatever its count";
    EXPECT_EQ(HeldUnit(states[0]), "AppUnit");
    EXPECT_EQ(symtabList->refCount, 1);
}

TEST_F(EvaluatorProcessesTest, AMainModuleTableAnotherProcessHoldsOutlivesTheProcessBoundToItsState) {
    struct Case {
        bool keeperCurrent;
        const char* why;
    } cases[] = {
        {true, "the other process is current"},
        {false, "the other process is saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CompileTwoModules();
        EvalProcess* p = New(0);
        EvalProcess* keeper = New(1);
        SwitchToProcess(p);
        ASSERT_EQ(Add("C:\\app\\App.exe"), 0);
        ASSERT_EQ(Add("C:\\app\\App.exe"), 0);
        SwitchToProcess(keeper);
        ASSERT_EQ(Add("C:\\app\\App.exe"), 0);
        // Two additions by p and one by the keeper make 3, so deleting p must leave exactly 1.
        ASSERT_EQ(symtabList->refCount, 3);
        // This decides whether p's slots are live or saved when it is deleted; the results must be
        // the same both ways.
        if (!c.keeperCurrent) SwitchToProcess(p);

        DeleteProcess(p);
        EXPECT_EQ(Tables(), std::vector<std::string>{"C:\\app\\App.exe"});
        ASSERT_NE(symtabList, nullptr);
        EXPECT_EQ(symtabList->refCount, 1) << "both of the deleted process's additions released";
        // This changes nothing when the keeper is already current. Otherwise it brings back the
        // keeper's slots, which must still point at the surviving table and its units.
        SwitchToProcess(keeper);
        EXPECT_EQ(DebuggerGetSymtab(0), symtabList);
        ASSERT_NE(unitList, nullptr);
        EXPECT_STREQ(unitList->name, "AppUnit");

        DeleteProcess(keeper);
        EXPECT_TRUE(Tables().empty());
        EXPECT_EQ(HeldUnit(states[0]), "AppUnit");
        // The next case compiles both modules again, so the round ends with TearDown's steps.
        // Clearing states matters because new entries are appended, and states[0] would otherwise
        // still be the earlier round's.
        SwitchUnitListLast(nullptr);
        ResetCompStates();
        CompilerDone();
        states.clear();
    }
}

}  // namespace
