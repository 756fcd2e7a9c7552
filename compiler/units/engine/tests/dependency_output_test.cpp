// The --depends rule: collected from the main unit of a whole compile, written into its ".d" file
// and read back by GNU make; units from one package give the package file once; files that cannot
// be created, written or closed are reported.

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "dependency_output.h"
#include "engine_fixture.h"
#include "memory.h"
#include "options.h"
#include "unit.h"
#include "unit_list.h"

// The file is written to the real disk and read by make: on the host only.
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t kDependsOption = 0x08;

class DependencyOutputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ClearDependencies();
        AddRuntimeUnits();
        Source("A", "unit A; interface procedure Go; implementation procedure Go; begin end; end.");
        Source("B", "unit B; interface uses A; implementation end.");
        Source("P", "program P; uses B, A; begin Go; end.");
        dir = ::testing::TempDir() + "depends_" + std::to_string(getpid()) + "/";
        std::string mk = "mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(mk.c_str()), 0);
    }
    void TearDown() override {
        ClearDependencies();
        std::string rm = "rm -rf '" + dir + "'";
        std::system(rm.c_str());
        EngineTest::TearDown();
    }
    // P compiled once (B and A written to their unit files) and again, now with B and A loaded
    // from those files; the rule written with the dependency option.
    UnitRecord* CompileWithUnitFiles() {
        if (!Compile("P")) return nullptr;
        ReleaseCompiledUnits();
        return Compile("P");
    }
    int Write(UnitRecord* p, const std::string& output) {
        compOptions.outputFlags |= kDependsOption;
        return Protected([&] { WriteMainUnitDependencies(p, "P.pas", output.c_str()); });
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string dir;
};

// The rule's target and prerequisites as GNU make reads them from the file; a failure when make
// is missing or rejects the file.
std::vector<std::string> MakeRule(const std::string& file, const std::string& target) {
    std::vector<std::string> words;
    std::string cmd = "make -r -R -p -q -f '" + file + "' 2>/dev/null";
    std::string out;
    int rc = CommandOutput(cmd, &out);
    if (CommandMissing(rc) || out.find("GNU Make") == std::string::npos) {
        ADD_FAILURE() << "GNU make is needed to read the dependency rule";
        return words;
    }
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(target + ":", 0) != 0) continue;
        std::istringstream fields(line.substr(target.size() + 1));
        words.push_back(target);
        for (std::string w; fields >> w;) words.push_back(w);
        break;
    }
    return words;
}

TEST_F(DependencyOutputTest, TheRuleNamesTheOutputThenTheSourceThenEachUsedUnitsCompiledFile) {
    UnitRecord* p = CompileWithUnitFiles();
    ASSERT_NE(p, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_NE(Listed("B")->unitDirectory, nullptr) << "B comes from its unit file";
    std::string output = dir + "P.exe";
    ASSERT_EQ(Write(p, output), 0) << ::testing::PrintToString(Messages());
    std::string text = Read(dir + "P.d");
    // A leading empty line, one continued line per prerequisite, a final line break.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(0, output.size() + 8), "\n" + output + ": P.pas");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find(" \\\n\t\t"), output.size() + 8);
    std::vector<std::string> rule = MakeRule(dir + "P.d", output);
    ASSERT_FALSE(rule.empty()) << text;
    ASSERT_GE(rule.size(), 2u);
    EXPECT_EQ(rule[1], "P.pas");
    std::vector<std::string> used(rule.begin() + 2, rule.end());
    std::vector<std::string> expected;
    for (const char* name : {"A", "B", "System", "SysInit"})
        expected.push_back(std::string(Listed(name)->unitDirectory) + name + ".xqu");
    std::sort(used.begin(), used.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(used, expected) << text;
}

TEST_F(DependencyOutputTest, UnitsOfOnePackageGiveThePackageFileOnceAndAPackageCompileNamesItsFile) {
    UnitRecord* p = CompileWithUnitFiles();
    ASSERT_NE(p, nullptr) << ::testing::PrintToString(Messages());
    static const char kPackage[] = "\\pkg\\Pk.xqg";
    UnitRecord* a = Listed("A");
    UnitRecord* b = Listed("B");
    a->packageName = b->packageName = kPackage;
    std::string output = dir + "P.exe";
    int rc = Write(p, output);
    a->packageName = b->packageName = nullptr;
    ASSERT_EQ(rc, 0) << ::testing::PrintToString(Messages());
    std::string text = Read(dir + "P.d");
    std::size_t first = text.find(kPackage);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(kPackage, first + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("A.xqu"), std::string::npos) << text;
    EXPECT_EQ(text.find("B.xqu"), std::string::npos) << text;
    EXPECT_NE(text.find("System.xqu"), std::string::npos) << text;

    // A package compile: the rule goes beside the package file in the package output directory,
    // which its first line names after the root.
    ClearDependencies();
    std::snprintf(compOptions.packageOutputDir, sizeof compOptions.packageOutputDir, "%s", dir.c_str());
    ASSERT_EQ(Protected([&] {
                  GenDependencies(p);
                  SetRootDependencyName("Pk.vkp", 0x2, "C:\\src\\Pk.xmk");
                  DumpProjectDependencyInfo();
              }),
              0)
        << ::testing::PrintToString(Messages());
    text = Read(dir + "Pk.d");
    EXPECT_EQ(text.rfind("\nPk.vkp " + dir + "Pk.xqg: P.pas \\\n\t\t", 0), 0u) << text;
    std::vector<std::string> rule = MakeRule(dir + "Pk.d", "Pk.vkp");
    ASSERT_GE(rule.size(), 3u) << text;
    EXPECT_EQ(rule[1], "P.pas");
    // Both targets of the rule have the same prerequisites.
    std::vector<std::string> package = MakeRule(dir + "Pk.d", dir + "Pk.xqg");
    ASSERT_EQ(package.size(), rule.size()) << text;
    EXPECT_TRUE(std::equal(rule.begin() + 1, rule.end(), package.begin() + 1)) << text;
}

TEST_F(DependencyOutputTest, WithoutTheOptionNothingIsWrittenAndFailuresToCreateOrWriteAreReported) {
    UnitRecord* p = Compile("P");
    ASSERT_NE(p, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_EQ(Protected([&] { WriteMainUnitDependencies(p, "P.pas", (dir + "P.exe").c_str()); }), 0);
    EXPECT_FALSE(std::ifstream(dir + "P.d").good());
    EXPECT_EQ(GetDependencyCount(nullptr), 0);

    struct Case {
        std::string output;   // of the program; the rule goes beside it
        const char* depName;  // a ".d" named by a package compile instead
        std::string message;
    } cases[] = {
        {dir + "missing/P.exe", nullptr, "F2039 Could not create output file '" + dir + "missing/P.d'"},
        {dir + "P.exe", "/dev/full", "F2042 Write error on '/dev/full'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        host.messages.clear();
        // As each job starts: the place of the last message is forgotten.
        ClearMultipleMessageSupressionCache();
        ClearDependencies();
        compOptions.outputFlags |= kDependsOption;
        int rc = Protected([&] {
            GenDependencies(p);
            SetRootDependencyName(c.output.c_str(), 0, "P.pas");
            // As a package compile would have named it.
            if (c.depName) PackageDepName = MemDupStr(c.depName);
            DumpProjectDependencyInfo();
        });
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    }
}

}  // namespace
#endif
