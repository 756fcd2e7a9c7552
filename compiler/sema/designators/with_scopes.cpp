// The open with scopes as code insight sees them, the names searched in them, and a routine's
// locals named through the routine.

#include "with_scopes.h"

#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_state.h"
#include "generic_routine_calls.h"
#include "helped_types.h"
#include "member_selection.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_table.h"
#include "token_snapshots.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

WithScope* InnermostWithScope() { return static_cast<WithScope*>(withScopeList); }

std::int32_t TamblorGetWithScopes(Symbol** out, std::int32_t max) {
    std::int32_t count = 0;
    for (WithScope* w = InnermostWithScope(); w && count < max; w = w->next) out[count++] = w->type->typeSym;
    return count;
}

namespace {

constexpr std::int32_t kMsgWithInstanceMember = ErrId(206);  // E2124
// Members of every visibility the scope's unit allows, helpers included.
constexpr std::uint16_t kWithLookupFlags = 387;

// The type whose members a scope opens: an instance instantiated, a class reference's class.
TypeRecord* WithMemberType(const WithScope* w) {
    TypeRecord* t = w->type;
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    if (t && t->form == kFormClassRef && t->ref.classType) t = HookInstantiate(t->ref.classType);
    return t;
}

Symbol* WithMemberLookup(TypeRecord* t, std::uint8_t hash, const char* name) {
    if (!t) return nullptr;
    UnitRecord* unit = GetTypeUnit(t);
    return ExprObjFldLookupEx(t, hash, name, unit ? unit : symtabState.curUnit, kWithLookupFlags);
}

bool WithIsGenericRoutine(const Symbol* s) {
    switch (s->kind) {
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor: return IsGenericRoutineType(s->type);
        case kSymOverloadSet: return IsOverloadedGenericProcType(const_cast<Symbol*>(s));
        default: return false;
    }
}

// Past the name: a generic method's explicit type arguments, and code insight's turn.
Symbol* WithReadOn(Symbol* s, std::uint8_t context, void* data) {
    Scan();
    if (token.code == tLess && WithIsGenericRoutine(s))
        s = ApplyExplicitTypeArgs(s, WithScopeTypeArgLookup, context, data);
    if (token.code == tTamblorPoint) TamblorExprSymbol(s);
    return s;
}

// A member reached through the class itself: class members and class methods, and constructors,
// which make instances from it.
bool WithIsClassMember(const Symbol* s) { return IsClassMember(s) || s->kind == kSymConstructor; }

// Members whose access changes the scope expression it is given: they get a copy of it.
bool WithNeedsOwnExpression(std::uint8_t kind) {
    switch (kind) {
        case kSymField:
        case kSymClassVar:
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
        case kSymProperty: return true;
        default: return false;
    }
}

}  // namespace

Node* SearchWithScopes(std::uint8_t context, std::uint8_t* foundOutside) {
    for (WithScope* w = InnermostWithScope(); w; w = w->next) {
        Symbol* member = WithMemberLookup(WithMemberType(w), token.hash, token.text);
        if (!member) continue;
        member = WithReadOn(member, context, foundOutside);
        Node* scope = w->designator;
        if (!IsSymbolLeaf(scope) && WithNeedsOwnExpression(member->kind)) scope = CloneExpr(scope, &ExprAllocator);
        // A with over a class name reaches only the class's own members (constructors make
        // instances from it).
        if (IsSymbolLeaf(scope) && NodeSym(scope)->kind == kSymClassVmt && !WithIsClassMember(member))
            Error(kMsgWithInstanceMember, member->name);
        return ApplyDot(scope, member, context);
    }
    Symbol* s = ExprSymLookup(token.hash, token.text, foundOutside);
    if (!s) {
        Scan();
        return ErrorNode();
    }
    s = WithReadOn(s, context, foundOutside);
    return SymNode(s);
}

Symbol* WithScopeTypeArgLookup(void* data, std::uint8_t hash, const char* name) {
    for (WithScope* w = InnermostWithScope(); w; w = w->next)
        if (Symbol* member = WithMemberLookup(WithMemberType(w), hash, name)) return member;
    return ExprTrySymLookup(hash, name, static_cast<std::uint8_t*>(data));
}

Symbol* FindLocal(Symbol* routine) {
    TokenSnapshot* dot = GetToken();
    Scan();
    Symbol* found = nullptr;
    if (token.code == tIdent) {
        UnitRecord* unit = GetUnitOf(routine);
        Symbol* list;
        if (unit && unit->unitSym == routine)
            list = unit->unitSyms;
        else
            list = routine->type && routine->type->form == kFormProcedure ? routine->type->proc.params : nullptr;
        for (Symbol* s = list; s && !found; s = s->next)
            if (s->hash == token.hash && NameCmp(s->name, token.text) == 0) found = s;
    }
    if (found)
        Scan();
    else
        RestoreToken(dot);
    DisposeToken(dot);
    return found;
}
