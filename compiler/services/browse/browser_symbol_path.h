#pragma once
// The dotted path of a symbol: its unit's name and the names of the routines and types that
// enclose it.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;

// How many levels below its unit a symbol is looked for.
constexpr int kBrowserPathLevels = 11;

// 1 and the path ("Unit.Outer.Inner.Name") in the buffer; 0 with nothing written when the symbol
// has no unit, is not found within kBrowserPathLevels levels of routines and class, procedure,
// interface, record, object and helper types below it, the path does not fit the buffer with its
// NUL, or an error ends the search.
extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolPath(Symbol* sym, char* buffer, std::int32_t size);
