#pragma once
// How a method is bound, in the binding bits of its routine flags: the declaration parsers of
// classes, interfaces, helpers and their stubs test and set them alike.

#include <cstdint>

enum : std::uint8_t {
    kBindOverride = 0x20,
    kBindVirtual = 0x40,
    kBindDynamic = 0x80,  // dynamic and message methods both carry it
    kBindKinds = 0xC0,
    kBindMessage = 0xC0,
};
