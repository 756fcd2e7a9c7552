// The text map of a linked image, written beside it with the extension ".map": its segments, each
// unit's share of them, the public symbols by name and by value, line numbers, the resource files
// bound into it and the entry point; as much as the map option (-GS, -GP, -GD) asks for.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "unit.h"

// Message ids of the map's failures.
constexpr std::int32_t kMsgMapCannotCreate = 121 * 4 + 1;  // F2039
constexpr std::int32_t kMsgMapCloseError = 125 * 4 + 1;    // x2043

// Map levels of the option.
enum : std::uint8_t {
    kMapSegments = 1,
    kMapPublics = 2,
    kMapDetailed = 3,
};

// The (code address, unit line) pairs of a unit's line information; empty when it has none.
using MapLinePairs = std::vector<std::pair<std::uint32_t, std::int32_t>>;
using MapLineSource = MapLinePairs (*)(UnitRecord* unit);

// The line pairs the map lists when its caller names none: those of the debug information's line
// walk, filled where the library starts.
struct MapFileHooks {
    MapLineSource lineNumbers;
};
extern MapFileHooks mapFileHooks;

// Writes the map of the image named outputName when the map option is set. The bases are the
// sections' addresses in the image (0 for .tls, so thread variables show their offset in the
// thread-local block); lines gives each unit's line pairs (null: those of mapFileHooks).
void CreateMapFile(const char* outputName, const std::uint32_t* bases, std::uint32_t entryAddress,
                   MapLineSource lines = nullptr);

// The x86 map's segment attribute of a unit alignment.
std::uint8_t MapAcbpOfAlign(std::uint32_t align);
