// A C object that the cross compiler makes, linked by $L into a library through a whole compile
// through the library's start, and run under wine64: a small runner loads the library and calls the
// routines the object defines and the library exports, one of them returning a string literal of
// the object's read-only data.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "MissingPrerequisite.h"
#include "command_output.h"
#include "compile_jobs.h"
#include "compiler_library.h"
#include "job_fixture.h"
#include "library_hooks.h"

#if !defined(QX_TARGET_X86)

namespace {

constexpr char kObjectSource[] =
    "int add(int a, int b) { return a + b; }\n"
    "const char *greeting(void) { return \"hello from the object\"; }\n";

// Loads the library, calls its exports and prints what they give.
constexpr char kRunnerSource[] =
    "#include <windows.h>\n"
    "#include <stdio.h>\n"
    "int main(void) {\n"
    "  HMODULE library = LoadLibraryA(\"L.dll\");\n"
    "  if (!library) { printf(\"load failed %lu\\n\", GetLastError()); return 2; }\n"
    "  int (*add)(int, int) = (int (*)(int, int))GetProcAddress(library, \"add\");\n"
    "  const char *(*greeting)(void) = (const char *(*)(void))GetProcAddress(library, \"greeting\");\n"
    "  if (!add || !greeting) { printf(\"missing export\\n\"); return 3; }\n"
    "  printf(\"%d %s\\n\", add(2, 3), greeting());\n"
    "  return 0;\n"
    "}\n";

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ObjectRunTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        // The library's own link step in place of the fixture's counter.
        InstallCompilerLibraryServices();
        InstallLibraryHooks();
        dir =
            std::filesystem::temp_directory_path() / ("objects_run_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        CompileJobsTest::TearDown();
    }
    // Compiles the C source with the cross compiler's options; false when it is missing.
    bool CrossCompile(const char* source, const char* file, const std::string& options, const char* output) {
        std::ofstream(dir / file) << source;
        std::string out;
        int status = CommandOutput("cd '" + dir.string() + "' && x86_64-w64-mingw32-gcc " + options + " -o '" + output +
                                       "' '" + file + "' 2>&1",
                                   &out);
        if (CommandMissing(status)) return false;
        EXPECT_EQ(status, 0) << out;
        return status == 0;
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const std::string& m : Messages())
            if (!m.empty() && (m[0] == 'E' || m[0] == 'F' || m[0] == 'W')) out.push_back(m);
        return out;
    }
    std::filesystem::path dir;
};

TEST_F(ObjectRunTest, ALibraryExportsTheRoutinesItsObjectDefines) {
    if (!CrossCompile(kObjectSource, "add.c", "-c", "add.o")) {
        if (!HasFailure()) SKIP_OR_FAIL_MISSING("x86_64-w64-mingw32-gcc");
        return;
    }
    ASSERT_TRUE(CrossCompile(kRunnerSource, "runner.c", "", "runner.exe"));
    host.Add("add.obj", ReadWhole(dir / "add.o"));
    // The object is loaded as its unit's declarations end, so the library exports routines its
    // object already defines.
    Source("U",
           "unit U;\n"
           "interface\n"
           "function add(A, B: Integer): Integer; cdecl;\n"
           "function greeting: Pointer; cdecl;\n"
           "implementation\n"
           "function add; external;\n"
           "function greeting; external;\n"
           "{$L add.obj}\n"
           "end.\n");
    Source("L",
           "library L;\n"
           "uses U;\n"
           "exports add, greeting;\n"
           "begin\n"
           "end.\n");
    CompileResult result{};
    CompilerCompileCmdLine(kOptions, "L", &result, 1);
    ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Messages());
    ASSERT_EQ(host.files.count(result.outputFileName), 1u) << result.outputFileName;
    {
        const std::string& bytes = host.files[result.outputFileName];
        std::ofstream file(dir / "L.dll", std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string out;
    int status = CommandOutput(
        "cd '" + dir.string() + "' && '" + std::string(PROJECT_SOURCE_DIR) + "/scripts/wine' runner.exe 2>&1", &out);
    if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("wine64");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("5 hello from the object"), std::string::npos) << out;
}

}  // namespace

#endif
