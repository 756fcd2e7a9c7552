// Unit use: whole compiles over the in-memory host, whose sources and compiled files carry chosen
// stamps, decide which units are loaded, which compiled, and how circular and missing units are
// reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "compile_context.h"
#include "cx_stack.h"
#include "dir_search.h"
#include "engine_fixture.h"
#include "options.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_use.h"

namespace {

// Each test puts sources and stamped files into the in-memory host, runs a whole compile or calls
// UnitUseEx directly, and then reads the messages, the progress records and the unit list to tell
// whether a unit was loaded, compiled or refused. Tests of compiled files work in two steps:
// CompileProgramAndUnitOnce leaves A.xqu behind and frees the units, then the test changes stamps,
// files or unit fields and uses A again. Options and the build time are globals that outlast a
// compile, so their state has to be set or put back around each case.
constexpr std::uint32_t kUseStamp = 0x5A5A5A5A;
// Where the units of the stamp tests live: their compiled files are written beside them.
constexpr char kUseUnitDir[] = "C:\\src\\";

class UnitUseTest : public EngineTest {
protected:
    // The sources compiled by the last compile, in order.
    std::vector<std::string> Compiled() const {
        std::vector<std::string> files;
        // A file name already taken is skipped, so each source appears once, in the order of its
        // first progress record.
        for (const HostProgress& p : host.progress)
            if (p.kind == kProgressCompiling && std::find(files.begin(), files.end(), p.fileName) == files.end())
                files.push_back(p.fileName);
        return files;
    }
    bool WasCompiled(const char* file) const {
        std::vector<std::string> files = Compiled();
        return std::find(files.begin(), files.end(), file) != files.end();
    }
    static std::string InUnitDir(const char* file) { return std::string(kUseUnitDir) + file; }
    // P uses A, whose source is in the unit directory, compiled once so that A.xqu exists beside
    // it; then every unit is freed.
    void CompileProgramAndUnitOnce(const std::string& unitA) {
        NextCase(true);
        // The unit path and the source path both name this directory, so A.pas and A.xqu are found
        // side by side.
        NewDir(1, kUseUnitDir);
        NewDir(3, kUseUnitDir);
        Source("P", "program P; uses A; begin end.");
        host.Add(InUnitDir("A.pas"), unitA);
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        // The second step of the tests rests on this file: without it A would have to be compiled
        // anyway, and the result would say nothing about stamps.
        ASSERT_EQ(host.files.count(InUnitDir("A.xqu")), 1u);
        // With the units gone, the next compile must decide from the files instead of a copy in
        // memory. The records of this compile are then dropped, so that Compiled and Messages
        // speak only of the next one.
        ReleaseCompiledUnits();
        host.progress.clear();
        host.messages.clear();
    }
};

TEST_F(UnitUseTest, UnitsUsedFromTheirInterfacesInACircleStop) {
    // Of the circles between two units, only the one through both interfaces is refused: A would
    // need the declarations of B, and B those of A, before either is finished. With one uses
    // clause in the implementation, that unit's interface can be completed first, so both such
    // rows expect no message.
    struct Case {
        const char* what;
        const char* unitA;
        const char* unitB;  // null: none
        std::vector<std::string> messages;
    } cases[] = {
        {"both interfaces",
         "unit A; interface uses B; implementation end.",
         "unit B; interface uses A; implementation end.",
         {"F2047 Circular unit reference to 'A'"}},
        {"B uses A from its implementation",
         "unit A; interface uses B; implementation end.",
         "unit B; interface implementation uses A; end.",
         {}},
        {"A from its implementation, B from its interface",
         "unit A; interface implementation uses B; end.",
         "unit B; interface uses A; implementation end.",
         {}},
        {"a unit naming itself",
         "unit A; interface uses A; implementation end.",
         nullptr,
         {"F2092 Program or unit 'A' recursively uses itself"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextCase(true);
        Source("P", "program P; uses A; begin end.");
        Source("A", c.unitA);
        if (c.unitB) Source("B", c.unitB);
        int rc = CompileMain("P");
        EXPECT_EQ(Messages(), c.messages);
        if (!c.messages.empty()) {
            EXPECT_NE(rc, 0);
            // A refused compile leaves no finished units to check. This also covers the row
            // without a unit B, so B exists whenever the loop below runs.
            continue;
        }
        EXPECT_EQ(rc, 0);
        for (const char* name : {"P", "A", "B"}) {
            // The program is taken from main, while A and B are looked up in the unit list by
            // name.
            UnitRecord* unit = name[0] == 'P' ? main : Listed(name);
            ASSERT_NE(unit, nullptr) << name;
            EXPECT_EQ(unit->state, 8) << name;
        }
        // In a circle one compile waits while another runs; an empty stack at the end shows that
        // none was left waiting.
        EXPECT_EQ(g_cxStack, nullptr);
    }
}

TEST_F(UnitUseTest, AMissingUnitIsReportedWithTheChainOfItsUsers) {
    struct Case {
        const char* what;
        bool runtimeUnits;
        const char* program;
        const char* unitA;  // null: none
        std::vector<std::string> messages;
    } cases[] = {
        {"a unit used by a unit used by the program",
         true,
         "program P; uses A; begin end.",
         "unit A; interface uses C; implementation end.",
         {"F2613 Unit 'C' not found.", "Unit 'C' is used by 'A'", "Unit 'A' is used by 'P'"}},
        {"the missing unit used by the program itself",
         true,
         "program P; uses C; begin end.",
         nullptr,
         {"F2613 Unit 'C' not found.", "Unit 'C' is used by 'P'"}},
        {"a unit used from an implementation",
         true,
         "program P; uses A; begin end.",
         "unit A; interface implementation uses C; end.",
         {"F2613 Unit 'C' not found.", "Unit 'C' is used by 'A'", "Unit 'A' is used by 'P'"}},
        {"System",
         false,
         "program P; begin end.",
         nullptr,
         {"F1027 Unit not found: 'System' or binary equivalents (.xqu)"}},
        {"a unit whose file the program names",
         true,
         "program P; uses A in 'sub\\A.pas'; begin end.",
         nullptr,
         {"F1026 File not found: 'sub\\A.pas'", "Unit 'A' is used by 'P'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No compiled file of an earlier case either.
        ClearSources();
        // Without the runtime units even a program with no uses clause fails, since System itself
        // cannot be found.
        NextCase(c.runtimeUnits);
        Source("P", c.program);
        if (c.unitA) Source("A", c.unitA);
        EXPECT_NE(CompileMain("P"), 0);
        EXPECT_EQ(Messages(), c.messages);
        // One message: every line after the first continues it.
        ASSERT_EQ(host.messages.size(), c.messages.size());
        // The parent is a message number counted from 1, so 1 names the message at index 0. Each
        // user line hangs directly on that message, not on the line before it.
        for (std::size_t i = 1; i < host.messages.size(); ++i) EXPECT_EQ(host.messages[i].parent, 1u) << i;
    }
}

TEST_F(UnitUseTest, TheStampsDecideWhetherACompiledUnitIsLoadedOrCompiled) {
    // The source is judged by order and the include by equality: a compiled file newer than its
    // source is loaded, while an include older than recorded still forces a compile. In the DOS
    // time format seconds are counted in twos, so adding 1 to a stamp makes a file two seconds
    // newer.
    struct Case {
        const char* what;
        std::uint32_t sourceStamp;
        std::uint32_t compiledStamp;
        std::uint32_t includeStamp;
        bool buildAll;
        bool withSource;
        bool compiled;
    } cases[] = {
        {"same stamps", kUseStamp, kUseStamp, kUseStamp, false, true, false},
        {"compiled file newer", kUseStamp, kUseStamp + 1, kUseStamp, false, true, false},
        {"source two seconds newer", kUseStamp + 1, kUseStamp, kUseStamp, false, true, true},
        {"an include newer than recorded", kUseStamp, kUseStamp, kUseStamp + 1, false, true, true},
        {"an include older than recorded", kUseStamp, kUseStamp, kUseStamp - 1, false, true, true},
        {"build-all: compiled before the build, source present", kUseStamp, kUseStamp, kUseStamp, true, true, true},
        {"build-all: compiled before the build, no source", kUseStamp, kUseStamp, kUseStamp, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Added without a stamp, so the first compile records the one the host gives by itself.
        // The row with the same stamps expects that to equal kUseStamp.
        host.Add(InUnitDir("a.inc"), "const FromInclude = 1;");
        CompileProgramAndUnitOnce("unit A; interface {$I a.inc} implementation end.");
        // The stamps are set only now, after the first compile has written A.xqu and recorded the
        // include's stamp in it; set earlier, the include's new stamp would have been the recorded
        // one.
        host.stamps[InUnitDir("A.pas")] = c.sourceStamp;
        host.stamps[InUnitDir("A.xqu")] = c.compiledStamp;
        host.stamps[InUnitDir("a.inc")] = c.includeStamp;
        // A build-all has nothing to compile from in this row, so A.xqu is accepted although it is
        // older than the build.
        if (!c.withSource) host.files.erase(InUnitDir("A.pas"));
        // The build starts 100 later than kUseStamp, which makes an A.xqu stamped kUseStamp one
        // from before the build.
        makeAllTime = c.buildAll ? kUseStamp + 100 : 0;
        if (c.buildAll) defOptions.buildFlags |= kBuildAll;
        int rc = CompileMain("P");
        // Both globals are put back before the assertion, which leaves the test at once on failure
        // and would otherwise carry build-all into later tests.
        makeAllTime = 0;
        defOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildAll);
        ASSERT_EQ(rc, 0) << ::testing::PrintToString(Messages());
        EXPECT_EQ(WasCompiled("A.pas"), c.compiled);
        UnitRecord* unit = Listed("A");
        ASSERT_NE(unit, nullptr);
        if (!c.compiled) {
            EXPECT_EQ(unit->state, kUnitStateLoaded);
        }
    }
}

TEST_F(UnitUseTest, AUnitInMemoryFromAnotherDirectoryIsReplacedByTheCompiledFileFound) {
    CompileProgramAndUnitOnce("unit A; interface const CA = 1; implementation end.");
    // The units were freed, so this compile brings A back from A.xqu and leaves it in memory for
    // the loop.
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    UnitRecord* kept = Listed("A");
    ASSERT_NE(kept, nullptr);
    // As between jobs: the unit stays, waiting to be confirmed.
    for (const char* directory : {"", "C:\\elsewhere\\A.pas"}) {
        SCOPED_TRACE(directory);
        // Looked up again in each pass, because the compile of the pass before may have put
        // another record in its place.
        UnitRecord* before = Listed("A");
        before->state = before->phase = kUnitStateNotNeeded;
        // Compiled as in a normal job: not a standard unit that is never rebuilt.
        before->timeStamp = kUseStamp;
        // The first pass keeps the directory A was loaded with and expects the unit in memory to
        // be confirmed; the second pretends that it came from elsewhere.
        if (*directory) SetUnitDir(before, directory);
        host.progress.clear();
        // The calls of the pass before are dropped, or an earlier opening of A.xqu would be
        // counted for this one.
        host.calls.clear();
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        EXPECT_FALSE(WasCompiled("A.pas"));
        std::string compiledFile = InUnitDir("A.xqu");
        bool opened = std::any_of(host.calls.begin(), host.calls.end(),
                                  [&](const HostCall& call) { return call.slot == 0 && call.subject == compiledFile; });
        // Only the unit from elsewhere is read again from the file.
        EXPECT_EQ(opened, *directory != '\0');
        UnitRecord* after = Listed("A");
        ASSERT_NE(after, nullptr);
        // Holds for both passes: the directory is the one of the file found, even after the unit
        // was marked as coming from elsewhere.
        EXPECT_EQ(CheckUnitDir(after, InUnitDir("A.pas").c_str()), 1);
    }
}

TEST_F(UnitUseTest, TheDirectUseWithAStatusByteNeverCompiles) {
    CompileProgramAndUnitOnce("unit A; interface implementation end.");
    host.Add(InUnitDir("B.pas"), "unit B; interface implementation end.");
    struct Case {
        const char* name;
        bool found;
        std::uint8_t status;  // what the byte holds afterwards (it starts at 0)
    } cases[] = {
        {"A", true, 0},   // its compiled file is up to date
        {"B", false, 1},  // only a source: it would need compiling
    };
    // UnitUseEx is called without CompileMain around it, so the current options are filled from
    // the defaults by hand.
    compOptions = defOptions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t status = 0;
        UnitRecord* unit = nullptr;
        // With a status byte the need to compile is reported, not acted on. For B, which has only
        // a source, the unit comes back null and the byte is 1, while Protected still returns 0
        // because no error was raised.
        ASSERT_EQ(Protected([&] { unit = UnitUseEx(c.name, nullptr, &status, nullptr, DefaultUnitUseFlags()); }), 0);
        EXPECT_EQ(unit != nullptr, c.found);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(compileContextList, nullptr) << "no compile was started";
    }
    EXPECT_TRUE(Compiled().empty());
    // The refused use must not leave an unfinished B in the unit list either.
    EXPECT_EQ(Listed("B"), nullptr);
}

TEST_F(UnitUseTest, InCodeInsightAMissingUnitIsNotFatal) {
    NextCase(true);
    struct Case {
        std::uint8_t compileMode;
        bool fatal;
    } cases[] = {{0, true}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.compileMode));
        host.messages.clear();
        compOptions = defOptions;
        // Mode 0 ends in a fatal error with a message; mode 3 returns from UnitUseEx with a null
        // unit and no message.
        compOptions.compileMode = c.compileMode;
        // Starts as a non-null value that is never followed, so the null expected below can come
        // only from the call's result.
        UnitRecord* unit = reinterpret_cast<UnitRecord*>(1);
        int rc = Protected([&] { unit = UnitUseEx("Missing", nullptr, nullptr, nullptr, DefaultUnitUseFlags()); });
        EXPECT_EQ(rc != 0, c.fatal);
        EXPECT_EQ(Messages().empty(), !c.fatal);
        if (!c.fatal) {
            EXPECT_EQ(unit, nullptr);
        }
    }
    compOptions = defOptions;
}

// System compiled from its source when the program loads it, its file not written: the write error
// ends the program's compile, which does not go on over System's unfinished compile (it never ended).
TEST_F(UnitUseTest, AUnitCompiledAtItsUseWhoseFileCannotBeWrittenEndsTheCompile) {
    NextCase(true);
    Source("P", "program P; begin end.");
    // Small enough for the write of System.xqu to fail partway through the compile; it goes back
    // to -1 right after, before anything is checked.
    host.writeBudget = 16;
    EXPECT_NE(CompileMain("P"), 0);
    host.writeBudget = -1;
    std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    // Taking the last message shows that nothing was reported after the write error. Searching
    // backwards from position 0 can match only at the start of the text, so this is a test of how
    // the message begins; the directory before System.xqu is left open.
    EXPECT_EQ(messages.back().rfind("F2042 Write error on '", 0), 0u) << ::testing::PrintToString(messages);
    EXPECT_NE(messages.back().find("System.xqu'"), std::string::npos) << messages.back();
}

}  // namespace
