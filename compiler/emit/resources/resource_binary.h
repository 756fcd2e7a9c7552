#pragma once
// The binary resource file (the 32-bit ".res" format): an empty 32-byte entry first, then one
// entry per data resource and one per block of a string table, each on a 4-byte boundary.

#include <cstdint>
#include <vector>

struct Resource;

constexpr std::uint16_t kResTypeStringTable = 6;
constexpr std::uint16_t kResTypeRcData = 10;
constexpr std::uint16_t kResMemoryData = 0x0020;
constexpr std::uint16_t kResMemoryStrings = 0x1030;

// The empty entry that opens every file.
void AppendEmptyResEntry(std::vector<std::uint8_t>& out);
// The resource's entries, after padding what is there to 4 bytes.
void AppendResEntries(std::vector<std::uint8_t>& out, const Resource* resource);
