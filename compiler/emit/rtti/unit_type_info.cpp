// A unit's own information symbol.

#include "unit_type_info.h"

#include "name_hash.h"
#include "symbol.h"
#include "unit.h"

// Walks the unit's own symbol chain and returns the first match; a null unit or a unit without a
// symbol gives null.
Symbol* GetUnitInfo(const UnitRecord* unit) {
    if (!unit || !unit->unitSym) return nullptr;
    for (Symbol* s = unit->unitSyms; s; s = s->next)
        if (s->name[0] == '.' && NameCmp(s->name + 1, unit->unitSym->name) == 0) return s;
    return nullptr;
}
