#pragma once
// Array steps of the browser that only read the records: an array's index type, and the type a
// value's elements or target have.

#include "host_callbacks.h"

struct Symbol;
struct TypeRecord;

// A pointer or dynamic array is followed once; for an array then its index type's symbol.
extern "C" Symbol* QX_HOSTCALL BrowserGetArrayIndexSymFromType(TypeRecord* type);
extern "C" Symbol* QX_HOSTCALL BrowserGetArrayIndex(Symbol* sym);
// A pointer or dynamic array is followed once; then a pointer gives its target, a class reference
// its class, a procedure type its result, an array its element type, any other type itself.
extern "C" TypeRecord* QX_HOSTCALL BrowserGetArrayOfTypeFromType(TypeRecord* type);
extern "C" TypeRecord* QX_HOSTCALL BrowserGetArrayOfType(Symbol* sym);
// The symbol of that type.
extern "C" Symbol* QX_HOSTCALL BrowserGetArrayOfSymFromType(TypeRecord* type);
extern "C" Symbol* QX_HOSTCALL BrowserGetArrayOfSym(Symbol* sym);
