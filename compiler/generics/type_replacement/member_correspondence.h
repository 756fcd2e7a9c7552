#pragma once
// Members of parallel types: an instance's member list runs parallel to its generic definition's,
// so a member of one is mapped to the other by its position, never by name.

#include <cstdint>

struct DefaultParam;
struct Symbol;
struct TypeRecord;
struct UnitRecord;

// The element of listB at the position of member on listA; null when listB ends first.
Symbol* FindCorrespondingMemberSymLevel(Symbol* member, Symbol* listA, Symbol* listB);
// A copy of a routine type's default-parameter pairs for its copied parameter list listB (listA the
// list they name now), each pair's parameter and constant mapped by position. A pair member with no
// counterpart is null, or with keepUnmatched the original symbol.
DefaultParam* CorrespondingDefaultParams(const DefaultParam* pairs, Symbol* listA, Symbol* listB, bool keepUnmatched);
// The counterpart on listB of a type symbol, or of another symbol of its type, on listA: listB's
// element itself for the same symbol; for a symbol of the same type, the type symbol of listB's
// element's type (the element when that type has none). Null when either list ends first.
Symbol* FindCorrespondingMemberTypeSymLevel(Symbol* typeSymbol, Symbol* listA, Symbol* listB);
// The element of typeB's member list at the position of member on typeA's. With importing, member
// may also be the storage of a class or thread variable, the routine of a method or the type
// symbol of a type member, and the answer is typeB's counterpart imported into the current unit.
Symbol* FindCorrespondingMemberSymList(Symbol* member, TypeRecord* typeA, TypeRecord* typeB, int importing);
// The member of typeB, of a type along typeB's ancestors or of a helper for it, that stands where
// member stands along typeA: the two ancestor chains (and the helpers in scope of typeA's unit)
// are walked in step until the member's own type is met.
Symbol* FindCorrespondingMemberSymCore(Symbol* member, TypeRecord* typeA, TypeRecord* typeB);
Symbol* FindCorrespondingMemberSym(Symbol* member, TypeRecord* typeA, TypeRecord* typeB);
// The member of the type's own hierarchy or helpers standing at member's place.
Symbol* ResolveGenericPropertySlot(TypeRecord* type, Symbol* member);
// The member of the generic definition an instance member was made from, found by member number.
Symbol* FindGenericMember(Symbol* member);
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
