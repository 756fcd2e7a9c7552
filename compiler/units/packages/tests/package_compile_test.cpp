// A program compiled against a run-time package: its used units come from the package file, not
// from their compiled-unit files or sources.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_driver.h"
#include "cx_stack.h"
#include "dir_search.h"
#include "file_names.h"
#include "link_fixture.h"
#include "options.h"
#include "package_file_writer.h"
#include "package_records.h"
#include "unit.h"
#include "unit_list.h"

namespace {

// Compiles a program twice against a simulated host: first from sources, to obtain compiled-unit
// files, then with those files packed into a package and the originals erased. The second compile
// can therefore succeed only by taking both units from the package. The host's recorded calls and
// messages are cleared in between, so the later checks describe the second compile alone.
constexpr char kUnitA[] =
    "unit A;\n"
    "interface\n"
    "function Twice(N: Integer): Integer;\n"
    "var Table: array[0..9] of Integer;\n"
    "implementation\n"
    "function Twice(N: Integer): Integer; begin Result := N * 2; end;\n"
    "end.\n";
// The loop uses both a variable and a routine of A, so data and code references are both met
// through the package.
constexpr char kProgramP[] =
    "program P;\n"
    "uses A;\n"
    "var I: Integer;\n"
    "begin\n"
    "  for I := 0 to 9 do Table[I] := Twice(I);\n"
    "end.\n";

class PackageCompileTest : public LinkTest {
protected:
    // Runs one compile as a fresh job from the default options. Protected turns a stopped
    // compilation into a nonzero result, and the leftover context stack is cleared only then.
    int Job(const char* name) {
        compOptions = defOptions;
        StartCompileJob();
        char path[kFnMax] = "";
        int rc = Protected([&] { ::Compile(name, true, path); });
        if (rc) ClearCXStack();
        return rc;
    }
    int OpensOf(const std::string& path) const {
        int n = 0;
        for (const HostCall& c : host.calls) n += c.slot == 0 && c.subject == path;
        return n;
    }
    // Copies the compiled-unit file unchanged as the package image. Indexing the host's files
    // would add an empty entry for a missing name, which is why the test first asserts that both
    // files exist.
    PackageFileUnit FromUnitFile(const char* name) {
        const std::string& file = host.files[InUnitDir((std::string(name) + ".xqu").c_str())];
        PackageFileUnit u;
        u.name = name;
        u.image.assign(file.begin(), file.end());
        return u;
    }
};

TEST_F(PackageCompileTest, AProgramCompiledWithARunTimePackageTakesItsUnitsFromThePackageFile) {
    UnitSources();
    UnitSource("A", kUnitA);
    Source("P", kProgramP);
    ASSERT_EQ(Job("P"), 0) << ::testing::PrintToString(Messages());
    ASSERT_EQ(host.files.count(InUnitDir("A.xqu")), 1u);
    ASSERT_EQ(host.files.count(InUnitDir("System.xqu")), 1u);

    // Pk holds System and A; neither has a source or a compiled-unit file any more.
    PackageFileContents pk;
    pk.libraryName = "Pk.vkp";
    pk.units = {FromUnitFile("System"), FromUnitFile("A")};
    std::vector<std::uint8_t> bytes = WritePackageFile(pk);
    host.Add("C:\\pkg\\Pk.xqg", std::string(bytes.begin(), bytes.end()));
    // Erased only after the images were copied above; a remaining source or compiled file would
    // let the compile pass without the package.
    for (const char* file : {"A.pas", "A.xqu", "System.pas", "System.xqu"}) host.files.erase(InUnitDir(file));
    ReleaseCompiledUnits();
    host.calls.clear();
    host.progress.clear();
    host.messages.clear();

    // The package is listed by bare name, so its directory is entered before the compile looks for
    // it.
    NewDir(5, "C:\\pkg\\");
    ASSERT_EQ(optionServices.enterPackageList("Pk"), 1);
    ASSERT_EQ(Job("P"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(WasCompiled("P.pas"));
    PackageRecord* package = FindPackage("Pk");
    ASSERT_NE(package, nullptr);
    for (const char* name : {"A", "System"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WasCompiled((std::string(name) + ".pas").c_str())) << "nothing is compiled";
        UnitRecord* unit = UnitFind(name);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->ownerPackage, package);
        EXPECT_TRUE(unit->flags & kUnitInPackage);
        EXPECT_EQ(unit->state, 8);
    }
    // One open for the directory, then one open and close per unit taken from the file.
    EXPECT_EQ(OpensOf("C:\\pkg\\Pk.xqg"), 3);
    EXPECT_EQ(host.openHandles, 0);
}

}  // namespace
