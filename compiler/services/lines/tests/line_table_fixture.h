// A debuggee's line tables for the line and code-range queries, served through the symbol-table
// stand-ins: symbol table 3 holds units A (the main program), B and P (read from a package), and
// an include file that A and B both take in.
//
//   A runs: main file lines 10-14 (flat 1-5), include lines 1-3 (flat 6-8), main lines 15-20
//     (flat 9-14). Records: flat 1, 2, 4 in routine a1 (load address 0x400100, offsets 0, 8,
//     0x14, its code 0x30 bytes long, the last 0x10 bytes without lines); flat 7, 8 in a2
//     (0x400200, offsets 0 and 6); flat 10 in A's main block (0x400300); flat 11 in a routine no
//     code block holds. Line 12 (flat 3) is a comment. Sections: 0 at 0x400100 (0x300 bytes,
//     block 0), 1 at 0x480000 (0x10 bytes, block 1).
//   B runs: its own lines 1-4 (flat 1-4), the include's lines 1-3 (flat 5-7). Records: flat 1 and
//     6 in routine b (0x500040, offsets 0 and 4). Section 0 at 0x500040 (0x20 bytes, block 2);
//     section 1 in block 2 but empty.
//   P runs: lines 1-5; flat 2 in routine p (0x600010, block 3).
//
// File table of symbol table 3: 1 A's main file, 2 the include in A (chained to 3), 3 the include
// in B (an alias of 2), 4 B's file, 5 P's file. Symbol table 4 lists the include of B six times,
// chained one to the next. Blocks: 0 at 0x400000, 1 at 0x480000, 2 at 0x500000, 3 at 0x600000.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "call_stack_symbols.h"
#include "compiler_fixture.h"
#include "debug_symbol_services.h"
#include "line_table_symbols.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"

class LineTableTest : public CompilerTest {
protected:
    struct FixtureRecord {
        UnitRecord** unit;
        LineInfo record;
    };

    struct Routine {
        Symbol* symbol;
        std::int32_t block;
        std::uint64_t start, end;  // load addresses of its code
    };

    static inline UnitRecord* unitA = nullptr;
    static inline UnitRecord* unitB = nullptr;
    static inline UnitRecord* unitP = nullptr;
    static inline Symbol* a1 = nullptr;
    static inline Symbol* a2 = nullptr;
    static inline Symbol* mainBlock = nullptr;
    static inline Symbol* noBlock = nullptr;
    static inline Symbol* b = nullptr;
    static inline Symbol* p = nullptr;
    static inline std::vector<FixtureRecord> records;
    static inline std::vector<Routine> routines;
    static inline int linesWalked = 0;  // calls of the line iteration

    static constexpr LineRun kRunsA[] = {{10, 5, 0}, {1, 3, 1}, {15, 6, 0}};
    static constexpr LineRun kRunsB[] = {{1, 4, 0}, {1, 3, 2}};
    static constexpr LineRun kRunsP[] = {{1, 5, 0}};
    static inline FileTabEntry fileTable[5];
    static inline FileTabEntry sixFold[6];
    static constexpr std::uint64_t kBlockBases[] = {0x400000, 0x480000, 0x500000, 0x600000};

    static const LineRun* Runs(UnitRecord* unit, std::int32_t* count) {
        *count = 0;
        if (unit == unitA) *count = 3;
        if (unit == unitB) *count = 2;
        if (unit == unitP) *count = 1;
        return unit == unitA ? kRunsA : unit == unitB ? kRunsB : unit == unitP ? kRunsP : nullptr;
    }
    static const FileTabEntry* UnitFiles(UnitRecord*, std::int32_t* count) {
        *count = 5;
        return fileTable;
    }
    static const FileTabEntry* SymtabFiles(std::int32_t symtab, std::int32_t* count) {
        *count = symtab == 3 ? 5 : symtab == 4 ? 6 : 0;
        return symtab == 3 ? fileTable : symtab == 4 ? sixFold : nullptr;
    }
    static std::int32_t Symtab(UnitRecord*) { return 3; }
    static int HasLineRecords(UnitRecord* unit) { return unit == unitA || unit == unitB || unit == unitP; }

    static int Lines(UnitRecord* unit, std::uint32_t first, Symbol* routine, LineInfoVisitor visit, void* context) {
        ++linesWalked;
        for (const FixtureRecord& r : records) {
            if (*r.unit != unit || r.record.flatLine < first || (routine && r.record.routine != routine)) continue;
            if (!visit(r.record, context)) return 0;
        }
        return 1;
    }

    static std::int32_t BlockOfSection(UnitRecord* unit, std::int32_t symtab, int section) {
        if (symtab != 3) return -1;
        if (unit == unitA) return section;  // blocks 0 and 1
        if (unit == unitB) return 2;
        if (unit == unitP && section == 0) return 3;
        return -1;
    }

    static std::int32_t BlockOf(Symbol* sym) {
        for (const Routine& r : routines)
            if (r.symbol == sym) return r.block;
        return -1;
    }
    static std::uint64_t BlockBase(std::int32_t block) { return kBlockBases[block]; }

    // Units by address: a unit's sections, or only the block for its other addresses.
    static UnitRecord* UnitAt(std::uint64_t address, std::int32_t* block) {
        *block = -1;
        for (std::int32_t i = 0; i < 4; ++i)
            if (address >= kBlockBases[i] && address < kBlockBases[i] + 0x1000) *block = i;
        if (address >= 0x400100 && address < 0x400400) return unitA;
        if (address >= 0x480000 && address < 0x480010) return unitA;
        if (address >= 0x500040 && address < 0x500060) return unitB;
        if (address >= 0x600000 && address < 0x600100) return unitP;
        return nullptr;
    }
    static Symbol* RoutineAt(std::uint64_t address, std::uint64_t* routineAddress) {
        for (const Routine& r : routines) {
            if (r.block >= 0 && address >= r.start && address < r.end) {
                *routineAddress = r.start - kBlockBases[r.block];
                return r.symbol;
            }
        }
        return nullptr;
    }

    void SetUp() override {
        CompilerTest::SetUp();
        unitA = NewFixtureUnit(kUnitMain);
        unitB = NewFixtureUnit(0);
        unitP = NewFixtureUnit(kUnitInPackage);
        unitA->sectionInfo[0] = {0x100, 0x300, 0};
        unitA->sectionInfo[1] = {0, 0x10, 0};
        unitB->sectionInfo[0] = {0x40, 0x20, 0};
        unitP->sectionInfo[0] = {0, 0x100, 0};
        a1 = NewRoutine(unitA, 0, 0x400100, 0x400130);
        a2 = NewRoutine(unitA, 0, 0x400200, 0x400210);
        mainBlock = NewRoutine(unitA, 0, 0x400300, 0x400304);
        mainBlock->kind = kSymUnit;
        mainBlock->flags = 0;
        mainType = static_cast<TypeRecord*>(std::calloc(1, sizeof(TypeRecord)));
        mainType->form = kFormProcedure;
        mainType->proc.routineFlags = 0x200;
        mainBlock->type = mainType;
        unitA->unitSym = mainBlock;
        noBlock = NewRoutine(unitA, -1, 0, 0);
        b = NewRoutine(unitB, 2, 0x500040, 0x50004C);
        p = NewRoutine(unitP, 3, 0x600010, 0x600014);
        records = {
            {&unitA, {1, a1, 0, 8}},       {&unitA, {2, a1, 8, 0x14}}, {&unitA, {4, a1, 0x14, 0x20}},
            {&unitA, {7, a2, 0, 6}},       {&unitA, {8, a2, 6, 0x10}}, {&unitA, {10, mainBlock, 0, 4}},
            {&unitA, {11, noBlock, 0, 4}}, {&unitB, {1, b, 0, 4}},     {&unitB, {6, b, 4, 0xC}},
            {&unitP, {2, p, 0, 4}},
        };
        fileTable[0] = {unitA, 0, 0, 0};
        fileTable[1] = {unitA, 1, 0, 3};
        fileTable[2] = {unitB, 2, 2, 0};
        fileTable[3] = {unitB, 0, 0, 0};
        fileTable[4] = {unitP, 0, 0, 0};
        for (std::int32_t i = 0; i < 6; ++i) sixFold[i] = {unitB, 2, 0, i < 5 ? i + 2 : 0};
        linesWalked = 0;
        callStackSymbols = kNoCallStackSymbols;
        callStackSymbols.lineRuns = Runs;
        callStackSymbols.fileTab = UnitFiles;
        callStackSymbols.symtabOfUnit = Symtab;
        callStackSymbols.unitHasLineRecords = HasLineRecords;
        callStackSymbols.findUnitByLoad = UnitAt;
        callStackSymbols.findProcByLoad = RoutineAt;
        lineTableSymbols = kNoLineTableSymbols;
        lineTableSymbols.fileTab = SymtabFiles;
        lineTableSymbols.iterateLines = Lines;
        lineTableSymbols.blockOfUnitSymTab = BlockOfSection;
        debugSymbolServices.blockOfSymbol = BlockOf;
        debugSymbolServices.blockLoadBase = BlockBase;
    }
    void TearDown() override {
        callStackSymbols = kNoCallStackSymbols;
        lineTableSymbols = kNoLineTableSymbols;
        debugSymbolServices.blockOfSymbol = nullptr;
        debugSymbolServices.blockLoadBase = nullptr;
        ResetUnitList();
        records.clear();
        for (const Routine& r : routines) std::free(r.symbol);
        routines.clear();
        for (UnitRecord* u : units) std::free(u);
        units.clear();
        std::free(mainType);
        CompilerTest::TearDown();
    }
    // A unit at the end of the unit list.
    UnitRecord* NewFixtureUnit(std::uint32_t flags) {
        auto* u = static_cast<UnitRecord*>(std::calloc(1, sizeof(UnitRecord)));
        u->flags = flags;
        u->state = kUnitStateLoaded;
        AttachUnit(u);
        units.push_back(u);
        return u;
    }
    // A routine with code in the unit's symbol table; block -1: no code block holds it.
    Symbol* NewRoutine(UnitRecord* unit, std::int32_t block, std::uint64_t start, std::uint64_t end) {
        auto* s = static_cast<Symbol*>(std::calloc(1, sizeof(Symbol) + 8));
        s->kind = kSymProc;
        s->flags = 0x10;
        s->value = block >= 0 ? start - kBlockBases[block] : 0;
        std::size_t bucket = routines.size();
        s->hashNext = unit->symTab[bucket];
        unit->symTab[bucket] = s;
        routines.push_back({s, block, start, end});
        return s;
    }

    std::vector<UnitRecord*> units;
    TypeRecord* mainType = nullptr;
};
