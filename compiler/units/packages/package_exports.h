#pragma once
// What a package exports: which symbols are reached from other packages, which references go
// through a package's import cells, and the exported name of a symbol.

#include <cstdint>

struct StrBuf;
struct Symbol;
struct UnitRecord;

// The fingerprint of the parameterless registration procedure a package unit may declare.
constexpr std::uint32_t kRegisterProcVersion = 0x51F89FF7u;

struct PackageExportServices {
    // Appends the symbol's link name in the given mode, made for the unit (under its alias). Null:
    // the symbol's own name.
    void (*mangleName)(StrBuf* out, UnitRecord* unit, Symbol* sym, int mode);
};
extern PackageExportServices packageExportServices;

// 1 when a package exports the symbol: nested symbols, package data of kinds 0, 4, 6, 8, 9, 20
// and 23, and routines and methods that are not in an interface.
int IsPackageExport(const Symbol* sym);
// 1 when a reference to the symbol goes through an import cell filled at start-up: an import
// entry (but level -2), a unit-level non-routine flagged as package data, or under
// position-independent code one visible to other units that SysInit does not declare. A null
// symbol is internal error P.
int PackageDataImportTest(Symbol* sym);
int IsPackageDataImport(Symbol* sym);

// Every interface symbol of the unit that other packages reach is entered in its export list under
// its exported name; a threadvar that cannot be reached is reported (x1032).
void ExportUnit(UnitRecord* unit);
// The unit's interface data, types and VMT symbols that other packages reach through the package
// are flagged (0x80 in their flags byte).
void FinalMarks(UnitRecord* packageUnit, UnitRecord* unit);

// Appends the exported name of the unit's symbol: its link name (mode 6) under the unit's alias.
// The registration procedure is spelled "Register" first, in place. Any length.
void VersionNameSB(StrBuf* out, UnitRecord* unit, Symbol* sym);
