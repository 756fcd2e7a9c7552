#pragma once
// The scopes of the with statements open at the parse point, innermost first: identifiers are
// searched in them before the ordinary lookup, and code insight lists their types.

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

// The identifier at the current token looked up as a member of each open scope, innermost first,
// then by the ordinary lookup; the identifier is consumed. The member's access, or the symbol
// found as a leaf; foundOutside as ExprSymLookup sets it.
Node* SearchWithScopes(std::uint8_t context, std::uint8_t* foundOutside);
// In the evaluator, after "Routine.": the local of the active routine named by the current
// token, or null.
Symbol* FindLocal(Symbol* routine);

// The innermost open scope (withScopeList), or null.
WithScope* InnermostWithScope();

// Writes the type symbols of the open scopes' types, innermost first, at most max of them;
// returns the number written. Code insight asks with room for 20.
std::int32_t TamblorGetWithScopes(Symbol** out, std::int32_t max);
