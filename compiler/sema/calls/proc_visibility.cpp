// Whether an overload candidate can be named from the code being compiled.

#include "overload_ranking.h"

#include "helpers.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

// A class reference stands for its class.
TypeRecord* PvClassOf(TypeRecord* t) {
    return t && t->form == kFormClassRef && t->ref.classType ? t->ref.classType : t;
}

bool PvDeclaredHere(const TypeRecord* t) { return t && GetTypeUnit(t) == symtabState.curUnit; }

}  // namespace

// The two type contexts differ: contextType is the type the routine is reached through, while
// symtabState.contextType is the one the code being compiled belongs to. A null parameter accepts
// a method without further checks.
bool VisibleProc(Symbol* routine, bool throughDescendants, TypeRecord* contextType) {
    if (routine->kind <= kSymStdProc) {
        Symbol* r = routine;
        // The value of a standard routine is a number rather than a symbol address, so it must not
        // be followed as a pointer.
        if (r->level < 0 && r->kind != kSymStdProc && r->value)
            r = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(r->value));
        return GetUnitOf(r) == symtabState.curUnit || (r->flags & kSymFlagInterface);
    }
    std::uint8_t visibility = routine->memberFlags & 0x0F;
    if (visibility & 0x01) return true;
    if (!contextType) return true;
    TypeRecord* q = PvClassOf(contextType);
    if (visibility == kVisProtected && PvDeclaredHere(q)) return true;
    TypeRecord* owner =
        routine->type && routine->type->form == kFormProcedure ? PvClassOf(routine->type->outerType) : nullptr;
    if (!owner) return PvDeclaredHere(q);
    // Bit 0x08 withholds the access that sharing a unit with the owner gives; such members must
    // pass the containment tests below.
    if (!(visibility & 0x08) && PvDeclaredHere(owner)) return true;
    TypeRecord* code = symtabState.contextType;
    if (!code) return false;
    if (IsContainedBy(code, owner)) return true;
    bool hasSelf = (routine->type->proc.routineFlags & kProcFlagHasSelf) != 0;
    // Through a descendant, a routine that needs Self is accepted only if the caller passed
    // throughDescendants.
    return visibility == kVisStrictProtected && (!hasSelf || throughDescendants) &&
           GetContainingDescendant(code, owner) != nullptr;
}
