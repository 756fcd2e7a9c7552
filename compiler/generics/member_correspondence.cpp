// Position walks over parallel member lists and the instance test along ancestor chains.

#include "member_correspondence.h"

#include "expression_hooks.h"
#include "generic_constraints.h"
#include "lookup_services.h"
#include "members.h"
#include "name_hash.h"
#include "symbol.h"
#include "system_imports.h"
#include "type_records.h"

// Maps members between parallel lists by stepping through both at once, and looks names up through
// constraints and ancestors. The position walks compare symbol or type identity, so both lists
// must keep the same order. InstallMemberCorrespondence hooks the member walk and the constraint
// lookup into the service tables, through which other code reaches them.
Symbol* FindCorrespondingMemberSymLevel(Symbol* member, Symbol* listA, Symbol* listB) {
    for (Symbol *a = listA, *b = listB; a && b; a = a->next, b = b->next)
        if (a == member) return b;
    return nullptr;
}

Symbol* FindCorrespondingMemberTypeSymLevel(Symbol* typeSymbol, Symbol* listA, Symbol* listB) {
    for (Symbol *a = listA, *b = listB; a && b; a = a->next, b = b->next) {
        // Other kinds are skipped, but both lists still advance, which keeps the positions paired.
        if (a->kind != kSymType) continue;
        if (a == typeSymbol) return b;
        if (a->type && a->type == typeSymbol->type) return b->type && b->type->typeSym ? b->type->typeSym : b;
    }
    return nullptr;
}

int IsInstantiatedAncestor(const TypeRecord* type) {
    for (const TypeRecord* t = type; t;) {
        // The table test comes first because type arguments are read only for forms that can carry
        // them.
        if (t->form == kFormInstantiated || (possibleGenericType[t->form] && t->gen.typeArgs)) return 1;
        // Only structured forms have an ancestor to follow.
        if (!(typeDesc[t->form] & kTdStructured)) return 0;
        t = t->st.ancestor;
    }
    return 0;
}

Symbol* GenericFldLookup(TypeRecord* typeParam, std::uint8_t hash, const char* name, UnitRecord* unit,
                         TypeRecord* contextType, std::uint16_t flags, TypeRecord** foundInType) {
    if (foundInType) *foundInType = nullptr;
    TypeRecord* inConstraint = nullptr;
    if (Symbol* s = ObjListFldLookup(typeParam->param.constraints, hash, name, unit, contextType, flags, &inConstraint))
        return s;
    if (!(typeParam->param.flags & kConstraintClass)) return nullptr;
    Symbol* tobjectSym = ImportFromSystem(HashName("TObject"), "TObject");
    TypeRecord* tobject = tobjectSym ? tobjectSym->type : nullptr;
    if (!tobject) return nullptr;
    Symbol* s = ObjFldLookupEx2(tobject, hash, name, unit, contextType, flags);
    // foundInType is set only for a TObject hit; a member found in a constraint leaves it null.
    if (s && foundInType) *foundInType = tobject;
    return s;
}

void InstallMemberCorrespondence() {
    lookupServices.findCorrespondingMemberSymLevel = FindCorrespondingMemberSymLevel;
    expressionHooks.genericFldLookup = GenericFldLookup;
}
