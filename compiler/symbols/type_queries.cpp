// Queries on enumerations, constructors, type initialisers, array-of-const parameters and
// method-reference types.

#include "type_queries.h"

#include "attributes.h"
#include "diagnostics.h"
#include "lookup_services.h"
#include "members.h"
#include "name_hash.h"
#include "standard_names.h"
#include "symbol_table.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit.h"

namespace {

TypeRecord* RootEnum(TypeRecord* t) {
    while (t && t->form == kFormEnum && t->ord.baseType && t->ord.baseType != t) t = t->ord.baseType;
    return t;
}

bool Named(const Symbol* s, std::uint8_t hash, const char* name) {
    return s->hash == hash && NameCmp(s->name, name) == 0;
}

// Declared in the unit being compiled while no generic context is active.
bool InGenericContext() {
    Scope* scope = symtabState.curScope;
    return (scope && (scope->genericType || scope->inGeneric)) || symtabState.instantiating;
}

TypeRecord* InvokeType(TypeRecord* type, TypeReplaceList** list) {
    if (type->form != kFormInterface || type->st.ancestor) {
        std::uint8_t hash = HashName(stdNameList[kStdNameInvoke]);
        Symbol* invoke = ObjFldLookupExG(type, hash, stdNameList[kStdNameInvoke], symtabState.curUnit, list, 131);
        if (!invoke) return nullptr;
        return ReplaceListEmpty(*list) ? invoke->type : ApplyReplace(list, invoke->type);
    }
    return type->st.members ? type->st.members->type : nullptr;
}

}  // namespace

Symbol* FindEnumConst(TypeRecord* enumType, std::int64_t value) {
    TypeRecord* root = RootEnum(enumType);
    if (!root || root->form != kFormEnum) return nullptr;
    for (Symbol* s = root->ord.firstLiteral; s && s->kind == kSymConst && s->type == root; s = s->next)
        if (static_cast<std::int64_t>(s->value) == value) return s;
    return nullptr;
}

Symbol* FindEnumLiteral(TypeRecord* enumType, std::uint8_t hash, const char* name) {
    TypeRecord* root = enumType->typeSym && enumType->typeSym->type ? enumType->typeSym->type : enumType;
    for (Symbol* s = enumType->ord.firstLiteral; s; s = s->next) {
        if (s->kind != kSymConst || (s->type != enumType && s->type != root)) return nullptr;
        if (Named(s, hash, name)) return s;
    }
    return nullptr;
}

Symbol* FindEnumElement(Symbol* firstLiteral, std::uint8_t hash, const char* name) {
    // The last literal is the one being declared; it is not yet usable in its own value.
    for (Symbol* s = firstLiteral; s && s->next; s = s->next)
        if (Named(s, hash, name)) return s;
    return nullptr;
}

Symbol* FindPublicParameterlessConstructor(TypeRecord* type, TypeReplaceList** replaceList) {
    TypeReplaceList* work = nullptr;
    if (replaceList && !ReplaceListEmpty(*replaceList))
        work = typeCheckServices.cloneTypeReplaceList ? typeCheckServices.cloneTypeReplaceList(*replaceList)
                                                      : *replaceList;
    const char* create = stdNameList[kStdNameCreate];
    std::uint8_t hash = HashName(create);
    for (TypeRecord* t = type; t;) {
        if (t->form == kFormInstantiated) {
            if (t != type && !InGenericContext()) InternalError("SY", kSyCtorSearchInstance);
            if (lookupServices.enterGenInstToTypeReplaceList) lookupServices.enterGenInstToTypeReplaceList(&work, t);
            t = t->gen.genericType;
            if (!t) break;
        }
        if (!IsStructuredType(t)) break;
        for (Symbol* m = t->st.members; m; m = m->next) {
            if (m->kind != kSymConstructor || !m->type || m->type->form != kFormProcedure) continue;
            if ((m->type->proc.routineFlags & kRoutineClassMethod) || m->type->proc.paramCount != 0) continue;
            if (!Named(m, hash, create)) continue;
            // A parameterless Create that is not public hides the ancestors' ones.
            if ((m->memberFlags & 0x0F) != kVisPublic) return nullptr;
            if (replaceList) *replaceList = work;
            return m;
        }
        t = t->st.ancestor;
    }
    return nullptr;
}

Symbol* FindContainerSym(Symbol* sym) {
    auto qualifies = [](const TypeRecord* t) {
        return t && IsStructuredType(t) && (t->st.typeFlags & kTypeHasInitializers);
    };
    TypeRecord* owner = nullptr;
    TypeRecord* t = sym->type;
    if (qualifies(t)) {
        owner = t;
    } else if (sym->kind >= kSymProc && sym->kind <= kSymDestructor && t && t->form == kFormProcedure &&
               qualifies(t->outerType)) {
        owner = t->outerType;
    } else if ((sym->kind == kSymClassVarStorage || sym->kind == kSymThreadVar) && sym->attributes) {
        TypeRecord* c = GetContainerType(sym);
        if (c && c->typeSym && qualifies(c)) owner = c;
    } else if (sym->kind == kSymClassVmt && t && t->form == kFormClassRef && qualifies(t->ref.classType)) {
        owner = t->ref.classType;
    }
    return owner ? owner->typeSym : nullptr;
}

Symbol* FindTypeInitializer(Symbol* sym, std::uint32_t which) {
    Symbol* ownerSym = FindContainerSym(sym);
    if (!ownerSym || !ownerSym->type) return nullptr;
    for (Symbol* m = ownerSym->type->st.members; m; m = m->next) {
        if (m->kind != kSymMethod || !m->type || m->type->form != kFormProcedure) continue;
        std::uint32_t f = m->type->proc.routineFlags;
        if ((f & which) && (f & kRoutineClassMethod)) return m;
    }
    return nullptr;
}

Symbol* FindTypeInitVariable(Symbol* sym) {
    Symbol* ownerSym = FindContainerSym(sym);
    if (!ownerSym || !ownerSym->type) return nullptr;
    const char* name = stdNameList[kStdNameClassInitFlag];
    Symbol* m = ObjFldLookup(ownerSym->type, HashName(name), name, symtabState.curUnit);
    return m && m->kind == kSymClassVar ? m : nullptr;
}

bool IsTVarRecSym(Symbol* sym) {
    if (!sym) return false;
    if (sym->level < 0 && sym->value) sym = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sym->value));
    const char* name = stdNameList[kStdNameTVarRec];
    if (sym->kind != kSymType || !Named(sym, HashName(name), name) || !sym->type) return false;
    UnitRecord* unit = TypeDeclUnit(sym->type);
    return unit && NameCmp(unit->name, stdNameList[0]) == 0;
}

bool IsArrayOfConstParam(Symbol* sym) {
    if (!sym || (sym->kind != kSymValParam && sym->kind != kSymVarParam)) return false;
    TypeRecord* t = sym->type;
    if (!t || t->size >= 0 || t->form != kFormArray || !t->arr.elementType) return false;
    return IsTVarRecSym(t->arr.elementType->typeSym);
}

TypeRecord* GetMethRefProcType(TypeRecord* type) {
    TypeReplaceList* list = nullptr;
    TypeRecord* r = InvokeType(type, &list);
    if (!r) InternalError("SY", kSyNoInvoke);
    return r;
}

std::uint32_t GetMethRefProcFlags(TypeRecord* type) {
    if (type->form == kFormInstantiated && type->gen.genericType) type = type->gen.genericType;
    TypeReplaceList* list = nullptr;
    TypeRecord* r = InvokeType(type, &list);
    if (!r || r->form != kFormProcedure) InternalError("SY", kSyNoInvokeFlags);
    return r->proc.routineFlags;
}
