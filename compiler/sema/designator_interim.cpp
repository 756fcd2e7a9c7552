// Member selection and with-scope lookups in their first, narrow form: fields only, no scopes.

#include <cstring>

#include "diagnostics.h"
#include "expression_state.h"
#include "field_access.h"
#include "helped_types.h"
#include "member_selection.h"
#include "scanner.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "with_scopes.h"

namespace {
// Builds a field access node from an instance and a field symbol, and resolves the current
// identifier by ordinary symbol lookup. A member that is not a field, or a null instance, raises
// an internal error.
constexpr int kEInterimMemberKind = 1375;
}

Node* ApplyDot(Node* instance, Symbol* member, std::uint8_t) {
    if (member->kind != kSymField || !instance) InternalError("E", kEInterimMemberKind);
    return AccessField(&defExprCallBack, member->type, instance, member);
}

Node* SearchWithScopes(std::uint8_t, std::uint8_t* foundOutside) {
    // Text and hash are saved first because Scan replaces the current token before the lookup
    // runs.
    char name[kTokenTextSize];
    std::memcpy(name, token.text, sizeof name);
    std::uint8_t hash = token.hash;
    Scan();
    return SymNode(ExprSymLookup(hash, name, foundOutside));
}

Symbol* FindLocal(Symbol*) { return nullptr; }
