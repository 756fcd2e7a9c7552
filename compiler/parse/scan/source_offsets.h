#pragma once
// Byte offsets in the source file: where the current token starts, and going back to an offset
// taken earlier (code insight skips a routine body and returns to it).

#include <cstdint>

// Offset in the file of the current token's start; 0 without a reader.
std::int32_t ScannerPos();
// Reads on from offset, which starts physical line line and source line sourceLine. Only a
// source read straight from disk can be sought.
void ScannerSeek(std::int32_t offset, std::int32_t sourceLine, std::int32_t line);
