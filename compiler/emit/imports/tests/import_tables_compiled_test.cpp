// Whole compiles through the library's start that link images with import, delay-import and export
// tables: a library's external routines, imported at start-up, by ordinal and on first call, and
// its exports; a package's image exporting what its member units list under their exported names.
// The host build reads the images with llvm-readobj.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "MissingPrerequisite.h"
#include "compile_jobs.h"
#include "compiler_library.h"
#include "export_sections.h"
#include "image_fixture.h"
#include "job_fixture.h"
#include "library_hooks.h"
#include "package_file_writer.h"
#include "unit.h"
#ifndef _WIN32
#include "command_output.h"
#endif

namespace {

class ImportTablesCompiledTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        // The library's own link step in place of the fixture's counter.
        InstallCompilerLibraryServices();
        InstallLibraryHooks();
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const std::string& m : Messages())
            if (!m.empty() && (m[0] == 'E' || m[0] == 'F')) out.push_back(m);
        return out;
    }
#ifndef _WIN32
    // llvm-readobj's listing of an image the host holds; the test ends when the reader is missing.
    void Readobj(const std::string& bytes, const char* options, std::string* out) {
        std::string path = (std::filesystem::temp_directory_path() /
                            ("compiled_imports_" + std::to_string(getpid()) + "_" +
                             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                               .string();
        {
            std::ofstream file(path, std::ios::binary);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        int status = CommandOutput("llvm-readobj " + std::string(options) + " '" + path + "' 2>&1", out);
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("llvm-readobj");
        ASSERT_EQ(status, 0) << *out;
    }
#endif
};

TEST_F(ImportTablesCompiledTest, ALibraryImportsDelayLoadsAndExportsItsExternalRoutines) {
    Source("L",
           "library L;\n"
           "procedure ExitProcess(Code: Cardinal); stdcall; external 'kernel32.dll';\n"
           "function Answer: Integer; external 'Q.dll' delayed;\n"
           "procedure Beep; external 'user32.dll' index 12;\n"
           "exports ExitProcess, Answer, Beep index 7 name 'Twelve';\n"
           "begin\n"
           "end.\n");
    CompileResult result{};
    CompilerCompileCmdLine(kOptions, "L", &result, 1);
    ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Messages());
    ASSERT_EQ(host.files.count(result.outputFileName), 1u) << result.outputFileName;
    const std::string& bytes = host.files[result.outputFileName];
    ImageView image(bytes);
    // The x86 library generates no stubs yet: its exports name routines without code and nothing
    // goes through an import.
    std::vector<std::string> listed = {"Name: ExitProcess\n", "Name: Answer\n", "Ordinal: 7\n  Name: Twelve\n"};
#ifndef QX_TARGET_X86
    listed.insert(listed.end(), {"Name: kernel32.dll", "Symbol: ExitProcess (0)", "Name: user32.dll", "Symbol:  (12)",
                                 "DelayImport {", "Name: Q.dll", "Symbol: Answer (0)"});
    ASSERT_NE(image.Find(".idata"), nullptr);
    ASSERT_NE(image.Find(".didata"), nullptr);
    EXPECT_EQ(image.Directory(1).first, image.Find(".idata")->rva);
    EXPECT_EQ(image.Directory(13).first, image.Find(".didata")->rva);
    EXPECT_NE(image.Directory(12).second, 0u);
#endif
    ASSERT_NE(image.Find(".edata"), nullptr);
    EXPECT_EQ(image.Directory(0).first, image.Find(".edata")->rva);

#ifndef _WIN32
    std::string out;
    Readobj(bytes, "--coff-imports --coff-exports", &out);
    if (HasFatalFailure() || IsSkipped()) return;
    for (const std::string& text : listed) EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
#endif
}

// Make (-M) lets packages be built; Base holds System, Pk holds A.
constexpr char kPackageOptions[] = "-$M16384,1048576 -UC:\\src -IC:\\src -M -LUBase;Pk";

TEST_F(ImportTablesCompiledTest, APackageImageExportsItsMemberUnitsListsUnderTheirNames) {
    // System comes from Base only, as the run-time library's package holds it.
    const std::string& system = host.files["System.xqu"];
    PackageFileContents base;
    base.libraryName = "Base.vkp";
    base.units.push_back({"System", "", std::vector<std::uint8_t>(system.begin(), system.end())});
    std::vector<std::uint8_t> file = WritePackageFile(base);
    host.Add("Base.xqg", std::string(file.begin(), file.end()));
    host.files.erase("System.xqu");
    host.files.erase("System.pas");
    host.Add("Pk.xmk", "package Pk; requires Base; contains A; end.", 0x5B000000);
    CompileResult result{};
    CompilerCompileCmdLine(kPackageOptions, "P", &result, 0);
    ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Messages());

    std::string imageBytes;
    for (const auto& [name, bytes] : host.files)
        if (name.size() >= 6 && name.compare(name.size() - 6, 6, "Pk.vkp") == 0) imageBytes = bytes;
    ASSERT_FALSE(imageBytes.empty());
    UnitRecord* a = FindCompiledUnit("A");
    ASSERT_NE(a, nullptr);
    std::set<std::string> listed;
    for (ExportEntry* e = a->exports; e; e = e->next) listed.insert(e->name);
    ASSERT_FALSE(listed.empty());
    ImageView image(imageBytes);
    ASSERT_NE(image.Find(".edata"), nullptr);

#ifndef _WIN32
    std::string out;
    Readobj(imageBytes, "--coff-exports", &out);
    if (HasFatalFailure() || IsSkipped()) return;
    std::set<std::string> exported;
    for (std::size_t at = out.find("  Name: "); at != std::string::npos; at = out.find("  Name: ", at + 1)) {
        std::size_t end = out.find('\n', at);
        exported.insert(out.substr(at + 8, end - at - 8));
    }
    for (const std::string& name : listed) EXPECT_EQ(exported.count(name), 1u) << name << "\n" << out;
#endif
}

}  // namespace
