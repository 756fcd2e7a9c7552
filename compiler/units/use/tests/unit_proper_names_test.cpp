// Proper unit names: which name a unit of a uses clause really has, found through aliases, the
// namespace prefixes, the default namespace, loaded units and files on the unit path; and the
// cache that keeps the names found for one compile.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dir_search.h"
#include "file_names.h"
#include "options.h"
#include "unit_aliases.h"
#include "unit_file_names.h"
#include "unit_fixture.h"
#include "unit_proper_names.h"

namespace {

// Checks the name that CXSSearchUnitNameInNS gives for a unit, first over a table of separate
// situations and then over several lookups within one cache session. Each table row says which
// files, lists, aliases and loaded units to set up, and the loop resets the compiler state before
// building them, so that no row depends on what an earlier one left. The second test adds files
// between the lookups to show which answers are kept and which are searched again.
struct ProperNameSetup {
    const char* prefixes;  // list 7
    const char* defaultNamespace;
    const char* loaded;    // a unit in the unit list, or none
    const char* alias;     // name=target, or none
    const char* recorded;  // the unit's recorded file, or none
    bool namespaceSearch;
};

// One row: what to build, the name to look up and the answer expected. A result of 0 goes with the
// name coming back unchanged because nothing was found; 1 means that the unit exists, even where
// its proper name equals the name asked for.
struct ProperNameCase {
    const char* what;
    std::vector<const char*> files;  // each on C:\lib\ unless it names its own directory
    ProperNameSetup setup;
    const char* name;
    int result;
    const char* properName;
};

class UnitProperNamesTest : public UnitsTest {
protected:
    void AddLibFile(const char* file) {
        // A backslash marks a full path: Beta.pas becomes C:\lib\Beta.pas, while
        // C:\lib\sub\Other.inc is kept as it is.
        std::string path = std::strchr(file, '\\') ? file : std::string("C:\\lib\\") + file;
        host.Add(path, "unit", 10);
    }
    std::string Proper(const char* name, int* result) {
        // Starts as "?", so a search that writes nothing cannot pass for one that gave a name.
        char out[kFnMax] = "?";
        *result = CXSSearchUnitNameInNS(out, name);
        return out;
    }
};

TEST_F(UnitProperNamesTest, AUnitNameResolvesToTheUnitThatExists) {
    const std::vector<ProperNameCase> cases = {
        {"only the prefixed source exists",
         {"Alpha.Beta.pas"},
         {"Gui;Alpha", "", nullptr, nullptr, nullptr, true},
         "Beta",
         1,
         "Alpha.Beta"},
        {"the plain name before any prefix",
         {"Alpha.Beta.pas", "Beta.pas"},
         {"Alpha", "", nullptr, nullptr, nullptr, true},
         "Beta",
         1,
         "Beta"},
        {"a compiled file alone",
         {"Gui.Beta.xqu"},
         {"Alpha;Gui", "", nullptr, nullptr, nullptr, true},
         "Beta",
         1,
         "Gui.Beta"},
        {"a loaded unit without any file",
         {},
         {"Alpha;Gui", "", "Gui.Beta", nullptr, nullptr, true},
         "Beta",
         1,
         "Gui.Beta"},
        {"an alias is resolved first", {"Beta.pas"}, {"", "", nullptr, "Old=Beta", nullptr, true}, "Old", 1, "Beta"},
        {"the default namespace names a plain source's unit",
         {"Beta.pas"},
         {"", "Alpha", nullptr, nullptr, nullptr, true},
         "Beta",
         1,
         "Alpha.Beta"},
        {"the default namespace leaves a dotted name alone",
         {"Gui.Beta.pas"},
         {"", "Alpha", nullptr, nullptr, nullptr, true},
         "Gui.Beta",
         1,
         "Gui.Beta"},
        {"nothing anywhere: the name itself",
         {"Other.pas"},
         {"Alpha", "", nullptr, nullptr, nullptr, true},
         "Beta",
         0,
         "Beta"},
        {"System is its own name without any file",
         {},
         {"Alpha", "Alpha", nullptr, nullptr, nullptr, true},
         "System",
         1,
         "System"},
        {"namespace search off: no prefix",
         {"Alpha.Beta.pas"},
         {"Alpha", "", nullptr, nullptr, nullptr, false},
         "Beta",
         0,
         "Beta"},
        {"a recorded file's directory, base name and extension along the unit path",
         {"C:\\lib\\sub\\Other.inc"},
         {"", "", nullptr, nullptr, "sub\\Other.inc", true},
         "Beta",
         1,
         "Other"},
    };
    for (const ProperNameCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetCompilerState();
        // The framework calls SetUp once per test, not per row, so after the reset it is called
        // again by hand to install the host and the symbol table.
        UnitsTest::SetUp();
        // The host lives through all rows. A Beta.pas left from the second row would make the
        // third one give Beta instead of Gui.Beta.
        host.files.clear();
        host.stamps.clear();
        for (const char* f : c.files) AddLibFile(f);
        NewDirs(1, "C:\\lib\\");
        if (*c.setup.prefixes) NewDirs(kNamespaceList, c.setup.prefixes);
        SetNamespaceSearch(c.setup.namespaceSearch);
        std::strcpy(compOptions.defaultNamespace, c.setup.defaultNamespace);
        if (c.setup.loaded) MakeUnit(c.setup.loaded);
        if (c.setup.alias) {
            ASSERT_EQ(EnterUnitAliases(c.setup.alias), 1);
        }
        if (c.setup.recorded) SetUnitFileName(c.name, c.setup.recorded);
        int result = -1;
        EXPECT_EQ(Proper(c.name, &result), c.properName);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(UnitProperNamesTest, NamesFoundAreKeptUntilTheCacheIsReset) {
    NewDirs(1, "C:\\lib\\");
    NewDirs(kNamespaceList, "Alpha");
    AddLibFile("Alpha.Beta.pas");
    CacheBegin(&cache_SearchUnitNameInNS);
    // Without an active cache the later lookups would search the files again, so the test stops
    // here if it did not start.
    ASSERT_TRUE(CacheActive(&cache_SearchUnitNameInNS));
    int result = -1;
    EXPECT_EQ(Proper("Beta", &result), "Alpha.Beta");
    EXPECT_EQ(result, 1);
    // A plain Beta written meanwhile is not seen while the answer is kept, whatever the case.
    AddLibFile("Beta.pas");
    EXPECT_EQ(Proper("BETA", &result), "Alpha.Beta");
    EXPECT_EQ(result, 1);
    // A name that found nothing is searched again at once.
    EXPECT_EQ(Proper("Gamma", &result), "Gamma");
    EXPECT_EQ(result, 0);
    AddLibFile("Alpha.Gamma.pas");
    EXPECT_EQ(Proper("Gamma", &result), "Alpha.Gamma");
    EXPECT_EQ(result, 1);
    CacheReset(&cache_SearchUnitNameInNS);
    // Both Alpha.Beta.pas and Beta.pas exist by now and the plain name comes before any prefix, so
    // the new search changes the answer from Alpha.Beta to Beta.
    EXPECT_EQ(Proper("Beta", &result), "Beta");
    EXPECT_EQ(result, 1);
    CacheEnd(&cache_SearchUnitNameInNS);
}

}  // namespace
