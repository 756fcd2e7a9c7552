#pragma once
// Documentation identifiers: a prefix telling what a symbol is ("T:", "M:", ...), its qualified
// name (home unit, container type, name) and, for routines, its parameter types.

#include <cstdint>
#include <string>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// Prefix, path and for routines the parameter list.
void OutCRefSym(std::string& out, Symbol* sym, const char* path);
// "(" types "," ... ")" of the parameters a caller passes, nothing when there are none.
void OutParameterList(std::string& out, Symbol* routine);
// The parameter's type, "@" after it for a var or out parameter.
void OutParameter(std::string& out, Symbol* param);
void OutType(std::string& out, TypeRecord* type);

using PathAppend = void (*)(void* sink, const char* piece);
// The qualified name of a symbol, piece by piece.
void CollectSymbolPath(Symbol* sym, void* sink, PathAppend append);
void OutQualifiedSymbol(std::string& out, Symbol* sym);
// Writes "." for a leading "." and skips the unit prefix in braces of an instance name; returns
// the rest of the name.
const char* SkipSymbolPrefix(const char* name, void* sink, PathAppend append);

// The unit that declares the symbol (an import entry stands for the symbol it imports, or names
// the unit it comes from): null when
// the symbol lies in no memory zone, internal error "BR" when its zone is the general heap's or
// is not a unit's.
UnitRecord* FindHomeUnit(Symbol* sym);
// A unit's name as the documentation writes it.
const char* DocUnitName(const UnitRecord* unit);

// Copies src to dst: the position of the copied NUL, or null when the copy reached end (cut and
// terminated there); null for a null dst.
char* StrAppend(char* dst, const char* src, const char* end);
