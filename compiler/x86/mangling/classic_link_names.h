#pragma once
// Link names in the classic 32-bit C++ naming scheme, which the x86 build gives every public
// symbol that leaves a unit (routines, variables, class tables, type information, resource
// strings, unit initialization, C++ type descriptors and debug type names), so that its object
// files, libraries and debug information link with a C++ toolchain of the same scheme.

#include <cstdint>

struct StrBuf;
struct Symbol;
struct UnitRecord;

namespace classic {

// Flags of a name: kFullNames gives routines their parameter lists (after "$q") and a unit's
// initialization its "$qqrv"; kQualifiedNames starts names with the unit's namespace and writes
// the built-in class-like types and templates under "System@".
enum : std::uint8_t {
    kFullNames = 0x02,
    kQualifiedNames = 0x04,
    kExportNames = kFullNames | kQualifiedNames,
};

// Pseudo-kinds beside a symbol's own kind: C++ type-descriptor names ("#", "#&", "#*" and the
// symbol's C++ name) and the name of a type symbol in the debug information.
enum : std::int8_t {
    kTypeDescriptorName = -1,
    kTypeDescriptorReference = -2,
    kTypeDescriptorPointer = -3,
    kDebugTypeName = -4,
};

// The caller's text buffer holds at least this many bytes; a name is at most kLinkNameMax long.
constexpr std::int32_t kLinkNameBufferSize = 256;
constexpr std::int32_t kLinkNameMax = 253;

// The flags the object writer names its symbols with, from the object-file option byte of the -J
// options (0x02 C++ object files, 0x04 namespaces, 0x20 package library): a package library
// always gets full, qualified names.
constexpr std::uint8_t ObjectNameFlags(std::uint8_t objectOptions) {
    return static_cast<std::uint8_t>(objectOptions | ((objectOptions & 0x20) ? kExportNames : 0));
}
// The flags of the debug information's names: also full and qualified under bit 0x08 of the
// debug option byte of the -V options.
constexpr std::uint8_t DebugNameFlags(std::uint8_t objectOptions, std::uint8_t debugOptions) {
    return static_cast<std::uint8_t>(ObjectNameFlags(objectOptions) | ((debugOptions & 0x08) ? kExportNames : 0));
}

// Writes the link name of sym, made as kind (normally the symbol's own, or a pseudo-kind above),
// zero-terminated into text (kLinkNameBufferSize bytes) and its length into length. The current
// unit stands in for a type without an owning unit. Names of kLinkNameMax bytes or more are cut
// to kLinkNameMax, their end replaced by a digest of the whole name. Not re-entrant: the name is
// built in one static buffer.
void MangleName(Symbol* sym, std::int8_t kind, UnitRecord* unit, std::uint8_t flags, std::int32_t* length, char* text);

// The package writer's exported name of a symbol: its link name in the given flags.
void MangleExportName(StrBuf* out, UnitRecord* unit, Symbol* sym, int flags);

}  // namespace classic

// Gives the package writer the classic link names (the x86 library's start calls it).
void InstallClassicLinkNames();
