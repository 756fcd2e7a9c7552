#pragma once
// A unit compiled from source through the library's start, whose routine code the tests lay out
// by hand: link symbols with sizes and addresses, a line table over its routines (one of them
// spanning an include file), a variable-location block and a with scope, as the compiled-unit
// reader leaves them once a code generator has written them.

#include <cstdint>
#include <string>
#include <vector>

#include "debug_info_fixture.h"
#include "unit_code_tables.h"

class DebugGenerationTest : public DebugInfoTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles U and lays out Inner, Outer, Pub and the main block at 0x401000.
    void MakeUnit();
    // The block of the program's units, read back.
    DebugInfoReader ImageBlock();
    // The symbol records of U's symbols subsection.
    std::vector<DebugRecordView> Records(const DebugInfoReader& block);

    Symbol* Local(Symbol* routine, const char* name);

    static constexpr std::uint32_t kCodeBase = 0x401000;
    UnitRecord* unit = nullptr;
    Symbol *inner = nullptr, *outer = nullptr, *pub = nullptr, *mainBlock = nullptr;
    std::vector<LinkSymbolRecord> links;
    std::vector<LineRecord> lineTable;
    std::vector<std::uint8_t> varLocations;
    std::vector<ScopeRecord> scopes;

private:
    std::uint8_t savedLocalSymbols = 0;
};
