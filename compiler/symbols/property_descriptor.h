#pragma once
// The descriptor a property symbol keeps in its value: index, declaring type, the five accessor
// places (read, write, stored and two more) and the default.

#include <cstdint>

struct Symbol;
struct TypeRecord;

constexpr int kPropAccessorPlaces = 5;

struct PropDesc {
    std::int32_t index;  // 0x80000000: none
    TypeRecord* declaringType;
    Symbol* accessors[kPropAccessorPlaces];  // read, write, stored, and two more
    std::int32_t defaultValue;               // 0x80000000: nodefault
};

enum : int { kPropRead = 0, kPropWrite = 1, kPropStored = 2 };

// The descriptor of a property symbol (kind 19), or null.
PropDesc* PropDescOf(const Symbol* property);
