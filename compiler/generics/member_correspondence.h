#pragma once
// Members of parallel types: an instance's member list runs parallel to its generic definition's,
// so a member of one is mapped to the other by its position, never by name.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// The element of listB at the position of member on listA; null when listB ends first.
Symbol* FindCorrespondingMemberSymLevel(Symbol* member, Symbol* listA, Symbol* listB);
// The counterpart on listB of a type symbol, or of another symbol of its type, on listA: listB's
// element itself for the same symbol; for a symbol of the same type, the type symbol of listB's
// element's type (the element when that type has none). Null when either list ends first.
Symbol* FindCorrespondingMemberTypeSymLevel(Symbol* typeSymbol, Symbol* listA, Symbol* listB);
// Whether any type along the ancestor chain (the type itself included) is an instance: of form
// Instantiated, or carrying type arguments.
int IsInstantiatedAncestor(const TypeRecord* type);
// A member named on a value of a type parameter: looked up in the parameter's constraint types,
// and, when none has it and the parameter has the class constraint, in System's TObject, which
// then comes back through foundInType (cleared first; may be null).
Symbol* GenericFldLookup(TypeRecord* typeParam, std::uint8_t hash, const char* name, UnitRecord* unit,
                         TypeRecord* contextType, std::uint16_t flags, TypeRecord** foundInType);

// Lets the symbol tables map members through positions, and the expression analyser look members
// up through constraints.
void InstallMemberCorrespondence();
