// Collecting a symbol's references for the IDE.

#include "browser_references.h"

#include "browser_containing_unit.h"
#include "browser_import_entries.h"
#include "browser_tables.h"
#include "source_positions.h"
#include "symbol.h"
#include "trapped_call.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

// The entry of the unit's import list that stands for sym: under the uses entry naming sym's unit,
// the import copied from sym (for kinds that keep no link to their symbol, the import of its kind
// and name).
Symbol* RefsImportEntryIn(const UnitRecord* unit, const Symbol* homeUnitSym, const Symbol* sym) {
    for (Symbol* e = unit->unitSyms; e; e = e->next) {
        if (!NamedAs(e, homeUnitSym->hash, homeUnitSym->name)) continue;
        for (Symbol* r = ImportListOf(e); r; r = r->next) {
            if (r->kind >= kSymKindCount) continue;
            if (impSymDesc[r->kind] & 0x01) {
                if (reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(r->value)) == sym) return r;
            } else if (r->kind == sym->kind && NamedAs(r, sym->hash, sym->name)) {
                return r;
            }
        }
        return nullptr;
    }
    return nullptr;
}

void RefsAddPositions(UnitRecord* unit, const Symbol* target, CodePos* out, std::int32_t* count) {
    for (const ReferenceRecord* r = FirstReference(unit); r; r = NextReference(unit, r)) {
        if (!ReferenceMatches(r, target)) continue;
        for (std::uint32_t i = 0; i < r->count; ++i) {
            if (out) out[*count] = Unit2SourcePos(unit, ReferencePosition(r, i));
            ++*count;
        }
    }
}

}  // namespace

extern "C" std::int32_t QX_HOSTCALL BrowserGetReferences(Symbol* sym, CodePos* out) {
    if (!sym) return 0;
    std::int32_t count = 0;
    RunTrapped([&] {
        Symbol* target = SymbolBehindImport(sym);
        UnitRecord* home = HomeUnitOfSymbol(target);
        RefsAddPositions(home, target, out, &count);
        if (!(target->flags & kSymFlagInterface) || !home->unitSym) return;
        for (UnitRecord* u = unitList; u; u = u->next) {
            if (u == home) continue;
            if (const Symbol* entry = RefsImportEntryIn(u, home->unitSym, target))
                RefsAddPositions(u, entry, out, &count);
        }
    });
    return count;
}
