// Position walks over parallel member lists and the instance test along ancestor chains.

#include "member_correspondence.h"

#include "lookup_services.h"
#include "symbol.h"
#include "type_records.h"

Symbol* FindCorrespondingMemberSymLevel(Symbol* member, Symbol* listA, Symbol* listB) {
    for (Symbol *a = listA, *b = listB; a && b; a = a->next, b = b->next)
        if (a == member) return b;
    return nullptr;
}

Symbol* FindCorrespondingMemberTypeSymLevel(Symbol* typeSymbol, Symbol* listA, Symbol* listB) {
    for (Symbol *a = listA, *b = listB; a && b; a = a->next, b = b->next) {
        if (a->kind != kSymType) continue;
        if (a == typeSymbol) return b;
        if (a->type && a->type == typeSymbol->type) return b->type && b->type->typeSym ? b->type->typeSym : b;
    }
    return nullptr;
}

int IsInstantiatedAncestor(const TypeRecord* type) {
    for (const TypeRecord* t = type; t;) {
        if (t->form == kFormInstantiated || (possibleGenericType[t->form] && t->gen.typeArgs)) return 1;
        if (!(typeDesc[t->form] & kTdStructured)) return 0;
        t = t->st.ancestor;
    }
    return 0;
}

void InstallMemberCorrespondence() { lookupServices.findCorrespondingMemberSymLevel = FindCorrespondingMemberSymLevel; }
