// The retired-unit list and the imports of package units put back.

#include "retired_units.h"

#include "file_names.h"
#include "memory.h"
#include "name_hash.h"
#include "package_records.h"
#include "symbol.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "unit_symbols.h"

// Keeps units that have left the unit list on a second chain threaded through the same next field,
// so a unit can be on only one of the two at a time. RetireUnit pushes at the head after resetting
// the unit's imports. FindRetiredUnit and DropRetiredUnit share one search that unlinks the match;
// the first then restores redirected imports and hands the unit over, the second disposes of it.
UnitRecord* retiredUnits = nullptr;
PackageImportServices packageImportServices = {};

namespace {

const char* RetiredName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

bool RetiredMatches(const UnitRecord* unit, std::uint8_t hash, const char* packagePath, const char* name) {
    // The one-byte hash only rules units out quickly; the name comparison decides.
    if (HashName(RetiredName(unit)) != hash || NameCmp(RetiredName(unit), name) != 0) return false;
    if (packagePath && *packagePath) return unit->packageName && FnCompare(unit->packageName, packagePath) == 0;
    // With no path given, a unit that carries a package name is passed over, so a packaged unit
    // never stands in for a plain one of the same name.
    return !unit->packageName || !*unit->packageName;
}

// The unit taken off the retired list, or null.
UnitRecord* UnlinkRetired(const char* packagePath, const char* name) {
    std::uint8_t hash = HashName(name);
    // Walking the address of each link lets the head and a later unit be removed by the same
    // assignment.
    for (UnitRecord** link = &retiredUnits; *link; link = &(*link)->next) {
        UnitRecord* unit = *link;
        if (!RetiredMatches(unit, hash, packagePath, name)) continue;
        *link = unit->next;
        unit->next = nullptr;
        return unit;
    }
    return nullptr;
}

void DisposeRetired(UnitRecord* unit) {
    CallUnitFreeHook(unit);
    HZDesc* tmp = unit->tmpZone;
    if (tmp) {
        // The current-zone globals are cleared before their zone is disposed, or they would point
        // at released memory.
        if (utmpZone == tmp) utmpZone = nullptr;
        HZDispose(tmp);
    }
    if (unitZone == unit->zone) unitZone = nullptr;
    HZDispose(unit->zone);
}

}  // namespace

void RetireUnit(UnitRecord* unit) {
    // The next field links the retired list: the unit leaves the unit list first.
    KillUnit(unit);
    for (Symbol* imp = unit->unitSyms; imp; imp = imp->next) {
        imp->value = 0;
        imp->flags |= kUnitImportRelink;
    }
    unit->flags &= ~kUnitLoaded;
    unit->next = retiredUnits;
    retiredUnits = unit;
}

int RetiredAlready(const UnitRecord* unit) {
    for (UnitRecord* u = retiredUnits; u; u = u->next)
        if (u == unit) return 1;
    return 0;
}

UnitRecord* FindRetiredUnit(const char* packagePath, const char* name) {
    UnitRecord* unit = UnlinkRetired(packagePath, name);
    if (unit) RestoreImports(unit);
    return unit;
}

void DropRetiredUnit(const char* packagePath, const char* name) {
    if (UnitRecord* unit = UnlinkRetired(packagePath, name)) DisposeRetired(unit);
}

void FreeRetiredUnits() {
    while (UnitRecord* unit = retiredUnits) {
        // The head moves on first, because next must not be read once the unit is disposed.
        retiredUnits = unit->next;
        DisposeRetired(unit);
    }
}

void RestoreImports(UnitRecord* unit) {
    if (!(unit->flags & kUnitImportsRedirected)) return;
    for (Symbol* package = unit->packages; package; package = package->next) {
        if (!isPackage(package->name)) continue;
        for (Symbol* entry = ImportListOf(package); entry; entry = entry->next)
            if (packageImportServices.restoreRedirectedImport) packageImportServices.restoreRedirectedImport(entry);
    }
    // A unit outside a package keeps the flag, so a later call walks its entries again.
    if (unit->flags & kUnitInPackage) unit->flags &= ~kUnitImportsRedirected;
}
