#pragma once
// The export directory of a library or package (".edata"): the 40-byte directory, the address
// table with one slot per index from 1 (unused indexes 0), the name pointers and ordinals in the
// byte order of the names, the image's own file name and the exported names.

#include <cstdint>

struct ExportEntry;

// Message id.
constexpr std::int32_t kMsgCannotExportIndex = 358 * 4 + 1;  // E2276
// The highest index an export can have: the ordinal table holds 16 bits.
constexpr std::int32_t kMaxExportIndex = 65535;

// Writes the export directory for the RVA where ".edata" lies at the output's position; its size,
// 0 (nothing written) when nothing is exported. An export whose index is taken or too large is
// reported and left out.
std::uint32_t GenExports(std::uint32_t rva, const char* outputName);
// The names' order: byte by byte; an empty slot after every name.
bool ExpCompare(const ExportEntry* a, const ExportEntry* b);
