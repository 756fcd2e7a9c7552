#pragma once
// Generic parameter lists in compiled-unit images: tag 166, then the parameters (or, for a list
// written before, tag 163 with the index of its first parameter), then 99.

#include <cstdint>

struct Symbol;

enum : std::uint8_t {
    kTagGenericParams = 166,
};

void WrGenericParamList(const Symbol* params);
// After tag 166: the list, its parameters numbered from 0; a shared list is the earlier one.
Symbol* RdGenericParamList();
