#pragma once
// The declaration writers the header's passes hand each symbol to: forward declarations, type
// declarations, declarations of variables and routines, constants, routine prototypes and their
// parameter names, and the HPPGEN attribute's flag word. Each hook may be null; the comment of
// each says what the header then holds.

#include <cstdint>

struct Symbol;
struct TypeRecord;

struct HppDeclarationWriters {
    // Makes the type nameable at the current position. Null: no forward declaration.
    void (*forwardRefType)(TypeRecord* type);
    // The declaration of a type symbol. Null: no type declaration.
    void (*printTypedef)(Symbol* typeSym);
    // prefix, then the declaration of sym of the type; mode is a declaration status (INX_PENDING
    // writes a full declaration, the others a use by name). Null: the symbol's declaration is left
    // out whole (its prefix and ";" too).
    void (*printDecl)(const char* prefix, TypeRecord* type, std::uint32_t mode, Symbol* sym);
    // A constant's declaration. Null: none.
    void (*printConstDecl)(Symbol* constant);
    // A routine's prototype with the prefix. Null: library aliases are left out.
    void (*printProcedure)(const char* prefix, TypeRecord* type, std::uint32_t mode, Symbol* sym);
    // The names of the parameters from first on, separated by ", "; their number.
    std::int32_t (*printParmNames)(Symbol* first);
    // The flag word of a symbol's HPPGEN attribute. Null: no symbol carries one.
    std::uint32_t (*hppGenFlags)(Symbol* sym);
};
extern HppDeclarationWriters hppDeclarationWriters;
