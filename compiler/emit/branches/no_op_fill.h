#pragma once
// Padding of code: n bytes of no-op instructions of the target (the longest first split into
// eight-byte ones), or of zero bytes.

#include <cstdint>

void FillNop(std::uint8_t* dst, std::int32_t n, std::uint8_t withNops);
// The no-op instruction of 1 to 8 bytes.
const std::uint8_t* NopBytes(std::int32_t size);
