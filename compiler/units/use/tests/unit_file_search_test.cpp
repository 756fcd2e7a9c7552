// The unit file search: which source and compiled file a unit name finds, over files the
// in-memory host serves with chosen stamps.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dir_search.h"
#include "file_names.h"
#include "options.h"
#include "unit_file_names.h"
#include "unit_file_search.h"
#include "unit_fixture.h"

namespace {

// Runs a table of unit searches, each with its own files, paths and options, and compares the
// source and compiled file found with those expected. For each case the test rebuilds the compiler
// state, gives the host the listed files, applies the setup and calls SearchXquLocation. Where the
// case has no separate proper name, FindXquLocation must then give the same stamps and paths. The
// cases share global options and the host's file table, so the reset at the top of the loop keeps
// one from affecting the next.
struct SearchedFile {
    const char* path;
    std::uint32_t stamp;
};

struct UnitSearchSetup {
    const char* unitPath;  // list 1
    // When empty, the namespace list is not set at all.
    const char* prefixes;  // list 7
    // When set, it alone qualifies the compiled file of an undotted name: Beta is looked for as
    // Alpha.Beta.xqu, and neither Beta.xqu nor a name with a listed prefix is taken in its place.
    // The source is still found under its plain name.
    const char* defaultNamespace;
    const char* outputDir;  // -NU
    // Can change both the directory and the name searched for the source. "sub\Beta.inc" is found
    // ahead of C:\src\Beta.pas, and "Other.pas" makes Other the source of Beta while the compiled
    // file is still named Beta.xqu.
    const char* recorded;   // a file recorded for the unit, or none
    // The table uses 1 with System and 2 with SysInit, and in both cases no source is searched.
    // With 0, System is searched like another unit.
    std::uint8_t special;   // specialUnits
    // When false, listed prefixes are ignored for the source and the compiled file alike.
    bool namespaceSearch;
};

// What the search is asked for. With kUnitUseProperNameFinal the compiled file is looked for under
// properName alone, so Beta with "Alpha.Beta" passes over Gui.Beta.xqu even though Gui is a listed
// prefix. The source may still turn up under a prefix.
struct UnitSearchAsk {
    std::uint32_t flags;
    const char* name;
    const char* properName;  // none: the name
};

// A file the search reports: its name, full path ("" when not found) and stamp.
struct UnitFileFound {
    // Filled in even when nothing is found, because the search still reports the name it looked
    // for, such as Beta.pas with an empty path and stamp 0.
    const char* name;
    const char* path;
    std::uint32_t stamp;
};

// One row of the table. The initializers are positional, so a field added or moved here means
// changing each row.
struct UnitSearchCase {
    const char* what;
    std::vector<SearchedFile> files;
    UnitSearchSetup setup;
    UnitSearchAsk ask;
    // For a special unit the path is the bare file name with stamp 0, not an empty path, since no
    // search for the source took place.
    UnitFileFound source;
    // Depends on the source: once one is found, the compiled file is expected beside it or in the
    // output directory, not further along the unit path.
    UnitFileFound compiled;
};

// Adds nothing to its base; it gives the suite its name and lets the test body call the base's
// SetUp.
class UnitFileSearchTest : public UnitsTest {};

// The table is built on the first call and shared afterwards. Rows often differ from a neighbour
// in one respect, such as an output directory added to the same two files, so a failure points at
// a single rule.
const std::vector<UnitSearchCase>& UnitSearchCases() {
    static const std::vector<UnitSearchCase> cases = {
        {"source and compiled file side by side",
         {{"C:\\src\\Beta.pas", 100}, {"C:\\src\\Beta.xqu", 100}},
         {"C:\\src\\", "", "", "", nullptr, 0, true},
         {0, "Beta", nullptr},
         {"Beta.pas", "C:\\src\\Beta.pas", 100},
         {"Beta.xqu", "C:\\src\\Beta.xqu", 100}},
        {"with an output directory the compiled file beside the source is not seen",
         {{"C:\\src\\Beta.pas", 100}, {"C:\\src\\Beta.xqu", 100}},
         {"C:\\src\\", "", "", "C:\\out\\", nullptr, 0, true},
         {0, "Beta", nullptr},
         {"Beta.pas", "C:\\src\\Beta.pas", 100},
         {"Beta.xqu", "", 0}},
        {"with an output directory the compiled file is taken from there",
         {{"C:\\src\\Beta.pas", 100}, {"C:\\out\\Beta.xqu", 120}},
         {"C:\\src\\", "", "", "C:\\out\\", nullptr, 0, true},
         {0, "Beta", nullptr},
         {"Beta.pas", "C:\\src\\Beta.pas", 100},
         {"Beta.xqu", "C:\\out\\Beta.xqu", 120}},
        {"a source found keeps the search for the compiled file off the unit path",
         {{"C:\\src\\Beta.pas", 100}, {"C:\\lib\\Beta.xqu", 100}},
         {"C:\\src\\;C:\\lib\\", "", "", "", nullptr, 0, true},
         {0, "Beta", nullptr},
         {"Beta.pas", "C:\\src\\Beta.pas", 100},
         {"Beta.xqu", "", 0}},
        {"no source: compiled files along the unit path in path order",
         {{"C:\\one\\Beta.xqu", 10}, {"C:\\two\\Beta.xqu", 20}},
         {"C:\\two\\;C:\\one\\", "", "", "", nullptr, 0, true},
         {0, "Beta", nullptr},
         {"Beta.pas", "", 0},
         {"Beta.xqu", "C:\\two\\Beta.xqu", 20}},
        {"no source: the plain name before any prefix, even later on the path",
         {{"C:\\one\\Gui.Beta.xqu", 10}, {"C:\\two\\Beta.xqu", 20}},
         {"C:\\one\\;C:\\two\\", "Gui", "", "", nullptr, 0, true},
         {0, "Beta", nullptr},
         {"Beta.pas", "", 0},
         {"Beta.xqu", "C:\\two\\Beta.xqu", 20}},
        {"no source: prefixes in their order",
         {{"C:\\lib\\Gui.Beta.xqu", 10}, {"C:\\lib\\Alpha.Beta.xqu", 20}},
         {"C:\\lib\\", "Alpha;Gui", "", "", nullptr, 0, true},
         {0, "Beta", nullptr},
         {"Beta.pas", "", 0},
         {"Alpha.Beta.xqu", "C:\\lib\\Alpha.Beta.xqu", 20}},
        {"a source under a prefix, its compiled file under the same prefix beside it",
         {{"C:\\src\\Gui.Beta.pas", 30}, {"C:\\src\\Gui.Beta.xqu", 30}},
         {"C:\\src\\", "Alpha;Gui", "", "", nullptr, 0, true},
         {0, "Beta", nullptr},
         {"Gui.Beta.pas", "C:\\src\\Gui.Beta.pas", 30},
         {"Gui.Beta.xqu", "C:\\src\\Gui.Beta.xqu", 30}},
        {"the plain source before a prefixed one",
         {{"C:\\src\\Alpha.Beta.pas", 30}, {"C:\\src\\Beta.pas", 40}},
         {"C:\\src\\", "Alpha", "", "", nullptr, 0, true},
         {0, "Beta", nullptr},
         {"Beta.pas", "C:\\src\\Beta.pas", 40},
         {"Beta.xqu", "", 0}},
        {"default namespace: plain source, only the namespaced compiled file",
         {{"C:\\src\\Beta.pas", 50}, {"C:\\src\\Beta.xqu", 50}, {"C:\\src\\Alpha.Beta.xqu", 60}},
         {"C:\\src\\", "", "Alpha", "", nullptr, 0, true},
         {0, "Beta", nullptr},
         {"Beta.pas", "C:\\src\\Beta.pas", 50},
         {"Alpha.Beta.xqu", "C:\\src\\Alpha.Beta.xqu", 60}},
        {"default namespace: no other prefix tried for the compiled file",
         {{"C:\\lib\\Gui.Beta.xqu", 10}},
         {"C:\\lib\\", "Gui", "Alpha", "", nullptr, 0, true},
         {0, "Beta", nullptr},
         {"Beta.pas", "", 0},
         {"Alpha.Beta.xqu", "", 0}},
        {"default namespace: a dotted name is searched as it is",
         {{"C:\\lib\\Gui.Beta.xqu", 10}},
         {"C:\\lib\\", "", "Alpha", "", nullptr, 0, true},
         {0, "Gui.Beta", nullptr},
         {"Gui.Beta.pas", "", 0},
         {"Gui.Beta.xqu", "C:\\lib\\Gui.Beta.xqu", 10}},
        {"a final proper name names the compiled file and stops the prefixes",
         {{"C:\\lib\\Gui.Beta.xqu", 10}, {"C:\\lib\\Alpha.Beta.xqu", 20}},
         {"C:\\lib\\", "Gui", "", "", nullptr, 0, true},
         {kUnitUseProperNameFinal, "Beta", "Alpha.Beta"},
         {"Beta.pas", "", 0},
         {"Alpha.Beta.xqu", "C:\\lib\\Alpha.Beta.xqu", 20}},
        {"a final proper name still lets the source be found under a prefix",
         {{"C:\\src\\Gui.Beta.pas", 30}},
         {"C:\\src\\", "Gui", "", "", nullptr, 0, true},
         {kUnitUseProperNameFinal, "Beta", "Gui.Beta"},
         {"Gui.Beta.pas", "C:\\src\\Gui.Beta.pas", 30},
         {"Gui.Beta.xqu", "", 0}},
        {"a recorded file's relative directory is searched first, with its extension",
         {{"C:\\src\\Beta.pas", 10}, {"sub\\Beta.inc", 70}, {"sub\\Beta.xqu", 70}},
         {"C:\\src\\", "", "", "", "sub\\Beta.inc", 0, true},
         {0, "Beta", nullptr},
         {"Beta.inc", "sub\\Beta.inc", 70},
         {"Beta.xqu", "sub\\Beta.xqu", 70}},
        {"a recorded file's base name is the name searched",
         {{"C:\\src\\Other.pas", 10}, {"C:\\src\\Other.xqu", 10}},
         {"C:\\src\\", "", "", "", "Other.pas", 0, true},
         {0, "Beta", nullptr},
         {"Other.pas", "C:\\src\\Other.pas", 10},
         {"Beta.xqu", "", 0}},
        {"namespace search off: no prefix for the source or the compiled file",
         {{"C:\\src\\Gui.Beta.pas", 30}, {"C:\\lib\\Gui.Beta.xqu", 30}},
         {"C:\\src\\;C:\\lib\\", "Gui", "", "", nullptr, 0, false},
         {0, "Beta", nullptr},
         {"Beta.pas", "", 0},
         {"Beta.xqu", "", 0}},
        {"System while it is special: no source searched, its compiled file on the path",
         {{"C:\\rtl\\System.pas", 10}, {"C:\\rtl\\System.xqu", 10}},
         {"C:\\rtl\\", "", "", "", nullptr, 1, true},
         {0, "System", nullptr},
         {"System.pas", "System.pas", 0},
         {"System.xqu", "C:\\rtl\\System.xqu", 10}},
        {"SysInit while special: no prefix tried for its compiled file",
         {{"C:\\rtl\\Gui.SysInit.xqu", 10}},
         {"C:\\rtl\\", "Gui", "", "", nullptr, 2, true},
         {0, "sysinit", nullptr},
         {"sysinit.pas", "sysinit.pas", 0},
         {"sysinit.xqu", "", 0}},
        {"System while no standard unit is special: its source is searched",
         {{"C:\\rtl\\System.pas", 10}, {"C:\\rtl\\System.xqu", 10}},
         {"C:\\rtl\\", "", "", "", nullptr, 0, true},
         {0, "System", nullptr},
         {"System.pas", "C:\\rtl\\System.pas", 10},
         {"System.xqu", "C:\\rtl\\System.xqu", 10}},
    };
    return cases;
}

TEST_F(UnitFileSearchTest, FindsTheSourceAndCompiledFileOfAUnit) {
    for (const UnitSearchCase& c : UnitSearchCases()) {
        SCOPED_TRACE(c.what);
        ResetCompilerState();
        // SetUp has already run once for the test. It runs again here because all cases share that
        // one test and the line above has just reset the state.
        UnitsTest::SetUp();
        // Many cases use the same paths, C:\src\Beta.pas above all, so a file or stamp left behind
        // could be found by a case that expects none.
        host.files.clear();
        host.stamps.clear();
        // The content is the same for each file; the cases differ in paths and stamps.
        for (const SearchedFile& f : c.files) host.Add(f.path, "unit", f.stamp);
        NewDirs(1, c.setup.unitPath);
        if (*c.setup.prefixes) NewDirs(kNamespaceList, c.setup.prefixes);
        SetNamespaceSearch(c.setup.namespaceSearch);
        std::strcpy(compOptions.defaultNamespace, c.setup.defaultNamespace);
        std::strcpy(compOptions.unitOutputDir, c.setup.outputDir);
        // Recorded under the name being asked for, so the search for that unit picks it up.
        if (c.setup.recorded) SetUnitFileName(c.ask.name, c.setup.recorded);
        specialUnits = c.setup.special;

        // The outputs start with values that no case expects, "?" and 0xFFFFFFFF, so one left
        // unwritten is not mistaken for "not found", which is an empty path and stamp 0.
        char sourceName[kFnMax] = "?";
        char compiledName[kFnMax] = "?";
        char sourcePath[kFnMax] = "?";
        char compiledPath[kFnMax] = "?";
        std::uint32_t sourceStamp = 0xFFFFFFFF;
        std::uint32_t compiledStamp = 0xFFFFFFFF;
        // Source and compiled outputs alternate in pairs: names, then stamps, then paths. Two
        // swapped arguments of the same type would still compile.
        SearchXquLocation(c.ask.name, c.ask.properName ? c.ask.properName : c.ask.name, c.ask.flags, sourceName,
                          compiledName, &sourceStamp, &compiledStamp, sourcePath, compiledPath);
        EXPECT_STREQ(sourceName, c.source.name);
        EXPECT_STREQ(sourcePath, c.source.path);
        EXPECT_EQ(sourceStamp, c.source.stamp);
        EXPECT_STREQ(compiledName, c.compiled.name);
        EXPECT_STREQ(compiledPath, c.compiled.path);
        EXPECT_EQ(compiledStamp, c.compiled.stamp);

        // The short form agrees with the full search.
        std::uint32_t shortSourceStamp = 0xFFFFFFFF;
        char shortSourcePath[kFnMax] = "?";
        char shortCompiledPath[kFnMax] = "?";
        // FindXquLocation takes no proper name, so only cases without one can be compared. It
        // returns the compiled file's stamp, for instance 120 where that file comes from C:\out\,
        // and hands back the source's 100 through the pointer.
        if (!c.ask.properName) {
            EXPECT_EQ(FindXquLocation(c.ask.name, c.ask.flags, &shortSourceStamp, shortSourcePath, shortCompiledPath),
                      c.compiled.stamp);
            EXPECT_EQ(shortSourceStamp, c.source.stamp);
            EXPECT_STREQ(shortSourcePath, c.source.path);
            EXPECT_STREQ(shortCompiledPath, c.compiled.path);
        }
    }
}

}  // namespace
