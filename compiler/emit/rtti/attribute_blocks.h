#pragma once
// The attribute block after a record or an entry: its length (itself included), then per custom
// attribute in declaration order the attribute class, its constructor's address and the
// constructor's arguments. After an error has been reported every block is empty.

#include <cstdint>

struct Symbol;

std::int32_t CalcSymAttrSize(const Symbol* symbol);
// Writes the block of a symbol (null: an empty block); the bytes written.
std::int32_t GenSymAttr(const Symbol* symbol);
