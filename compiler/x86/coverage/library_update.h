#pragma once
// The link's side of code coverage (x86 build, option -VC): the coverage library's file name
// written into the image's "CoverageLibraryName" (SysInit's array), and the library beside the
// image updated with one module per instrumented unit of the link. A unit's module image lists
// its probes in the order of its probe table, each record carrying its entry's index (routine
// markers counted) and the unit's and routine's names cut to 80 bytes.

#include <cstdint>
#include <string>
#include <vector>

struct UnitRecord;

// Message ids.
constexpr std::int32_t kMsgCoverageNameTooLong = 368 * 4 + 1;     // E2286
constexpr std::int32_t kMsgCoverageRuntimeMissing = 240 * 4 + 1;  // E2158
constexpr std::int32_t kMsgCoverageCannotCreate = 121 * 4 + 1;    // F2039

// Internal error (tag "L"): a unit with a probe table but no entries.
enum : int { kLCoverageTableEmpty = 1391 };

// The library's name as the image stores it ("Demo.cvl" for C:\Work\Demo.exe) and its path
// (C:\Work\Demo.cvl).
std::string CoverageLibraryName(const char* imageName);
std::string CoverageLibraryPath(const char* imageName);
// The unit's module file image.
std::vector<std::uint8_t> CoverageModuleImage(const UnitRecord* unit);

const char* WhompCoverageLibraryName(const char* imageName);
void GenCoverageLibrary(const char* imageName);
