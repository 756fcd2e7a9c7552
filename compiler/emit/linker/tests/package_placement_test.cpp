// A package's unit placed by the linker as the package is linked, and placed again by the debugger's
// lazy placement from the package's unit directory: both give every symbol the same
// section-relative address.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "compiler_fixture.h"
#include "link_fixture_units.h"
#include "link_sections.h"
#include "memory.h"
#include "name_hash.h"
#include "needed_symbols.h"
#include "package_fixups.h"
#include "package_records.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "type_records.h"
#include "unit_code_tables.h"
#include "unit_list.h"

namespace {

// Places one unit twice and compares the addresses. The test first lays the unit out as the linker
// does for a package and notes the value of each used symbol. It then registers the same unit
// under a package directory entry that holds its section starts, overwrites the values, and lets
// FixupPackageContaining work them out again. The package flag, the unit list and the package list
// are global, so TearDown resets them for the next test.
class PackagePlacementTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        ResetIndirCells();
    }
    void TearDown() override {
        linkingPackage = false;
        ResetIndirCells();
        ResetUnitList();
        DropPackageList();
        CompilerTest::TearDown();
    }
    RecordingHost host;
};

TEST_F(PackagePlacementTest, TheDebuggersPlacementOfAPackageUnitEqualsTheLinkers) {
    FixtureUnit u("U1", kUnitPackageMember);
    struct Def {
        const char* name;
        std::uint8_t kind;
        std::uint8_t alignCode;
        std::uint32_t size;
    } defs[] = {
        {"V", kSymVar, 3, 12},    {"V2", kSymVar, 2, 4},       {"T", kSymThreadVar, 2, 4},
        {"A", kSymProc, 4, 0x14}, {"C", kSymTypedConst, 2, 6}, {"S", kSymResString, 0, 0x10},
        {"Q", kSymProc, 0, 5},    {"Unused", kSymProc, 2, 8},
    };
    std::map<std::string, Symbol*> syms;
    for (const Def& d : defs) {
        std::uint8_t form = d.kind == kSymProc ? kFormProcedure : kFormInteger;
        Symbol* s = u.Add(d.kind, d.name,
                          u.Type(d.kind == kSymProc ? 0 : static_cast<std::int32_t>(d.size), d.alignCode, form));
        syms[d.name] = s;
        // Variables and thread variables have no emitted block; their size comes from the type
        // alone.
        if (d.kind != kSymVar && d.kind != kSymThreadVar) u.Block(s, d.size);
        u.Link(s, 0);
    }
    u.Finish();
    // The package's link tables carry each block's size and alignment.
    auto* records = static_cast<LinkSymbolRecord*>(u.unit->emitted[kEmitLinkSymbols].data);
    // Pairs records with defs by position, which holds because the loop above links each symbol
    // once, in table order.
    for (std::size_t i = 0; i < std::size(defs); ++i) {
        records[i].alignCode = defs[i].alignCode;
        records[i].size = defs[i].size;
    }
    linkingPackage = true;
    InitUnitBlocks(u.unit);
    // "Unused" is left out on purpose, so seven of the eight symbols are placed.
    for (const char* name : {"V", "V2", "T", "A", "C", "S", "Q"}) MarkNeeded(syms[name]);
    CalculateSectionSizes();
    // With all bases zero, the values that come out are section-relative, the form the second
    // placement is compared in.
    std::uint32_t bases[kUnitSections] = {};
    LocateLocalSymbols(bases, true);
    std::map<std::string, std::uint64_t> linked;
    for (const auto& [name, s] : syms)
        if (s->flags & kSymFlagUsed) linked[name] = s->value;
    ASSERT_EQ(linked.size(), 7u);

    // The package as the debugger finds it: the unit's directory entry holds its section starts.
    PackageRecord* package = EnterPackage("Pkg");
    PackageDirNode* node = NewDirNode("U1", "U1");
    for (int s = 0; s < kUnitSections; ++s) node->linkAddresses[s] = u.unit->sectionInfo[s].address;
    node->next = package->contains;
    package->contains = node;
    // The extra 3 bytes hold "U1" and its terminator.
    auto* unitSym = static_cast<Symbol*>(HZAllocAlignedZ(u.unit->zone, kSymFixedSize + 3));
    std::strcpy(unitSym->name, "U1");
    unitSym->kind = kSymUnit;
    unitSym->hash = HashName("U1");
    u.unit->unitSym = unitSym;
    u.unit->symHash = unitSym->hash;
    u.unit->ownerPackage = package;
    u.unit->flags = kUnitInPackage;
    // Wipes the linker's results, so a symbol the second placement misses cannot pass with its old
    // address.
    for (auto& [name, s] : syms) s->value = 0xABCD;
    FixupPackageContaining(u.unit);
    for (const auto& [name, address] : linked) EXPECT_EQ(syms[name]->value, address) << name;
    // The marker value survives, which shows that the second placement also leaves a symbol nobody
    // needed alone.
    EXPECT_EQ(syms["Unused"]->value, 0xABCDu);
}

}  // namespace
