// The unit record: its zone, magic word and format test.

#include "unit.h"

#include <cstring>

#include "memory.h"
#include "options.h"
#include "symbol.h"
#include "unit_symbols.h"

// Creates unit records, finds the zone behind a pointer and tests magic words against the current
// one. NewUnit redirects the global unitZone and utmpZone to the new unit and leaves them so; the
// name is stored inline after the record, its terminator fitting in the one byte that name[1]
// already counts.
UnitRecord* NewUnit(const char* name) {
    std::int32_t len = static_cast<std::int32_t>(std::strlen(name));
    HZDesc* zone = HZNew();
    unitZone = zone;
    auto* unit = static_cast<UnitRecord*>(HZAllocZ(zone, static_cast<std::int32_t>(sizeof(UnitRecord)) + len));
    std::memcpy(unit->name, name, static_cast<std::size_t>(len) + 1);
    unit->magic = CurrentUnitMagic();
    unit->state = kUnitStateHeading;
    unit->timeStamp = 0xFFFFFFFFu;
    unit->storedValue = 30;
    unit->listingFile = kInvalidFileHandle;
    unit->zone = zone;
    zone->user = reinterpret_cast<std::uintptr_t>(unit);
    utmpZone = HZNew();
    unit->tmpZone = utmpZone;
    return unit;
}

const char* DeclaredUnitName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

HZDesc* GetUnitHZ(const void* p) { return HZFindPtr(p); }

bool UnitMagicAcceptable(std::uint32_t magic) {
    std::uint32_t want = CurrentUnitMagic();
    constexpr std::uint32_t kFormatBits = 0xFF801FFFu;  // all but the minor version and the architecture
    constexpr std::uint32_t kArchitectureBits = 0xE000u;
    // Bits 16 to 22 lie in neither mask, so a difference there is accepted; bits 13 to 15 must
    // match only when the platform option is nonzero.
    return (magic & kFormatBits) == (want & kFormatBits) &&
           (compOptions.platform == 0 || (magic & kArchitectureBits) == (want & kArchitectureBits));
}
