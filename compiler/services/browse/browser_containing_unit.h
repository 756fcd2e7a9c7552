#pragma once
// The unit that owns a pointer the browser is given, found through the memory zone holding it.

struct Symbol;
struct UnitRecord;

// Internal-error numbers of the browser (tag "BR").
enum : int {
    kBrNotInUnitZone = 1,  // the pointer lies in no unit's zone
    kBrOwnerNotUnit = 2,   // the zone's owner fails the unit check
    kBrBaseTypeUnsupported = 3,
};

// The unit whose zone holds the pointer (the browser's form of the compiler's FindContainingUnit,
// with its own tag); internal error "BR" for a pointer outside every unit
// zone (the general heap included) or whose owner is not an accepted unit.
UnitRecord* BrowserContainingUnit(const void* p);
// The unit a symbol belongs to: for an import entry that keeps the symbol it stands for, that
// symbol's unit.
UnitRecord* HomeUnitOfSymbol(const Symbol* s);
