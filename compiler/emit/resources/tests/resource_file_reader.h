#pragma once
// Reads the entries of a 32-bit ".res" file for the tests: each entry's header fields and data.

#include <cstdint>
#include <string>
#include <vector>

struct ResEntry {
    std::uint32_t dataSize;
    std::uint32_t headerSize;
    std::uint16_t type;  // an ordinal type
    std::string name;    // the name as text (ASCII), or empty with an ordinal
    std::uint16_t ordinal;
    std::uint16_t memoryFlags;
    std::string data;  // dataSize bytes
    std::size_t offset;
};

// Every entry, the empty one first; a malformed file gives what was read before the fault and sets
// the error text.
std::vector<ResEntry> ReadResEntries(const std::string& bytes, std::string* error);
