#pragma once
// Which symbol a name denotes at the current point: the fixed search order over the current
// declarations, the method's class, the unit, the enclosing types and the used units, with
// overloaded routines gathered across them and undeclared names reported once.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// Bit of the found-outside flag: the symbol was found in an enclosing type.
constexpr std::uint8_t kFoundInEnclosingType = 0x01;

Symbol* TrySymLookupEx(std::uint8_t hash, const char* name, std::uint8_t* foundOutside);
Symbol* SymLookupEx(std::uint8_t hash, const char* name, std::uint8_t* foundOutside);
Symbol* SymLookupNS(const char* dottedName);
Symbol* SymLookupNS2(const char* unitName, const char* name);
Symbol* SymLookupObj(std::uint8_t hash, const char* name);
Symbol* SymLookupScope(Symbol** unitTable, std::uint8_t hash, const char* name);
Symbol* SymLookupLevel(std::uint8_t hash, const char* name);
Symbol* TrySymLookupAggregate(UnitRecord* unit, std::uint8_t hash, const char* name, Symbol** unitSym);
Symbol* SymLookupAggregate(UnitRecord* unit, std::uint8_t hash, const char* name, Symbol** unitSym);
Symbol* SymLookupOverloadScope(Symbol** unitTable, std::uint8_t hash, const char* name, TypeRecord* routineType);

// Internal-error numbers (tag "SY").
enum : int {
    kSyOverloadScopeNoMatch = 3445,
    kSyOverloadScopeNotRoutine = 3460,
};
