#pragma once
// The symbol lists of the browser: a scope's symbols (with its ancestors' and nested routines),
// the exported symbols of every unit, the class tree, the units, the members of an enumeration;
// the exported symbols of a unit's aggregate and the units a unit uses.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;
struct UnitRecord;

// Request bits of the lists (the filters are browser_symbol_filters.h's).
enum : std::uint32_t {
    kBrowserListMask = 0x0F,
    kBrowserListScope = 0,
    kBrowserListClasses = 1,
    kBrowserListUnits = 2,
    kBrowserListEnum = 3,
    kBrowserSort = 0x10,
    kBrowserCountOnly = 0x20,
    kBrowserExists = 0x40,
    kBrowserProjectOnly = 0x80,
    kBrowserRoutines = 0x800,
    kBrowserInherited = 0x1000,
    kBrowserSkipFirstScope = 0x10000000,
    kBrowserReverse = 0x80000000,  // units using the scope's unit; an enumeration's own range
};

// The number of symbols of the requested list, stored in out unless it is null (which counts
// only): out must hold that many. With kBrowserExists 1 at the first match; with kBrowserSort the
// stored list is in byte order of the names. After an error inside, the count reached.
extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbols(Symbol* scope, std::uint32_t request, Symbol** out);
// The exported symbols of every unit of the unit's aggregate whose names begin with a letter-or-
// above and hold no '.', main-block and hidden routines left out; 0 for a pointer that is not a unit.
extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolsFromUnit(UnitRecord* unit, Symbol** out);
// The entries of the uses list of the unit a unit symbol names.
extern "C" std::int32_t QX_HOSTCALL BrowserGetDirectlyUsedUnits(Symbol* unitSym, Symbol** out);
