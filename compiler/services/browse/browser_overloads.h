#pragma once
// The overloads of a routine's name in a scope.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;

// The first routine of that name in the scope (for an overloaded method of a type with members,
// the head of the type's overloads), then its chain of next overloads: their number, stored in
// out unless it is null. -1 when the symbol is not a routine, method or constructor.
extern "C" std::int32_t QX_HOSTCALL BrowserGetOverloads(Symbol* scope, Symbol* routine, Symbol** out);
