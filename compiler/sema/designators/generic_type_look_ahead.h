#pragma once
// Name< in an expression may open type arguments or be a comparison, and A.B.C<T>.D may name a
// type nested in generic types. The designator is parsed ahead on the look-ahead scanner, its
// dotted path resolved as it goes; the tokens read are kept only when they name a type.

#include <cstdint>

struct LookAhead;
struct Symbol;
struct TypeList;
struct TypeRecord;

// Looks a name up where the look-ahead starts (data: the caller's); null when none is found.
using TypeArgNameLookup = Symbol* (*)(void* data, std::uint8_t hash, const char* name);

// What a dotted designator read ahead resolved to.
enum : std::uint8_t {
    kGenericDesigNothing = 0,     // nothing resolved yet
    kGenericDesigUnresolved = 1,  // unresolvable
    kGenericDesigScope = 2,       // a namespace or unit symbol
    kGenericDesigType = 3,        // a type symbol and its type
    kGenericDesigInstance = 4,    // the generic type's symbol and the instance over the arguments
};

struct GenericDesignatorState {
    std::uint8_t kind;
    Symbol* symbol;
    TypeRecord* type;
};

// At an identifier followed by "<" or ".": 1 when a type (or an instance) is named; the
// look-ahead is then kept up to the type's last token (the caller scans past it) and the type
// arguments read are checked against their constraints. 0 otherwise, nothing consumed.
int ExprLookAheadGenericType(TypeArgNameLookup lookup, void* data, GenericDesignatorState* state);
// The symbol the state stands for: a namespace, unit or type symbol, or the symbol of the
// instance's concrete type (instantiated here); null for nothing resolved.
Symbol* GenericDesignatorSymbol(const GenericDesignatorState* state);

// At the "<" after a generic routine's name: the type arguments up to the matching ">", which
// stays current for the caller to scan past, and their count; null with nothing consumed when no
// well-formed list of types follows.
TypeList* ExprLookAheadTypeArgs(TypeArgNameLookup lookup, void* data, std::int32_t* count);

// A method resolution clause's heading (the caller's look-ahead stands on the interface's name):
// scans once and reads one type-argument list, names looked up alone. Non-zero when the list was
// well formed; the caller accepts or refuses what was read.
int LookAheadTypeArgsForMethodResolution(LookAhead* la);
Symbol* MethodResolutionSymLookupCallback(void* data, std::uint8_t hash, const char* name);

// Installs the look-ahead at identifiers and at explicit type arguments of routine calls, and
// the containment test the symbol tables ask without a unit zone.
void InstallGenericTypeLookAhead();

// Internal-error numbers (tag "E").
enum : int {
    kEGenericDesignatorKind = 1375,
};
