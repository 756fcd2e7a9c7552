// The satellite library: the registry override for this program, the thread locale's language and
// its first two letters, the default name; and text tables that take from it what it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeW32ProcTable.h"
#include "ResLib.h"

namespace {

using NatResLoads = std::vector<std::string>;

}  // namespace

TEST(NatResLib, LanguageThenItsFirstTwoLettersThenTheDefaultName) {
    struct Case {
        const char* what;
        std::vector<std::string> present;
        NatResLoads wantTried;
        std::string wantLoaded;  // empty: none
    };
    const Case cases[] = {
        {"both", {"vallenres61.DEU", "vallenres61.DE", "vallenres61.dll"}, {"vallenres61.DEU"}, "vallenres61.DEU"},
        {"two letters", {"vallenres61.DE", "vallenres61.dll"}, {"vallenres61.DEU", "vallenres61.DE"}, "vallenres61.DE"},
        {"default", {"vallenres61.dll"}, {"vallenres61.DEU", "vallenres61.DE", "vallenres61.dll"}, "vallenres61.dll"},
        {"none", {}, {"vallenres61.DEU", "vallenres61.DE", "vallenres61.dll"}, ""},
    };
    for (const Case& c : cases) {
        FakeW32ProcTable machine;
        machine.threadLocale = 0x0407;
        for (const std::string& name : c.present) machine.libraries[name] = {{41, name}};
        void* lib = kvn::loadResLib();
        EXPECT_EQ(machine.libraryLoads, c.wantTried) << c.what;
        void* want = c.wantLoaded.empty() ? nullptr : &machine.libraries[c.wantLoaded];
        EXPECT_EQ(lib, want) << c.what;
    }
}

TEST(NatResLib, TheRegistryOverrideForThisProgramIsTriedFirstAndOnlyRead) {
    FakeW32ProcTable machine;
    machine.threadLocale = 0x0407;
    machine.localesKeyExists = true;
    machine.localeOverrides["C:\\other\\x.exe"] = "FRA";
    machine.libraries["vallenres61.DEU"] = {};
    machine.libraries["vallenres61.ENU"] = {};
    EXPECT_EQ(kvn::loadResLib(), &machine.libraries["vallenres61.DEU"]);

    machine.localeOverrides[machine.exePath] = "ENU";
    machine.libraryLoads.clear();
    EXPECT_EQ(kvn::loadResLib(), &machine.libraries["vallenres61.ENU"]);
    EXPECT_EQ(machine.libraryLoads, (NatResLoads{"vallenres61.ENU"}));
    // KEY_QUERY_VALUE: a user who may not write the key keeps the override.
    for (uint32_t access : machine.registryAccess) EXPECT_EQ(access, 1u);

    // An override whose library is missing falls back to the language.
    machine.libraries.erase("vallenres61.ENU");
    machine.libraryLoads.clear();
    EXPECT_EQ(kvn::loadResLib(), &machine.libraries["vallenres61.DEU"]);
    EXPECT_EQ(machine.libraryLoads, (NatResLoads{"vallenres61.ENU", "vallenres61.DEU"}));
}

TEST(NatResLib, GetResLibLoadsOnce) {
    FakeW32ProcTable machine;
    machine.libraries["vallenres61.ENU"] = {};
    void* first = kvn::getResLib();
    EXPECT_EQ(first, &machine.libraries["vallenres61.ENU"]);
    size_t tries = machine.libraryLoads.size();
    EXPECT_EQ(kvn::getResLib(), first);
    EXPECT_EQ(machine.libraryLoads.size(), tries);
}

TEST(NatResStrTable, ALibraryReplacesExactlyTheTextsItHoldsAndLoadsOnce) {
    std::vector<std::string> defaults;
    std::vector<const char*> defaultPtrs;
    for (uint32_t id = 41; id <= 67; ++id) defaults.push_back("default " + std::to_string(id));
    for (const std::string& d : defaults) defaultPtrs.push_back(d.c_str());
    FakeW32ProcTable machine;
    machine.libraries["vallenres61.dll"] = {{41, "Zugriffsverletzung"}, {45, "Division durch Null"}, {68, "beyond"}};

    kvn::ResStrTable table(41, 67, defaultPtrs.data());
    table.resLib = kvn::loadResLib();
    ASSERT_NE(table.resLib, nullptr);
    table.load();
    EXPECT_EQ(table.loaded, 1);
    EXPECT_EQ(table.resLib, nullptr);
    for (uint32_t id = 41; id <= 67; ++id) {
        std::string want = id == 41 ? "Zugriffsverletzung" : id == 45 ? "Division durch Null" : defaults[id - 41];
        EXPECT_EQ(table.text(id), want) << id;
    }
    EXPECT_EQ(table.text(68), nullptr);

    // A second load reads nothing more.
    machine.libraries["vallenres61.dll"][42] = "later";
    table.load();
    EXPECT_EQ(table.text(42), defaults[1]);
}

TEST(NatResStrTable, WithoutALibraryTheBuiltInTextsStay) {
    const char* const defaults[] = {"a", "b"};
    kvn::ResStrTable table(41, 42, defaults);
    table.load();
    EXPECT_EQ(table.loaded, 1);
    EXPECT_STREQ(table.text(41), "a");
    EXPECT_STREQ(table.text(42), "b");
}
