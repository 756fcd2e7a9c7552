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

#ifdef _WIN32
#include <windows.h>

#include "ChildProgram.h"
#include "TestEnv.h"

namespace {

// A folder of satellite libraries made current, the thread's locale German, the system's lookup.
class NatSatelliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvn::setNatWinLibs(nullptr);
        savedLocale = GetThreadLocale();
        ASSERT_TRUE(SetThreadLocale(0x0407));
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, cwd);
        savedDir = cwd;
    }
    void TearDown() override {
        for (void* lib : loaded) FreeLibrary(static_cast<HMODULE>(lib));
        SetCurrentDirectoryA(savedDir.c_str());
        SetThreadLocale(savedLocale);
    }
    // A fresh current folder holding the fixture variants under the given names.
    void files(TempDir& into, const std::vector<std::pair<std::string, std::string>>& variantsAs) {
        for (const auto& [variant, name] : variantsAs)
            ASSERT_TRUE(CopyFileA((testchild::binDir() + "kvn_sat_" + variant + ".dll").c_str(),
                                  (into.path / name).string().c_str(), FALSE))
                << variant << " " << GetLastError();
        ASSERT_TRUE(SetCurrentDirectoryA(into.str().c_str()));
    }
    // The text of id 41 in the library, which names the file it came from.
    std::string loadedFrom(void* lib) {
        if (!lib) return "";
        loaded.push_back(lib);
        char buf[64] = "";
        LoadStringA(static_cast<HMODULE>(lib), 41, buf, sizeof buf);
        return buf;
    }
    // Destroyed after TearDown has freed the libraries and left the folders.
    TempDir dir;
    TempDir other;
    LCID savedLocale = 0;
    std::string savedDir;
    std::vector<void*> loaded;
};

}  // namespace

TEST_F(NatSatelliteTest, AGermanThreadLoadsTheFirstOfDeuDeAndTheDefault) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        std::string want;
    };
    const Case cases[] = {
        {{{"deu", "vallenres61.DEU"}, {"de", "vallenres61.DE"}, {"default", "vallenres61.dll"}}, "deu 41"},
        {{{"de", "vallenres61.DE"}, {"default", "vallenres61.dll"}}, "de 41"},
        {{{"default", "vallenres61.dll"}}, "default 41"},
    };
    for (const Case& c : cases) {
        TempDir caseDir;
        files(caseDir, c.files);
        EXPECT_EQ(loadedFrom(kvn::loadResLib()), c.want);
        for (void* lib : loaded) FreeLibrary(static_cast<HMODULE>(lib));
        loaded.clear();
        SetCurrentDirectoryA(savedDir.c_str());
    }
}

TEST_F(NatSatelliteTest, TheOverrideForThisProgramComesFirst) {
    files(dir, {{"deu", "vallenres61.DEU"}, {"enu", "vallenres61.ENU"}});
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tovrandel\\Locales", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    std::string self = testchild::selfPath();
    ASSERT_EQ(RegSetValueExA(key, self.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("ENU"), 4), ERROR_SUCCESS);
    std::string got = loadedFrom(kvn::loadResLib());
    RegDeleteValueA(key, self.c_str());
    RegCloseKey(key);
    EXPECT_EQ(got, "enu 41");
}

TEST_F(NatSatelliteTest, ALibraryWithIds41And45ReplacesExactlyThoseTexts) {
    files(dir, {{"default", "vallenres61.dll"}});
    std::vector<std::string> defaults;
    for (uint32_t id = 41; id <= 67; ++id) defaults.push_back("built-in " + std::to_string(id));
    std::vector<const char*> ptrs;
    for (const std::string& d : defaults) ptrs.push_back(d.c_str());
    kvn::ResStrTable table(41, 67, ptrs.data());
    table.resLib = kvn::loadResLib();
    ASSERT_NE(table.resLib, nullptr);
    loaded.push_back(table.resLib);
    table.load();
    for (uint32_t id = 41; id <= 67; ++id) {
        std::string want = id == 41 ? "default 41" : id == 45 ? "default 45" : defaults[id - 41];
        EXPECT_EQ(table.text(id), want) << id;
    }
}

TEST_F(NatSatelliteTest, ASecondGetResLibLoadsNothing) {
    files(dir, {{"deu", "vallenres61.DEU"}});
    void* first = kvn::getResLib();
    EXPECT_EQ(loadedFrom(first), "deu 41");
    // From a folder without libraries a second load would find none.
    ASSERT_TRUE(SetCurrentDirectoryA(other.str().c_str()));
    EXPECT_EQ(kvn::getResLib(), first);
}
#endif
