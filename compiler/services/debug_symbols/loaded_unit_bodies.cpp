#include "loaded_unit_bodies.h"

#include "address_queries.h"
#include "debug_symbol_tables.h"
#include "line_iteration.h"
#include "symbol.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

// The size of the body's block in the unit's link records, 0 when it has none.
std::uint32_t BodySize(const UnitRecord* unit) {
    std::uint32_t count = 0;
    const LinkSymbolRecord* records = UnitLinkSymbols(unit, &count);
    for (std::uint32_t i = 0; i < count; ++i)
        if (records[i].symbol == unit->unitSym) return records[i].size;
    return 0;
}

}  // namespace

void PlaceLoadedUnitBodies(DebugSymTab* table) {
    for (UnitRecord* u = table->units.first; u; u = u == table->units.last ? nullptr : u->next) {
        if (!IsLoadedUnitBody(u, u->unitSym) || u->unitSym->value != 0) continue;
        const SectionLinkInfo& itext = u->sectionInfo[kLinkIText];
        const std::uint32_t size = BodySize(u);
        if (size == 0 || itext.size < size) continue;
        u->unitSym->value = itext.address;
    }
}
