// The text that names a 32-bit address by the nearest export below it: "module.symbol + 0x8", or
// "module.symbol" at the export itself.
#pragma once

#include <cstdint>

// Reach of a name: an address further than this past its nearest export gets none.
constexpr uint32_t kAsmNearestReach = 256;

// Writes the name of the address distance bytes past symbol into buf (bufLen bytes, bufLen > 0),
// NUL-ended and never past bufLen. The module and its point come first only when they and the whole
// symbol fit; a name that does not fit with its distance is cut and marked "...". Answers 1.
int32_t formatNearestExportName(const char* module, const char* symbol, uint32_t distance, char* buf, int32_t bufLen);
