#pragma once
// The symbols a scope symbol opens: a routine's locals, a unit's symbols, a type's members or
// enumeration constants.

#include <cstdint>

struct Symbol;

// A run of the next chain: from first, at most limit symbols (-1: to the chain's end).
struct ScopeSymbols {
    Symbol* first;
    std::int32_t limit;
};

// The symbols of the scope; none for labels and types without members. A standard routine opens
// the pseudo-parameters of its code-insight procedure type; a main-block routine, a unit or a
// namespace its unit's symbol list.
ScopeSymbols SymListOfScope(const Symbol* s);
