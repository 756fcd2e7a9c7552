#pragma once
// The passes of the C++ header over a unit's symbols: every reachable type's status reset first,
// then the nested-type names filed, the forward declarations, the type declarations, the
// variables, constants, routines and resource strings, and the forwarders of routines imported
// under an "A" or "W" name.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

namespace hpp {

// The status of every type reachable from the list reset to INX_PENDING.
void InitSymList(Symbol* first);
void InitSymbol(Symbol* sym);
void InitType(TypeRecord* type);
void InitProcSymList(Symbol* first);

void GenSymbols(UnitRecord* unit, Symbol* first);
// One variable, constant, routine or resource string of the unit's interface.
void DeclSymbol(Symbol* sym);
// The UNICODE / else pair of inline forwarders of a routine imported as FooA or FooW.
void DeclLibAlias(UnitRecord* unit, Symbol* routine, Symbol* import);
void printInlineDecl(Symbol* routine, Symbol* target, const char* name);
// 1 when the import name is not a plain C identifier.
int IsMangled(const Symbol* import);
// 1 when the routine is imported from the memory manager's library "ostrelmm.dll".
int IsFromRTL(const Symbol* routine);

// Internal-error numbers (tag "GH").
enum : int {
    kGhInitNoSymbol = 13335,
    kGhInitNoResultType = 13344,
    kGhInitForm = 13464,
};

}  // namespace hpp
