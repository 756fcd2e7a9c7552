// Packages as the main file of compile jobs in one run of the library: a package compiled again is
// compiled afresh, and the package a job wrote is no run-time package of the jobs after it.

#include <gtest/gtest.h>

#include <string>

#include "compile_jobs.h"
#include "compiler_library.h"
#include "cx_stack.h"
#include "job_fixture.h"

namespace {

class PackageJobsTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        // The library's own link step, which writes the package file.
        InstallCompilerLibraryServices();
        host.Add("Pkg.xmk", "package Pkg; contains A; end.");
    }
    int PackageWrites() const {
        int n = 0;
        for (const HostCall& c : host.calls) n += c.slot == 1 && c.subject.find("Pkg.xqg") != std::string::npos;
        return n;
    }
};

TEST_F(PackageJobsTest, APackageCompiledAgainIsCompiledAfresh) {
    for (const char* options : {kOptions, "-$M16384,1048576 -UC:\\src -IC:\\src -M"}) {
        SCOPED_TRACE(options);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            Forget();
            CompileResult result{};
            CompilerCompileCmdLine(options, "Pkg.xmk", &result, 1);
            EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
            EXPECT_EQ(result.kind, 2);
            EXPECT_EQ(PackageWrites(), 1);
            EXPECT_EQ(g_cxStack, nullptr);
        }
    }
}

TEST_F(PackageJobsTest, APackageAJobCompiledIsNoRuntimePackageOfTheNext) {
    // Not linked: no package file is written, and none is looked for afterwards.
    CompileResult result{};
    CompilerCompileCmdLine(kOptions, "Pkg.xmk", &result, 0);
    ASSERT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_EQ(PackageWrites(), 0);
    for (const char* file : {"P", "Pkg.xmk"}) {
        SCOPED_TRACE(file);
        Forget();
        CompilerCompileCmdLine(kOptions, file, &result, 0);
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        EXPECT_EQ(g_cxStack, nullptr);
    }
}

}  // namespace
