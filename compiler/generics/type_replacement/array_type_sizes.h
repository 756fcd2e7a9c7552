#pragma once
// The size and alignment of an array type whose index or element type an instantiation replaced.

#include <cstdint>

#include "diagnostics.h"

struct TypeRecord;

enum : std::int32_t {
    kMsgInstantiatedTypeTooLarge = ErrId(625),  // E2543
};

// Recomputes size and alignment code from the array's index range and element size. An empty
// range gives size -1. An array past 2147483647 bytes (the count or the product past 64 bits
// included) is reported once and sized as one element.
void UpdateArrayTypeSizeAndAlign(TypeRecord* array);
