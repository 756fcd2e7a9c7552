#pragma once
// The browser's type symbols that may lead into other units (which are linked first): a scope's
// ancestor, a symbol's type, a generic instance, a routine's result; and the type parameters,
// implemented interfaces and default property of a type.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;
struct TypeRecord;

// The type symbol of the ancestor scope, or null; its unit is linked.
extern "C" Symbol* QX_HOSTCALL BrowserGetInheritedScope(Symbol* sym);
// For an interface type with an ancestor: 1, and the ancestor's symbol stored in out; else 0.
extern "C" std::int32_t QX_HOSTCALL BrowserGetImplementedInterfaces(Symbol* typeSym, Symbol** out);
// The number of type parameters of a generic-capable type (a method's: of its procedure type),
// the parameter symbols stored in out unless it is null.
extern "C" std::int32_t QX_HOSTCALL BrowserGetClassTypeParams(Symbol* sym, Symbol** out);
// For an instantiated reference: the symbol of its instance, or of its generic definition while it
// has none; that symbol's unit is linked.
extern "C" Symbol* QX_HOSTCALL BrowserGetGenInstTypeSymbol(TypeRecord* type);
// The symbol of the symbol's type (null for the error type and for namespaces); its unit is linked.
extern "C" Symbol* QX_HOSTCALL BrowserGetTypeSymbol(Symbol* sym);
// For a routine: its result type's symbol, and the result type.
extern "C" Symbol* QX_HOSTCALL BrowserGetResultType(Symbol* sym);
extern "C" TypeRecord* QX_HOSTCALL BrowserGetResultTypeType(Symbol* sym);
// The default property of a class, interface, record or helper type (of the class for a class
// reference), or null.
extern "C" Symbol* QX_HOSTCALL BrowserGetDefaultProperty(Symbol* typeSym);
