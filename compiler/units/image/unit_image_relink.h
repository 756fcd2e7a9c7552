#pragma once
// What a read unit gets back after its last entry: the interface hash with its overload chains,
// and the member hashes of its structured types with their methods.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// Enters a method, constructor or destructor in the type's 32-bucket member hash.
void AddMethod(TypeRecord* type, Symbol* method);
// Enters a symbol in the unit's 256-bucket interface hash; routines join their overload chains.
void EnterSym(UnitRecord* unit, Symbol* sym, std::uint32_t formatFlags);
// Both, over the unit's symbol list.
void RestoreOverloads(UnitRecord* unit);
