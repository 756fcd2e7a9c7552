#pragma once
// The scopes of the with statements open at the parse point, innermost first: identifiers are
// searched in them before the ordinary lookup, and code insight lists their types; and a
// routine's local named through the routine's name.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

struct WithScope {
    WithScope* next;  // the enclosing with scope, or null
    TypeRecord* type;
    Node* designator;         // through which the members are reached
    Symbol* temp;             // the temporary holding the with expression, or null
    std::int32_t debugScope;  // the index of its record in the debug scope table
};

// The innermost open scope (withScopeList), or null.
WithScope* InnermostWithScope();

// Writes the type symbols of the open scopes' types, innermost first, at most max of them;
// returns the number written. Code insight asks with room for 20.
std::int32_t TamblorGetWithScopes(Symbol** out, std::int32_t max);

// At an identifier: the member of the innermost open scope that has it applied to the scope's
// expression (ApplyDot), else the symbol of the ordinary lookup as a leaf (foundOutside as that
// lookup gives it). Explicit type arguments of a generic method are read; the scanner stands
// after the name (and its type arguments).
Node* SearchWithScopes(std::uint8_t context, std::uint8_t* foundOutside);
// The lookup of a name inside explicit type arguments while with scopes are open: a member of
// a scope's type first, else the ordinary quiet lookup.
Symbol* WithScopeTypeArgLookup(void* data, std::uint8_t hash, const char* name);

// After a routine's name and the dot (the dot current): the routine's local (a parameter or
// local, or for a unit's main block a local of that block) named by the identifier that follows,
// read past. None found: the dot is current again, the identifier unread, and null returned.
Symbol* FindLocal(Symbol* routine);
