// Building packages from their sources: the package file a build writes, read back by the tests'
// Python reader and by the package loader; when a package is compiled again and when not; what
// the host and the options stop.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "compile_driver.h"
#include "compiler_library.h"
#include "cx_stack.h"
#include "dir_search.h"
#include "file_names.h"
#include "link_fixture.h"
#include "options.h"
#include "package_building.h"
#include "package_exports.h"
#include "export_sections.h"
#include "symbol.h"
#include "package_file.h"
#include "package_file_writer.h"
#include "package_records.h"
#include "package_writing.h"
#include "resource_files.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr char kBuiltPkPath[] = "C:\\pkg\\Pk.xqg";
constexpr char kBuiltPkSource[] = "package Pk; requires Base; contains A, B; end.";
constexpr char kBuiltUnitA[] =
    "unit A;\n"
    "interface\n"
    "function Twice(N: Integer): Integer;\n"
    "implementation\n"
    "function Twice(N: Integer): Integer; begin Result := N * 2; end;\n"
    "end.\n";
constexpr char kBuiltUnitB[] =
    "unit B;\n"
    "interface\n"
    "uses A, U;\n"
    "var Table: array[0..9] of Integer;\n"
    "implementation\n"
    "end.\n";
constexpr char kBuiltUnitU[] = "unit U; interface implementation end.\n";
constexpr char kBuiltProgram[] =
    "program P;\n"
    "uses A;\n"
    "begin\n"
    "  Twice(2);\n"
    "end.\n";

#ifndef _WIN32
// The Python reader's block for one package file: its lines, or a failure when the reader is
// missing or refuses the file.
std::vector<std::string> BuiltPackageLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string temp = ::testing::TempDir() + "package_building_" + std::to_string(getpid()) + ".xqg";
    std::ofstream(temp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string cmd = std::string("'") + PYTHON3_EXECUTABLE + "' '" + PACKAGE_FILE_READER + "' '" + temp + "' 2>&1";
    std::string out;
    int rc = CommandOutput(cmd, &out);
    std::remove(temp.c_str());
    if (CommandMissing(rc)) {
        ADD_FAILURE() << "python3 is needed for the package file reader: " << out;
        return lines;
    }
    EXPECT_EQ(rc, 0) << out;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("file ", 0) != 0) lines.push_back(line);
    return lines;
}

std::string ReaderField(const std::string& line, const char* key) {
    std::size_t at = line.find(std::string(" ") + key + "=");
    if (at == std::string::npos) return "";
    at += std::strlen(key) + 2;
    return line.substr(at, line.find(' ', at) - at);
}
#endif

// "Unit.Symbol" -> the name the symbol was exported under, as the last package build linked them.
std::map<std::string, std::string> linkedExports;

class PackageBuildingTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // The whole-compile fixture starts with no engine hooks: the builder's are put back.
        InstallPackageBuilding();
        // The library's link step, with the names each package's units export under noted first.
        linkedExports.clear();
        compileDriverServices.linkToDisk = [](UnitRecord* unit, const char* output, const char* stub) {
            if (unit->flags & kUnitPackage)
                for (UnitRecord* u = unitList; u; u = u->next)
                    for (ExportEntry* e = u->exports; e; e = e->next)
                        linkedExports[std::string(u->unitSym->name) + "." + e->symbol->name] = e->name;
            return WriteOutputWithoutLinker(unit, output, stub);
        };
        NewDir(5, "C:\\pkg\\");
        std::strcpy(defOptions.packageOutputDir, "C:\\pkg");
        defOptions.buildFlags |= kBuildMake;
        MakeBase();
        UnitSource("A", kBuiltUnitA);
        UnitSource("B", kBuiltUnitB);
        UnitSource("U", kBuiltUnitU);
        host.Add(InUnitDir("Pk.xmk"), kBuiltPkSource, 0x5A5A5A5A);
    }
    void TearDown() override {
        compileDriverServices = {};
        LinkTest::TearDown();
    }
    // Base holds System, compiled once, which has no source or compiled file after. SysInit is
    // never taken from a package: its compiled file stays.
    void MakeBase() {
        UnitSources();
        Source("P0", "program P0; begin end.");
        ASSERT_EQ(Job([] { ::Compile("P0", true, nullptr); }), 0) << ::testing::PrintToString(Messages());
        PackageFileContents base;
        base.libraryName = "Base.vkp";
        for (const char* name : {"System"}) {
            const std::string& file = host.files[InUnitDir((std::string(name) + ".xqu").c_str())];
            PackageFileUnit u;
            u.name = name;
            u.image.assign(file.begin(), file.end());
            base.units.push_back(u);
            for (const char* ext : {".pas", ".xqu"}) host.files.erase(InUnitDir((std::string(name) + ext).c_str()));
        }
        std::vector<std::uint8_t> bytes = WritePackageFile(base);
        host.Add("C:\\pkg\\Base.xqg", std::string(bytes.begin(), bytes.end()));
        NextJob();
    }
    void NextJob() {
        ReleaseCompiledUnits();
        host.calls.clear();
        host.progress.clear();
        host.messages.clear();
    }
    int Job(const std::function<void()>& body) {
        compOptions = defOptions;
        StartCompileJob();
        int rc = Protected(body);
        if (rc) ClearCXStack();
        return rc;
    }
    int BuildAll(const char* packages = "Base;Pk") {
        EXPECT_EQ(optionServices.enterPackageList(packages), 1);
        return Job([] { BuildPackagesImpl(1); });
    }
    // Creations of the file (slot 1).
    int Creates(const std::string& path) const {
        int n = 0;
        for (const HostCall& c : host.calls) n += c.slot == 1 && c.subject == path;
        return n;
    }
    // BuildPackages(1) again in a new job, with the options record compared across the call.
    int BuildAgain() {
        NextJob();
        compOptions = defOptions;
        StartCompileJob();
        OptionsRecord before = compOptions;
        int rc = Protected([] { BuildPackagesImpl(1); });
        if (rc) ClearCXStack();
        EXPECT_EQ(std::memcmp(&before, &compOptions, sizeof before), 0) << "the caller's options are changed";
        return rc;
    }
    void SetHeaderFlags(std::uint32_t flags) {
        std::string& file = host.files[kBuiltPkPath];
        for (int i = 0; i < 4; ++i) file[kPkgHdrFlags + i] = static_cast<char>(flags >> (8 * i));
    }
};

class PackageRebuildTest;

struct RebuildCase {
    const char* name;
    void (*change)(PackageRebuildTest* t);
    bool rebuilt;
};

class PackageRebuildTest : public PackageBuildingTest, public ::testing::WithParamInterface<RebuildCase> {
public:
    void ContainC() {
        UnitSource("C", "unit C; interface implementation end.");
        host.Add(InUnitDir("Pk.xmk"), "package Pk; requires Base; contains A, B, C; end.", 0x5A5A5A5B);
    }
    // A word of A's directory entry in the file (1 time stamp, 2 options fingerprint), the package
    // read again.
    void PatchEntryOfA(int word, std::uint32_t value) {
        std::string& file = host.files[kBuiltPkPath];
        auto at = [&](std::size_t pos) {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[pos + i])) << (8 * i);
            return v;
        };
        std::size_t entry = at(kPkgHdrDirOffset);
        while (std::strcmp(file.c_str() + entry + kPkgEntryFixedSize, "A") != 0) {
            std::size_t name = entry + kPkgEntryFixedSize;
            std::size_t ns = file.find('\0', name) + 1;
            entry = file.find('\0', ns) + 1;
            ASSERT_LT(entry, file.size());
        }
        for (int i = 0; i < 4; ++i) file[entry + 4 * word + i] = static_cast<char>(value >> (8 * i));
        ResetPackage(FindPackage("Pk"));
    }
    void MakeNeverBuild() {
        SetHeaderFlags(kPkgNeverBuild | kPkgBuiltOrChecked);
        ResetPackage(FindPackage("Pk"));
    }
};

const RebuildCase kRebuildCases[] = {
    {"Unchanged", [](PackageRebuildTest*) {}, false},
    {"BuildAll", [](PackageRebuildTest*) { defOptions.buildFlags |= kBuildAll; }, true},
    // The loaded unit is stamped 0xFFFFFFFF, its options fingerprint 0.
    {"UnitNewerThanItsEntry", [](PackageRebuildTest* t) { t->PatchEntryOfA(1, 0x10); }, true},
    {"UnitWithOtherOptions", [](PackageRebuildTest* t) { t->PatchEntryOfA(2, 0x1234); }, true},
    {"NewlyContainedUnit", [](PackageRebuildTest* t) { t->ContainC(); }, true},
    {"NeverBuildWithNewUnit",
     [](PackageRebuildTest* t) {
         t->ContainC();
         t->MakeNeverBuild();
     },
     false},
};

TEST_P(PackageRebuildTest, APackageIsCompiledAgainOnlyWhenItsUnitsOrSourceChanged) {
    const RebuildCase& c = GetParam();
    ASSERT_EQ(BuildAll(), 0) << ::testing::PrintToString(Messages());
    ASSERT_EQ(host.files.count(kBuiltPkPath), 1u);
    c.change(this);
    ASSERT_EQ(BuildAgain(), 0) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Creates(kBuiltPkPath), c.rebuilt ? 1 : 0);
    PackageRecord* pk = FindPackage("Pk");
    ASSERT_NE(pk, nullptr);
    EXPECT_TRUE(pk->flags & kPkgLoaded);
    EXPECT_TRUE(pk->flags & kPkgBuiltOrChecked);
    EXPECT_FALSE(pk->flags & kPkgBeingBuilt) << "the build is over";
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageRebuildTest, ::testing::ValuesIn(kRebuildCases),
                         [](const ::testing::TestParamInfo<RebuildCase>& info) { return info.param.name; });

TEST_F(PackageBuildingTest, ABuiltPackageIsReadBackAndAProgramUsesItsUnitsWithoutCompilingThem) {
    ASSERT_EQ(BuildAll(), 0) << ::testing::PrintToString(Messages());
    // U is reached through B only; System comes from Base and SysInit never goes into a package.
    EXPECT_EQ(Messages(), std::vector<std::string>{"W1033 Unit 'U' implicitly imported into package 'Pk'"});
    EXPECT_TRUE(WasCompiled("C:\\src\\Pk.xmk"));
    ASSERT_EQ(host.files.count(kBuiltPkPath), 1u);
    // The library's start-up gives the mangler to the package exports: a routine is exported under
    // its C++ link name, in the C++ ABI's scheme from the Win64 library, in the classic one from the
    // x86 library.
#ifdef QX_TARGET_X64
    EXPECT_EQ(linkedExports["A.Twice"], "_ZN1A5TwiceEi");
    EXPECT_EQ(linkedExports["B.Table"], "_ZN1B5TableE");
#else
    EXPECT_EQ(linkedExports["A.Twice"], "@A@Twice$qqri");
    EXPECT_EQ(linkedExports["B.Table"], "@B@Table");
#endif

#ifndef _WIN32
    // The reader runs with the host build's tests; the Windows builds check the loader's side.
    std::vector<std::string> lines = BuiltPackageLines(host.files[kBuiltPkPath]);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(ReaderField(lines[0], "required"), "1");
    EXPECT_EQ(ReaderField(lines[0], "lib"), "Pk.vkp");
    std::vector<std::string> units;
    char magic[16];
    std::snprintf(magic, sizeof magic, "%x", CurrentUnitMagic());
    for (const std::string& line : lines) {
        if (line.rfind("unit ", 0) != 0) continue;
        units.push_back(line.substr(5, line.find(' ', 5) - 5));
        EXPECT_EQ(ReaderField(line, "magic"), magic) << "the image offset lands on a unit header: " << line;
    }
    EXPECT_EQ(ReaderField(lines[0], "units"), std::to_string(units.size()));
    EXPECT_EQ(units, (std::vector<std::string>{"A", "U", "B", ".Pk"}));
    EXPECT_EQ(lines[1], "require Base");
#endif

    // The program compiles against the file: A comes from it, not from its source.
    host.files.erase(InUnitDir("A.pas"));
    host.files.erase(InUnitDir("B.pas"));
    host.files.erase(InUnitDir("A.xqu"));
    host.files.erase(InUnitDir("B.xqu"));
    NextJob();
    Source("P", kBuiltProgram);
    ASSERT_EQ(optionServices.enterPackageList("Base;Pk"), 1);
    ASSERT_EQ(Job([] { ::Compile("P", true, nullptr); }), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(WasCompiled("P.pas"));
    EXPECT_FALSE(WasCompiled("C:\\src\\A.pas"));
    UnitRecord* a = UnitFind("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ownerPackage, FindPackage("Pk"));
    EXPECT_TRUE(a->flags & kUnitInPackage);
}

}  // namespace

namespace {

TEST_F(PackageBuildingTest, ARebuildTheHostRefusesOrAJOptionPreventsLeavesThePackageFileAsItWas) {
    struct Case {
        const char* name;
        std::int32_t hostAnswer;
        std::uint8_t objOutput;
        bool stopped;
        const char* message;
    } cases[] = {
        {"host refuses", 0, 0, true, "E2165 Compile terminated by user"},
        {"-J", 1, 9, false, "W1031 Package 'Pk' will not be written to disk because -J option is enabled"},
    };
    ASSERT_EQ(BuildAll(), 0) << ::testing::PrintToString(Messages());
    const std::string written = host.files[kBuiltPkPath];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.implicitBuildAnswer = c.hostAnswer;
        defOptions.buildFlags |= kBuildAll;
        defOptions.objOutput = c.objOutput;
        int rc = BuildAgain();
        EXPECT_EQ(rc != 0, c.stopped);
        // A rebuild that goes ahead reports the implicit unit again first.
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), c.message);
        EXPECT_EQ(Creates(kBuiltPkPath), 0);
        EXPECT_EQ(host.files[kBuiltPkPath], written);
        host.implicitBuildAnswer = 1;
        defOptions.objOutput = 0;
    }
}

}  // namespace

namespace {

constexpr char kExportingUnit[] =
    "unit W;\n"
    "interface\n"
    "type\n"
    "  TBox = record\n"
    "    Value: Integer;\n"
    "  end;\n"
    "  TList<T> = record\n"
    "    Item: T;\n"
    "  end;\n"
    "var\n"
    "  Count: Integer;\n"
    "threadvar\n"
    "  Slot: Integer;\n"
    "const\n"
    "  Limit: Integer = 5;\n"
    "procedure Run;\n"

    "implementation\n"
    "procedure Run; begin end;\n"

    "end.\n";

class PackageUnitExportsTest : public LinkTest {
protected:
    UnitRecord* CompileW() {
        UnitSources();
        Source("W", kExportingUnit);
        UnitRecord* unit = Compile("W");
        EXPECT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        return unit;
    }
    static bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
};

TEST_F(PackageUnitExportsTest, AUnitExportsItsClosedInterfaceSymbolsAndReportsItsThreadvars) {
    UnitRecord* w = CompileW();
    ASSERT_NE(w, nullptr);
    host.messages.clear();
    ASSERT_EQ(Protected([&] { ExportUnit(w); }), 0) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "W1032 Exported package threadvar 'W.Slot' cannot be used outside of this package"});
    std::set<std::string> exported;
    for (ExportEntry* e = w->exports; e; e = e->next) exported.insert(e->symbol->name);
    for (const char* name : {"Count", "Limit", "Run", "TBox"}) EXPECT_EQ(exported.count(name), 1u) << name;
    for (const std::string& name : exported) {
        EXPECT_FALSE(StartsWith(name, "TList")) << name << ": an open generic type is not exported";
        EXPECT_NE(name, "Slot");
    }

    // The data and types other packages reach are marked; routines are not.
    FinalMarks(nullptr, w);
    for (const char* name : {"Count", "Limit", "TBox"}) {
        Symbol* sym = Own(w, name);
        ASSERT_NE(sym, nullptr) << name;
        EXPECT_TRUE(sym->flags & 0x80) << name;
    }
    EXPECT_FALSE(Own(w, "Run")->flags & 0x80);
}

}  // namespace

namespace {

TEST_F(PackageBuildingTest, APackageRequiringAPackageThatCannotBeFoundIsNotWritten) {
    host.Add(InUnitDir("Pk.xmk"), "package Pk; requires Missing; contains A; end.", 0x5A5A5A5A);
    EXPECT_NE(BuildAll(), 0);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "E2202 Required package 'Missing' not found");
    EXPECT_EQ(host.files.count(kBuiltPkPath), 0u);
}

}  // namespace

namespace {

// Two packages that require each other: the build ends with a message, never by recursing
// until the stack runs out.
TEST_F(PackageBuildingTest, PackagesThatRequireEachOtherEndTheBuildWithAMessage) {
    host.Add(InUnitDir("Pk.xmk"), "package Pk; requires Base, Q; end.", 0x5A5A5A5A);
    host.Add(InUnitDir("Q.xmk"), "package Q; requires Base, Pk; end.", 0x5A5A5A5A);
    for (const char* name : {"Pk", "Q"}) {
        PackageFileContents c;
        c.libraryName = std::string(name) + ".vkp";
        c.required = {"Base", name[0] == 'P' ? "Q" : "Pk"};
        std::vector<std::uint8_t> bytes = WritePackageFile(c);
        host.Add(std::string("C:\\pkg\\") + name + ".xqg", std::string(bytes.begin(), bytes.end()));
    }
    EXPECT_NE(BuildAll("Base;Pk;Q"), 0);
    EXPECT_FALSE(Messages().empty());
}

}  // namespace

namespace {

// A compiler library keeps its package list from job to job: a build that ends in an error must
// not leave the package marked as being built, or later jobs stop loading the package list and
// never take units from that package again.
TEST_F(PackageBuildingTest, AFailedPackageBuildEndsTheBuildAndTheMendedSourceBuildsInTheNextJob) {
    ASSERT_EQ(BuildAll(), 0) << ::testing::PrintToString(Messages());
    UnitSource("A", "unit A;\ninterface\nfunction Twice(N: Integer): Integer;\nimplementation\nend.\n");
    defOptions.buildFlags |= kBuildAll;
    EXPECT_NE(BuildAgain(), 0) << "a unit without its routine's body cannot go into the package";
    EXPECT_EQ(PackageBuildUnderWay(), 0);

    UnitSource("A", kBuiltUnitA);
    ASSERT_EQ(BuildAgain(), 0) << ::testing::PrintToString(Messages());
    defOptions.buildFlags &= ~kBuildAll;
    host.files.erase(InUnitDir("A.pas"));
    host.files.erase(InUnitDir("A.xqu"));
    NextJob();
    Source("P", kBuiltProgram);
    ASSERT_EQ(Job([] { ::Compile("P", true, nullptr); }), 0) << ::testing::PrintToString(Messages());
    UnitRecord* a = UnitFind("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ownerPackage, FindPackage("Pk"));
}

}  // namespace

namespace {

#ifndef _WIN32
// windres' text of a resource file; a failure when windres is missing or refuses it.
std::string WindresText(const std::string& bytes) {
    std::string temp = ::testing::TempDir() + "package_resources_" + std::to_string(getpid()) + ".res";
    std::ofstream(temp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string out;
    int rc = CommandOutput("x86_64-w64-mingw32-windres -J res -O rc -i '" + temp + "' 2>&1", &out);
    std::remove(temp.c_str());
    if (CommandMissing(rc)) {
        ADD_FAILURE() << "x86_64-w64-mingw32-windres is needed to read the package's resource file";
        return "";
    }
    EXPECT_EQ(rc, 0) << out;
    return out;
}
#endif

TEST_F(PackageBuildingTest, ABuiltPackageWritesItsInformationIntoItsResourceFile) {
    std::strcpy(defOptions.description, "Shapes and more");
    ASSERT_EQ(BuildAll(), 0) << ::testing::PrintToString(Messages());
    ASSERT_EQ(host.files.count("Pk.qrf"), 1u);
    const std::string& file = host.files["Pk.qrf"];
    // The empty entry, then the resources: each name in UTF-16 after its type.
    ASSERT_GE(file.size(), 32u);
    EXPECT_EQ(file.substr(0, 12), std::string("\0\0\0\0\x20\0\0\0\xff\xff\0\0", 12));
    auto has = [&](const char* name) {
        std::string wide;
        for (const char* p = name; *p; ++p) wide += std::string(1, *p) + '\0';
        return file.find(std::string("\xff\xff\x0a\0", 4) + wide) != std::string::npos;
    };
    for (const char* name : {"PACKAGEINFO", "PACKAGEOPTIONS", "DESCRIPTION"}) EXPECT_TRUE(has(name)) << name;
#ifndef _WIN32
    std::string text = WindresText(file);
    for (const char* name : {"\"PACKAGEINFO\" RCDATA", "\"PACKAGEOPTIONS\" RCDATA", "\"DESCRIPTION\" RCDATA"})
        EXPECT_NE(text.find(name), std::string::npos) << text;
#endif
}

TEST_F(PackageBuildingTest, APackageBuiltForTheCompileLeavesTheCompilesListingName) {
    ASSERT_EQ(BuildAll(), 0) << ::testing::PrintToString(Messages());
    NextJob();
    defOptions.buildFlags |= kBuildAll;
    PackageRecord* pk = FindPackage("Pk");
    ASSERT_NE(pk, nullptr);
    ResetPackage(pk);
    pk->flags &= ~kPkgBuiltOrChecked;
    InitResource("C:\\src\\Outer.qpr");
    ASSERT_EQ(Job([] { UsePackage("Pk"); }), 0) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Creates(kBuiltPkPath), 1) << "the package was built again";
    EXPECT_STREQ(ResourceListingName(), "C:\\src\\Outer.qrs");
}

}  // namespace
