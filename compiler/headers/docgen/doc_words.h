#pragma once
// The words the documentation file uses for a symbol's visibility, a routine's flags and the
// simple types, and the internal-error numbers of the file generator (tag "DO", the visibility
// case "do").

#include <cstdio>
#include <string>

struct Symbol;
struct TypeRecord;

enum : int {
    kDoTypeOutsideDeclaration = 20,
    kDoBooleanCode = 21,
    kDoRealKind = 22,
    kDoValueForm = 23,
    kDoEnumValue = 24,
    kDoVisibility = 25,
    kDoAncestorForm = 26,
    kDoRecordValue = 27,
};

// Whether the writer is inside a type's member list: its symbols are members.
extern bool writingMembers;

// "public" (or "external public") for a symbol of the interface part outside any type, else the
// word of the member's visibility code.
const char* GetSymVisibility(const Symbol* sym);
// visibility, for members only.
void XmlAttrAddContainedSymbolVisibility(const Symbol* sym);
// The routine's flag words joined by spaces; empty when none applies.
std::string GetProcFlags(const Symbol* sym);

// The word of a simple type: void, Boolean, characters, Int64, reals, strings, Variant.
const char* SimpleTypeWord(TypeRecord* type);
// The word of an integer type by the standard types its range fits (named is the declaration
// being written); null when none fits.
const char* IntegerTypeWord(TypeRecord* type, const Symbol* named);

// The symbol's name is one the compiler made (it begins with a character up to '@').
bool CompilerMadeName(const char* name);
// The type's own symbol when it has a name a program can write, else null.
Symbol* NamedTypeSym(TypeRecord* type);
