#pragma once
// The browser's smaller answers about a symbol: a parameter's default value, a routine's calling
// convention, a constant's value, whether an enumeration's members are qualified, automation
// type codes and where the IDE reads a symbol's name.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;
struct TypeRecord;

// The offset of the NUL-terminated name inside every symbol record of this build.
constexpr std::int32_t kSymbolNameOffset = static_cast<std::int32_t>(sizeof(void*) == 8 ? 59 : 43);

// The default value of the routine's (or property's) parameter written into buffer (size - 1
// characters at most); its length, 0 when the routine's type is no procedure type or the parameter
// has no default.
extern "C" std::int32_t QX_HOSTCALL BrowserGetDefaultValue(Symbol* routine, Symbol* parameter, std::int32_t size,
                                                           char* buffer);
// The calling-convention byte of the routine's procedure type; 0 for other symbols.
extern "C" std::uint8_t QX_HOSTCALL BrowserGetCallingConvention(Symbol* routine);
// The low 32 bits of a constant's value; 0 for other symbols.
extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolValue(Symbol* sym);
// 1 when the type is an enumeration whose members are qualified by the type's name, else 0.
extern "C" std::int32_t QX_HOSTCALL BrowserGetEnumTypeFlags(Symbol* sym);
extern "C" std::int32_t QX_HOSTCALL BrowserGetEnumTypeFlagsType(TypeRecord* type);
// The automation (variant) type code of the symbol's type, -1 when it has none or the type is the
// error type; 0 after a fatal error.
extern "C" std::int32_t QX_HOSTCALL BrowserGetAutoType(Symbol* sym);
// The same for a routine's result type; -1 when the symbol's type is no procedure type.
extern "C" std::int32_t QX_HOSTCALL BrowserGetAutoResultType(Symbol* sym);
extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolNameOffset();
