#pragma once
// The class-like type a symbol's value leads to: through pointers, procedure results, arrays and
// dynamic arrays to a class, interface, record, object or helper type.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;

// Flag of the request: the ancestor of the type reached.
constexpr std::uint32_t kBrowserObjAncestor = 0x01;

// The symbol of the class-like type the symbol's type leads to (a class reference gives its
// class), or null; labels and units lead nowhere.
extern "C" Symbol* QX_HOSTCALL BrowserGetObjType(Symbol* sym, std::uint32_t flags);
