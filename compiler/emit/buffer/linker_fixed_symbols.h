#pragma once
// The special linker symbols: four names whose addresses the linker fixes itself. The two that
// name the image base are the SysInit unit's symbols when it declares them; an index without a
// symbol keeps its address in the table.

#include <cstdint>

struct Symbol;

constexpr int kSpecialLinkerSyms = 4;

struct SpecialLinkerSyms {
    const char* const* names;
    Symbol* syms[kSpecialLinkerSyms];
    std::uint32_t addrs[kSpecialLinkerSyms];
};
extern SpecialLinkerSyms specialLinkerSyms;

void SpecialSym_init();
void SpecialSym_setAddr(int index, std::uint32_t address);
void SpecialSym_shutdown();
