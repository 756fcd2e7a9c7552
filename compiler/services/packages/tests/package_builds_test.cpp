// The export BuildPackages as a host calls it between jobs: a package of the list is compiled again
// when one of its units changed, not when nothing did (nor by a second job of the same options),
// and a package that cannot be built is reported without unwinding into the host.

#include <gtest/gtest.h>

#if defined(_WIN32) && defined(QX_TARGET_X64)
#include <windows.h>

#include "host_registration.h"
#include "library_lifecycle.h"
#endif

#include <cstring>
#include <string>
#include <vector>

#include "compile_jobs.h"
#include "compiler_library.h"
#include "cx_stack.h"
#include "job_fixture.h"
#include "package_file_writer.h"
#include "package_builds.h"

namespace {

// Make (-M) lets packages be built; Base holds System, Pk holds A, both are run-time packages of
// the project.
constexpr char kPackageOptions[] = "-$M16384,1048576 -UC:\\src -IC:\\src -M -LUBase;Pk";

class PackageBuildsTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        // The library's own link step, which writes packages, in place of the fixture's counter.
        InstallCompilerLibraryServices();
        // System comes from Base only, as the run-time library's package holds it.
        const std::string& system = host.files["System.xqu"];
        PackageFileContents base;
        base.libraryName = "Base.vkp";
        base.units.push_back({"System", "", std::vector<std::uint8_t>(system.begin(), system.end())});
        std::vector<std::uint8_t> bytes = WritePackageFile(base);
        host.Add("Base.xqg", std::string(bytes.begin(), bytes.end()));
        host.files.erase("System.xqu");
        host.files.erase("System.pas");
        host.Add("Pk.xmk", "package Pk; requires Base; contains A; end.", 0x5B000000);
    }
    // Creations of the package file (slot 1).
    int PackageWrites() const {
        int n = 0;
        for (const HostCall& c : host.calls) n += c.slot == 1 && c.subject.find("Pk.xqg") != std::string::npos;
        return n;
    }
};

TEST_F(PackageBuildsTest, AHostRebuildsAPackageWhoseUnitChangedAndOnlyThen) {
    // The first job finds no package file: the package is built, A compiled into it.
    CompileResult result{};
    CompilerCompileCmdLine(kPackageOptions, "P", &result, 0);
    ASSERT_EQ(PackageWrites(), 1) << ::testing::PrintToString(Messages());
    // The package's image is written beside its package file.
    bool image = false;
    for (const auto& [name, bytes] : host.files)
        image |= name.size() >= 6 && name.compare(name.size() - 6, 6, "Pk.vkp") == 0 && bytes.compare(0, 2, "MZ") == 0;
    EXPECT_TRUE(image);

    // The same job again keeps its units; the package, checked against them, stays as it is.
    Forget();
    CompilerCompileCmdLine(kPackageOptions, "P", &result, 0);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_EQ(PackageWrites(), 0);

    Forget();
    BuildPackages(1);
    EXPECT_EQ(PackageWrites(), 0) << "nothing changed";
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());

    // A changes after the package was written: the package is compiled again.
    Forget();
    host.Add("C:\\src\\A.pas", std::string(kA) + "\n", 0x5C000000);
    BuildPackages(1);
    EXPECT_EQ(PackageWrites(), 1) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Progress(1, "A.pas"));
    EXPECT_EQ(g_cxStack, nullptr);
}

TEST_F(PackageBuildsTest, APackageThatFailsToCompileIsReportedAndTheHostGoesOn) {
    CompileResult result{};
    CompilerCompileCmdLine(kPackageOptions, "P", &result, 0);
    ASSERT_EQ(PackageWrites(), 1) << ::testing::PrintToString(Messages());

    Forget();
    host.Add("C:\\src\\A.pas", "unit A; interface procedure Go; implementation procedure Go; begin X := 1; end; end.",
             0x5C000000);
    BuildPackages(1);
    // As in a job: the unit's error, then the fatal error that ends the build.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"E2003 Undeclared identifier: 'X'",
                                                    "F2063 Could not compile used unit 'A.pas'"}));
    EXPECT_EQ(PackageWrites(), 0);
    EXPECT_EQ(g_cxStack, nullptr);

    // The library takes the next job as usual.
    Forget();
    host.Add("C:\\src\\A.pas", kA, 0x5D000000);
    BuildPackages(1);
    EXPECT_EQ(PackageWrites(), 1) << ::testing::PrintToString(Messages());
}

#if defined(_WIN32) && defined(QX_TARGET_X64)
template <typename F>
F BuildsExport(HMODULE library, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The same requests through the library as a host loads it.
TEST_F(PackageBuildsTest, TheLibraryExportsTheBuildOfPackages) {
    HMODULE library = LoadLibraryW(L"quorlex64.dll");
    ASSERT_NE(library, nullptr) << GetLastError();
    auto initialize = BuildsExport<decltype(&XqcInitialize)>(library, "XqcInitialize");
    auto init0 = BuildsExport<decltype(&CompilerInit0)>(library, "CompilerInit0");
    auto done = BuildsExport<decltype(&CompilerDone)>(library, "CompilerDone");
    auto compile = BuildsExport<decltype(&CompilerCompileCmdLine)>(library, "CompilerCompileCmdLine");
    auto build = BuildsExport<decltype(&BuildPackages)>(library, "BuildPackages");
    ASSERT_TRUE(initialize && init0 && done && compile && build);
    initialize(&host.Table());
    init0();
    CompileResult result{};
    compile(kPackageOptions, "P", &result, 0);
    ASSERT_EQ(PackageWrites(), 1) << ::testing::PrintToString(Messages());

    Forget();
    build(1);
    EXPECT_EQ(PackageWrites(), 0) << ::testing::PrintToString(Messages());
    Forget();
    host.Add("C:\\src\\A.pas", std::string(kA) + "\n", 0x5C000000);
    build(1);
    EXPECT_EQ(PackageWrites(), 1) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    done();
    FreeLibrary(library);
}
#endif

}  // namespace
