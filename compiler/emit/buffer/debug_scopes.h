#pragma once
// Scopes: line ranges in which a type's members are visible without qualification (record and
// class declarations, record initialisers, with statements, activation records), for the
// debugger and the code browser. A scope's index is its byte offset in the table.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// A scope from the scanner's current line, or from the line given; -1 while no scope table is
// started.
std::int32_t OpenScope(TypeRecord* owner, Symbol* symbol, std::int32_t value);
std::int32_t OpenScopeAt(TypeRecord* owner, Symbol* symbol, std::int32_t value, std::int32_t line);
// Ends the scope at the scanner's current line, or at the line given.
void CloseScope(std::int32_t index);
void CloseScopeAt(std::int32_t index, std::int32_t line);
void RewriteScopeSymbol(Symbol* oldSymbol, Symbol* newSymbol);

// Internal-error number (tag "O").
enum : int { kOBadScopeIndex = 4518 };
