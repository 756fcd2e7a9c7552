#pragma once
// The COFF object reader: the sections, symbols and relocations of an AMD64 (or i386) COFF object
// file without optional header, as segments of the unit.

#include <cstdint>

constexpr std::uint16_t kCoffMachineAmd64 = 0x8664;
constexpr std::uint16_t kCoffMachineI386 = 0x14C;

void LoadCoffObject(const std::uint8_t* image, std::int64_t size);
