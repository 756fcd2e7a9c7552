#pragma once
// The C++ header (.hpp) of a compiled unit or package: the file opened beside the source or in
// the header directory, the fixed opening and closing lines, the includes of the used units, the
// user's HPPEMIT lines, the namespaces and the passes over the symbols; and the forwarding header
// under the last part of a dotted unit name.

#include <cstdint>

struct UnitRecord;

// Writes the header of the unit (a package when its package flag is set); sourcePath is its
// source file's path. A file that cannot be created, written or closed ends the compilation.
void GenHeaderFile(UnitRecord* unit, const char* sourcePath);

namespace hpp {

// Flags GenEmits returns: end lines seen, NOUSINGNAMESPACE seen, LEGACYHPP seen.
enum : std::uint32_t {
    kEmitsHaveEndLines = 0x01,
    kEmitsNoUsingNamespace = 0x10,
    kEmitsLegacyHeader = 0x20,
};

void GenHeader(UnitRecord* unit);
std::uint32_t GenInclude(UnitRecord* unit);
std::uint32_t GenEmits(UnitRecord* unit, bool endPass);
void GenFooter(UnitRecord* unit, std::uint32_t emitFlags);
// The forwarding header of a dotted unit A.B.C: C.hpp in outputDir (with its separator),
// including A.B.C.hpp. 0 when nothing was written, else the result of closing the file.
int GenLegacyHeader(const char* sourcePath, const char* outputDir);

// Internal-error number (tag "GH"): a used unit of another platform or string mode.
enum : int { kGhIncludeOfForeignUnit = 1836 };

}  // namespace hpp

// The header writer's constants and declaration writers.
void InstallCppHeaders();
