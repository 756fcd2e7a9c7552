// Import entries resolved to their origin, and the owner of a symbol.

#include "browser_symbol_owner.h"

#include <cstdint>

#include "attributes.h"
#include "browser_containing_unit.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

constexpr std::int8_t kPlainImportLevel = -128;

bool IsOwnerImportEntry(const Symbol* s) { return (static_cast<std::uint8_t>(s->level) & 0x80) != 0; }

bool IsMemberSymKind(std::uint8_t kind) { return kind >= kSymField && kind <= kSymProperty; }

bool IsListedUnit(const UnitRecord* unit) {
    for (const UnitRecord* u = unitList; u; u = u->next)
        if (u == unit) return true;
    return false;
}

// A uses entry's unit when it is loaded, else null.
UnitRecord* LoadedUnitOf(const Symbol* unitSym) {
    UnitRecord* unit = UnitOfUnitSym(unitSym);
    return unit && IsListedUnit(unit) ? unit : nullptr;
}

Symbol* ResolveThroughUses(Symbol* s, UnitRecord* current) {
    for (Symbol* entry = current->unitSyms; entry; entry = entry->next) {
        if (entry->level != s->level) continue;
        if (s->level == kPlainImportLevel && entry != s && !InImportList(s, entry)) continue;
        UnitRecord* unit = LoadedUnitOf(entry);
        if (!unit) return nullptr;
        const Symbol* named = entry == s && unit->unitSym ? unit->unitSym : s;
        if (Symbol* hit = SymLookupScope(unit->symTab, named->hash, named->name)) return hit;
    }
    return nullptr;
}

}  // namespace

Symbol* ResolveImportEntry(Symbol* s) {
    if (!s || !IsOwnerImportEntry(s)) return s;
    UnitRecord* current = symtabState.curUnit;
    if (current && IsListedUnit(current)) return ResolveThroughUses(s, current);
    if (s->kind == kSymUnit) {
        UnitRecord* unit = LoadedUnitOf(s);
        return unit && unit->unitSym ? unit->unitSym : s;
    }
    if (s->kind < kSymKindCount && (impSymDesc[s->kind] & 0x01) && s->value)
        return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
    return s;
}

Symbol* ResolveNonMemberImport(Symbol* s) {
    if (!s || !IsOwnerImportEntry(s) || IsMemberSymKind(s->kind)) return s;
    Symbol* origin = ResolveImportEntry(s);
    return origin ? origin : s;
}

Symbol* FindOwningType(Symbol* s) {
    if (!s) return nullptr;
    s = ResolveNonMemberImport(s);
    if (s->kind == kSymConst && s->type && s->type->form == kFormEnum && (s->type->ord.enumFlags & 0x01) &&
        s->type->typeSym)
        return s->type->typeSym;
    if (TypeRecord* container = GetContainerType(s); container && container->typeSym) return container->typeSym;
    UnitRecord* home = HomeUnitOfSymbol(s);
    return home->unitSym;
}

TypeRecord* OwningTypeRecord(Symbol* s) {
    Symbol* owner = FindOwningType(s);
    return owner && owner->kind == kSymType ? owner->type : nullptr;
}
