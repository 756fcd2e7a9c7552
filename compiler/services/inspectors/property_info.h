// What the inspectors need to know of a property: whether it takes its type from an ancestor's
// declaration, whether it has index parameters, and its accessors gathered along its ancestors.
#pragma once

#include <cstdint>

#include "host_callbacks.h"
#include "property_descriptor.h"

struct Symbol;

// Bits of GetPropertyInfo's flags.
enum : std::uint32_t {
    kPropInfoRedeclared = 0x01,  // declared without a type: an ancestor's property gives it
    kPropInfoIndexed = 0x02,     // it has index parameters
};

// Fills the kPropAccessorPlaces accessors of the property, those it leaves open taken from the
// declarations it redeclares, and its flags.
extern "C" void QX_HOSTCALL GetPropertyInfo(Symbol* property, Symbol** accessors, std::uint32_t* flags);
