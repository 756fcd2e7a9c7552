#pragma once
// The temporaries pass's variable table: one entry per numbered variable of the routine, sorted by
// weight so that the first entries are the register candidates. Bit n of a variable set stands for
// the variable numbered n; every number from 31 on falls on bit 31.

#include <array>
#include <cstdint>

#include "need_words.h"

struct Symbol;

struct VarEntry {
    std::int32_t weight;  // -1: never kept in a register
    Symbol* sym;
    std::uint32_t conflictVars;
    std::uint32_t spare;
    NeedWord conflictNeeds;
};

constexpr int kVarTabSize = 128;
constexpr int kVarTabLast = kVarTabSize - 1;
constexpr int kSharedVarNum = 31;

// In a namespace of their own: the x86 code generator's register-variable table is another.
namespace tempcalc {
extern std::array<VarEntry, kVarTabSize> varTab;
extern int varCnt;
extern std::uint32_t maxVarSet;
}  // namespace tempcalc

// The bit of a variable number in a variable set.
inline std::uint32_t VarSetBit(int number) { return number >= kSharedVarNum ? 0x80000000u : 1u << number; }
// The symbol's bit, or 0 when it has no number in the table.
std::uint32_t SymVarBit(const Symbol* sym);

// The symbol's number, its entry made (weight 0, empty sets) when it has none; the count grows
// only while it is below 127, so the last entry is taken again by every further variable.
int EnterVar(Symbol* sym);
// Empties the table for the next routine.
void ResetVarTable();
// Sorts the entries by falling weight after adjusting the weights of memory-resident, nameless and
// volatile variables; then numbers them.
void SortVarTab(std::int8_t currentLevel);
// Gives entry j's symbol number j, the locals' set, and maxVarSet; over 30 variables every later one
// shares number 31. Returns the set of local variables (kind 0) among numbers 0 to 31.
std::uint32_t NumberVarTab();
