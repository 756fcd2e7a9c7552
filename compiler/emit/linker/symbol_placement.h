// How large each link section of an image becomes and which address every symbol that goes into it
// gets, unit by unit; and the indirection cells through which code reaches imported symbols.
#pragma once

#include <cstdint>

#include "unit.h"

struct Symbol;

// Internal errors of the placement (tag "L").
enum : int {
    kLSectionOutOfRange = 1311,
    kLBoundaryNotDefinition = 1313,
};

// The section totals of the last CalculateSectionSizes.
extern std::uint32_t linkedSectionSizes[kUnitSections];

// Each indirection cell is a pointer in .data.
#ifdef QX_TARGET_X86
constexpr std::uint32_t kIndirCellSize = 4;
#else
constexpr std::uint32_t kIndirCellSize = 8;
#endif

// Cells are forgotten as each link starts.
void ResetIndirCells();
// The symbol's cell, made on first use; a method table or type information is its own cell.
Symbol* GetIndirCell(Symbol* sym);
// A cell's address, once placed (kept in its version word: a cell has no interface to fingerprint).
std::uint32_t IndirCellAddress(const Symbol* cell);
// The cells made so far.
std::uint32_t IndirCellCount();
// The cells by bucket: the first of a bucket, the others through next, in the order of their addresses.
constexpr int kIndirCellBuckets = 256;
Symbol* IndirCellBucket(int bucket);

// The symbol's bytes in the unit's code table: null for a symbol of .bss or one that opens no block.
// An entry at a block's boundary that opens none is internal error L 1313.
std::uint8_t* GetSymBits(UnitRecord* unit, const Symbol* sym);
// A routine with the import-stub flag whose code has the size of a delay-import stub.
bool IsDelayImport(const UnitRecord* unit, const Symbol* sym);

// Adds each unit's variables of touched runs, then fixes every unit's share of each section and
// the section totals.
void CalculateSectionSizes();
// Gives every used symbol its address from the section bases; with relocate the units' starts and
// the addresses placed before are moved by the bases instead. Cells go behind .data; a shared
// symbol's copies take the primary's address.
void LocateLocalSymbols(const std::uint32_t* bases, bool relocate);
