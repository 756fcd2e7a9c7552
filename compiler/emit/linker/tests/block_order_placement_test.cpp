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
    // A routine nested in Declared: a block of the unit, not a symbol of its list.
    Symbol* nested = m.Add(kSymProc, "Nested", m.Type(0, 2, kFormProcedure));
    for (Symbol* s = m.unit->unitScope->symList; s; s = s->next)
        if (s->next == nested) {
            s->next = nullptr;
            m.unit->unitScope->symTail = &s->next;
        }
    m.Block(helper, 6);
    m.Block(nested, 4);
    m.Block(unused, 8);
    m.Block(declared, 9, {{1, fixRel32, helper}, {5, fixRel32, nested}});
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
    // Helper at the start, Nested 4-aligned behind its 6 bytes, Declared behind Nested's 4, Late
    // 4-aligned behind Declared's 9.
    EXPECT_EQ(helper->value, kText);
    EXPECT_EQ(nested->value, kText + 8);
    EXPECT_EQ(declared->value, kText + 12);
    EXPECT_EQ(late->value, kText + 24);
    EXPECT_EQ(end, kText + 28);
    // Declared's call reaches Helper: rel32 from the end of its field at Declared + 5.
    const std::string& text = host.files["section.bin"];
    ASSERT_GE(text.size(), 28u);
    const auto rel32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v * 256 + static_cast<std::uint8_t>(text[at + i]);
        return static_cast<std::int32_t>(v);
    };
    EXPECT_EQ(rel32(12 + 1), static_cast<std::int32_t>(helper->value - (declared->value + 5)));
    EXPECT_EQ(rel32(12 + 5), static_cast<std::int32_t>(nested->value - (declared->value + 9)));
    sysinitUnit = nullptr;
}

// A type the code refers to but whose record was not written (no block of its own) takes no room
// and no padding before the next block: the section writer meets no block of it to pad for, so a
// byte-aligned string pool behind it lies where the placement put it.
TEST_F(BlockOrderPlacementTest, ATypeWithoutItsRecordTakesNoPadding) {
    FixtureUnit m("Main", kUnitMain);
    Symbol* routine = m.Add(kSymProc, "Routine", m.Type(0, 2, kFormProcedure));
    Symbol* type = m.Add(kSymType, ":1", m.Type(12, 2, kFormArray));
    Symbol* pool = m.Add(kSymStringPool, ".");
    m.Block(routine, 10, {{1, fixAbs32, type}, {5, fixAbs32, pool}});
    m.Block(pool, 5);
    m.Finish();
    FixtureUnit sysinit("SysInit");
    sysinit.Finish();
    sysinitUnit = sysinit.unit;
    std::uint32_t end = 0;
    ASSERT_EQ(Protected([&] {
                  for (UnitRecord* u = unitList; u; u = u->next) InitUnitBlocks(u);
                  MarkNeeded(routine);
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
    EXPECT_EQ(routine->value, kText);
    EXPECT_EQ(pool->value, kText + 10);
    EXPECT_EQ(end, kText + 16);  // the unit padded to the section's alignment
    sysinitUnit = nullptr;
}

}  // namespace
