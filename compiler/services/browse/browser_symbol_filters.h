#pragma once
// Which symbols a browser list request takes: the kind and type-form tables, the visibility and
// binding filters, the names and routines lists leave out, and the byte-order sort of a list.

#include <cstdint>

#include "symbol.h"
#include "type_records.h"

// Request bits each symbol kind answers to; 0: never listed.
extern const std::uint32_t flagsOfSymKind[kSymKindCount];
// Request bits a type symbol must meet by its type's form once the request reaches 0x1000000.
extern const std::uint32_t flagsOfTypeForm[kFormCount];

// The kind filter, then for type symbols the form filter and for the others the visibility
// (0x0F000000) and binding (0x60000000) filters.
bool PassesRequestFilters(const Symbol* s, std::uint32_t request);
// Lists take names beginning above 'A' - 1 and, unless dots are allowed, without '.'.
bool ListableName(const char* name, bool allowDot);
// Main-block routines and routines whose procedure type has flag 0x400 are never listed.
bool IsUnlistedRoutine(const Symbol* s);
// Sorts by name in byte order; symbols of one name keep their order.
void SortSymbolsByName(Symbol** symbols, std::int32_t count);
