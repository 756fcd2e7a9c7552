#pragma once
// Where a symbol is declared, from its unit's reference table.

#include <cstdint>

#include "evaluator_client.h"
#include "host_callbacks.h"

struct Symbol;

// Flag of the declaration request: the entry's declaring position instead of its first one.
constexpr std::uint32_t kBrowserDeclaringPosition = 0x01;

// The position of the symbol's declaration: a method with an implementation is found at the
// implementation, an instance of a generic type at the generic definition; zeros when the symbol
// has no unit. A unit still being compiled answers its line 1 when its table has no entry.
extern "C" CodePos QX_HOSTCALL BrowserFindDeclaration(Symbol* sym, std::uint32_t flags);
