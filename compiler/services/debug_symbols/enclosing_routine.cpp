// The enclosing routine of a nested one.

#include "enclosing_routine.h"

#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

bool IsOuterRoutineKind(std::uint8_t kind) {
    return (kind >= kSymProc && kind <= kSymExternalProc) || (kind >= kSymMethod && kind <= kSymDestructor);
}

}  // namespace

namespace {

bool IsRoutineWithScope(const Symbol* s) {
    return IsOuterRoutineKind(s->kind) && s->type && s->type->form == kFormProcedure;
}

// The routine of the list (or of the scopes its routines hold, down to the routine's level) whose
// own scope holds the routine.
Symbol* RoutineHolding(Symbol* list, const Symbol* routine) {
    for (Symbol* s = list; s; s = s->next) {
        if (!IsRoutineWithScope(s) || s == routine || s->level >= routine->level) continue;
        for (const Symbol* own = s->type->proc.params; own; own = own->next)
            if (own == routine) return s;
        if (s->level + 1 < routine->level)
            if (Symbol* deeper = RoutineHolding(s->type->proc.params, routine)) return deeper;
    }
    return nullptr;
}

}  // namespace

Symbol* FindOuterProc(Symbol* routine) {
    if (routine->level <= 0) return nullptr;
    for (Symbol* sym = routine->next; sym; sym = sym->next)
        if (IsOuterRoutineKind(sym->kind) && sym->level < routine->level) return sym;
    // A unit read from its file keeps a nested routine in its enclosing routine's own scope, after
    // that routine's parameters and locals: the chain ends there without a shallower routine.
    const UnitRecord* unit =
        routine->type && routine->type->form == kFormProcedure ? routine->type->proc.declUnit : nullptr;
    return unit && unit->unitScope ? RoutineHolding(unit->unitScope->symList, routine) : nullptr;
}
