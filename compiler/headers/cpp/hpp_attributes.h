#pragma once
// The attributes a declaration of the header carries after its name: the alignment the source
// asked for and the deprecation of the symbol with its message as a C++ literal.

#include <cstdint>

struct StrBuf;
struct Symbol;

namespace hpp {

// " _ALIGN_ATTRIBUTE(n)" for a symbol with an Align attribute above 0; nothing otherwise.
void AppendAlignedAttr(StrBuf* sb, Symbol* sym);
void printAlignedAttr(Symbol* sym);
// "_ALIGNAS(n) " and " _ALIGNAS(n)" in the caller's 256 bytes, or an empty text.
const char* GetAlignAsOfSym(char* text, Symbol* sym);
const char* GetAlignAsOfSymSuffix(char* text, Symbol* sym);
// The deprecation of the symbol (members of an enumeration take their own macros); nothing for a
// symbol that is not deprecated or whose message only points at a helper.
void AppendDeprecatedAttr(StrBuf* sb, Symbol* sym, bool enumerator);
void printDeprecatedAttr(Symbol* sym, bool enumerator);

}  // namespace hpp
