#pragma once
// Writing a virtual method table: for an object its three header slots and its virtual slots;
// for a class or class helper the eleven header slots, the standard and own virtual slots and
// the appended tables (initialisation, fields, methods, dynamic methods, class name, field
// classes, full entries of extended methods).

#include <cstdint>
#include <vector>

#include "target_pointer.h"

#include "record_type_records.h"

struct Symbol;
struct TypeRecord;
struct VmtRequest;

// Standard virtual slots before the first virtual method of a class.
constexpr std::int32_t kStandardVirtualSlots = kTargetPointerBytes == 8 ? 14 : 11;

void EmitVMTCore(VmtRequest* request);
// The code symbol of each virtual slot: the type's own method at an index, else the nearest
// ancestor's; the abstract-error routine for an abstract one.
std::vector<Symbol*> MakeVMT(TypeRecord* type);
// A class's own managed fields, in its initialisation table's order; only a class has them.
std::vector<ManagedFieldEntry> ClassDestructibleFields(TypeRecord* type);
// Writes a class's initialisation table of these fields.
void GenClassDestructibleFields(TypeRecord* type, const std::vector<ManagedFieldEntry>& fields);
// The 16-bit flags of a method in the extended method table.
std::uint16_t CalcMethodFlags(const Symbol* method);
