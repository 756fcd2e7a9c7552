#pragma once
// Interface and dispinterface types: the parser from the token after INTERFACE or DISPINTERFACE
// to the END of the body (forward declarations, the ancestor, the GUID bracket, the methods and
// properties with their directives and dispatch ids).

#include <cstdint>

#include "token_codes.h"

struct Symbol;
struct TypeRecord;

// Interface flags (the interface flag byte).
enum : std::uint8_t {
    kIntfHasGuid = 0x01,
    // Neither an ancestor nor an implemented interface may be of this type.
    kIntfExcluded = 0x04,
    // Made by the type section's type-of form.
    kIntfTypeOf = 0x20,
};

// word: tInterface or tDispInterface (already scanned). fragmentState, when given, receives 0
// for an ordinary declaration, 1 for a fragment continued in a fresh type, 2 for one continued in
// place. typeParams: the generic parameter list or null.
TypeRecord* ParseInterfaceType(Symbol* typeSym, Symbol* alias, TokenCode word, int* fragmentState, Symbol* typeParams);

// Installs ParseInterfaceType as the parser of interfaces in type sections and of those written
// in place.
void InstallInterfaceTypeParsers();
