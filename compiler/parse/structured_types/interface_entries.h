#pragma once
// The fields of a class's implemented-interface entry beyond the interface and its name: the
// property named in an implements clause, that property's type once the implements clauses have
// been merged, and the offset of the interface-table slot the layout gives the entry.

#include <cstdint>

struct InterfaceEntry;
struct Symbol;
struct TypeRecord;

Symbol* ImplementsPropertyOf(const InterfaceEntry* entry);
void SetImplementsProperty(InterfaceEntry* entry, Symbol* property);
// The merged type of the implements property; before the merge, the property's own type.
TypeRecord* ImplementsPropertyTypeOf(const InterfaceEntry* entry);
void SetImplementsPropertyType(InterfaceEntry* entry, TypeRecord* type);
std::int32_t InterfaceSlotOffsetOf(const InterfaceEntry* entry);
void SetInterfaceSlotOffset(InterfaceEntry* entry, std::int32_t offset);
