// A unit whose blocks are not in the order of its symbols: a routine declared first (in the
// interface) whose body follows another routine's. The addresses given follow the blocks, as the
// sections are written.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base_relocations.h"
#include "compiler_files.h"
#include "compiler_fixture.h"
#include "fixup_resolution.h"
#include "fixups.h"
#include "indirection_cells.h"
#include "link_fixture_units.h"
#include "link_sections.h"
#include "linker_output.h"
#include "needed_symbols.h"
#include "options.h"
#include "symbol_placement.h"
#include "unit_list.h"

namespace {

constexpr std::uint32_t kText = 0x401000;

class BlockOrderPlacementTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        ResetIndirCells();
        ResetPEFixups();
    }
    void TearDown() override {
        ShutdownLinkerIO();
        ResetPEFixups();
        ResetIndirCells();
        CompilerTest::TearDown();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages) out.push_back(m.text);
        return out;
    }
    RecordingHost host;
};

TEST_F(BlockOrderPlacementTest, RoutinesArePlacedInTheOrderOfTheirBlocks) {
    // Declared Declared, Helper, Late, Unused; defined Helper (calling nothing), Unused, Declared
    // (calling Helper), Late. Helper follows Declared in the list, but its block came first: it
    // does not live in Declared's block.
    FixtureUnit m("Main", kUnitMain);
    Symbol* declared = m.Add(kSymProc, "Declared", m.Type(0, 2, kFormProcedure));
    Symbol* helper = m.Add(kSymProc, "Helper", m.Type(0, 2, kFormProcedure));
    Symbol* late = m.Add(kSymProc, "Late", m.Type(0, 2, kFormProcedure));
    Symbol* unused = m.Add(kSymProc, "Unused", m.Type(0, 2, kFormProcedure));
    m.Block(helper, 6);
    m.Block(unused, 8);
    m.Block(declared, 9, {{1, fixRel32, helper}});
    m.Block(late, 4);
    m.Finish();
    FixtureUnit sysinit("SysInit");
    sysinit.Finish();
    sysinitUnit = sysinit.unit;
    std::uint32_t end = 0;
    ASSERT_EQ(Protected([&] {
                  for (UnitRecord* u = unitList; u; u = u->next) InitUnitBlocks(u);
                  MarkNeeded(declared);
                  MarkNeeded(late);
                  CalculateSectionSizes();
                  std::uint32_t bases[kUnitSections] = {kText, 0, 0x405000, 0x408000};
                  LocateLocalSymbols(bases, false);
                  FileHandle file = FileCreate("section.bin");
                  ResetLinkerIO();
                  InitLinkerIO(file, "section.bin");
                  end = FixReferences(kText, kLinkSecText);
                  FlushBuffer();
                  ShutdownLinkerIO();
                  FileClose(file);
              }),
              0)
        << ::testing::PrintToString(Messages());
    // Helper at the start, Declared 4-aligned behind its 6 bytes, Late behind Declared's 9.
    EXPECT_EQ(helper->value, kText);
    EXPECT_EQ(declared->value, kText + 8);
    EXPECT_EQ(late->value, kText + 20);
    EXPECT_EQ(end, kText + 24);
    EXPECT_EQ(linkedSectionSizes[kLinkSecText] >= 24, true);
    // Declared's call reaches Helper: rel32 from the end of its field at Declared + 5.
    const std::string& text = host.files["section.bin"];
    ASSERT_GE(text.size(), 24u);
    std::int32_t rel = 0;
    for (int i = 3; i >= 0; --i) rel = rel * 256 + static_cast<std::uint8_t>(text[9 + i]);
    EXPECT_EQ(rel, static_cast<std::int32_t>(helper->value - (declared->value + 5)));
    sysinitUnit = nullptr;
}

}  // namespace
