// The unit record: its zone, symbol table and scope.

#include "unit.h"

#include <cstring>

#include "memory.h"
#include "unit_symbols.h"

UnitRecord* NewUnit(const char* name) {
    std::int32_t len = static_cast<std::int32_t>(std::strlen(name));
    HZDesc* zone = HZNew();
    unitZone = zone;
    auto* unit = static_cast<UnitRecord*>(HZAllocZ(zone, static_cast<std::int32_t>(sizeof(UnitRecord)) + len));
    std::memcpy(unit->name, name, static_cast<std::size_t>(len) + 1);
    unit->magic = CurrentUnitMagic();
    unit->zone = zone;
    zone->user = reinterpret_cast<std::uintptr_t>(unit);
    utmpZone = HZNew();
    unit->tmpZone = utmpZone;
    return unit;
}

void (*unitFreeHook)(UnitRecord* unit) = nullptr;

void UnitFree(UnitRecord* unit) {
    if (unitFreeHook) unitFreeHook(unit);
    HZDesc* zone = unit->zone;
    HZDesc* tmp = unit->tmpZone;
    if (utmpZone == tmp) utmpZone = nullptr;
    if (unitZone == zone) unitZone = nullptr;
    if (tmp) HZDispose(tmp);
    HZDispose(zone);
}
