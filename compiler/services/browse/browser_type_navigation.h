#pragma once
// The browser's steps between types that only read the records: a symbol's type, a type's
// ancestor, the class of a class reference, the target of a pointer, helpers and what they help.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// The symbol's type pointer.
extern "C" TypeRecord* QX_HOSTCALL BrowserGetTypeFromSymbol(Symbol* sym);
// The ancestor's type symbol of a class, interface, record, object or helper type symbol.
extern "C" Symbol* QX_HOSTCALL BrowserGetAncestor(Symbol* typeSym);
// For a helper type symbol: the helped type's symbol.
extern "C" Symbol* QX_HOSTCALL BrowserGetHelpedType(Symbol* typeSym);
// When the symbol's type is a class reference: the referenced class's type symbol.
extern "C" Symbol* QX_HOSTCALL BrowserGetClassRef(Symbol* sym);
// When the symbol's type is a pointer: its target type's symbol.
extern "C" Symbol* QX_HOSTCALL BrowserGetPointedType(Symbol* sym);
// The helper types of the unit's helper list, their symbols stored when helpers is given; 0 for a
// pointer that is not a unit.
extern "C" std::int32_t QX_HOSTCALL BrowserGetClassHelpers(UnitRecord* unit, Symbol** helpers);
