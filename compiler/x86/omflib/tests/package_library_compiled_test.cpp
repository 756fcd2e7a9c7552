// Packages compiled through the library's start for C++ use in the x86 build: under -JL the static
// library of their units, whose layout and dictionary the test's Python reader checks entry by
// entry; under -J the librarian's response file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "MissingPrerequisite.h"
#include "command_output.h"
#include "compile_driver.h"
#include "compiler_library.h"
#include "cpp_header_fixture.h"
#include "cx_stack.h"
#include "file_names.h"
#include "options.h"
#include "string_buffers.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PackageLibraryTest : public CppHeaderTest {
protected:
    void SetUp() override {
        CppHeaderTest::SetUp();
        Source("A", "unit A; interface procedure PA; var VA: Integer; implementation procedure PA; begin end; end.");
        Source("B", "unit B; interface uses A; procedure PB; implementation procedure PB; begin PA; end; end.");
        host.Add("Pkg.xmk", "package Pkg; contains A, B; end.");
        strmaxcpy(defOptions.objOutputDir, directory.c_str(), sizeof defOptions.objOutputDir);
    }
    void TearDown() override {
        HandleOption("-J-");
        defOptions.objOutputDir[0] = '\0';
        CppHeaderTest::TearDown();
    }
    int CompilePackage(const char* option) {
        HandleOption(option);
        compOptions = defOptions;
        StartCompileJob();
        char path[kFnMax] = "";
        int rc = Protected([&] { ::Compile("Pkg.xmk", true, path); });
        if (rc) ClearCXStack();
        return rc;
    }
};

bool Prime(long n) {
    if (n < 2) return n == 1;
    for (long d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

TEST_F(PackageLibraryTest, TheStaticLibraryHoldsTheUnitsAndTheirDictionary) {
    ASSERT_EQ(CompilePackage("-JL"), 0) << ::testing::PrintToString(Messages());
    std::string lib = directory + "Pkg.lib";
    std::string bytes = ReadAll(lib);
    ASSERT_GT(bytes.size(), 64u);
    std::string out;
    int status =
        CommandOutput(std::string(PYTHON3_EXECUTABLE) + " '" + DICTIONARY_LOOKUP + "' lib '" + lib + "'", &out);
    if (CommandMissing(status)) SKIP_OR_FAIL_MISSING("python3");
    EXPECT_EQ(status, 0) << out;
    long page = 0, modules = 0, publics = 0, dictionary = 0, blocks = 0, libend = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "page %ld modules %ld publics %ld dictionary %ld blocks %ld libend %ld", &page,
                          &modules, &publics, &dictionary, &blocks, &libend),
              6)
        << out;
    EXPECT_EQ(page, 32);
    // System, SysInit (compiled from source by the fixture, so held by the package), A and B.
    EXPECT_EQ(modules, 4);
    EXPECT_GE(publics, 3);  // PA, VA, PB and those of the run-time units
    EXPECT_EQ(libend, 32);  // one page
    EXPECT_EQ(dictionary % 512, 0);
    EXPECT_TRUE(Prime(blocks)) << blocks;
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(dictionary + blocks * 512));
}

TEST_F(PackageLibraryTest, TheResponseFileListsTheUnitsObjectFiles) {
    defOptions.objOutputDir[0] = '\0';
    ASSERT_EQ(CompilePackage("-J"), 0) << ::testing::PrintToString(Messages());
    // The fixture's run-time units are compiled from source, so the package holds them as well: each
    // unit comes after the units it uses.
    EXPECT_EQ(ReadAll(directory + "Pkg.lsp"), "-+.\\System.obj -+.\\SysInit.obj -+.\\A.obj -+.\\B.obj \n");
}

}  // namespace
