#pragma once
// Var and threadvar sections: the variables of each declaration entered in the current scope,
// hidden from their own type, initialised variables made typed constants and absolute
// variables placed over the variable they name.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// What a variable section needs of the expression parser and of initialised data. While one
// is null, the section parses what follows as a constant expression and drops it.
struct VariableSectionServices {
    // Writes the value after "=" into the typed constant sym, with genericOwner the owner of
    // the current scope.
    void (*initialize)(Symbol* sym, TypeRecord* type, Symbol* genericOwner);
    // Parses the expression after absolute and returns the symbol it overlays: the variable,
    // parameter, typed constant or absolute variable named, the base of a member at offset 0;
    // null for anything else.
    Symbol* (*absoluteTarget)();
};
extern VariableSectionServices variableSectionServices;

// kind 0 (var) or 5 (threadvar); called at the first token after the word, returns at the
// first token that does not start a declaration.
void VarSection(std::uint8_t kind);
