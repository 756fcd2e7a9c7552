// The symbolic debug information of a linked image: every unit of the unit list (those in
// run-time packages only named) with its module entries, its source lines and its symbols, then
// the global symbols, the types and the names, all generated from the units' records.
#pragma once

#include <cstdint>

#include "debug_block.h"
#include "map_file.h"

struct UnitRecord;

// What the block says of the units of the list.
DebugBlockSource DebugSourceOfUnits(UnitRecord* units);
// Writes the block of the image's units at the output's position (see WriteDebugInfo); the
// block's length plus 32. Symbol addresses changed on the way are put back.
std::uint32_t WriteImageDebugInfo(std::uint32_t codeBase, std::uint32_t initCodeBase, std::uint32_t dataBase,
                                  std::uint32_t bssBase, std::uint32_t sectionRva, std::uint32_t fileOffset);

// The map file's line pairs of a unit: those of GenLineNumbers.
MapLinePairs DebugMapLinePairs(UnitRecord* unit);

// Fills the map file's line-number hook.
void InstallDebugInfoGeneration();
