#pragma once
// Columns of positions in the source window, and the text of a position's line for messages.

#include <cstdint>

constexpr std::int32_t kScanLineSize = 80;

// 0-based byte column of p.
std::int32_t ScanCol(const char* p);
// Column of p times 65536 plus the current source line modulo 65536.
std::int32_t ScanLineCol(const char* p);
// Copies up to 79 bytes of p's line, from its start, into out (kScanLineSize bytes).
void GetScanLine(const char* p, char* out);
