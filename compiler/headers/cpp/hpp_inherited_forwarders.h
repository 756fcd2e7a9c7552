#pragma once
// The inline forwarders inside a class body: the ancestors' constructors and destructors the
// class does not declare, each passing its arguments on to the immediate ancestor, and the
// ancestors' overloads that the class's own overloads of the same name would hide.

#include <cstdint>
#include <vector>

struct Symbol;
struct TypeRecord;

namespace hpp {

void printDerivedCtors(TypeRecord* type);
void printHoistedOverloads(TypeRecord* type, Symbol* first);
// 1 when the routine was added to the seen list; 0 when the list already holds one C++ would
// take for the same.
int SaveCtor(std::vector<Symbol*>* seen, Symbol* routine);
int HppMatchingParLists(TypeRecord* a, TypeRecord* b);
int HppMatchingParListsLoose(TypeRecord* a, TypeRecord* b);
int HppSameParType(TypeRecord* a, TypeRecord* b, TypeRecord* routineA, TypeRecord* routineB);
// The first member of the method's name in the class's member hash.
Symbol* FindFirstOverload(TypeRecord* type, Symbol* method);
// The forwarder of the ancestor's method; the visibility in force afterwards.
int revectorOverload(TypeRecord* ancestor, Symbol* method, int visibility, bool noDefaults);

// Internal-error numbers (tag "GH").
enum : int { kGhSaveCtorNotRoutine = 9543 };

}  // namespace hpp
