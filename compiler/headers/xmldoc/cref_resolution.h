#pragma once
// cref references resolved against the unit being documented: a dotted path as source names a
// declaration (a type's members first when a type declaration is being written, then the unit's
// own symbols, then the units it uses), with a parenthesised list of parameter types choosing
// among overloads.

#include <cstdint>
#include <vector>

#include "cref_scanner.h"

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// The text of a cref value (writable; as it was afterwards but for "|" read as "."). Returns the
// text itself when it already is an identifier ("T:X"), "N:" and the name for a unit, or the
// qualified name of the symbol found (in a static buffer kept until the next reference), with
// *sym set: its identifier is still to be made (OutCRefSym). Null when it does not resolve.
const char* ResolveCRef(char* text, Symbol** sym);

// A unit, or a symbol; both null for nothing.
struct CRefLookup {
    UnitRecord* unit;
    Symbol* sym;
};

Symbol* LookupCRefName(UnitRecord* unit, TypeRecord* type, const char* name);
Symbol* ReallyLookupInUnit(UnitRecord* unit, std::uint8_t hash, const char* name);
CRefLookup ResolveCRefHead(UnitRecord* unit, TypeRecord* type, CRefScanState* scan);
Symbol* LookupCRefMember(CRefLookup from, const char* name);
CRefLookup ResolveCRefPath(UnitRecord* unit, TypeRecord* type, CRefScanState* scan);
Symbol* ResolveCRefSymbol(UnitRecord* unit, TypeRecord* type, CRefScanState* scan);
// The overload of the routine that takes arguments of the listed types; the routine itself when
// it is not overloaded.
Symbol* SelectCRefOverload(Symbol* routine, const std::vector<Symbol*>& types);
