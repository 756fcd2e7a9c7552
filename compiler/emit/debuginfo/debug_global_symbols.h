// The global symbols of an image's debug information: every public routine and unit-level
// variable of the units linked into the image, listed for debuggers that look symbols up by name.
#pragma once

#include <cstdint>

#include "debug_block.h"

struct Symbol;
struct UnitRecord;

// Whether a unit's symbol is left out of the global symbols: SysInit's image base variables,
// which stand for the image itself and not for data of its own.
bool DebugGlobalLeftOut(const UnitRecord* unit, const Symbol* sym);
// Writes the global symbols subsection of the units of the list (those in run-time packages
// left out): a procedure reference for every public routine present in the image, a public
// data record in the .bss segment for every public unit-level variable. Its size.
std::uint32_t WriteGlobalSyms(UnitRecord* units, const DebugBases& bases);
