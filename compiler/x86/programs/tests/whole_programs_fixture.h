// The whole-program tests' fixture: a program compiled and linked through the library's start with
// the tests' own System and SysInit, the same source compiled by fpc and run natively, and the image
// read by llvm-readobj and objdump.

#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "code_gen_hooks.h"
#include "compile_driver.h"
#include "compile_engine.h"
#include "compile_fixture.h"
#include "compiler_library.h"
#include "cx_stack.h"
#include "dir_search.h"
#include "file_names.h"
#include "import_links.h"
#include "MissingPrerequisite.h"
#include "options.h"
#include "pe32_program_loader.h"
#include "test_runtime_units.h"

#ifndef X86_PROGRAMS_FPC
#define X86_PROGRAMS_FPC ""
#endif
#ifndef X86_PROGRAMS_READOBJ
#define X86_PROGRAMS_READOBJ ""
#endif
#ifndef X86_PROGRAMS_OBJDUMP
#define X86_PROGRAMS_OBJDUMP ""
#endif
#ifndef X86_PROGRAMS_CORPUS
#define X86_PROGRAMS_CORPUS ""
#endif

namespace whole_programs {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CommandResult {
    std::string output;
    int status = -1;
};

inline CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

inline bool HasWarning(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("warning") != std::string::npos || text.find("error") != std::string::npos;
}

class WholeProgramsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        InitCodeGen();
        // As the library's start: a unit read from its file has its imports linked to the units it uses.
        InstallImportLinking();
        // As the library's start: every search list has the current directory, where the sources are.
        for (int list : {5, 1, 3, 4, 2}) NewDir(list, "");
        Source("System", TestSystemSource());
        Source("SysInit", kTestSysInitSource);
        dir_ = fs::temp_directory_path() / ("x86_programs_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        CompileTest::TearDown();
    }

    // The program compiled and linked as a job does; its image, empty when the compile failed.
    std::string Build(const std::string& name, const std::string& text) {
        Source(name.c_str(), text);
        const char* output = CompileAndLink(name.c_str());
        if (!output) return {};
        return host.files[output];
    }

    // System and SysInit compiled once and then read from their unit files, as a program finds
    // them once they are built: their sources are gone.
    void UseRuntimeUnitFiles() {
        ASSERT_FALSE(Build("Start", "program Start;\nbegin\nend.\n").empty()) << ::testing::PrintToString(Messages());
        ReleaseCompiledUnits();
        for (const char* unit : {"System", "SysInit"}) {
            ASSERT_TRUE(host.files.count(std::string(unit) + ".xqu")) << unit;
            host.files.erase(std::string(unit) + ".pas");
        }
    }

    // What the native program fpc makes of the source writes and answers.
    CommandResult Reference(const std::string& name, const std::string& text) {
        const fs::path source = dir_ / (name + ".pas");
        std::ofstream(source, std::ios::binary) << text;
        const CommandResult built = RunCommand(std::string(X86_PROGRAMS_FPC) + " -Mobjfpc -v0 -FE" + Quoted(dir_) +
                                               " " + Quoted(source) + " 2>&1");
        EXPECT_EQ(built.status, 0) << built.output;
        // The run-time error's message goes to the standard error, which is not compared.
        return RunCommand(Quoted(dir_ / name) + " 2>/dev/null");
    }

    // llvm-readobj and objdump read the image without a complaint.
    void ReadImage(const std::string& name, const std::string& image) {
        const fs::path file = dir_ / (name + ".exe");
        std::ofstream(file, std::ios::binary) << image;
        const CommandResult readobj = RunCommand(std::string(X86_PROGRAMS_READOBJ) +
                                                 " --file-headers --sections --coff-imports " + Quoted(file) + " 2>&1");
        EXPECT_EQ(readobj.status, 0) << readobj.output;
        EXPECT_FALSE(HasWarning(readobj.output)) << readobj.output;
        EXPECT_NE(readobj.output.find("kernel32.dll"), std::string::npos) << readobj.output;
        const CommandResult objdump = RunCommand(std::string(X86_PROGRAMS_OBJDUMP) + " -p " + Quoted(file) + " 2>&1");
        EXPECT_EQ(objdump.status, 0) << objdump.output;
        EXPECT_FALSE(HasWarning(objdump.output)) << objdump.output;
    }

    fs::path dir_;
};

}  // namespace whole_programs
