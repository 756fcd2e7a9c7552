#pragma once
// A unit's INITIALIZATION and FINALIZATION parts, the main BEGIN ... END block of a program,
// library or unit, and the routine "Finalization" that finalises the unit.

#include <cstdint>

struct ProcBlock;
struct Symbol;
struct UnitRecord;

// At INITIALIZATION. owner: the unit symbol (or the routine whose block holds the word); unit:
// null in a routine's block; kind: the owner's routine kind.
void ParseInitialization(Symbol* owner, UnitRecord* unit, std::uint8_t kind, int inInterface);
// At BEGIN (withStatements 1), or after the END of a unit without statement part (0).
void ParseProgramMain(UnitRecord* unit, Symbol* unitSym, std::uint8_t kind, int withStatements);
// The unit's finalization routine, its statements parsed from the current token (after
// FINALIZATION) or empty. With makeBlock its routine block is opened under the open block and
// returned; without, its code is generated at once and null is returned.
ProcBlock* MakeFinalization(int withStatements, int makeBlock);

// Flag bits of the finalization routine's type.
enum : std::uint32_t {
    kProcFlagUnitFinalization = 0x400,
    kProcFlagEmptyFinalization = 0x2000,  // no statements: the routine is compiler-made
};

// Scope kind of the bodies the compiler makes itself.
constexpr std::int32_t kGeneratedBodyScopeKind = 16;
