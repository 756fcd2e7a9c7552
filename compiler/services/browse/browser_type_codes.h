#pragma once
// The numeric type code by which the IDE's browser tells types apart, and the type a browser
// query takes for a symbol.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;
struct TypeRecord;

// The type a symbol is described by: its own type, for a property declared without one the type
// it takes from its ancestors; the error type for namespaces, units, labels and symbols without
// a type (the type field of those three holds no type).
TypeRecord* GetType(Symbol* s);
// The code of a type by its form: ordinals and reals by their range class and kind, the
// date-time type of the System unit apart from Double, 0 for the error type and for none.
std::uint8_t TypeCodeOf(const TypeRecord* type);

// The code of the symbol's type.
extern "C" std::uint8_t QX_HOSTCALL BrowserGetTypeCode(Symbol* sym);
extern "C" std::uint8_t QX_HOSTCALL BrowserGetTypeCodeType(TypeRecord* type);
