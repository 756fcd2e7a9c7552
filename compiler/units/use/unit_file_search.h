#pragma once
// Where a unit's source and compiled file are: the recorded file of the unit, the unit search
// path, the namespace prefixes and the default namespace decide which names are looked for and
// in which directories.

#include <cstdint>

// Bit 3 of a unit use's flags: the proper name is final, so no namespace prefix is tried.
constexpr std::uint32_t kUnitUseProperNameFinal = 0x08;

// Fills both names (the candidate found, else the first one tried), both stamps (0 when not
// found) and both full paths (empty when not found). Every text buffer holds kFnMax bytes.
void SearchXquLocation(const char* name, const char* properName, std::uint32_t flags, char* sourceName,
                       char* compiledName, std::uint32_t* sourceStamp, std::uint32_t* compiledStamp, char* sourcePath,
                       char* compiledPath);
// The same search with the name as its own proper name; the compiled file's stamp.
std::uint32_t FindXquLocation(const char* name, std::uint32_t flags, std::uint32_t* sourceStamp, char* sourcePath,
                              char* compiledPath);
