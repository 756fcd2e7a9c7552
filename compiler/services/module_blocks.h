// The loaded code blocks of the debuggee's modules, as far as the evaluator's values need them,
// until the symbol-table manager serves them: a routine's or variable's block and its load base.
#pragma once

#include <cstdint>

struct Symbol;

struct ModuleBlockServices {
    // The code block holding the symbol's unit, or -1.
    std::int32_t (*blockOfSymbol)(Symbol* sym);
    // The load address of a block.
    std::uint64_t (*blockLoadBase)(std::int32_t block);
};
extern ModuleBlockServices moduleBlockServices;

// -1 while no manager serves the blocks.
std::int32_t GetBlockOfSymbol(Symbol* sym);
std::uint64_t BlockLoadBase(std::int32_t block);
