// Implemented-interface entries: the implements property and the slot offset, kept in the
// entry's spare words after the method resolutions.

#include "interface_entries.h"

#include <cstdint>

#include "symbol.h"
#include "type_records.h"

namespace {
// Gives typed access to three untyped words of an interface entry. The layout code sets the slot
// offset, and the implements property and its merged type are what it reads to decide whether an
// entry needs a slot.
enum : int { kImplementsProperty = 1, kImplementsType = 2, kSlotOffset = 3 };
}  // namespace

Symbol* ImplementsPropertyOf(const InterfaceEntry* entry) {
    return static_cast<Symbol*>(entry->reserved[kImplementsProperty]);
}

void SetImplementsProperty(InterfaceEntry* entry, Symbol* property) { entry->reserved[kImplementsProperty] = property; }

TypeRecord* ImplementsPropertyTypeOf(const InterfaceEntry* entry) {
    // A merged type wins; until one is set, the property's own type answers, and without a
    // property the result is null.
    if (auto* merged = static_cast<TypeRecord*>(entry->reserved[kImplementsType])) return merged;
    Symbol* property = ImplementsPropertyOf(entry);
    return property ? property->type : nullptr;
}

void SetImplementsPropertyType(InterfaceEntry* entry, TypeRecord* type) { entry->reserved[kImplementsType] = type; }

std::int32_t InterfaceSlotOffsetOf(const InterfaceEntry* entry) {
    // The offset is kept as an integer inside a pointer word, so a zeroed word reads as offset 0.
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(entry->reserved[kSlotOffset]));
}

void SetInterfaceSlotOffset(InterfaceEntry* entry, std::int32_t offset) {
    entry->reserved[kSlotOffset] = reinterpret_cast<void*>(static_cast<std::intptr_t>(offset));
}
