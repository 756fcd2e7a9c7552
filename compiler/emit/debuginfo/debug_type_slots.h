// The slots of the debug type table, shared by the part that numbers types and the part that
// writes their records.
#pragma once

#include <cstdint>
#include <vector>

struct Symbol;
struct TypeRecord;

enum DebugSlotRole : std::uint8_t {
    kSlotFixed,     // the empty argument list and the references to primitives
    kSlotReserved,  // empty: written as a reference to the next slot's record
    kSlotEntry,     // the first record of a type; the type's writer fills the parts after it
    kSlotPart,      // a further record of the type whose entry comes before it
};

struct DebugTypeSlot {
    TypeRecord* type;
    DebugSlotRole role;
    std::uint32_t offset;  // of its record in the types subsection, once written
};

struct DebugTypeTable {
    std::vector<DebugTypeSlot> slots;
    std::uint32_t capacity = 0;
    // The one record of every plain parameterless procedure type; 0 until the first is entered.
    std::uint32_t procTypeIndex = 0;
};
extern DebugTypeTable debugTypes;

// The members of a structured type that get records, in declaration order: fields, class
// variables, methods, constructors, destructors and properties whose types are not open generic.
std::vector<Symbol*> DebugTypeMembers(const TypeRecord* type);
bool DebugIsMethodMember(const Symbol* member);
// A property declared with parameters: its type is a procedure type without size.
bool DebugIsArrayProperty(const Symbol* property);
bool DebugIsOpenGeneric(const TypeRecord* type);
// The parameters an argument list lists: the routine type's parameters without Self.
std::vector<Symbol*> DebugArguments(const TypeRecord* routineType);
// The type that owns a method's routine type (null for plain procedures).
TypeRecord* DebugMethodOwner(const TypeRecord* routineType);
