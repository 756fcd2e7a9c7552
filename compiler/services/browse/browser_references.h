#pragma once
// Where a symbol is used: its unit's reference table, and for an exported symbol the tables of
// every unit that imports it.

#include <cstdint>

#include "evaluator_client.h"
#include "host_callbacks.h"

struct Symbol;

// The number of positions where the symbol is referenced, stored in out unless it is null: every
// position of every entry of its own unit's table in table order, then, for an exported symbol,
// those of its import entry in each other loaded unit. After an error inside, the count reached.
extern "C" std::int32_t QX_HOSTCALL BrowserGetReferences(Symbol* sym, CodePos* out);
