#pragma once
// What the parts of a classic link name call of one another: type codes and type names, routine
// and method names, argument and template-argument lists, all written into the name buffer.

#include <cstdint>

struct Symbol;
struct TypeList;
struct TypeRecord;
struct UnitRecord;

namespace classic {

// The unit a type without an owning unit is placed in (the caller's current unit).
extern UnitRecord* currentUnit;

// The unit of a type: a class's, record's or object's owning unit, else its type symbol's, else
// the current unit.
UnitRecord* UnitOfType(TypeRecord* type);
// The unit's namespace with '@' between the parts of a dotted name.
void PutNamespace(UnitRecord* unit);

// The code of a type as a parameter, result or template argument.
void PutTypeCode(TypeRecord* type, bool isConst);
// A type's name without its length: instances, local types, nested types and plain names.
void PutQualifiedTypeName(TypeRecord* type);
// The length, then the namespace of the type's unit (qualified names), then its qualified name.
void PutLengthPrefixedTypeName(TypeRecord* type);
// Each type argument's code with back references among them; count -1 takes all.
void PutTemplateArgs(TypeList* args, std::int32_t count);
// The parameters from first on (a safecall result last when given), "v" when none is written.
void PutArgumentList(Symbol* first, std::uint8_t callConv, TypeRecord* safecallResult);

// A routine's name with its parameter list: the enclosing routines', its own (or the instance
// name of a generic method), "$q", the convention's code and the arguments.
void PutFullRoutineName(Symbol* routine);
// The name of a routine by itself: in its declaring type ("Type@Member"), else its source name.
void PutMethodName(Symbol* routine);

}  // namespace classic
