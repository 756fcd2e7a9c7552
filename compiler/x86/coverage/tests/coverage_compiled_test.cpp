// Whole compiles with -VC through the library's start: the probe calls in the bodies, the unit's
// module record and probe table, and the link that names the coverage library in the image and
// adds one module per instrumented unit to it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "block_services.h"
#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "coverage_files_fixture.h"
#include "coverage_library.h"
#include "dir_search.h"
#include "fixups.h"
#include "image_writer.h"
#include "library_update.h"
#include "needed_symbols.h"
#include "nodes_of_kind.h"
#include "probe_table.h"
#include "options.h"
#include "runtime_helpers_fixture.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "unit.h"
#include "type_records.h"
#include "unit_code_tables.h"

namespace {

// One probe call in a body: the routine it calls and its probe number.
struct ProbeCall {
    std::string routine;
    std::int32_t number;
    bool operator==(const ProbeCall& other) const { return routine == other.routine && number == other.number; }
};
std::ostream& operator<<(std::ostream& out, const ProbeCall& call) { return out << call.routine << "#" << call.number; }

void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
std::map<std::string, std::vector<ProbeCall>> probesOf;

std::string RuntimeWithProbes(const char* declarations, const char* bodies) {
    return std::string(
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS) +
           declarations + " implementation " QX_TEST_HELPER_BODIES + bodies + " end.";
}

constexpr char kProbeDeclarations[] =
    "procedure _CVR_PROBE(Rec: Pointer; Num: Cardinal); "
    "function _CVR_STMTPROBE(Rec: Pointer; Num: Cardinal; Cond: Cardinal): Boolean; ";
constexpr char kProbeBodies[] =
    "procedure _CVR_PROBE(Rec: Pointer; Num: Cardinal); begin end; "
    "function _CVR_STMTPROBE(Rec: Pointer; Num: Cardinal; Cond: Cardinal): Boolean; begin Result := Cond <> 0 end; ";

class CoverageCompiledTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        InitCodeGen();
        AddRuntimeUnits();
        Source("System", RuntimeWithProbes("", ""));
        // The probe routines of a run-time unit of its own: System's and SysInit's names take the
        // "@" form when those units are finished.
        Source("CvrRun",
               std::string("unit CvrRun; interface ") + kProbeDeclarations + "implementation " + kProbeBodies + "end.");
        SysInit(260);
        libraryGenBody = blockServices.genBody;
        probesOf.clear();
        blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
            std::vector<ProbeCall>& calls = probesOf[routine->name];
            for (Node* call : NodesOfKind(body, kNodeCall)) {
                if (!call->op1 || !IsSymbolLeaf(call->op1)) continue;
                const char* name = NodeSym(call->op1)->name;
                if (!std::strstr(name, "CVR_")) continue;
                Node* number = call->op2 && call->op2->op2 ? call->op2->op2->op1 : nullptr;
                calls.push_back({name, number ? static_cast<std::int32_t>(number->ivalue) : -1});
            }
            libraryGenBody(body, routine, kind);
        };
        defOptions.debugInfoFlags |= kDebugCoverage;
    }
    void TearDown() override {
        defOptions.debugInfoFlags = 0;
        blockServices.genBody = libraryGenBody;
        CompileTest::TearDown();
    }
    // SysInit with the coverage library's name array of the size.
    void SysInit(int size) {
        Source("SysInit", "unit SysInit; interface var CoverageLibraryName: array[0.." + std::to_string(size - 1) +
                              "] of AnsiChar = ''; implementation end.");
    }
    // The probe table's entries: kind and word (the line, or the routine's name for a marker).
    static std::vector<std::pair<int, std::string>> Entries(const UnitRecord* unit) {
        std::vector<std::pair<int, std::string>> out;
        for (std::int32_t i = 0; i < unit->coverageEntryCount; ++i) {
            const std::uint8_t* e = unit->coverageEntries + i * 8;
            std::uint32_t word = 0;
            std::memcpy(&word, e + 4, 4);
            out.emplace_back(e[0], e[0] == 0 ? std::string(unit->coverageRoutines[word]->name) : std::to_string(word));
        }
        return out;
    }
};

constexpr char kShapes[] =
    "unit Shapes; interface uses CvrRun; procedure First(X: Integer); procedure Second; implementation\n"
    "procedure First(X: Integer);\n"
    "begin\n"
    "  if X > 0 then X := 1;\n"
    "end;\n"
    "procedure Plain; asm end;\n"
    "procedure Second;\n"
    "var I: Integer;\n"
    "begin\n"
    "  I := 0;\n"
    "  if I = 0 then I := 1 else I := 2;\n"
    "  while I < 3 do I := I + 1;\n"
    "  repeat I := I - 1 until I = 0;\n"
    "  try I := 1 finally I := 2 end;\n"
    "end;\n"
    "end.";

TEST_F(CoverageCompiledTest, AUnitGetsItsModuleRecordProbesAndTable) {
    Source("Shapes", kShapes);
    UnitRecord* unit = Compile("Shapes");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());

    // The record: its own address + 12, SysInit's array, 0, the module file name.
    Symbol* record = Own(unit, "$Shapes$cvrmodinfo");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, kSymTypedConst);
    EXPECT_EQ(record->flags & 0x03, 0x03);
    const std::uint8_t* bits = GetSymBits(unit, record);
    ASSERT_NE(bits, nullptr);
    const std::uint8_t expected[] = {12,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0, 0,
                                     'S', 'h', 'a', 'p', 'e', 's', '.', 'c', 'v', 'r', 0};
    EXPECT_EQ(std::vector<std::uint8_t>(bits, bits + sizeof expected),
              std::vector<std::uint8_t>(expected, expected + sizeof expected));
    EXPECT_EQ(record->type->size, static_cast<std::int32_t>(sizeof expected));
    // Its two fixups, absolute, in its block.
    std::int32_t count = 0;
    FixupRecord* fixups = UnitFixupTable(unit, &count);
    std::vector<std::pair<int, std::string>> recordFixups;
    bool inRecord = false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t kind = FixupKindOf(fixups[i].deltaAndKind);
        if (kind == fixBlockStart)
            inRecord = fixups[i].target == record;
        else if (inRecord && fixups[i].target)
            recordFixups.emplace_back(kind, fixups[i].target->name);
    }
    EXPECT_EQ(recordFixups, (std::vector<std::pair<int, std::string>>{{fixAbs32, "$Shapes$cvrmodinfo"},
                                                                      {fixAbs32, "CoverageLibraryName"}}));

    // First's condition probe, then its body probe; numbers run over the unit.
    EXPECT_EQ(probesOf["First"], (std::vector<ProbeCall>{{"_CVR_PROBE", 1}, {"_CVR_STMTPROBE", 0}}));
    EXPECT_TRUE(probesOf["Plain"].empty());
    EXPECT_EQ(probesOf["Second"].size(), 6u);

    // The table: a marker before each routine's first probe, none for the assembler routine;
    // kinds 2 and 3 of the if statement, 6 while, 5 repeat, 10 finally, 1 the body.
    EXPECT_EQ(Entries(unit), (std::vector<std::pair<int, std::string>>{{0, "First"},
                                                                       {2, "4"},
                                                                       {1, "3"},
                                                                       {0, "Second"},
                                                                       {2, "11"},
                                                                       {3, "11"},
                                                                       {6, "12"},
                                                                       {5, "13"},
                                                                       {10, "14"},
                                                                       {1, "9"}}));
    // The module image: records carry their entries' indexes, markers counted.
    std::vector<std::uint8_t> image = CoverageModuleImage(unit);
    ASSERT_EQ(image.size(), kCvrHeaderSize + 8 * kCvrRecordSize);
    const auto* first = reinterpret_cast<const CvrProbeRecord*>(image.data() + kCvrHeaderSize);
    EXPECT_EQ(first[0].index, 1u);
    EXPECT_EQ(first[1].index, 2u);
    EXPECT_EQ(first[0].kind, 2);
    EXPECT_EQ(first[0].line, 4u);
    EXPECT_STREQ(first[0].unitName, "Shapes");
    EXPECT_STREQ(first[1].routineName, "First");
    EXPECT_STREQ(first[2].routineName, "Second");
    EXPECT_EQ(first[2].index, 4u);
}

TEST_F(CoverageCompiledTest, WithoutTheOptionNothingIsAdded) {
    defOptions.debugInfoFlags = 0;
    Source("Shapes", kShapes);
    UnitRecord* unit = Compile("Shapes");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Own(unit, "$Shapes$cvrmodinfo"), nullptr);
    EXPECT_EQ(unit->coverageEntryCount, 0);
    EXPECT_TRUE(probesOf["First"].empty());
    EXPECT_TRUE(probesOf["Second"].empty());
}

// With a special unit still to be found (bits 0x01 and 0x02 of the -Y option's byte) the probes
// call the run time's "@" names, which System's routines take when System is finished.
void (*libraryModuleInfo)(UnitRecord*) = nullptr;

TEST_F(CoverageCompiledTest, TheYOptionChoosesTheDecoratedNames) {
    Source("System", RuntimeWithProbes(kProbeDeclarations, kProbeBodies));
    std::string shapes = kShapes;
    shapes.replace(shapes.find("uses CvrRun; "), 13, "");
    Source("Shapes", shapes);
    libraryModuleInfo = unitCompileServices.emitCoverageModuleInfo;
    unitCompileServices.emitCoverageModuleInfo = [](UnitRecord* unit) {
        std::uint8_t saved = specialUnits;
        if (unit->unitSym && std::strcmp(unit->unitSym->name, "Shapes") == 0) specialUnits |= 0x02;
        libraryModuleInfo(unit);
        specialUnits = saved;
    };
    UnitRecord* unit = Compile("Shapes");
    unitCompileServices.emitCoverageModuleInfo = libraryModuleInfo;
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_EQ(probesOf["First"], (std::vector<ProbeCall>{{"@CVR_PROBE", 1}, {"@CVR_STMTPROBE", 0}}));
}

// Without the run time's probe routines the lookup reports the name once and the bodies stay
// as they are.
TEST_F(CoverageCompiledTest, AMissingProbeRoutineIsReportedAndLeavesTheBody) {
    std::string shapes = kShapes;
    shapes.replace(shapes.find("uses CvrRun; "), 13, "");
    Source("Shapes", shapes);
    Compile("Shapes");
    std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("_CVR_"), std::string::npos) << messages[0];
    EXPECT_TRUE(probesOf["First"].empty());
}

// A program of instrumented units linked into an image: the image names its library, and the
// library beside it gets one module per instrumented unit of the link.
class CoverageLinkTest : public CoverageCompiledTest {
protected:
    void SetUp() override {
        CoverageCompiledTest::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("cvl_link_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        std::filesystem::create_directories(dir);
        Source("Shapes", kShapes);
        Source(kLongName, std::string("unit ") + kLongName +
                              "; interface uses CvrRun; procedure L; implementation procedure L; begin end; end.");
        Source("Demo", std::string("program Demo; uses CvrRun, Shapes, ") + kLongName + "; begin First(1); end.");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        CoverageCompiledTest::TearDown();
    }
    // Compiles Demo and links it into the test's directory; whether the link succeeded.
    bool LinkDemo() {
        UnitRecord* demo = Compile("Demo");
        EXPECT_NE(demo, nullptr) << ::testing::PrintToString(Messages());
        if (!demo) return false;
        image = (dir / "Demo.exe").string();
        // The current directory on the resource search list, as the library's compile jobs have it:
        // the link binds the program's package information file from there.
        NewDir(4, "");
        bool written = false;
        int rc = Protected([&] { written = LinkToDisk(demo, image.c_str(), "32STUB.EXE"); });
        return written && rc == 0;
    }
    static constexpr const char* kLongName =
        "AVeryLongUnitNameThatRunsOnAndOnPastTheEightyBytesThatAProbeRecordKeepsForItsUnitNameAtAll";
    std::filesystem::path dir;
    std::string image;
};

TEST_F(CoverageLinkTest, TheImageNamesItsLibraryAndTheLibraryGetsTheUnitsModules) {
    ASSERT_TRUE(LinkDemo()) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(host.files.count(image)) << image;
    // The name goes into SysInit's array, which the image holds: the probes' code uses the module
    // records, which point at it.
    Symbol* array = Own(FindCompiledUnit("SysInit"), "CoverageLibraryName");
    ASSERT_NE(array, nullptr);
    const std::uint8_t* bits = GetSymBits(FindCompiledUnit("SysInit"), array);
    ASSERT_NE(bits, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(bits), "Demo.cvl");
    EXPECT_NE(host.files[image].find(std::string("Demo.cvl\0", 9)), std::string::npos);

    const std::string library = (dir / "Demo.cvl").string();
    CvlLibrary* lib = CvlOpen(library.c_str(), true);
    ASSERT_NE(lib, nullptr);
    std::vector<std::string> keys;
    for (std::int32_t i = 0; CvlModule* mod = CvlModuleByNumber(lib, i); ++i) keys.push_back(CvlModuleKey(mod));
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{kLongName, "CvrRun", "Demo", "Shapes"}));
    CvlModule* shapes = CvlFindModule(lib, "Shapes.cvr");
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(CvlModuleProbeCount(shapes), 8u);
    const CvrProbeRecord* r = CvlReadProbe(lib, shapes, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->index, 2u);
    EXPECT_STREQ(r->routineName, "First");
    CvlModule* longUnit = CvlFindModule(lib, kLongName);
    ASSERT_NE(longUnit, nullptr);
    r = CvlReadProbe(lib, longUnit, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->unitName), std::string(kLongName, 80));
    EXPECT_EQ(CvlClose(lib), 1);
    std::string text;
    CoverageReaderText(library, &text);
    if (kHasReader) {
        EXPECT_NE(text.find("module Shapes offset="), std::string::npos) << text;
        EXPECT_NE(text.find("probe line=4 index=1 hits=0 true=0 kind=2 unit=Shapes routine=First"), std::string::npos)
            << text;
    }
    // A second link replaces each module's block; the reader sees one entry per unit.
    ReleaseCompiledUnits();
    ASSERT_TRUE(LinkDemo()) << ::testing::PrintToString(Messages());
    lib = CvlOpen(library.c_str(), true);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(CvlModuleCount(lib), 4);
    EXPECT_EQ(CvlClose(lib), 1);
    CoverageReaderText(library, &text);
    if (kHasReader) EXPECT_EQ(text.find("waste=0"), std::string::npos) << "the first link's blocks stay as waste";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
        << "only the library is on disk";
}

// A library the update cannot read fails the link and stays as it was, with nothing beside it.
TEST_F(CoverageLinkTest, ALibraryThatDoesNotOpenIsLeftAsItWas) {
    const std::filesystem::path library = dir / "Demo.cvl";
    const Bytes broken = {1, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    WriteFileBytes(library, broken);
    EXPECT_FALSE(LinkDemo());
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2039 Could not create output file '" + library.string() + "'"});
    EXPECT_EQ(ReadFileBytes(library), broken);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST_F(CoverageLinkTest, ANameLongerThanTheArrayIsReported) {
    SysInit(8);
    EXPECT_FALSE(LinkDemo());
    EXPECT_EQ(Messages(), std::vector<std::string>{"E2286 Coverage library name is too long: Demo.cvl"});
}

// Without the option the image keeps the run time's name and no library is made; a unit whose
// last block before its main block is a typed constant links as well.
TEST_F(CoverageLinkTest, WithoutTheOptionNoLibraryIsMade) {
    defOptions.debugInfoFlags = 0;
    Source("Shapes",
           "unit Shapes; interface procedure First(X: Integer); implementation procedure First(X: Integer); begin end; "
           "const C: Integer = 1; end.");
    EXPECT_TRUE(LinkDemo()) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(std::filesystem::exists(dir / "Demo.cvl"));
    const std::uint8_t* bits =
        GetSymBits(FindCompiledUnit("SysInit"), Own(FindCompiledUnit("SysInit"), "CoverageLibraryName"));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[0], 0);
}

// Blocks need not follow the unit's symbol list: a typed constant of the implementation is
// emitted before the body of a routine the interface declared, and the unit links.
TEST_F(CoverageLinkTest, AUnitWhoseDataComesBeforeItsInterfaceRoutinesBodiesLinks) {
    defOptions.debugInfoFlags = 0;
    Source("Shapes",
           "unit Shapes; interface procedure First(X: Integer); implementation var G: Integer; "
           "const C: Integer = 1; procedure First(X: Integer); begin G := X + C; end; end.");
    EXPECT_TRUE(LinkDemo()) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

TEST(CoverageLibraryNames, TheLibraryLiesBesideTheImage) {
    EXPECT_EQ(CoverageLibraryName("C:\\Work\\Demo.exe"), "Demo.cvl");
    EXPECT_EQ(CoverageLibraryPath("C:\\Work\\Demo.exe"), "C:\\Work\\Demo.cvl");
    EXPECT_EQ(CoverageLibraryName("Demo.dll"), "Demo.cvl");
    EXPECT_EQ(CoverageLibraryPath("Geo.Maps.exe"), "Geo.Maps.cvl");
}

}  // namespace
