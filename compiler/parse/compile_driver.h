#pragma once
// The least compile driver that runs the phases of whole compilation units: the library's
// start-up, the steps of each compile and of each unit, and in-memory sources compiled in
// dependency order (a used unit is compiled, from its source, before its user goes on). It stands
// in for the unit manager until compiled-unit files and the real compile engine exist.

struct UnitRecord;

// Once per library start: zones, multibyte tables, scanner, default options, symbol tables and
// the declaration parser's tables.
void StartCompilerLibrary();

// In-memory sources by unit name (compared without regard to case).
void AddSourceUnit(const char* name, const char* text);
void ClearSourceUnits();

// Compiles the named source as the main unit of a compile, compiling the units it uses first.
// The unit record, or null when the compile ended with a fatal error. Units stay loaded until
// ReleaseCompiledUnits.
UnitRecord* CompileSourceUnit(const char* name);
// A loaded unit by the name it was used or compiled under, or null.
UnitRecord* FindCompiledUnit(const char* name);
// Frees every loaded unit and forgets the run-time units.
void ReleaseCompiledUnits();

// Installs the driver as the unit manager and as the keeper of the unit-level routine list.
void InstallCompileDriver();
