// The linker's preparation over units compiled through the library's start-up: their real fixup
// tables read as blocks, marking from one routine, and placement.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compile_fixture.h"
#include "dependency_files.h"
#include "dir_search.h"
#include "map_file.h"
#include "options.h"
#include "unit_code_tables.h"
#include "link_sections.h"
#include "lookup_services.h"
#include "needed_symbols.h"
#include "shared_symbols.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

const char kSystem[] = "unit System; interface type TObject = class end; implementation end.";
const char kSysInit[] = "unit SysInit; interface var PtrToNil: Pointer; implementation end.";
const char kUnit[] =
    "unit U;\n"
    "interface\n"
    "procedure Ext; external 'lib.dll';\n"
    "procedure Late; external 'lib.dll' delayed;\n"
    "const A: Integer = 1; B: Integer = 2; K = 5;\n"
    "type TRec = record F: Integer; end;\n"
    "var V: Integer; W: Int64;\n"
    "implementation\n"
    "end.\n";

class LinkPreparationCompiledTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        Source("System", kSystem);
        Source("SysInit", kSysInit);
        InitSharedSymbolTable();
        ResetIndirCells();
    }
    void TearDown() override {
        InitSharedSymbolTable();
        ResetIndirCells();
        CompileTest::TearDown();
    }
};

// The x64 build emits the import stubs itself; in the x86 build they come with its code generator.
#ifndef QX_TARGET_X86
TEST_F(LinkPreparationCompiledTest, AUnitsBlocksAreMarkedAndPlaced) {
    Source("U", kUnit);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    Symbol* ext = Own(unit, "Ext");
    Symbol* late = Own(unit, "Late");
    Symbol* b = Own(unit, "B");
    Symbol* v = Own(unit, "V");
    ASSERT_TRUE(ext && late && b && v);
    ASSERT_EQ(Protected([&] {
                  InitUnits();
                  MarkNeeded(ext);
                  MarkNeeded(b);
                  MarkNeeded(v);
                  CalculateSectionSizes();
                  std::uint32_t bases[kUnitSections] = {0x1000, 0, 0x4000, 0x6000};
                  LocateLocalSymbols(bases, false);
              }),
              0)
        << ::testing::PrintToString(Messages());
    EXPECT_TRUE(ext->flags & kSymFlagUsed);
    EXPECT_FALSE(late->flags & kSymFlagUsed);
    EXPECT_FALSE(Own(unit, "A")->flags & kSymFlagUsed);
    // The import stub in .text, the constant in .data, the variable and its run in .bss.
    EXPECT_GE(ext->value, 0x1000u);
    EXPECT_LT(ext->value, 0x1000u + linkedSectionSizes[kLinkSecText]);
    EXPECT_GE(b->value, 0x4000u);
    EXPECT_EQ(v->value % 4, 0u);
    EXPECT_GE(v->value, 0x6000u);
    EXPECT_GT(linkedSectionSizes[kLinkSecText], 0u);
}

// The import entry through which the unit reaches a symbol of another unit, or null.
Symbol* ImportEntry(UnitRecord* unit, const char* name) {
    for (Symbol* ref = unit->unitSyms; ref; ref = ref->next)
        for (Symbol* e = ImportListOf(ref); e; e = e->next)
            if (std::string(e->name) == name) return e;
    return nullptr;
}

TEST_F(LinkPreparationCompiledTest, ImportsOfAProgramAreCheckedAndADelayedRoutineBringsItsThunk) {
    Source("U", kUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    ReleaseCompiledUnits();
    // A constant, a variable, a type and a copy of it, and the delay-loaded routine, all imported
    // from the unit read back from its unit file.
    Source("P",
           "program P; uses U;\n"
           "type TMine = type TRec;\n"
           "var R: TRec; M: TMine;\n"
           "begin R.F := K + V; M.F := R.F; Late; end.\n");
    UnitRecord* program = Compile("P");
    ASSERT_NE(program, nullptr) << ::testing::PrintToString(Messages());
    UnitRecord* unit = FindCompiledUnit("U");
    ASSERT_NE(unit, nullptr);
    Symbol* late = Own(unit, "Late");
    Symbol* thunk = Own(unit, "$thunk_Late");
    ASSERT_TRUE(late && thunk);
    ASSERT_EQ(Protected([&] {
                  InitUnits();
                  MarkNeeded(late);
              }),
              0)
        << ::testing::PrintToString(Messages());
    EXPECT_TRUE(late->flags & kSymFlagUsed);
    EXPECT_TRUE(thunk->flags & kSymFlagUsed);

    // An import that no longer stands for the symbol of its name cannot be linked.
    Symbol* v = ImportEntry(program, "V");
    ASSERT_NE(v, nullptr);
    v->value = reinterpret_cast<std::uintptr_t>(Own(unit, "W"));
    host.messages.clear();
    EXPECT_NE(Protected([] { InitUnits(); }), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2084 Internal Error: L1315"});
}
#endif

// The kinds of the unit's files, by name.
std::vector<std::pair<std::string, int>> FilesOf(const UnitRecord* unit) {
    std::vector<std::pair<std::string, int>> files;
    for (const DepFile* d = unit->depFiles; d; d = d->next) files.emplace_back(d->name, d->kind);
    return files;
}

TEST_F(LinkPreparationCompiledTest, ResourceAndObjectDirectivesNameTheUnitsFilesAndTheMapListsThem) {
    Source("U", "unit U; interface implementation {$R a.res} {$L b.obj} end.");
    host.Add("a.res", "resource");
    // Object files are found on the object path only.
    // An empty COFF object of the build's machine (i386 for the x86 build, else AMD64): its header, no
    // sections, no symbols, an empty string table.
#ifdef QX_TARGET_X86
    const char* machine = "\x4C\x01";
#else
    const char* machine = "\x64\x86";
#endif
    host.Add("C:\\objs\\b.obj",
             std::string(machine, 2) + std::string("\0\0\0\0\0\0\x14\0\0\0\0\0\0\0\0\0\0\0\x04\0\0\0", 22));
    NewDir(2, "C:\\objs");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const std::vector<std::pair<std::string, int>> expected = {
        {"U.pas", kDepSource}, {"a.res", kDepResource}, {"C:\\objs\\b.obj", kDepObject}};
    EXPECT_EQ(FilesOf(unit), expected);
    // Read back from its unit file, the unit names them still.
    ReleaseCompiledUnits();
    Source("P", "program P; uses U; begin end.");
    ASSERT_NE(Compile("P"), nullptr) << ::testing::PrintToString(Messages());
    UnitRecord* read = FindCompiledUnit("U");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(FilesOf(read), expected);

    // The map lists the bound resource files.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("link_compiled_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    compOptions.mapFile = kMapSegments;
    std::uint32_t bases[kUnitSections] = {0x1000};
    std::string image = (dir / "P.exe").string();
    ASSERT_EQ(Protected([&] {
                  InitUnits();
                  CalculateSectionSizes();
                  LocateLocalSymbols(bases, false);
                  CreateMapFile(image.c_str(), bases, 0, nullptr);
              }),
              0)
        << ::testing::PrintToString(Messages());
    std::stringstream text;
    {
        // Closed before the directory goes: Windows keeps an open file from being removed.
        std::ifstream in(dir / "P.map");
        text << in.rdbuf();
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // Beside it the program's own package information, which its compile wrote and registered.
    EXPECT_NE(text.str().find("\nBound resource files\n\na.res\nP.qrf\n\n"), std::string::npos) << text.str();
}

}  // namespace
