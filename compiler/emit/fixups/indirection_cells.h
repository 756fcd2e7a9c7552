#pragma once
// The indirection cells behind ".data" through which code reaches imported symbols: each the
// target's 32-bit address (and 4 zero bytes in the x64 image), each with its base relocation.

#include <cstdint>

// Writes every cell, starting at address (the end of ".data" rounded up to 8).
void GenIndirections(std::uint32_t address, std::uint32_t unused);
