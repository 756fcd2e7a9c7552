// Interface and class ids written as text in their usual 8-4-4-4-12 form, turned into GUIDs
// at compile time, and GUIDs turned back into text.
#pragma once

#include <cstddef>

#include "ComPlatform.h"

namespace dbkguid_detail {
constexpr unsigned hexDigit(char c) {
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
    throw "not a hexadecimal digit";  // a compile-time error in a constant expression
}
constexpr unsigned long hexField(const char* s, size_t n) {
    unsigned long v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 4) | hexDigit(s[i]);
    return v;
}
}  // namespace dbkguid_detail

// "3E02170C-2595-11D6-B627-00C04F6BC5A3" -> the GUID; anything else does not compile when used
// in a constant expression.
constexpr GUID dbkGuid(const char (&s)[37]) {
    using namespace dbkguid_detail;
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "malformed GUID text";
    GUID g{};
    g.Data1 = decltype(g.Data1)(hexField(s, 8));
    g.Data2 = decltype(g.Data2)(hexField(s + 9, 4));
    g.Data3 = decltype(g.Data3)(hexField(s + 14, 4));
    g.Data4[0] = static_cast<unsigned char>(hexField(s + 19, 2));
    g.Data4[1] = static_cast<unsigned char>(hexField(s + 21, 2));
    for (size_t i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<unsigned char>(hexField(s + 24 + 2 * i, 2));
    return g;
}

// Upper-case 8-4-4-4-12 text (36 characters and a NUL).
void dbkGuidText(REFGUID g, char (&out)[37]);
// The registry's form: the same in braces (38 characters and a NUL).
void dbkGuidRegistryForm(REFGUID g, char (&out)[39]);

inline bool dbkGuidEqual(REFGUID a, REFGUID b) { return IsEqualGUID(a, b) != 0; }
