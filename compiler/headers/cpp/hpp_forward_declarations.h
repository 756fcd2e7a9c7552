#pragma once
// Forward declarations: before a text names a type, the type is made nameable there, by a
// forward declaration where C++ takes an incomplete type and by its full declaration otherwise;
// and the inline forwarder in front of a virtual class method.

#include <cstdint>

struct Symbol;
struct TypeRecord;

namespace hpp {

void ForwardRefType(TypeRecord* type);
// The element types of nested static and dynamic arrays.
void ForwardArrayElement(TypeRecord* type);
// The type of one member or declared symbol; ForwardList for each symbol of a member list.
void ForwardSym(Symbol* sym);
void ForwardList(Symbol* first);
// The result, parameter and type-argument types of a routine type.
void ForwardProcedureType(TypeRecord* routineType);
// The virtual member function that forwards a virtual class method without the class-member mark.
void printPreDecls(Symbol* method, std::uint16_t flags);

}  // namespace hpp
