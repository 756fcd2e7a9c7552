// The generic routines of routine instances read from a unit's image.

#include "instantiated_method_origins.h"

#include <cstdint>
#include <vector>

#include "generic_instance_registry.h"

#include "attributes.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

bool IsInstanceRoutineKind(std::uint8_t kind) {
    return kind == kSymProc || kind == kSymExternalProc || kind == kSymStdProc || kind == kSymStringPool;
}

// Gives the instance's routine type its generic routine's type; false while that routine, or its
// type, is not there yet (its unit's entry is not linked).
bool SetInstantiatedMethodOrigin(Symbol* routine) {
    Symbol* generic = GetOrgGenericMethod(routine);
    TypeRecord* type = generic ? generic->type : nullptr;
    if (!type || type->form != kFormProcedure) return false;
    routine->type->gen.genericType = type;
    return true;
}

}  // namespace

void RestoreInstantiatedMethods(UnitRecord* unit) {
    if (!unit || !unit->unitScope) return;
    std::vector<Symbol*>& pending = GenInstRegistryOf(unit)->originsPending;
    pending.clear();
    for (Symbol* s = unit->unitScope->symList; s; s = s->next) {
        if (!IsInstanceRoutineKind(s->kind) || !s->type || s->type->form != kFormProcedure || !s->type->gen.typeArgs)
            continue;
        if (!SetInstantiatedMethodOrigin(s)) pending.push_back(s);
    }
}

void FixInstantiatedProcList(UnitRecord* unit) {
    if (!unit) return;
    std::vector<Symbol*>& pending = GenInstRegistryOf(unit)->originsPending;
    std::vector<Symbol*> still;
    for (Symbol* s : pending)
        if (!SetInstantiatedMethodOrigin(s)) still.push_back(s);
    pending.swap(still);
}
