// The routine-declaration list of code insight (an implementation header being written): the
// forward declarations still waiting for their body whose kind matches the header, and the
// nested types of the type being qualified.

#include "symbol.h"
#include "symbol_table.h"
#include "tamblor_lists.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// The header's kind as the filter holds it: class method, function, method, constructor,
// destructor.
constexpr std::uint32_t kDeclKindMask = 0x187;
constexpr std::uint32_t kDeclHeaderOfType = 4;

// Null for anything but a type symbol whose completed type has a member scope, so callers may read
// st.members without further checks.
TypeRecord* MemberType(const Symbol* s) {
    if (!s || s->kind != kSymType) return nullptr;
    TypeRecord* t = TamblorCompleted(s->type);
    return t && TamblorHasMemberScope(t) ? t : nullptr;
}

// A namespace symbol leads to its unit through the unit symbol held in value; a zero value, or a
// unit without a scope, gives an empty list.
Symbol* UnitList(const Symbol* s) {
    UnitRecord* unit = nullptr;
    if (s->kind == kSymUnit)
        unit = UnitOfUnitSym(s);
    else if (s->kind == kSymNamespace && s->value)
        unit = UnitOfUnitSym(reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(s->value)));
    return unit && unit->unitScope ? unit->unitScope->symList : nullptr;
}

bool IsMethodKind(std::uint8_t k) { return k == kSymMethod || k == kSymConstructor || k == kSymDestructor; }

}  // namespace

void ValidProcDecls(TamblorListOut* out) {
    const TamblorResult* r = tamblorListRequest;
    if (r->scopeCount < 1) return;
    if (TypeRecord* t = MemberType(r->scopes[0]))
        for (Symbol* m = t->st.members; m; m = m->next)
            if (m->kind == kSymType && !(m->extraFlags2 & kTamblorHiddenMember) && TamblorOfferedName(m))
                TamblorStore(out, m, kMarkValid);
    Symbol* candidates = nullptr;
    TypeRecord* owner = nullptr;
    // The innermost scope with a non-empty list supplies all candidates; an empty list lets the
    // search go on outward. The bound of 20 is the size of the scopes array.
    for (std::int32_t i = 0; i < r->scopeCount && i < 20 && !candidates; ++i) {
        Symbol* s = r->scopes[i];
        if (!s) continue;
        if (s->kind == kSymProc && s->type && s->type->form == kFormProcedure) {
            candidates = s->type->proc.params;
        } else if (s->kind == kSymUnit || s->kind == kSymNamespace) {
            candidates = UnitList(s);
        } else if (TypeRecord* t = MemberType(s)) {
            candidates = t->st.members;
            owner = t;
        }
    }
    std::uint32_t filter = static_cast<std::uint32_t>(r->filter);
    for (Symbol* c = candidates; c; c = c->next) {
        // A method, constructor or destructor member keeps its forward declaration in value, while
        // any other symbol is tested as it stands.
        Symbol* fwd = IsMethodKind(c->kind) ? reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(c->value)) : c;
        if (!fwd || fwd->kind != kSymForwardProc || !fwd->type || fwd->type->form != kFormProcedure) continue;
        // The masked flags must equal the whole filter, not merely overlap it: with filter 4,
        // flags 0x404 mask to 4 and match, but flags 5 stay 5 and are skipped.
        if ((fwd->type->proc.routineFlags & kDeclKindMask) != filter) continue;
        if (filter & kDeclHeaderOfType) {
            // The member symbol is stored here, not the forward declaration behind it.
            if (owner) TamblorStore(out, c, kMarkValid);
        } else {
            TamblorStore(out, fwd, kMarkValid);
        }
    }
}
