#pragma once
// C++ link names of routines, variables, resource strings, units and type information, in the
// mangling of the published Itanium C++ ABI with this compiler's encodings: the names packages
// export their symbols under and the names of symbols in the debug information.

#include <cstdint>

struct StrBuf;
struct Symbol;
struct UnitRecord;

// Mode flags: C++ encoding ("_Z", parameter types, the C++ forms of special members) and unit
// namespaces around every entity. Packages export under both.
enum : std::uint8_t {
    kMangleCpp = 0x02,
    kMangleNamespaces = 0x04,
    kMangleExportNames = kMangleCpp | kMangleNamespaces,
};

// Pseudo-kinds: names written from a symbol's qualified C++ name behind a mark ("#*", "#&", "#"
// or none).
enum : std::uint8_t {
    kMangleQualNamePlain = 252,
    kMangleQualNameStar = 253,
    kMangleQualNameAmpersand = 254,
    kMangleQualNameHash = 255,
};

// The longest name MangleName delivers; the destination needs one byte more.
constexpr std::int32_t kMangledNameMax = 254;

// Appends the link name of sym, made in kind (normally the symbol's own) for unit.
void MangleNameSB(StrBuf* out, Symbol* sym, std::uint8_t kind, UnitRecord* unit, std::uint8_t mode);
// The same into destination (kMangledNameMax + 1 bytes), cut at kMangledNameMax bytes; the length
// delivered goes to length. The compiler's scratch zone is cut back to its size at entry.
void MangleName(Symbol* sym, std::uint8_t kind, UnitRecord* unit, char* destination, std::int32_t* length,
                std::uint8_t mode);

// The exported name of a package's symbol: its link name in the mode, made for its unit.
void MangleExportName(StrBuf* out, UnitRecord* unit, Symbol* sym, int mode);

// Fills the hooks through which the units reach the mangler (the exported names of packages); the
// x86 build names its link symbols in its own scheme and leaves them empty.
void InstallLinkNameMangling();
