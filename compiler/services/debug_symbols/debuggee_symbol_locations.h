// Where a symbol of the stopped debuggee lives: in memory, in a register or in a register pair,
// by its kind, the call-stack frame that holds it, the point of execution within its routine
// (register variables move between registers) and the calling convention; and the routines'
// variable-location tables that say which register holds a variable where.
#pragma once

#include <cstdint>

struct ExprValue;
struct Symbol;
struct UnitRecord;
struct ValueLocation;
struct VarLocHeader;
struct VarLocationRecord;

// Register codes of variable-location entries: none from this position on.
constexpr std::uint16_t kNoVarReg = 0xFFFF;

// Internal errors of symbol locations (tag "BC").
enum : int {
    kBCPassedByAddressForm = 1519,
    kBCFrameWithoutBlock = 1874,
    kBCEntryParmRegister = 1911,
};

// The symbol's location: kind 0 when it has none here. Reports E2171 for a register variable that
// no register or save slot holds at this point of its routine.
void LocateSymbol(Symbol* sym, ValueLocation* out);
// The folder's hook over LocateSymbol.
void DebuggeeSymbolAddr(Symbol* sym, ExprValue* out);

// Non-zero when the parameter's value is passed as a pointer to it.
int PassedByAddress(Symbol* sym);
// The registers 0 to 31 a register code occupies: both halves of a pair, none for a code with
// bit 15 set.
std::uint32_t VarRegSetOfMr(std::int32_t code);
// The halves of a pair code, or -1 for any other code. The x86 code generator has the pairs 111
// (EDX:EAX), 112 (ECX:EBX) and 113 (ESI:EDI), each the low register's 4 bytes and then the high
// register's.
std::int32_t LoRegOfPairReg(std::int32_t code);
std::int32_t HiRegOfPairReg(std::int32_t code);

// The routine's header in the unit's variable-location table (32 bytes: the routine, its block's
// byte length, the frame adjustments and the frame-base byte), or null; also null when the header
// or the block its length claims runs past the table.
const VarLocationRecord* FindVarLocHeader(UnitRecord* unit, const Symbol* routine);
// The register that holds the symbol at this code position of the routine whose block the header
// starts (the whole block in memory, as FindVarLocHeader ensures), or kNoVarReg. A register taken at the position
// itself counts only for parameters, which are in place on entry.
std::int32_t FindVarReg(const VarLocationRecord* header, const Symbol* sym, std::uint64_t position);
// The call stack's view of a routine's header (freed with the call stack), or null.
VarLocHeader* FrameVarLocHeader(Symbol* routine);
// FindVarReg through such a view: kNoVarReg for a header the walk made up.
std::int32_t FrameVarReg(VarLocHeader* header, Symbol* sym, std::uint64_t position);

// Makes these the evaluator's symbol locations and the call stack's variable-location lookups.
void InstallDebuggeeSymbolLocations();
