// Addresses of the units of a run-time package, assigned the first time the debugger asks about
// one of them: the package image was linked without the units' own link tables, so the placement
// the linker made when it built the package is made again from the package's unit directory.
#pragma once

#include <cstdint>

#include "unit.h"

struct Symbol;

// For a package unit the bit says its addresses were assigned (ordinary units use it for their
// redirected imports).
constexpr std::uint32_t kUnitPackagePlaced = kUnitImportsRedirected;

// Internal errors of the placement (tag "BC").
enum : int {
    kBCNoPackageOfUnit = 294,
    kBCTypeWithoutSymbol = 513,
};

// The unit alignment of each of the 11 link sections, in bytes.
extern const std::uint32_t linkSectionAligns[kUnitSections];

// The link section a placed symbol goes to (.idata counting as .text).
int PackageSymbolSection(const Symbol* sym);
// Places every unit of the package holding the unit that is not placed yet, and moves the line
// cache on. A unit of no loaded package is internal error BC 294.
void FixupPackageContaining(UnitRecord* unit);
// Places the unit's package first when the unit is a package unit not placed yet.
inline void FixupPackageUnit(UnitRecord* unit) {
    if (unit && (unit->flags & (kUnitInPackage | kUnitPackagePlaced)) == kUnitInPackage) FixupPackageContaining(unit);
}
