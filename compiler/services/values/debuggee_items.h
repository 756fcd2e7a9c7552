// The sub-items of a structured debuggee value, as the value formatter and the inspectors walk
// them: the target of a pointer, array and string elements, members of records, objects, classes
// and interfaces, and the two halves of a method pointer.
#pragma once

#include <cstdint>

struct ExprValue;
struct Symbol;
struct TypeRecord;
struct UnitRecord;

// Member classes a mask selects, by symbol kind.
enum : std::uint8_t {
    kEvalField = 1,
    kEvalConstOrClassVar = 2,
    kEvalMethod = 4,
    kEvalProperty = 8,
};
extern const std::uint8_t evalSymbolClass[];

// Fills item with the index-th sub-item of parent and fetches it.
void ExprGetItem(ExprValue* parent, std::int32_t index, ExprValue* item, std::uint8_t memberMask, int withAncestors);
// The index-th member of a structured type that the mask selects and that is visible from the
// type (not hidden by a same-named member nearer to it); ancestors' members come first.
Symbol* FindObjFld(TypeRecord* type, std::int32_t index, std::uint8_t memberMask, int withAncestors);
