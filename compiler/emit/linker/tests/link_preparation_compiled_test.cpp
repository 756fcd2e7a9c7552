// The linker's preparation over units compiled through the library's start-up: their real fixup
// tables read as blocks, marking from one routine, and placement.

#include <gtest/gtest.h>

#include <string>

#include "compile_fixture.h"
#include "unit_code_tables.h"
#include "link_sections.h"
#include "lookup_services.h"
#include "needed_symbols.h"
#include "shared_symbols.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "unit.h"
#include "unit_list.h"

namespace {

const char kSystem[] = "unit System; interface type TObject = class end; implementation end.";
const char kSysInit[] = "unit SysInit; interface var PtrToNil: Pointer; implementation end.";
const char kUnit[] =
    "unit U;\n"
    "interface\n"
    "procedure Ext; external 'lib.dll';\n"
    "procedure Late; external 'lib.dll' delayed;\n"
    "const A: Integer = 1; B: Integer = 2;\n"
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
    EXPECT_LT(ext->value, 0x1000u + linkedSectionSizes[kLinkText]);
    EXPECT_GE(b->value, 0x4000u);
    EXPECT_EQ(v->value % 4, 0u);
    EXPECT_GE(v->value, 0x6000u);
    EXPECT_GT(linkedSectionSizes[kLinkText], 0u);
}
#endif

}  // namespace
