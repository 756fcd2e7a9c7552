// The compile and link driver over the in-memory host: the main source found, the unit list put
// in dependency order, units reused between compiles, output names, the link with its
// compile-state file, the caches, and whole programs compiled to unit files and loaded back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "compile_context.h"
#include "compile_driver.h"
#include "compiler_library.h"
#include "cx_stack.h"
#include "block_services.h"
#include "file_names.h"
#include "generic_instance_registry.h"
#include "instantiated_code.h"
#include "link_fixture.h"
#include "memory.h"
#include "options.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_image.h"
#include "tree_nodes.h"
#include "unit_list.h"

namespace {

constexpr std::uint32_t kDriverTestCompleted = 0x80000000u;

class DriverTest : public LinkTest {
protected:
    void TearDown() override {
        compileDriverServices = {};
        LinkTest::TearDown();
    }
    // One job: the options of the command line, nothing counted, Compile of the name as main.
    int Job(const char* name, UnitRecord** unit = nullptr, std::string* sourcePath = nullptr) {
        compOptions = defOptions;
        StartCompileJob();
        char path[kFnMax] = "";
        UnitRecord* result = nullptr;
        int rc = Protected([&] { result = ::Compile(name, true, path); });
        if (rc) ClearCXStack();
        if (unit) *unit = result;
        if (sourcePath) *sourcePath = path;
        return rc;
    }
    static std::vector<std::string> ListNames() {
        std::vector<std::string> names;
        for (UnitRecord* u = unitList; u; u = u->next) names.push_back(u->unitSym ? u->unitSym->name : u->name);
        return names;
    }
    void ForgetProgress() {
        host.progress.clear();
        host.calls.clear();
        host.messages.clear();
    }
};

TEST_F(DriverTest, AMainSourceIsFoundAsAUnitBeforeAProjectAndNeitherIsFatal) {
    struct Case {
        bool pas;
        bool qpr;
        const char* path;
        std::vector<std::string> messages;
    } cases[] = {
        {true, true, "X.pas", {}},
        {false, true, "X.qpr", {}},
        {false, false, "", {"F1026 File not found: 'X.qpr'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        NextCase(false);
        ClearSources();
        UnitSources();
        if (c.pas) host.Add("X.pas", "program X; begin end.");
        if (c.qpr) host.Add("X.qpr", "program X; var I: Integer; begin I := 1; end.");
        UnitRecord* unit = nullptr;
        std::string path;
        EXPECT_EQ(Job("X", &unit, &path), c.messages.empty() ? 0 : 1);
        EXPECT_EQ(Messages(), c.messages);
        if (!c.messages.empty()) continue;
        EXPECT_EQ(path, c.path);
        ASSERT_NE(unit, nullptr);
        EXPECT_STREQ(unit->unitSym->name, "X");
        EXPECT_TRUE(unit->flags & kUnitMain);
        EXPECT_TRUE(compOptions.buildFlags & kBuildMainCompiled);
        EXPECT_STREQ(compOptions.outputExtension, ".exe");
        EXPECT_EQ(unitList ? unitLast : nullptr, unit) << "the main unit ends the list";
    }
}

TEST_F(DriverTest, TheUnitListEndsWithTheMainUnitAfterTheUnitsItUsesInDependencyOrder) {
    UnitSources();
    UnitSource("C", "unit C; interface const CC = 1; implementation end.");
    UnitSource("B", "unit B; interface uses C; const CB = CC; implementation end.");
    UnitSource("A", "unit A; interface const CA = 1; implementation uses B; end.");
    UnitSource("U1", "unit U1; interface implementation end.");
    UnitSource("U2", "unit U2; interface implementation end.");
    Source("P", "program P; uses A, B; begin end.");
    // Two units the program does not reach, compiled first (the second one before the first).
    for (const char* name : {"U2", "U1"}) {
        compOptions = defOptions;
        ASSERT_EQ(
            Protected([&] { ::Compile(InUnitDir((std::string(name) + ".pas").c_str()).c_str(), false, nullptr); }), 0)
            << ::testing::PrintToString(Messages());
    }
    UnitRecord* p = nullptr;
    ASSERT_EQ(Job("P", &p), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    std::vector<std::string> names = ListNames();
    ASSERT_EQ(names.size(), 8u) << ::testing::PrintToString(names);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2), (std::vector<std::string>{"U2", "U1"}));
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(names.back(), "P");
    // A first in P's uses clause, itself using B from its implementation, which uses C.
    EXPECT_LT(at("C"), at("B"));
    EXPECT_LT(at("B"), at("A"));
    EXPECT_LT(at("System"), at("C"));
    EXPECT_LT(at("U1"), at("System"));
    for (UnitRecord* u = unitList; u; u = u->next) EXPECT_FALSE(u->flags & kUnitVisited);
}

TEST_F(DriverTest, ASecondCompileReusesTheUnitsTheFirstCompletedUnlessBuildingAll) {
    // The clock is past the files' stamps: a build started now counts them as older.
    host.now = 0x5A5A5A5A + 1000;
    UnitSources();
    UnitSource("A", "unit A; interface const CA = 1; implementation end.");
    Source("P", "program P; uses A; begin end.");
    ASSERT_EQ(Job("P"), 0) << ::testing::PrintToString(Messages());
    // The time of their compile, as units carry it once the standard units are all present (here
    // they are compiled too, and their users get the mark of standard units).
    for (UnitRecord* u = unitList; u; u = u->next) u->timeStamp = 0x5A5A5A5A;
    for (bool buildAll : {false, true}) {
        SCOPED_TRACE(buildAll);
        ForgetProgress();
        // As the next job is set up.
        MarkAllUnitsNotNeeded();
        SetCompileEngineBuildFlag(buildAll);
        for (UnitRecord* u = unitList; u; u = u->next) EXPECT_FALSE(u->flags & kDriverTestCompleted);
        if (buildAll) defOptions.buildFlags |= kBuildAll;
        UnitRecord* p = nullptr;
        ASSERT_EQ(Job("P", &p), 0) << ::testing::PrintToString(Messages());
        defOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildAll);
        EXPECT_TRUE(WasCompiled("P.pas"));
        EXPECT_EQ(WasCompiled("A.pas"), buildAll);
        EXPECT_EQ(WasCompiled("System.pas"), buildAll);
        ASSERT_NE(Listed("A"), nullptr);
        EXPECT_EQ(Listed("A")->state, 8);
        EXPECT_EQ(makeAllTime != 0, buildAll);
    }
    SetCompileEngineBuildFlag(false);
    EXPECT_EQ(makeAllTime, 0u);
}

TEST_F(DriverTest, ACompletedMainUnitIsReturnedAtOnceAndCodeInsightNeverCompilesSystem) {
    UnitSources();
    UnitSource("A", "unit A; interface implementation end.");
    Source("P", "program P; uses A; begin end.");
    ASSERT_EQ(Job("P"), 0) << ::testing::PrintToString(Messages());
    UnitRecord* a = Listed("A");
    ASSERT_NE(a, nullptr);
    ForgetProgress();
    UnitRecord* again = nullptr;
    ASSERT_EQ(Protected([&] { again = ::Compile("A", false, nullptr); }), 0);
    EXPECT_EQ(again, a);
    EXPECT_FALSE(WasCompiled("A.pas"));
    compOptions.compileMode = 3;
    EXPECT_EQ(Protected([&] { ::Compile("System", false, nullptr); }), 1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(fatalErrorFlag);
    EXPECT_FALSE(WasCompiled("System.pas"));
}

TEST_F(DriverTest, LibraryAndPackageNamesTakePrefixSuffixVersionAndTheirExtension) {
    struct Case {
        const char* version;
        std::uint8_t extensionFlags;
        const char* name;
    } cases[] = {
        {"2.1", 0, "pPks.2.1.vkp"},    {".2", 0, "pPks.2.vkp"},       {"", 0, "pPks.vkp"},
        {"2.1", 0x02, "pPks.2.1.bpx"}, {"2.1", 0x01, "pPks.2.1.vkp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        compOptions = defOptions;
        std::strcpy(compOptions.libPrefix, "p");
        std::strcpy(compOptions.libSuffix, "s");
        std::strcpy(compOptions.libVersion, c.version);
        std::strcpy(compOptions.outputExtension, ".bpx");
        compOptions.extensionFlags = c.extensionFlags;
        char out[kFnMax];
        MakeLibPackageName(out, "Pk");
        EXPECT_STREQ(out, c.name);
    }
}

TEST_F(DriverTest, TheOutputNameFollowsTheKindAndTheOutputDirectories) {
    UnitRecord* unit = NewUnit("Pk");
    AttachUnit(unit);
    struct Case {
        std::uint32_t flags;
        const char* exeDir;
        const char* packageDir;
        const char* preset;
        const char* extension;
        const char* output;
    } cases[] = {
        {0, "", "", "", ".exe", "C:\\src\\Pk.exe"},
        {0, "C:\\bin", "", "", ".exe", "C:\\bin\\Pk.exe"},
        {0, "", "", "C:\\other\\Named.exe", ".exe", "C:\\other\\Named.exe"},
        {kUnitLibrary, "", "", "", ".dll", "pPks.dll"},
        {kUnitLibrary, "C:\\bin", "", "", ".dll", "C:\\bin\\pPks.dll"},
        {kUnitPackage, "C:\\bin", "C:\\pkg", "", ".vkp", "C:\\pkg\\pPks.vkp"},
        {kUnitPackage, "C:\\bin", "", "", ".vkp", "pPks.vkp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        compOptions = defOptions;
        std::strcpy(compOptions.libPrefix, "p");
        std::strcpy(compOptions.libSuffix, "s");
        std::strcpy(compOptions.exeOutputDir, c.exeDir);
        std::strcpy(compOptions.packageOutputDir, c.packageDir);
        std::strcpy(compOptions.outputFileName, c.preset);
        std::strcpy(compOptions.outputExtension, c.extension);
        unit->flags = c.flags;
        EXPECT_STREQ(SetOutputExeName(unit, "C:\\src\\Pk.pas"), c.output);
    }
}

struct LinkRecord {
    std::string output;
    std::string stub;
    std::string state;
};
LinkRecord* linkRecord = nullptr;

TEST_F(DriverTest, TheLinkWritesTheImageAndWithTheCompileStateSwitchTheStateFileBesideIt) {
    UnitSources();
    Source("P", "program P; begin end.");
    host.Add("C:\\src\\P.pas", "program P; begin end.");
    UnitRecord* p = nullptr;
    ASSERT_EQ(Job("P", &p), 0) << ::testing::PrintToString(Messages());
    ASSERT_NE(p, nullptr);
    LinkRecord record;
    linkRecord = &record;
    compileDriverServices.linkToDisk = [](UnitRecord*, const char* output, const char* stub) {
        linkRecord->output = output;
        linkRecord->stub = stub;
        return true;
    };
    compileDriverServices.saveCompState = [](const char* name) { linkRecord->state = name; };
    for (bool stateFile : {true, false}) {
        SCOPED_TRACE(stateFile);
        record = {};
        compOptions.outputFileName[0] = '\0';
        if (stateFile)
            compOptions.featureFlags |= kFeatureRemoteDebug;
        else
            compOptions.featureFlags &= ~kFeatureRemoteDebug;
        // The host holds what the state writer wrote, with its stamp.
        host.Add("C:\\src\\P.rsm", "state", 0x5B000001);
        lastRSMTimeStamp = 0xDEAD;
        const char* output = nullptr;
        ASSERT_EQ(Protected([&] { output = LinkUnitsToDisk(p, "C:\\src\\P.pas"); }), 0);
        EXPECT_STREQ(output, "C:\\src\\P.exe");
        EXPECT_EQ(record.output, "C:\\src\\P.exe");
        EXPECT_EQ(record.stub, "C:\\src\\32STUB.EXE");
        EXPECT_EQ(record.state, stateFile ? "C:\\src\\P.rsm" : "");
        EXPECT_EQ(lastRSMTimeStamp, stateFile ? 0x5B000001u : 0u);
    }
    // A failing link is passed on, the stamp cleared all the same.
    compileDriverServices.linkToDisk = [](UnitRecord*, const char*, const char*) -> bool { Fatal(ErrId(26), "X"); };
    lastRSMTimeStamp = 0xDEAD;
    EXPECT_EQ(Protected([&] { LinkUnitsToDisk(p, "C:\\src\\P.pas"); }), 1);
    EXPECT_EQ(lastRSMTimeStamp, 0u);
    linkRecord = nullptr;
}

// Until the image writer exists the library's link step writes packages only: a program's link
// names no output file, says why, and leaves no compile-state file for an image that is not there.
TEST_F(DriverTest, ALinkThatWritesNoImageNamesNoOutputFile) {
    UnitSources();
    Source("P", "program P; begin end.");
    UnitRecord* p = nullptr;
    ASSERT_EQ(Job("P", &p), 0) << ::testing::PrintToString(Messages());
    ASSERT_NE(p, nullptr);
    host.messages.clear();
    bool stateAsked = false;
    static bool* asked = nullptr;
    asked = &stateAsked;
    compileDriverServices.linkToDisk = WriteOutputWithoutLinker;
    compileDriverServices.saveCompState = [](const char*) { *asked = true; };
    compOptions.featureFlags |= kFeatureRemoteDebug;
    const char* output = "unset";
    ASSERT_EQ(Protected([&] { output = LinkUnitsToDisk(p, "C:\\src\\P.pas"); }), 0);
    EXPECT_EQ(output, nullptr);
    EXPECT_FALSE(stateAsked);
    EXPECT_EQ(Messages(), std::vector<std::string>{"W1025 Unsupported language feature: 'linking'"});
    compOptions.featureFlags &= ~kFeatureRemoteDebug;
    asked = nullptr;
}

TEST_F(DriverTest, ACompileSourceWithANonZeroFifthArgumentIsAnInternalError) {
    EXPECT_EQ(Protected([&] { CompileSrc("P.pas", "P.pas", 1, true, 1, nullptr, "P"); }), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2084 Internal Error: U15226"});
}

constexpr char kMilestoneA[] =
    "unit A;\n"
    "interface\n"
    "type TPoint = record X, Y: Integer; end;\n"
    "const Limit = 5;\n"
    "var Origin: TPoint; Table: array[0..9] of Integer;\n"
    "function Twice(N: Integer): Integer;\n"
    "procedure Store(I, V: Integer);\n"
    "implementation\n"
    "function Twice(N: Integer): Integer; begin Result := N * 2; end;\n"
    "procedure Store(I, V: Integer); begin Table[I] := V; end;\n"
    "end.\n";
constexpr char kMilestoneB[] =
    "unit B;\n"
    "interface\n"
    "uses A;\n"
    "const Start = 1;\n"
    "var Count: Integer;\n"
    "function Next(N: Integer): Integer;\n"
    "implementation\n"
    "function Next(N: Integer): Integer; begin Count := Count + 1; Result := Twice(N) + Start; end;\n"
    "end.\n";
constexpr char kMilestoneP[] =
    "program P;\n"
    "uses A, B;\n"
    "var I, J, K: Integer;\n"
    "begin\n"
    "  J := Start;\n"
    "  Origin.X := Limit;\n"
    "  for I := 0 to Limit do Store(I, Next(I));\n"
    "  K := 0;\n"
    "  while K < Limit do K := K + Table[K] + 1;\n"
    "  if Origin.X > Count then J := Twice(J) else J := 0;\n"
    "  case J of\n"
    "    0: K := 1;\n"
    "    1, 2: K := Origin.Y;\n"
    "  else K := Table[2];\n"
    "  end;\n"
    "end.\n";

TEST_F(DriverTest, AProgramCompiledToUnitFilesIsCompiledAgainFromThemWithoutTheirSources) {
    UnitSources();
    UnitSource("A", kMilestoneA);
    UnitSource("B", kMilestoneB);
    Source("P", kMilestoneP);
    UnitRecord* p = nullptr;
    ASSERT_EQ(Job("P", &p), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    ASSERT_NE(p, nullptr);
    for (const char* file : {"A.xqu", "B.xqu"}) EXPECT_EQ(host.files.count(InUnitDir(file)), 1u) << file;
    for (const char* file : {"A.pas", "B.pas", "P.pas"}) EXPECT_TRUE(WasCompiled(file)) << file;

    ReleaseCompiledUnits();
    ForgetProgress();
    ASSERT_EQ(Job("P", &p), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(WasCompiled("P.pas"));
    for (const char* name : {"A", "B"}) {
        SCOPED_TRACE(name);
        std::string source = InUnitDir((std::string(name) + ".pas").c_str());
        EXPECT_FALSE(WasCompiled((std::string(name) + ".pas").c_str()));
        EXPECT_FALSE(WasOpened(source.c_str())) << "its source is never opened";
        EXPECT_TRUE(WasOpened(InUnitDir((std::string(name) + ".xqu").c_str()).c_str()));
        UnitRecord* unit = Listed(name);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->state, 8);
        EXPECT_FALSE(unit->flags & kDriverTestCompleted) << "loaded, not compiled";
    }
    bool loadProgress = false;
    for (const HostProgress& pr : host.progress) loadProgress = loadProgress || pr.kind == 0;
    EXPECT_TRUE(loadProgress);
    // B's imports of A stand for the A loaded now.
    Symbol* twice = nullptr;
    for (Symbol* e = Listed("B")->unitSyms; e; e = e->next)
        if (std::strcmp(e->name, "A") == 0) twice = Imported(e, "Twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->kind, kSymProc);
    EXPECT_EQ(twice->value, reinterpret_cast<std::uintptr_t>(Own(Listed("A"), "Twice")));

    // A's image read and written again is the same image.
    const std::string& file = host.files[InUnitDir("A.xqu")];
    std::vector<std::uint8_t> image(file.begin(), file.end());
    std::vector<std::uint8_t> again;
    UnitRecord* read = nullptr;
    ASSERT_EQ(Protected([&] {
                  read = RdUnit(image.data(), static_cast<std::int32_t>(image.size()));
                  ASSERT_NE(read, nullptr);
                  std::uint8_t* written = WrUnit(read, kSectUnitFile);
                  std::uint32_t length;
                  std::memcpy(&length, written + 4, sizeof length);
                  again.assign(written, written + length);
                  MemFree(written);
              }),
              0);
    if (read) HZDispose(read->zone);
    EXPECT_EQ(again, image);
}

// Generic methods, of a plain record and of a generic one, with their bodies: the unit file keeps
// each routine's type parameters, and the image read back writes itself again.
constexpr char kGenericMethodsG[] =
    "unit G;\n"
    "interface\n"
    "type\n"
    "  TC = record procedure M<T>(X: T; N: Integer); end;\n"
    "  TBox<T> = record procedure Put(X: T); end;\n"
    "implementation\n"
    "procedure TC.M<T>(X: T; N: Integer); begin end;\n"
    "procedure TBox<T>.Put(X: T); begin end;\n"
    "end.\n";

TEST_F(DriverTest, GenericMethodsKeepTheirTypeParametersInTheUnitFile) {
    UnitSources();
    UnitSource("G", kGenericMethodsG);
    Source("P", "program P; uses G; begin end.\n");
    ASSERT_EQ(Job("P"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    ASSERT_EQ(host.files.count(InUnitDir("G.xqu")), 1u);

    const std::string& file = host.files[InUnitDir("G.xqu")];
    std::vector<std::uint8_t> image(file.begin(), file.end());
    std::vector<std::uint8_t> again;
    UnitRecord* read = nullptr;
    int withParams = 0;
    ASSERT_EQ(Protected([&] {
                  read = RdUnit(image.data(), static_cast<std::int32_t>(image.size()));
                  ASSERT_NE(read, nullptr);
                  // The routine implementing TC.M, its type parameters counted.
                  Symbol* tc = Own(read, "TC");
                  ASSERT_NE(tc, nullptr);
                  for (Symbol* m = tc->type->st.members; m; m = m->next) {
                      auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
                      if (m->kind != kSymMethod || !routine || !routine->type) continue;
                      for (Symbol* p = routine->type->gen.typeParams; p; p = p->next) ++withParams;
                  }
                  std::uint8_t* written = WrUnit(read, kSectUnitFile);
                  std::uint32_t length;
                  std::memcpy(&length, written + 4, sizeof length);
                  again.assign(written, written + length);
                  MemFree(written);
              }),
              0);
    if (read) HZDispose(read->zone);
    EXPECT_EQ(withParams, 1) << "the routine implementing TC.M keeps its T";
    EXPECT_EQ(again, image);
}

TEST_F(DriverTest, SwitchingOffAnyOfTheCachesGivesTheSameCompile) {
    auto run = [&](const char* disabled) {
        NextCase(false);
        ClearSources();
        SetEnv("XQC_CACHE_DISABLE", disabled);
        UnitSources();
        UnitSource("A", kMilestoneA);
        UnitSource("B", kMilestoneB);
        Source("P", kMilestoneP);
        std::vector<std::string> outcome;
        for (int pass = 0; pass < 2; ++pass) {
            ForgetProgress();
            outcome.push_back("rc " + std::to_string(Job("P")));
            for (const std::string& m : Messages()) outcome.push_back(m);
            for (const HostProgress& pr : host.progress)
                if (pr.kind == kProgressCompiling) outcome.push_back("compiled " + pr.fileName);
            for (const std::string& n : ListNames()) outcome.push_back("unit " + n);
            ReleaseCompiledUnits();
        }
        SetEnv("XQC_CACHE_DISABLE", nullptr);
        return outcome;
    };
    std::vector<std::string> all = run(nullptr);
    for (const char* cache : {"SearchUnitNameInNS", "FileSystem", "UnitFindByAlias"}) {
        SCOPED_TRACE(cache);
        EXPECT_EQ(run(cache), all);
    }
}

// A unit that declares a variable of another unit's generic class, names another instance of it
// in a routine and calls another unit's generic method, and the unit of that method with the
// instance its own body makes over the open T: both are written to their files and loaded again
// from them. The writer names the other unit's generic
// through its import entry; the class table of the instance made in the routine and the open
// instance routine stand in their unit's list; the call imports the routine that implements the
// method, which binds again when the unit is loaded.
constexpr char kInstancesSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
constexpr char kInstancesG[] =
    "unit G;\n"
    "interface\n"
    "type\n"
    "  TC<T> = class F: T; const K = 1; end;\n"
    "  TF = class function Find<T>(A: T): T; end;\n"
    "implementation\n"
    "function TF.Find<T>(A: T): T; begin Result := Find<T>(A); end;\n"
    "end.\n";
constexpr char kInstancesU[] =
    "unit U;\n"
    "interface\n"
    "uses G;\n"
    "var X: TC<Integer>;\n"
    "procedure P;\n"
    "implementation\n"
    "procedure P; var I: Integer; C: TF; begin I := TC<Int64>.K; C.Find<Integer>(I); end;\n"
    "end.\n";

TEST_F(DriverTest, UnitsWithInstancesOfGenericsAreWrittenAndLoadedAgain) {
    // The instances get their code from their generics' recorded bodies, recalled by the library's own decoder.
    UnitSources();
    UnitSource("System", kInstancesSystem);
    UnitSource("G", kInstancesG);
    UnitSource("U", kInstancesU);
    Source("M", "program M; uses U; begin P; end.\n");
    int first = Job("M");
    ASSERT_EQ(first, 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    for (const char* file : {"G.xqu", "U.xqu"}) ASSERT_EQ(host.files.count(InUnitDir(file)), 1u) << file;

    ReleaseCompiledUnits();
    ForgetProgress();
    ASSERT_EQ(Job("M"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    for (const char* name : {"G", "U"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WasCompiled((std::string(name) + ".pas").c_str()));
        EXPECT_TRUE(WasOpened(InUnitDir((std::string(name) + ".xqu").c_str()).c_str()));
    }
    UnitRecord* g = Listed("G");
    UnitRecord* u = Listed("U");
    ASSERT_TRUE(g && u);
    // X's instance names G's generic, reached through U's import of it.
    Symbol* x = Own(u, "X");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->type, nullptr);
    ASSERT_EQ(x->type->form, kFormInstantiated);
    ASSERT_NE(x->type->gen.genericType, nullptr);
    ASSERT_NE(x->type->gen.genericType->typeSym, nullptr);
    EXPECT_STREQ(x->type->gen.genericType->typeSym->name, "TC`1");
    // G holds, as a routine, the instance its generic's own call made over the open T.
    Symbol* open = nullptr;
    for (Symbol* s = g->unitScope ? g->unitScope->symList : nullptr; s; s = s->next)
        if (std::strncmp(s->name, "TF.Find", 7) == 0 && std::strstr(s->name, "<T>")) open = s;
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->kind, kSymProc);
}

// Instances of a generic method get their code from the body recorded for the routine that
// implements it. The decoder here hands back no tree and notes the body each copy is made from, so
// the test sees which recorded body each instance is rebuilt from.
struct InstanceCode {
    std::vector<PortableBody*> recalled;
    std::vector<Symbol*> generated;
} instanceCode;

class InstanceCodeTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        instanceCode = {};
        savedDecoder = genericBodyDecoder;
        savedGenBody = blockServices.genBody;
        genericBodyDecoder.inlineReplaceGenericTypes =
            [](Symbol*, PortableBody* body, TRMap*, void (*)(TypeRecord**, CloneTypeContext*),
               void (*)(Symbol**, CloneTypeContext*), CloneTypeContext*) { instanceCode.recalled.push_back(body); };
        genericBodyDecoder.recallBody = [](Symbol*, Symbol*, std::int32_t*, std::int32_t*) -> Node* { return nullptr; };
        blockServices.genBody = [](Node*, Symbol* routine, std::uint8_t) { instanceCode.generated.push_back(routine); };
    }
    void TearDown() override {
        blockServices.genBody = savedGenBody;
        genericBodyDecoder = savedDecoder;
        DriverTest::TearDown();
    }

public:
    // The unit's instance of TC.Find for the argument type of that name, or null.
    static Symbol* FindInstanceIn(const UnitRecord* unit, const char* argument) { return FindInstance(unit, argument); }

protected:
    static Symbol* FindInstance(const UnitRecord* unit, const char* argument) {
        std::string tail = std::string(argument) + ">";
        for (Symbol* s = unit && unit->unitScope ? unit->unitScope->symList : nullptr; s; s = s->next) {
            std::string name = s->name;
            if (name.rfind("TC.Find", 0) == 0 && name.size() > tail.size() &&
                name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                return s;
        }
        return nullptr;
    }
    // The routine that implements the unit's method Type.Method.
    static Symbol* Implementation(const UnitRecord* unit, const char* type, const char* method) {
        Symbol* t = Own(unit, type);
        if (!t || !t->type) return nullptr;
        for (Symbol* m = t->type->st.members; m; m = m->next)
            if (std::strcmp(m->name, method) == 0)
                return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
        return nullptr;
    }
    // The instance is a complete routine whose code was generated from the body recorded for impl.
    static void ExpectGeneratedFrom(Symbol* instance, Symbol* impl) {
        // An instance left forward is in no list of the unit.
        ASSERT_NE(instance, nullptr) << "no generated routine";
        ASSERT_NE(impl, nullptr);
        EXPECT_EQ(instance->kind, kSymProc);
        EXPECT_NE(instance->extraFlags & kSymExGenerated, 0);
        EXPECT_EQ(std::count(instanceCode.generated.begin(), instanceCode.generated.end(), instance), 1);
        bool fromImpl = false;
        for (PortableBody* b : instanceCode.recalled) fromImpl |= b && b->ownerSym == impl;
        EXPECT_TRUE(fromImpl) << "no body of " << impl->name << " was rebuilt";
    }

    GenericBodyDecoder savedDecoder{};
    void (*savedGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
};

constexpr char kFindClass[] = "  TC = class function Find<T>(A: T): T; end;\n";
constexpr char kFindBody[] = "function TC.Find<T>(A: T): T; begin Result := A; end;\n";
constexpr char kFindCalls[] =
    "procedure P; var C: TC; I: Integer; H: Char; begin I := C.Find<Integer>(I); H := C.Find<Char>(H); end;\n";

TEST_F(InstanceCodeTest, InstancesOfAGenericMethodGetCodeFromItsImplementationsBody) {
    // The calls come after the method's body, or before it: then the instances wait for it.
    const struct {
        const char* name;
        bool callsFirst;
    } cases[] = {{"body first", false}, {"calls first", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase(false);
        ClearSources();
        instanceCode = {};
        UnitSources();
        UnitSource("System", kInstancesSystem);
        std::string g = std::string("unit G;\ninterface\ntype\n") + kFindClass + "procedure P;\nimplementation\n" +
                        (c.callsFirst ? std::string(kFindCalls) + kFindBody : std::string(kFindBody) + kFindCalls) +
                        "end.\n";
        UnitSource("G", g);
        Source("M", "program M; uses G; begin P; end.\n");
        ASSERT_EQ(Job("M"), 0) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        UnitRecord* unit = Listed("G");
        ASSERT_NE(unit, nullptr);
        Symbol* impl = Implementation(unit, "TC", "Find");
        for (const char* argument : {"Integer", "Char"}) {
            SCOPED_TRACE(argument);
            ExpectGeneratedFrom(FindInstance(unit, argument), impl);
        }
        ReleaseCompiledUnits();
    }
}

TEST_F(InstanceCodeTest, AnInstanceOfAnotherUnitsGenericMethodReadFromItsFileGetsCode) {
    UnitSources();
    UnitSource("System", kInstancesSystem);
    UnitSource("G", std::string("unit G;\ninterface\ntype\n") + kFindClass + "implementation\n" + kFindBody + "end.\n");
    std::string u = std::string("unit U;\ninterface\nuses G;\nprocedure P;\nimplementation\n") + kFindCalls + "end.\n";
    UnitSource("U", u);
    Source("M", "program M; uses U; begin P; end.\n");
    ASSERT_EQ(Job("M"), 0) << ::testing::PrintToString(Messages());
    ASSERT_EQ(host.files.count(InUnitDir("G.xqu")), 1u);

    // U is compiled again, G is read from its file.
    ReleaseCompiledUnits();
    ForgetProgress();
    instanceCode = {};
    UnitSource("U", u);
    ASSERT_EQ(Job("M"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(WasCompiled("G.pas"));
    EXPECT_TRUE(WasCompiled("U.pas"));
    UnitRecord* g = Listed("G");
    UnitRecord* unit = Listed("U");
    ASSERT_TRUE(g && unit);
    Symbol* impl = Implementation(g, "TC", "Find");
    for (const char* argument : {"Integer", "Char"}) {
        SCOPED_TRACE(argument);
        ExpectGeneratedFrom(FindInstance(unit, argument), impl);
    }
}

// The kinds of the trees the library's own decoder recalls into instances of TC.Find (-1: none), by
// routine name.
std::vector<std::pair<std::string, int>>* recalledTrees = nullptr;

// Through the library's own decoder: U's instances of G's generic method get G's recorded body,
// with G compiled alongside U and with G read from its file.
TEST_F(DriverTest, AnInstanceOfAnotherUnitsGenericMethodIsGeneratedFromItsBodyAlsoWithThatUnitReadFromItsFile) {
    std::vector<std::pair<std::string, int>> trees;
    recalledTrees = &trees;
    void (*savedGenBody)(Node*, Symbol*, std::uint8_t) = blockServices.genBody;
    blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t) {
        if (routine && std::strncmp(routine->name, "TC.Find", 7) == 0)
            recalledTrees->emplace_back(routine->name, tree ? int{tree->kind} : -1);
    };
    UnitSources();
    UnitSource("System", kInstancesSystem);
    UnitSource("G", std::string("unit G;\ninterface\ntype\n") + kFindClass + "implementation\n" + kFindBody + "end.\n");
    std::string u = std::string("unit U;\ninterface\nuses G;\nprocedure P;\nimplementation\n") + kFindCalls + "end.\n";
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "G read from its file" : "G compiled");
        trees.clear();
        if (fromFile) {
            ReleaseCompiledUnits();
            ForgetProgress();
        }
        UnitSource("U", u);
        Source("M", "program M; uses U; begin P; end.\n");
        ASSERT_EQ(Job("M"), 0) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        EXPECT_EQ(WasCompiled("G.pas"), !fromFile);
        EXPECT_TRUE(WasCompiled("U.pas"));
        UnitRecord* unit = Listed("U");
        ASSERT_NE(unit, nullptr);
        ASSERT_EQ(trees.size(), 2u);
        const char* const arguments[] = {"Integer", "Char"};
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(arguments[i]);
            Symbol* instance = InstanceCodeTest::FindInstanceIn(unit, arguments[i]);
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(instance->kind, kSymProc);
            EXPECT_EQ(trees[i].first, instance->name);
            // Result := A, an ordinal assignment for both arguments.
            EXPECT_EQ(trees[i].second, int{kNodeAssignOrd});
        }
    }
    blockServices.genBody = savedGenBody;
    recalledTrees = nullptr;
}

// A unit that calls another unit's generic method and declares an instance of its generic class,
// read back from its file: the inline version of the body its instance was made from stands in its
// own list of imports (the other unit's list is not touched), its instances are its own again, the
// instance routine's type names the generic method's type once the imports are linked, and the
// image written again is the image read.
int CountInstancesOf(UnitRecord* unit) {
    static int count;
    count = 0;
    ForEachGenInstOfUnit(unit, [](TypeRecord*) { ++count; });
    return count;
}

TEST_F(InstanceCodeTest, AUnitWithInstancesReadFromItsFileKeepsThemAndWritesItselfAgain) {
    UnitSources();
    UnitSource("System", kInstancesSystem);
    UnitSource("G", std::string("unit G;\ninterface\ntype\n  TB<T> = class F: T; end;\n") + kFindClass +
                        "implementation\n" + kFindBody + "end.\n");
    UnitSource("U", std::string("unit U;\ninterface\nuses G;\nvar X: TB<Integer>;\nprocedure P;\nimplementation\n") +
                        kFindCalls + "end.\n");
    Source("M", "program M; uses U; begin P; end.\n");
    ASSERT_EQ(Job("M"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    UnitRecord* g = Listed("G");
    UnitRecord* u = Listed("U");
    ASSERT_TRUE(g && u);
    Symbol* impl = Implementation(g, "TC", "Find");
    ASSERT_NE(impl, nullptr);
    Symbol* made = FindInstance(u, "Integer");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "TC.Find`1<System.Integer>");
    EXPECT_EQ(g->inlineVersions, nullptr);
    ASSERT_NE(u->inlineVersions, nullptr);
    EXPECT_LT(u->inlineVersions->symbol->level, 0) << "an import entry of U";
    EXPECT_STREQ(u->inlineVersions->symbol->name, impl->name);
    EXPECT_EQ(u->inlineVersions->version, GetInlineVersionAttr(impl));
    int instances = CountInstancesOf(u);
    ASSERT_GT(instances, 0);
    ASSERT_EQ(host.files.count(InUnitDir("U.xqu")), 1u);

    ReleaseCompiledUnits();
    ForgetProgress();
    ASSERT_EQ(Job("M"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(WasCompiled("G.pas"));
    EXPECT_FALSE(WasCompiled("U.pas"));
    g = Listed("G");
    u = Listed("U");
    ASSERT_TRUE(g && u);
    EXPECT_EQ(CountInstancesOf(u), instances);
    made = FindInstance(u, "Integer");
    ASSERT_NE(made, nullptr);
    Symbol* tc = Own(g, "TC");
    ASSERT_NE(tc, nullptr);
    Symbol* find = nullptr;
    for (Symbol* m = tc->type->st.members; m; m = m->next)
        if (std::strcmp(m->name, "Find") == 0) find = m;
    ASSERT_NE(find, nullptr);
    ASSERT_NE(made->type, nullptr);
    EXPECT_EQ(made->type->gen.genericType, find->type);

    // A symbol's attributes come back from an image newest first, the reverse of the order they
    // were written in: the image written from the unit read has them swapped, and once more read
    // and written it is the image read.
    const std::string& file = host.files[InUnitDir("U.xqu")];
    std::vector<std::uint8_t> image(file.begin(), file.end());
    auto write = [](UnitRecord* unit) {
        std::uint8_t* written = WrUnit(unit, kSectUnitFile);
        std::uint32_t length;
        std::memcpy(&length, written + 4, sizeof length);
        std::vector<std::uint8_t> bytes(written, written + length);
        MemFree(written);
        return bytes;
    };
    std::vector<std::uint8_t> once;
    std::vector<std::uint8_t> twice;
    int instancesReadOnce = -1;
    UnitRecord* read = nullptr;
    ASSERT_EQ(Protected([&] {
                  once = write(u);
                  read = RdUnit(once.data(), static_cast<std::int32_t>(once.size()));
                  ASSERT_NE(read, nullptr);
                  instancesReadOnce = CountInstancesOf(read);
                  twice = write(read);
              }),
              0);
    if (read) {
        ForgetGenInstRegistry(read);
        HZDispose(read->zone);
    }
    EXPECT_EQ(once.size(), image.size());
    EXPECT_EQ(instancesReadOnce, instances);
    EXPECT_EQ(twice, image);
}

}  // namespace
