// Units built in code for the unit manager's tests.

#include "unit_fixture.h"

#include "memory.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"

// Builds unit records straight in code, each with its own symbol table and unit symbol, so that
// tests can drive the unit manager without parsing a source.
void UnitsTest::SetUp() {
    CompilerTest::SetUp();
    host.Install();
    InitSymtab();
}

UnitRecord* UnitsTest::MakeUnit(const char* name, std::uint8_t kind, bool attach) {
    UnitRecord* unit = NewUnit(name);
    StartSymtab(unit);
    unit->unitSym = NewSymbol(kind, nullptr, name);
    unit->unitSym->hash = HashName(name);
    unit->symHash = unit->unitSym->hash;
    if (attach) AttachUnit(unit);
    return unit;
}

void UnitsTest::Resume(UnitRecord* unit) {
    // Both zones go back to the unit's own before StartSymtab runs, as the globals still hold
    // those of the unit made current last.
    unitZone = unit->zone;
    utmpZone = unit->tmpZone;
    StartSymtab(unit);
}

void UnitsTest::Import(UnitRecord* user, UnitRecord* used) {
    Resume(user);
    GetUnitSym(used, nullptr);
}
