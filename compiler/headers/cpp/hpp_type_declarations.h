#pragma once
// Declarations of one type or one typed name: the per-form writers of a declaration (the full
// definition of the type, or a use of it by name), the per-form writers that declare a type
// symbol of the unit exactly once, and the aliases.

#include <cstdint>

struct Symbol;
struct TypeRecord;

namespace hpp {

// prefix, then sym declared with the type; mode INX_PENDING writes the full definition, the other
// statuses a use of the type by name.
void PrintDecl(const char* prefix, TypeRecord* type, std::uint32_t mode, Symbol* sym);
// The type symbol's declaration, once per header.
void PrintTypedef(Symbol* typeSym);
// 1 when the symbol gets no declaration of its own.
int SkipPrintTypedef(Symbol* typeSym);
// A typedef (or a using-declaration) of the alias.
void PrintAliasType(const char* prefix, Symbol* alias);

// The writers of the declaration table that other parts call directly.
void printEnum(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode);
void printSet(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode);
void printRecord(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode);
// Every value is 0 or a power of two; some value is negative.
bool isEnumOfFlags(TypeRecord* type);
bool isEnumNegative(TypeRecord* type);
// The constant is not one of its enumeration's own literals.
bool IsEnumAlias(Symbol* constant);

// Fills the header's declaration writers.
void InstallHppDeclarationWriters();

// Internal-error numbers (tag "GH").
enum : int {
    kGhBasicMode = 9321,
    kGhDeclForm = 12110,
    kGhTypedefForm = 12845,
    kGhRecordMode = 11449,
    kGhSetWithoutSymbol = 11499,
    kGhSetMode = 11510,
    kGhEnumWithoutSymbol = 11621,
    kGhEnumMode = 11622,
    kGhClassRefWithoutSymbol = 11937,
    kGhTypeParamWithoutSymbol = 11985,
    kGhSetAlias = 12241,
    kGhObjectAlias = 12260,
    kGhStringAlias = 12591,
    kGhLStringAlias = 12623,
    kGhClassRefAlias = 12648,
};

}  // namespace hpp
