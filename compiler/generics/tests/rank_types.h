#pragma once
// Types the rank and specificity tests share: ordinals with exact bounds and range flags, and
// the string-like types (characters, strings, character pointers).

#include <cstdint>

#include "type_records.h"

// An ordinal type of the form given with exactly these bounds and range flags.
inline TypeRecord* RankOrdType(std::uint8_t form, std::int64_t low, std::int64_t high, std::uint16_t mask) {
    TypeRecord* t = NewOrdRecord();
    InitOrdType(t, form, form == kFormInt64 ? 8 : 4, 0, low, high);
    t->ord.rangeMask = mask;
    return t;
}

struct StringLikeTypes {
    TypeRecord* ansiChar = StdType(kStdAnsiChar);
    TypeRecord* wideChar = StdType(kStdWideChar);
    TypeRecord* shortStr = NewStringType(256);
    TypeRecord* ansiStr = NewAnsiStringType();
    TypeRecord* wideStr = NewWideStringType();
    TypeRecord* unicodeStr = NewUnicodeStringType();
    TypeRecord* pAnsi = NewPointerType(StdType(kStdAnsiChar), nullptr);
    TypeRecord* pWide = NewPointerType(StdType(kStdWideChar), nullptr);
};
