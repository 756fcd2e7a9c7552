#pragma once
// The ELF object reader: the sections, symbols and relocations of an ELF64 relocatable object for
// x86-64, as segments of the unit.

#include <cstdint>

void LoadElfObject(const std::uint8_t* image, std::int64_t size);
