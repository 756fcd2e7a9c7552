// Type symbols the browser hands out, each with its unit linked where it may lie in another unit.

#include "browser_type_symbols.h"

#include "browser_inherited_scope.h"
#include "browser_unit_linking.h"
#include "browser_units.h"
#include "memory.h"
#include "symbol.h"
#include "trapped_call.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Finds type symbols for the browser, starting from a symbol or a type record. Lookups that hand
// out a symbol from a possibly different unit run under a trap with null as the fallback, and pass
// the symbol through a step that links its owning unit first. Queries about parameters, interfaces
// and default properties read the record directly, guarded by form tests. The limit of 65536
// parameters also ends the walk on a chain that loops.
constexpr std::int32_t kTypeSymMaxParams = 1 << 16;

// Links the unit whose zone holds the symbol; built-in symbols belong to no unit.
Symbol* TypeSymWithUnitLinked(Symbol* s) {
    HZDesc* zone = s ? GetUnitHZ(s) : nullptr;
    // The general heap is ruled out before the zone's user field is taken as a unit, and the unit
    // check follows before linking.
    if (zone && zone != heapZone) {
        auto* unit = reinterpret_cast<UnitRecord*>(zone->user);
        if (BrowserUnitAccepted(unit)) MakeSureUnitIsLinked(unit);
    }
    return s;
}

bool TypeSymIsRoutine(const Symbol* s) {
    // The kind alone is not enough: proc.resultType may be read only when the type record has the
    // procedure form. The kinds are tested as two ranges, so their order in the enumeration
    // matters.
    return ((s->kind >= kSymProc && s->kind <= kSymExternalProc) ||
            (s->kind >= kSymMethod && s->kind <= kSymDestructor)) &&
           s->type && s->type->form == kFormProcedure;
}

TypeRecord* TypeSymResultTypeOf(const Symbol* s) {
    return s && TypeSymIsRoutine(s) ? s->type->proc.resultType : nullptr;
}

}  // namespace

extern "C" Symbol* QX_HOSTCALL BrowserGetInheritedScope(Symbol* sym) {
    return RunTrappedValue<Symbol*>(nullptr, [&] { return TypeSymWithUnitLinked(InheritedScope(sym)); });
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetImplementedInterfaces(Symbol* typeSym, Symbol** out) {
    const TypeRecord* t = typeSym ? typeSym->type : nullptr;
    // Just the direct ancestor is reported, so one slot in out is enough.
    if (!t || t->form != kFormInterface || !t->st.ancestor || !t->st.ancestor->typeSym) return 0;
    if (out) out[0] = t->st.ancestor->typeSym;
    return 1;
}

extern "C" std::int32_t QX_HOSTCALL BrowserGetClassTypeParams(Symbol* sym, Symbol** out) {
    const TypeRecord* t = sym ? sym->type : nullptr;
    // The form indexes the table, so it is bounded first; gen is read only for forms the table
    // allows.
    if (!t || t->form >= kFormCount || !possibleGenericType[t->form]) return 0;
    std::int32_t count = 0;
    for (Symbol* p = t->gen.typeParams; p && count < kTypeSymMaxParams; p = p->next) {
        if (out) out[count] = p;
        ++count;
    }
    return count;
}

extern "C" Symbol* QX_HOSTCALL BrowserGetGenInstTypeSymbol(TypeRecord* type) {
    if (!type || type->form != kFormInstantiated) return nullptr;
    return RunTrappedValue<Symbol*>(nullptr, [&]() -> Symbol* {
        const TypeRecord* target = BrowserResolvedType(type);
        return TypeSymWithUnitLinked(target ? target->typeSym : nullptr);
    });
}

extern "C" Symbol* QX_HOSTCALL BrowserGetTypeSymbol(Symbol* sym) {
    // The namespace test precedes any use of the type field, which holds no type for that kind.
    if (!sym || sym->kind == kSymNamespace || !sym->type || sym->type == errorType) return nullptr;
    return RunTrappedValue<Symbol*>(nullptr, [&] { return TypeSymWithUnitLinked(sym->type->typeSym); });
}

extern "C" Symbol* QX_HOSTCALL BrowserGetResultType(Symbol* sym) {
    return RunTrappedValue<Symbol*>(nullptr, [&]() -> Symbol* {
        TypeRecord* result = TypeSymResultTypeOf(sym);
        return result ? result->typeSym : nullptr;
    });
}

extern "C" TypeRecord* QX_HOSTCALL BrowserGetResultTypeType(Symbol* sym) {
    return RunTrappedValue<TypeRecord*>(nullptr, [&] { return TypeSymResultTypeOf(sym); });
}

extern "C" Symbol* QX_HOSTCALL BrowserGetDefaultProperty(Symbol* typeSym) {
    const TypeRecord* t = typeSym ? typeSym->type : nullptr;
    if (t && t->form == kFormClassRef) t = t->ref.classType;
    // Tested after the class reference step, since classType may be null as well.
    if (!t) return nullptr;
    switch (t->form) {
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormHelper: return t->st.defaultProp;
        default: return nullptr;
    }
}
