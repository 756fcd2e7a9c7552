// Distinct type copies and the checks for copies of copies.

#include "type_copies.h"

#include <cstring>

#include "memory.h"
#include "symbol_table.h"
#include "type_records.h"
#include "diagnostics.h"
#include "unit.h"
#include "unit_symbols.h"

TypeRecord* NewTypeCopyTypeRecord(const TypeRecord* source) {
    TypeRecord* copy = NewGenericRecord();
    InitTypeCopyTypeRecord(copy, source);
    return copy;
}

void InitTypeCopyTypeRecord(TypeRecord* copy, const TypeRecord* source) {
    std::memcpy(static_cast<void*>(copy), source, static_cast<std::size_t>(typeSizeOfForm[source->form]));
    UnitRecord* unit = symtabState.curUnit;
    switch (copy->form) {
        case kFormEnum: copy->ord.declUnit = unit; break;
        case kFormPointer: copy->ptr.declUnit = unit; break;
        case kFormDynArray: copy->dyn.declUnit = unit; break;
        case kFormProcedure: copy->proc.declUnit = unit; break;
        case kFormInstantiated: copy->inst.instUnit = unit; break;
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: copy->st.declUnit = unit; break;
        default: break;
    }
    copy->outerType = nullptr;
}

void AddTypeCopy(Symbol* baseTypeSymbol, TypeRecord* copy) {
    Symbol* unitSym = nullptr;
    for (Symbol* u = symtabState.curUnit ? symtabState.curUnit->unitSyms : nullptr; u; u = u->next) {
        if (u->level != baseTypeSymbol->level) continue;
        if (u->level == -128 && !InImportList(baseTypeSymbol, u)) continue;
        unitSym = u;
        break;
    }
    if (!unitSym) InternalError("SY", kSyTypeCopyNoUnit);
    std::size_t len = std::strlen(baseTypeSymbol->name);
    auto* e = static_cast<Symbol*>(HZAllocAlignedZ(unitZone, kSymFixedSize + static_cast<std::int32_t>(len) + 1));
    std::memcpy(e->name, baseTypeSymbol->name, len + 1);
    e->kind = kSymType;
    e->flags = kSymFlagValueValid;
    e->hash = baseTypeSymbol->hash;
    e->level = baseTypeSymbol->level;
    e->slot = baseTypeSymbol->slot;
    e->memberNo = baseTypeSymbol->memberNo;
    // The copy's own type symbol takes this version when the unit's versions are computed.
    e->version = baseTypeSymbol->version;
    e->type = copy;
    e->next = ImportListOf(unitSym);
    ImportListOf(unitSym) = e;
    e->hashNext = symtabState.typeCopies;
    symtabState.typeCopies = e;
}

void CheckForCopyOfCopy(Symbol* typeSymbol, TypeRecord* copy) {
    for (Symbol* e = symtabState.typeCopies; e; e = e->hashNext) {
        if (e->type == typeSymbol->type) {
            AddTypeCopy(e, copy);
            return;
        }
    }
}

int IsTypeCopy(const TypeRecord* type) {
    for (Symbol* e = symtabState.typeCopies; e; e = e->hashNext)
        if (e->type == type) return 1;
    return 0;
}
