#pragma once
// The C++ names of a unit: its namespace (one identifier, or its dotted components), the base name
// of its header file and its include guard. Every name comes from one static buffer that the next
// call overwrites.

#include <cstdint>

struct UnitRecord;

// Flags of UnitNameOf: kUnitNameIdent checks every byte, keeping what an identifier may hold;
// kUnitNameHeader alone keeps the name as it is; kUnitNameDots keeps the dots, which
// kUnitNameDelimit replaces by the delimiter.
enum : std::uint32_t {
    kUnitNameIdent = 0x01,
    kUnitNameHeader = 0x02,
    kUnitNameDots = 0x04,
    kUnitNameDelimit = 0x08,
};

// The unit's name (after its alias, a package's leading '.' dropped), at most 255 bytes, shaped by
// the flags; empty without a unit.
const char* UnitNameOf(UnitRecord* unit, std::uint32_t flags, const char* delimiter);
// One identifier: System.SysUtils gives System_Sysutils.
const char* NamespaceOf(UnitRecord* unit);
// With bit 0 of flags the dots kept (System.Sysutils), else NamespaceOf.
const char* NamespaceOfEx(UnitRecord* unit, std::uint32_t flags);
// The dots replaced by the delimiter: System::Sysutils for "::".
const char* NamespaceWithDelim(UnitRecord* unit, const char* delimiter);
// The header file's base name: the unit's name unchanged.
const char* HeaderOf(UnitRecord* unit);
// The include guard: the same text as NamespaceOf.
const char* HeaderSentinelNameOf(UnitRecord* unit);

// Calls callback with each dot-separated component of the unit's dotted namespace, in order, and
// stops at the first non-zero result, which it returns; 0 when every call returned 0.
using NamespaceCallback = int (*)(const char* text, std::int32_t length, void* data);
int IterateNamespacesOfUnitName(UnitRecord* unit, NamespaceCallback callback, void* data);
