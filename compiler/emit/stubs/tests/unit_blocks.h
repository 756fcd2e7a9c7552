#pragma once
// A compiled unit's blocks as its tables hold them: each link symbol's block with its section,
// bytes and the fixups inside it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Symbol;
struct UnitRecord;

using Bytes = std::vector<std::uint8_t>;

struct Block {
    std::string name;
    std::string section;
    std::int32_t offset;
    std::int32_t size;
    std::uint8_t alignCode;
};
struct UnitFix {
    std::int32_t offset;
    std::uint8_t kind;
    const Symbol* target;
};

std::vector<Block> Blocks(const UnitRecord* unit);
std::vector<UnitFix> Fixups(const UnitRecord* unit);
Bytes CodeOf(const UnitRecord* unit, const Block& b);
// The 32-bit PC-relative fixups inside a block, counted from its start, with their targets' names.
std::vector<std::pair<std::int32_t, std::string>> FixupsIn(const UnitRecord* unit, const Block& b);
const Block* Find(const std::vector<Block>& blocks, std::int32_t size, const char* section);
const Block* Named(const std::vector<Block>& blocks, const std::string& name);
