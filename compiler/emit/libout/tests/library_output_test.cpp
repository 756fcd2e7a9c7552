// A package compiled for C or C++ use through the library's start: the 64-bit build writes its C++
// header under -J and -JP, nothing under -JL, and never an import library, librarian response file
// or static library.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compile_driver.h"
#include "cpp_header_fixture.h"
#include "cx_stack.h"
#include "file_names.h"
#include "library_output.h"
#include "options.h"
#include "unit.h"
#include "unit_list.h"

// The x86 build writes its packages' OMF libraries and response files (compiler/x86/omflib).
#ifndef QX_TARGET_X86

namespace {

class LibraryOutputTest : public CppHeaderTest {
protected:
    void SetUp() override {
        CppHeaderTest::SetUp();
        Source("A", "unit A; interface implementation end.");
        host.Add("Pkg.xmk", "package Pkg; contains A; end.");
    }
    void TearDown() override {
        HandleOption("-J-");
        CppHeaderTest::TearDown();
    }
    int CompilePackage() {
        compOptions = defOptions;
        StartCompileJob();
        char path[kFnMax] = "";
        int rc = Protected([&] { ::Compile("Pkg.xmk", true, path); });
        if (rc) ClearCXStack();
        return rc;
    }
    // The files of the header directory.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
            names.push_back(entry.path().filename().string());
        return names;
    }
    static UnitRecord* Package() {
        for (UnitRecord* u = unitList; u; u = u->next)
            if (u->flags & kUnitPackage) return u;
        return nullptr;
    }
};

struct OutputCase {
    const char* option;
    std::vector<std::string> files;
};

class LibraryOutputOptionTest : public LibraryOutputTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(LibraryOutputOptionTest, OnlyTheHeaderIsWrittenAndOnlyWithoutPackageLibraries) {
    HandleOption(GetParam().option);
    ASSERT_EQ(CompilePackage(), 0) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Files(), GetParam().files);
    // Nothing is reported about the files this build does not write.
    for (const std::string& m : Messages()) EXPECT_EQ(m.find("Pkg."), std::string::npos) << m;
}

INSTANTIATE_TEST_SUITE_P(Options, LibraryOutputOptionTest,
                         ::testing::Values(OutputCase{"-J", {"Pkg.hpp"}}, OutputCase{"-JP", {"Pkg.hpp"}},
                                           OutputCase{"-JL", {}}));

TEST_F(LibraryOutputTest, TheStaticLibraryStepWritesTheHeader) {
    ASSERT_EQ(CompilePackage(), 0) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(Files().empty());
    UnitRecord* package = Package();
    ASSERT_NE(package, nullptr);
    GenImportLibrary(package);
    GenLibRspFile();
    EXPECT_TRUE(Files().empty());
    ASSERT_EQ(Protected([&] { GenLibFile(package, "Pkg.xmk"); }), 0);
    EXPECT_EQ(Files(), std::vector<std::string>{"Pkg.hpp"});
}

}  // namespace

#endif
