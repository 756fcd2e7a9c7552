// Finding the unit that owns a symbol, type or other record of a loaded unit.

#include "browser_containing_unit.h"

#include <cstdint>

#include "browser_units.h"
#include "diagnostics.h"
#include "memory.h"
#include "symbol.h"
#include "unit.h"

// Maps a pointer to the memory zone holding it and takes that zone's user field as the owning
// unit. The field is read only after null and the general heap are ruled out, and the unit check
// then vets the result.
UnitRecord* BrowserContainingUnit(const void* p) {
    HZDesc* zone = p ? GetUnitHZ(p) : nullptr;
    if (!zone || zone == heapZone) InternalError("BR", kBrNotInUnitZone);
    auto* unit = reinterpret_cast<UnitRecord*>(zone->user);
    if (!BrowserUnitAccepted(unit)) InternalError("BR", kBrOwnerNotUnit);
    return unit;
}

// The kind bound precedes the impSymDesc index; a unit symbol is left as it is and answers with
// the unit of its own zone.
UnitRecord* HomeUnitOfSymbol(const Symbol* s) {
    if (s && (s->level & 0x80) && s->kind < kSymKindCount && s->kind != kSymUnit && (impSymDesc[s->kind] & 0x01) &&
        s->value)
        s = reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(s->value));
    return BrowserContainingUnit(s);
}
