#pragma once
// The list of what may be written at a code-insight point: every valid symbol (mark 0), the
// symbols that lead to one (mark 1) and token classes (mark 2), counted in full and stored up to
// the caller's capacity.

#include <cstdint>

#include "host_callbacks.h"
#include "tamblor_result.h"

struct Symbol;

// The number of entries of the list for the record; 0 for kinds 16 and above and after a fatal
// error. syms and marks may be null (the entries are only counted).
extern "C" std::int32_t QX_HOSTCALL TamblorGetValidSymbols(const TamblorResult* ctx, Symbol** syms, std::uint8_t* marks,
                                                           std::int32_t capacity);

// 1 while a list is produced for a record one of whose scopes is a routine with type parameters
// or of a type with type parameters.
int TamblorInGenericParsePath();
