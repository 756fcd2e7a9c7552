// The enclosing routine of a nested one.

#include "enclosing_routine.h"

#include "symbol.h"

namespace {

bool IsOuterRoutineKind(std::uint8_t kind) {
    return (kind >= kSymProc && kind <= kSymExternalProc) || (kind >= kSymMethod && kind <= kSymDestructor);
}

}  // namespace

Symbol* FindOuterProc(Symbol* routine) {
    if (routine->level <= 0) return nullptr;
    for (Symbol* sym = routine->next; sym; sym = sym->next)
        if (IsOuterRoutineKind(sym->kind) && sym->level < routine->level) return sym;
    return nullptr;
}
