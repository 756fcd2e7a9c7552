// Copies of one symbol in several units: which copy is the primary, that only the primary is
// marked and placed, and that every copy takes its address.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "fixups.h"
#include "link_fixture_units.h"
#include "needed_symbols.h"
#include "shared_symbols.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "type_records.h"
#include "unit_list.h"

namespace {

class SharedSymbolsTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        InitSharedSymbolTable();
        ResetIndirCells();
    }
    void TearDown() override {
        InitSharedSymbolTable();
        ResetIndirCells();
        CompilerTest::TearDown();
    }
    struct Copy {
        const char* unit;
        std::uint32_t unitFlags;
        std::uint8_t symFlags;
        std::uint8_t extraFlags;
    };
    // Units in list order, each with a copy of the routine "Inst" of one shared routine type.
    void MakeUnits(const std::vector<Copy>& copies) {
        units.clear();
        syms.clear();
        for (const Copy& c : copies) {
            units.push_back(std::make_unique<FixtureUnit>(c.unit, c.unitFlags));
            FixtureUnit& u = *units.back();
            if (!routineType) routineType = u.Type(0, 2, kFormProcedure);
            Symbol* inst = u.Add(kSymProc, "Inst", routineType);
            // The bit that makes a copy the preferred one also makes a symbol visible to other
            // units: these copies are found through their record only.
            inst->flags = static_cast<std::uint8_t>((inst->flags & ~kLinkSymPreferred) | c.symFlags);
            inst->extraFlags |= kSymExShared | c.extraFlags;
            u.Block(inst, 0x10);
            syms.push_back(inst);
        }
    }
    std::string PrimaryUnit() {
        for (std::size_t i = 0; i < syms.size(); ++i)
            if (SharedPrimaryOf(syms[0]) == syms[i]) return units[i]->unit->name;
        return "(none)";
    }

    RecordingHost host;
    TypeRecord* routineType = nullptr;
    std::vector<std::unique_ptr<FixtureUnit>> units;
    std::vector<Symbol*> syms;
};

TEST_F(SharedSymbolsTest, ThePrimaryCopy) {
    struct Case {
        const char* what;
        std::vector<Copy> copies;
        const char* primary;
    } cases[] = {
        {"a linked unit beats a package unit met first",
         {{"Main", kUnitMain, 0, 0}, {"Pkg", kUnitInPackage, 0, 0}, {"Lib", 0, 0, 0}},
         "Main"},
        {"a linked unit beats a package unit met first, without a copy in the main unit",
         {{"Pkg", kUnitInPackage, 0, 0}, {"Lib", 0, 0, 0}, {"Main", kUnitMain, 0, kLinkSymNoPrimary}},
         "Lib"},
        {"on equal rank the main unit's copy, met first, stays", {{"A", 0, 0, 0}, {"Main", kUnitMain, 0, 0}}, "Main"},
        {"on equal rank the first unit in list order", {{"A", 0, 0, 0}, {"B", 0, 0, 0}}, "A"},
        {"the preferred copy ranks higher", {{"Main", kUnitMain, 0, 0}, {"B", 0, kLinkSymPreferred, 0}}, "B"},
        {"a copy that takes no part", {{"Main", kUnitMain, 0, kLinkSymNoPrimary}, {"B", 0, 0, 0}}, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MakeUnits(c.copies);
        GatherSharedSymbols();
        SharedSymbolSetPrimarySymbols();
        EXPECT_EQ(PrimaryUnit(), c.primary);
        // All copies are one record.
        SharedSymbolRecord* rec = FindSharedSymbol(syms[0]);
        ASSERT_NE(rec, nullptr);
        for (Symbol* s : syms) EXPECT_EQ(FindSharedSymbol(s), rec);
    }
}

TEST_F(SharedSymbolsTest, OnlyThePrimaryIsPlacedAndEveryCopyTakesItsAddress) {
    MakeUnits({{"Main", kUnitMain, 0, 0}, {"B", 0, kLinkSymPreferred, 0}});
    // The main block refers to the main unit's own copy.
    FixtureUnit& m = *units[0];
    Symbol* start = m.Add(kSymProc, "start", m.Type(0, 2, kFormProcedure));
    m.Block(start, 8, {{1, fixRel32, syms[0]}});
    for (auto& u : units) u->Finish();
    for (auto& u : units) InitUnitBlocks(u->unit);
    GatherSharedSymbols();
    MarkNeeded(start);
    EXPECT_FALSE(syms[0]->flags & kSymFlagUsed);
    EXPECT_TRUE(syms[1]->flags & kSymFlagUsed);
    CalculateSectionSizes();
    std::uint32_t bases[kUnitSections] = {0x1000};
    LocateLocalSymbols(bases, false);
    // Main's share holds only start; B's copy follows it.
    EXPECT_EQ(units[0]->unit->sectionInfo[0].size, 8u);
    EXPECT_EQ(syms[1]->value, 0x1008u);
    EXPECT_EQ(syms[0]->value, syms[1]->value);
}

TEST_F(SharedSymbolsTest, SameMember) {
    FixtureUnit u("U");
    TypeRecord* a = u.Type(4, 2);
    TypeRecord* b = u.Type(8, 3);
    Symbol* x = u.Add(kSymTypedConst, "Value", a);
    Symbol* same = u.Add(kSymTypedConst, "VALUE", a);
    Symbol* otherName = u.Add(kSymTypedConst, "Values", a);
    Symbol* otherKind = u.Add(kSymVar, "Value", a);
    EXPECT_TRUE(IdenticalMember(x, same));
    EXPECT_FALSE(IdenticalMember(x, otherName));
    EXPECT_FALSE(IdenticalMember(x, otherKind));
    // A forward declaration is the routine it announces.
    Symbol* routine = u.Add(kSymProc, "Run", b);
    Symbol* forward = u.Add(kSymForwardProc, "Run", b);
    EXPECT_TRUE(IdenticalMember(routine, forward));
}

}  // namespace
