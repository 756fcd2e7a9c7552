// The resource files read by outside tools: windres reads the binary file, and llvm-rc compiles the
// listing into string tables that windres shows the same as ours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "MissingPrerequisite.h"
#include "command_output.h"
#include "compiler_fixture.h"
#include "options.h"
#include "resource_files.h"

namespace {

constexpr char kWindres[] = "x86_64-w64-mingw32-windres";
constexpr char kLlvmRc[] = "llvm-rc";

class ResourceOracleTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        dir = std::filesystem::temp_directory_path() / ("qres_oracle_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::string out = (dir / "Prog.exe").string();
        std::strncpy(compOptions.outputFileName, out.c_str(), sizeof compOptions.outputFileName - 1);
        InitResource("Prog.qpr");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        CompilerTest::TearDown();
    }
    std::string Save(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = dir / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // windres' text of a ".res" file; empty with missing set when the tool is not there.
    std::string Windres(const std::string& path) {
        std::string out;
        int status = CommandOutput(std::string(kWindres) + " -J res -O rc -i '" + path + "' 2>&1", &out);
        if (CommandMissing(status)) missing = kWindres;
        EXPECT_TRUE(missing || status == 0) << out;
        return out;
    }
    // The string-table lines of windres' text, sorted.
    static std::vector<std::string> StringLines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        bool inTable = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("STRINGTABLE", 0) == 0) inTable = true;
            if (line == "END") inTable = false;
            if (inTable && line.rfind("  6", 0) == 0) lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    RecordingHost host;
    std::filesystem::path dir;
    const char* missing = nullptr;
};

TEST_F(ResourceOracleTest, WindresReadsTheFileAndLlvmRcCompilesTheListingToTheSameStrings) {
    compOptions.featureFlags |= kFeatureQrs;
    ResFile* file = CreateResFile("Prog", ".sres", kResModeNoDependency);
    Resource* info = MakeResource(file, kResKindData, 0, "PACKAGEINFO");
    ExpandDataResource(info, 5, "\x01\x02\x03\x04\x05");
    Resource* table = MakeResource(file, kResKindStrings, 0, "STRINGS");
    for (int i = 0; i < 15; ++i) {
        std::string text = "string " + std::to_string(i);
        AddStringResource(table, ("Main_S" + std::to_string(i)).c_str(), 1, text.data(),
                          static_cast<std::int32_t>(text.size()));
    }
    const char escapes[] = "tab\there\x01 and \\ back";
    AddStringResource(table, "Main_Escapes", 1, escapes, sizeof escapes - 1);
    const char16_t wide[] = u"caf\u00e9 \u20ac";
    AddStringResource(table, "My.Unit_Wide", 2, wide, 6);
    CloseResFile(file, true);

    std::string ours = Windres(Save("Prog.res", host.files["Prog.sres"]));
    if (missing) SKIP_OR_FAIL_MISSING(missing);
    EXPECT_NE(ours.find("\"PACKAGEINFO\" RCDATA"), std::string::npos) << ours;
    EXPECT_NE(ours.find("Name: 4096."), std::string::npos) << ours;
    EXPECT_NE(ours.find("Name: 4095."), std::string::npos) << ours;
    EXPECT_NE(ours.find("65504, L\"caf\\351 \\x20ac\""), std::string::npos) << ours;

    std::string out;
    std::string compiled = (dir / "listing.res").string();
    int status = CommandOutput(
        std::string(kLlvmRc) + " -fo '" + compiled + "' '" + (dir / "Prog.qrs").string() + "' 2>&1", &out);
    if (CommandMissing(status)) SKIP_OR_FAIL_MISSING(kLlvmRc);
    ASSERT_EQ(status, 0) << out;
    std::string theirs = Windres(compiled);
    std::vector<std::string> ourLines = StringLines(ours);
    EXPECT_EQ(ourLines.size(), 17u);
    EXPECT_EQ(StringLines(theirs), ourLines) << theirs;
}

}  // namespace
