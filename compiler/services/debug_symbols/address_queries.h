// Debuggee addresses to modules, units and routines, and back: the load block holding an address,
// the slot holding a unit, the block holding a unit's section, the unit and the routine whose code
// holds an address.
#pragma once

#include <cstdint>

// The link sections of a unit's code: .text and .itext.
constexpr int kLinkText = 0;
constexpr int kLinkIText = 1;

struct DebugSymTab;
struct LinkSymbolRecord;
struct Symbol;
struct UnitRecord;

// The unit-to-slot cache: the block, table and unit GetSymtabOfUnit resolved last.
extern std::int32_t lastGetSymtabOfUnitBlockIndex;
extern DebugSymTab* lastGetSymtabOfUnitSymtab;
extern UnitRecord* lastGetSymtabOfUnit;
// Forgets the cached unit (its table is going away).
void ResetSymtabOfUnitCache();

// The unit's symbols that occupy its sections, in emission order, and their number.
const LinkSymbolRecord* UnitLinkSymbols(const UnitRecord* unit, std::uint32_t* count);

// The in-use load block holding the address (the last one first), or -1.
std::int32_t FindBlockOfLoad(std::uint64_t address);
// The slot of the table holding the unit, or -1.
std::int32_t GetSymtabOfUnit(UnitRecord* unit);
// The first in-use block of the slot that holds the unit's section whole, or -1.
std::int32_t BlockOfUnitInSymtab(UnitRecord* unit, std::int32_t slot, int section);
std::int32_t GetBlockOfUnit(UnitRecord* unit, int section);
// The block of the code section of the unit declaring the symbol, or -1.
std::int32_t BlockOfDeclaringUnit(Symbol* sym);
// The unit whose code covers the address, the table's last unit when none does, null when the
// covering unit is not linked (state 7 or below) or no block holds the address.
UnitRecord* FindUnitByLoad(std::uint64_t address, std::int32_t* blockOut);
// Nonzero when the symbol has an address in the image. The queries that take a unit place a
// package unit first when its addresses are not assigned yet.
int IsPresent(UnitRecord* unit, const Symbol* sym);
// The present routine of the unit whose code holds the link offset, or null.
Symbol* FindProc(UnitRecord* unit, std::uint64_t offset);
Symbol* FindProcByLoad(UnitRecord* unit, std::uint64_t address, std::int32_t block);
Symbol* FindProcByLink(UnitRecord* unit, std::uint64_t linkOffset, std::int32_t block);
// The names of the unit and of the routine whose code holds a load address; false when no loaded
// unit's routine does.
bool FindRoutineAtLoad(std::uint64_t address, const char** unitName, const char** routineName);
