// The attributes that record, on a unit-level symbol, which helper and which record or class
// fragments its type depended on when it was declared, so that a change to either is seen.

#include "used_type_attributes.h"

#include "attributes.h"
#include "helpers.h"
#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

// The type as this unit refers to it: through the type symbol imported for it.
TypeRecord* AsImported(TypeRecord* type) {
    Symbol* s = ImportTypeSymbol(type);
    return s && s->type ? s->type : type;
}

bool MayBeFragment(const TypeRecord* type) {
    switch (type->form) {
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject: return true;
        default: return false;
    }
}

}  // namespace

void AttachHelperUsedAttr(Symbol* sym, TypeRecord* type) {
    if (!sym || sym->level != 0 || !CanHaveHelper(type)) return;
    TypeRecord* helper = HelperOf(type);
    if (!helper) return;
    auto* attr = static_cast<TypeAttr*>(AttrAlloc(sym, sizeof(TypeAttr), kAttrHelperUsed));
    attr->type = AsImported(helper);
}

void AttachFragmentUsedAttr(Symbol* sym, TypeRecord* type) {
    if (!sym || sym->level != 0 || !type || !MayBeFragment(type)) return;
    if (!(type->st.typeFlags & kTypeIsFragment)) return;
    auto* attr = static_cast<TypeListAttr*>(AttrAlloc(sym, sizeof(TypeListAttr), kAttrFragmentsUsed));
    TypeCell** tail = &attr->list;
    for (TypeRecord* t = type; t; t = t->st.nextFragment) {
        auto* cell = static_cast<TypeCell*>(UnitAllocZ(sizeof(TypeCell)));
        cell->type = AsImported(t);
        *tail = cell;
        tail = &cell->next;
    }
}
