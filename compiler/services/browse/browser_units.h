#pragma once
// The code browser's view of units and packages: which pointers it takes as units, a unit's
// symbol, the packages a unit came from and the units a package holds.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;
struct UnitRecord;

// A unit pointer from the IDE is taken only when it is in the unit list; only then is its magic
// read (this build's format and string mode, its architecture unless that check is off).
bool BrowserUnitAccepted(const UnitRecord* unit);

// The unit's own symbol; null for a pointer that is not a unit.
extern "C" Symbol* QX_HOSTCALL BrowserGetUnitSymbol(UnitRecord* unit);
// For each unit of the unit's aggregate the package it came from (its library name, else its
// name), each package once and at most 64, each followed by ';'; the text's length. A pointer
// that is not a unit gives 0 and an empty text.
extern "C" std::int32_t QX_HOSTCALL BrowserGetAssemblyLocation(UnitRecord* unit, char* buffer, std::int32_t size);
// The units of every package of that name (case-insensitive), each followed by ';'; the answer is
// the sum of (name length + 4) over those units, with or without a buffer. Names that do not fit
// the buffer whole are not written; the text stays NUL-terminated.
extern "C" std::int32_t QX_HOSTCALL BrowserGetContainsList(const char* packageName, char* buffer, std::int32_t size);
// Not supported: reports internal error "BR" under a trap of its own and answers 0.
extern "C" std::int32_t QX_HOSTCALL BrowserGetBaseType();
// No documentation is kept for symbols.
extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolDocumentation();
