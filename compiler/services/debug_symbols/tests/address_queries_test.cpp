// Addresses of a debuggee with two modules to units, routines and names, and a module's entry
// points.
//
//   Module A (slot 0, block 0 at 0x401000, 0x1000 bytes, relocation 0x400000): units
//     a1 (.text 0x1000-0x1100, .itext 0x1800-0x1810, .data 0x2000-0x2100, linked),
//     a2 (.text 0x1100-0x1200, state 7) and a3 (.text 0x1200-0x1300, linked). A's .data lies
//     outside its block.
//   Module B (slot 1, block 1 at 0x402000, 0x1000 bytes, relocation 0x401000): unit b1 (.text
//     0x1000-0x1100, .data 0x1200-0x1300). Its address 0x402010 is A's offset 0x2010 too.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "address_queries.h"
#include "compiler_fixture.h"
#include "debug_symbol_services.h"
#include "debug_symbol_tables.h"
#include "library_hooks.h"
#include "load_blocks.h"
#include "loaded_unit_bodies.h"
#include "memory.h"
#include "nearest_symbol_names.h"
#include "process_state.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "value_format.h"

namespace address_queries_test {

struct Sym {
    const char* name;
    std::uint8_t kind;
    bool present;
    std::uint32_t address, size;
};

class AddressQueries : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        processState = ProcessState{};
        ResetSymtabOfUnitCache();
        a1 = MakeUnit("A1", 8, {{0x1000, 0x100}, {0x1800, 0x10}, {0x2000, 0x100}},
                      {{"Foo", kSymProc, true, 0x1000, 0x40},
                       {"@Helper", kSymProc, true, 0x1040, 0x20},
                       {"9tmp", kSymProc, true, 0x1060, 0x10},
                       {"?x", kSymProc, true, 0x1070, 0x10},
                       {"NotHere", kSymProc, false, 0x1080, 0x10},
                       {"Baz", kSymProc, true, 0x1090, 0x10},
                       {"Data", kSymVar, true, 0x2000, 0x100}});
        a2 = MakeUnit("A2", 7, {{0x1100, 0x100}}, {{"Mid", kSymProc, true, 0x1100, 0x10}});
        a3 = MakeUnit("A3", 8, {{0x1200, 0x100}}, {{"Qux", kSymStringPool, true, 0x1200, 0x10}});
        b1 = MakeUnit("B1", 8, {{0x1000, 0x100}, {}, {0x1200, 0x100}},
                      {{"Bar", kSymProc, true, 0x1000, 0x100},
                       {"Count", kSymVar, true, 0x1200, 8},
                       {"TV", kSymThreadVar, true, 0x1208, 4},
                       {"Answer", kSymConst, true, 0x120C, 4},
                       {"Tail", kSymTypedConst, true, 0x1210, 4}});
        a1->next = a2;
        a2->next = a3;
        tableA.units = {a1, a3};
        tableB.units = {b1, b1};
        ASSERT_EQ(RecordSymtab(&tableA), 0);
        ASSERT_EQ(RecordSymtab(&tableB), 1);
        ASSERT_EQ(AddBlock(0x401000, 0x400000, 0x1000, &tableA, 0), 0);
        ASSERT_EQ(AddBlock(0x402000, 0x401000, 0x1000, &tableB, 1), 1);
    }
    void TearDown() override {
        FreeSlotTable(&processState);
        FreeLoadBlockTable(&processState);
        processState = ProcessState{};
        ResetSymtabOfUnitCache();
        CompilerTest::TearDown();
    }

    struct Section {
        std::uint32_t address = 0, size = 0;
    };
    UnitRecord* MakeUnit(const char* name, std::uint8_t state, std::vector<Section> sections, std::vector<Sym> syms) {
        auto* unit = static_cast<UnitRecord*>(ExprAllocZ(static_cast<std::int32_t>(sizeof(UnitRecord) + 8)));
        std::strcpy(unit->name, name);
        unit->state = state;
        for (std::size_t s = 0; s < sections.size(); ++s)
            unit->sectionInfo[s] = {sections[s].address, sections[s].size, 0};
        auto size = static_cast<std::int32_t>(syms.size() * sizeof(LinkSymbolRecord));
        auto* records = static_cast<LinkSymbolRecord*>(ExprAllocZ(size));
        for (std::size_t i = 0; i < syms.size(); ++i) {
            const Sym& d = syms[i];
            auto* s =
                static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + static_cast<std::int32_t>(std::strlen(d.name)) + 1));
            s->kind = d.kind;
            s->flags = d.present ? kSymPresent : 0;
            s->value = d.address;
            std::strcpy(s->name, d.name);
            records[i].symbol = s;
            records[i].size = d.size;
            symbols[d.name] = s;
        }
        unit->emitted[kEmitLinkSymbols] = EmittedTable{records, size};
        return unit;
    }

    std::string NameAt(std::uint64_t address, int length = 300) {
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        if (!GetNearestSymName(static_cast<dbeval32::ADDRESS>(address), buffer, length)) return "<none>";
        return buffer;
    }

    DebugSymTab tableA{}, tableB{};
    UnitRecord *a1 = nullptr, *a2 = nullptr, *a3 = nullptr, *b1 = nullptr;
    std::map<std::string, Symbol*> symbols;
};

// A code address in a value or an exception location is shown as the unit and routine holding it.
TEST_F(AddressQueries, TheValueFormatterNamesTheUnitAndRoutineOfACodeAddress) {
    ValueFormatHooks saved = valueFormatHooks;
    InstallLibraryHooks();
    ASSERT_NE(valueFormatHooks.findRoutine, nullptr);
    struct Case {
        std::uint64_t address;
        const char* unit;  // null: not found
        const char* routine;
    } cases[] = {
        {0x401000, "A1", "Foo"},      {0x40103F, "A1", "Foo"},      {0x401095, "A1", "Baz"},
        {0x402010, "B1", "Bar"},      {0x401150, nullptr, nullptr},  // a unit not linked yet
        {0x401A00, nullptr, nullptr},                                // in no routine
        {0x403000, nullptr, nullptr},                                // in no module
    };
    for (const Case& c : cases) {
        const char* unit = nullptr;
        const char* routine = nullptr;
        bool found = valueFormatHooks.findRoutine(c.address, &unit, &routine);
        ASSERT_EQ(found, c.unit != nullptr) << std::hex << c.address;
        if (!found) continue;
        EXPECT_STREQ(unit, c.unit) << std::hex << c.address;
        EXPECT_STREQ(routine, c.routine) << std::hex << c.address;
    }
    valueFormatHooks = saved;
}

TEST_F(AddressQueries, AnAddressGivesTheUnitWhoseCodeHoldsItOrTheModulesLastUnit) {
    struct Case {
        std::uint64_t address;
        char unit;  // '1' a1, '3' a3, 'b' b1, 0 none
        std::int32_t block;
    } cases[] = {
        {0x401000, '1', 0},                      // .text
        {0x4010FF, '1', 0}, {0x401808, '1', 0},  // .itext
        {0x401150, 0, 0},                        // a unit not linked yet
        {0x401210, '3', 0}, {0x401A00, '3', 0},  // inside the block, in no unit's code
        {0x402010, 'b', 1}, {0x402F00, 'b', 1}, {0x400FFF, 0, -1}, {0x403000, 0, -1},
    };
    for (const Case& c : cases) {
        std::int32_t block = 99;
        UnitRecord* found = FindUnitByLoad(c.address, &block);
        UnitRecord* expected = c.unit == '1' ? a1 : c.unit == '3' ? a3 : c.unit == 'b' ? b1 : nullptr;
        EXPECT_EQ(found, expected) << std::hex << c.address;
        EXPECT_EQ(block, c.block) << std::hex << c.address;
        EXPECT_EQ(FindBlockOfLoad(c.address), c.block) << std::hex << c.address;
    }
}

TEST_F(AddressQueries, RoutinesAreFoundByOffsetOnlyWhenPresent) {
    EXPECT_EQ(FindProc(a1, 0x1000), symbols["Foo"]);
    EXPECT_EQ(FindProc(a1, 0x103F), symbols["Foo"]);
    EXPECT_EQ(FindProc(a1, 0x1040), symbols["@Helper"]);
    EXPECT_EQ(FindProc(a1, 0x1080), nullptr) << "a routine without an address in the image";
    EXPECT_EQ(FindProc(a1, 0x2000), nullptr) << "a variable is no routine";
    EXPECT_EQ(FindProc(a3, 0x1205), symbols["Qux"]);
    EXPECT_EQ(FindProcByLoad(a1, 0x401045, 0), symbols["@Helper"]);
    EXPECT_EQ(FindProcByLoad(a1, 0x401045, -1), nullptr);
    EXPECT_EQ(FindProcByLink(a1, 0x1095, 0), symbols["Baz"]);
    EXPECT_EQ(FindProcByLink(a1, 0x1095, -1), nullptr);
}

// A unit read from its unit file has its own symbol back as the routine of its body without the
// present flag (older files kept it as a unit's), and its image carries no address for it: a
// table's unit gets the start of its initialization code, where the linker put its body, and the
// body is found there as a routine's code is. A body placed already, or larger than that share,
// keeps its address.
TEST_F(AddressQueries, ALoadedUnitsBodyLiesAtTheStartOfItsInitializationCode) {
    for (const std::uint8_t kind : {std::uint8_t(kSymUnit), std::uint8_t(kSymProc)}) {
        SCOPED_TRACE(int(kind));
        const std::string l1 = "L1" + std::to_string(kind), l2 = "L2" + std::to_string(kind);
        UnitRecord* loaded = MakeUnit(l1.c_str(), 8, {{0x1300, 0x20}, {0x1810, 0x18}},
                                      {{l1.c_str(), kind, false, 0, 0x10}, {"Init", kSymProc, true, 0x1300, 0x20}});
        loaded->unitSym = symbols[l1];
        UnitRecord* large = MakeUnit(l2.c_str(), 8, {{}, {0x1900, 0x8}}, {{l2.c_str(), kind, false, 0, 0x10}});
        large->unitSym = symbols[l2];
        loaded->next = large;
        DebugSymTab table{};
        table.units = {loaded, large};
        PlaceLoadedUnitBodies(&table);
        EXPECT_EQ(loaded->unitSym->value, 0x1810u);
        EXPECT_EQ(large->unitSym->value, 0u);
        const struct {
            std::uint64_t offset;
            const char* routine;  // null: none; "" the unit's body
        } cases[] = {{0x1810, ""}, {0x181F, ""}, {0x1820, nullptr}, {0x1300, "Init"}, {0x180F, nullptr}};
        for (const auto& c : cases) {
            Symbol* expected = !c.routine ? nullptr : *c.routine ? symbols[c.routine] : loaded->unitSym;
            EXPECT_EQ(FindProc(loaded, c.offset), expected) << std::hex << c.offset;
        }
        loaded->unitSym->value = 0x1812;
        PlaceLoadedUnitBodies(&table);
        EXPECT_EQ(loaded->unitSym->value, 0x1812u);
    }
}

TEST_F(AddressQueries, UnitsMapToTheirSlotAndTheBlockHoldingTheirSection) {
    // In list order, as a walk of all units asks, then out of order.
    for (UnitRecord* unit : {a1, a2, a3, b1, a2, a1, b1, a3}) {
        EXPECT_EQ(GetSymtabOfUnit(unit), unit == b1 ? 1 : 0) << unit->name;
    }
    UnitRecord stranger{};
    EXPECT_EQ(GetSymtabOfUnit(&stranger), -1);
    EXPECT_EQ(GetSymtabOfUnit(nullptr), -1);

    EXPECT_EQ(BlockOfUnitInSymtab(a1, 0, 0), 0);
    EXPECT_EQ(BlockOfUnitInSymtab(a1, 0, 1), 0);
    EXPECT_EQ(BlockOfUnitInSymtab(a1, 0, 2), -1) << "A's data lies outside its block";
    EXPECT_EQ(BlockOfUnitInSymtab(a1, -1, 0), -1);
    EXPECT_EQ(GetBlockOfUnit(b1, 0), 1);
    EXPECT_EQ(GetBlockOfUnit(b1, 2), 1);
    EXPECT_EQ(GetBlockOfUnit(&stranger, 0), -1);
}

TEST_F(AddressQueries, ARoutinesCodeBlockIsThatOfTheUnitItsTypeNames) {
    // Unit Z of module B holds the symbols in its zone.
    UnitRecord* z = NewUnit("Z");
    z->sectionInfo[0] = SectionLinkInfo{0x1100, 0x100, 0};
    b1->next = z;
    tableB.units = {b1, z};
    struct Case {
        const char* what;
        std::uint8_t kind;
        UnitRecord* named;
        std::int32_t block;
    } cases[] = {
        {"a routine whose type names a unit of module A", kSymProc, a3, 0},
        {"a routine whose type names a unit of module B", kSymProc, b1, 1},
        {"a routine whose type names no unit", kSymProc, nullptr, 1},
        {"a variable of a procedure type", kSymVar, a3, 1},
    };
    for (const Case& c : cases) {
        auto* proc = static_cast<TypeRecord*>(HZAllocAlignedZ(z->zone, sizeof(TypeRecord)));
        proc->form = kFormProcedure;
        proc->proc.declUnit = c.named;
        auto* s = static_cast<Symbol*>(HZAllocAlignedZ(z->zone, kSymFixedSize + 2));
        s->kind = c.kind;
        s->type = proc;
        EXPECT_EQ(BlockOfDeclaringUnit(s), c.block) << c.what;
    }
    EXPECT_EQ(BlockOfDeclaringUnit(nullptr), -1);
    b1->next = nullptr;
    tableB.units = {b1, b1};
    AttachUnit(z);
    UnitFreeAll();
}

TEST_F(AddressQueries, TheNearestNameIsTheSymbolHoldingTheAddressWithItsDistance) {
    struct Case {
        std::uint64_t address;
        const char* name;
    } cases[] = {
        {0x401000, "Foo"},          {0x40101A, "Foo + $1A"},
        {0x401041, "@Helper + $1"}, {0x401060, "<none>"},  // a name starting with a digit
        {0x401070, "<none>"},                              // a name starting with "?"
        {0x401085, "NotHere + $5"}, {0x4010A0, "<none>"},  // in a1's code, between its symbols
        {0x401210, "<none>"},                              // Qux is 0x10 long
        {0x402010, "Bar + $10"},    {0x402200, "Count"},
        {0x402208, "<none>"},  // a thread variable has no storage here
        {0x40220C, "<none>"},  // nor has a constant
        {0x402212, "Tail + $2"},    {0x403000, "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(NameAt(c.address), c.name) << std::hex << c.address;
}

TEST_F(AddressQueries, AnotherModulesAddressNeverGetsThisModulesName) {
    // 0x402010 less A's relocation is inside A's data; only B's block holds it.
    EXPECT_EQ(NameAt(0x402010), "Bar + $10");
    DeleteBlock(1);
    EXPECT_EQ(NameAt(0x402010), "<none>");
}

TEST_F(AddressQueries, NearestNamesAreCutToTheBuffer) {
    EXPECT_EQ(NameAt(0x40101A, 8), "Foo + $");
    EXPECT_EQ(NameAt(0x401000, 3), "Fo");
    EXPECT_EQ(NameAt(0x401000, 1), "");
    char untouched = '#';
    EXPECT_EQ(GetNearestSymName(0x401000, &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');

    std::string longName(300, 'N');
    char buffer[400];
    ASSERT_EQ(MakeNearestSymName(longName.c_str(), 0, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), std::string(256, 'N'));
    ASSERT_EQ(MakeNearestSymName(longName.c_str(), 0x1F, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), std::string(243, 'N') + " + $1F");
}

struct Reported {
    std::string name;
    std::uint64_t address;
    unsigned long size;
};
std::vector<Reported> reported;
int stopAfter = 0;

int Report(char* name, dbeval32::ADDRESS address, unsigned long size, unsigned long zero) {
    reported.push_back({name, address, size});
    EXPECT_EQ(zero, 0u);
    return stopAfter == 0 || static_cast<int>(reported.size()) < stopAfter;
}

TEST_F(AddressQueries, EntryPointsAreThePresentRoutinesWithUserNames) {
    reported.clear();
    stopAfter = 0;
    EXPECT_EQ(DebuggerGetFuncEntryPoints(0, Report), 4);
    ASSERT_EQ(reported.size(), 4u);
    const Reported expected[] = {
        {"Foo", 0x401000, 0x40}, {"Baz", 0x401090, 0x10}, {"Mid", 0x401100, 0x10}, {"Qux", 0x401200, 0x10}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reported[i].name, expected[i].name);
        EXPECT_EQ(reported[i].address, expected[i].address) << expected[i].name;
        EXPECT_EQ(reported[i].size, expected[i].size) << expected[i].name;
    }

    // A stop is seen after the unit's routines were all reported.
    reported.clear();
    stopAfter = 1;
    EXPECT_EQ(DebuggerGetFuncEntryPoints(0, Report), 2);

    EXPECT_EQ(DebuggerGetFuncEntryPoints(0, nullptr), 0);
    EXPECT_EQ(DebuggerGetFuncEntryPoints(7, Report), 0);
    EXPECT_EQ(DebuggerGetFuncEntryPoints(-1, Report), 0);
}

}  // namespace address_queries_test
