// The tables a body's nodes resolve through, filled before the first node: the type slots from the
// body's type table, the imported symbol slots, and the test that the units the body needs are
// visible from the unit being compiled.

#include "body_decoder.h"
#include "diagnostics.h"
#include "members.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"
#include "generic_routine_instances.h"
#include "instantiation_entry_points.h"
#include "memory.h"

namespace {

constexpr std::int32_t kDtMsgInlineUnitNotUsed = ErrId(525);  // H2443
constexpr std::uint8_t kDtTypeSymClearedFlags = 0x01 | 0x04;

// The n-th entry (from 0) of the owner routine's parameter list.
Symbol* DTGetSymbolInTable(PortableBody* body, std::uint32_t position, void*) {
    Symbol* owner = body->ownerSym;
    TypeRecord* proc = owner ? owner->type : nullptr;
    if (!proc || proc->form != kFormProcedure) return nullptr;
    Symbol* p = proc->proc.params;
    for (std::uint32_t i = 0; p && i < position; ++i) p = p->next;
    return p;
}

bool DtHasImplementation(std::uint8_t kind) {
    return kind == kSymClassVar || kind == kSymThreadVar || kind == kSymMethod || kind == kSymConstructor ||
           kind == kSymDestructor;
}

bool DtIsStructuredForm(std::uint8_t form) {
    return form == kFormClass || form == kFormInterface || form == kFormRecord || form == kFormObject;
}

UnitGroup* DtGroupOf(PortableBody* body, const Symbol* symbol) {
    for (UnitGroup* g = body->unitGroups; g; g = g->next)
        for (UnitGroupSym* s = g->symbols; s; s = s->next)
            if (s->symbol == symbol) return g;
    return nullptr;
}

// A unit the current one names in its uses lists (a hidden unit symbol does not count).
bool DtIsNamedUnit(UnitRecord* unit) {
    UnitRecord* current = symtabState.curUnit;
    if (unit == current) return true;
    if (!current) return false;
    for (Symbol* u = current->unitSyms; u; u = u->next)
        if (!(u->flags & kSymFlagHidden) && UnitOfUnitSym(u) == unit) return true;
    return false;
}

// The unit itself, or one of its aggregate units, is named.
bool DtIsVisibleUnit(UnitRecord* unit) {
    if (DtIsNamedUnit(unit)) return true;
    for (UnitRecord* a = unit ? UnitFirstAggregate(unit) : nullptr; a; a = UnitNextAggregate(a))
        if (DtIsNamedUnit(a)) return true;
    return false;
}

}  // namespace

void DecodeTypes(DecodeContext* ctx) {
    PortableBody* body = ctx->body;
    ctx->typeSlots[0] = nullptr;
    bool foreign = PBGetDeclUnit(body) != symtabState.curUnit;
    for (std::uint32_t i = 1; i < body->typeCount; ++i) {
        ctx->typeSlots[i] = PBBuildTypeRefType(body, &body->typeRefs[i], DTGetSymbolInTable, nullptr);
        if (foreign && body->typeRefs[i].kind == kTypeRefPlain) DecodeImportType(ctx, &ctx->typeSlots[i]);
    }
}

int DecodeImportedSymbols(DecodeContext* ctx, int asStored) {
    PortableBody* body = ctx->body;
    for (std::uint32_t i = body->localSymCount; i < body->symCount; ++i) {
        const SymRefEntry* e = &body->symRefEntries[i];
        Symbol* s = e->symbol;
        if (!s) InternalError("I", kIDecodeReference);
        if (!asStored) {
            UnitGroup* group = DtGroupOf(body, s);
            if (!group) InternalError("I", kIDecodeUngrouped);
            UnitRecord* from = group->unitSym ? UnitOfUnitSym(group->unitSym) : PBGetDeclUnit(body);
            s = PBImportSymbol(ctx->cloneContext, s, from, s->name);
        }
        if (e->fieldNumber != 0) {
            TypeRecord* t = s->type;
            if (t && PBIsGenericInstance(t)) t = InstantiateGenericType(t);
            if (!t || !DtIsStructuredForm(t->form)) InternalError("I", kIDecodeMember);
            if (Symbol* member = FldLookupByFldNum(t, static_cast<std::uint32_t>(e->fieldNumber))) s = member;
        }
        if (e->implementation && DtHasImplementation(s->kind)) {
            // The storage of a class or thread variable, the code of a method.
            auto* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
            if (impl && impl != s) s = PBImportSymbol(ctx->cloneContext, impl, nullptr, impl->name);
        }
        if (e->methodTypeArgCount) {
            TypeList* args = nullptr;
            TypeList** tail = &args;
            for (std::uint32_t k = 0; k < e->methodTypeArgCount; ++k) {
                std::uint32_t index = e->methodTypeArgs ? e->methodTypeArgs[k] : 0;
                if (index >= body->typeCount) InternalError("I", kIDecodeTypeIndex);
                auto* a = static_cast<TypeList*>(UnitAllocZ(sizeof(TypeList)));
                a->type = ctx->typeSlots[index];
                *tail = a;
                tail = &a->next;
            }
            if (Symbol* instance = InstantiateGenericProc(s, args)) s = instance;
        }
        if (s->kind == kSymType) s->flags &= static_cast<std::uint8_t>(~kDtTypeSymClearedFlags);
        ctx->symbolSlots[i] = SymNode(s);
    }
    return 1;
}

int DecodeCheckUnitUsed(DecodeContext* ctx) {
    PortableBody* body = ctx->body;
    UnitRecord* declaring = PBGetDeclUnit(body);
    if (declaring == symtabState.curUnit) return 1;
    for (UnitGroup* g = body->unitGroups; g; g = g->next) {
        UnitRecord* needed = g->unitSym ? UnitOfUnitSym(g->unitSym) : declaring;
        if (DtIsVisibleUnit(needed)) continue;
        Hint(kDtMsgInlineUnitNotUsed, body->ownerSym ? SymFullName(body->ownerSym) : "",
             needed ? DeclaredUnitName(needed) : "");
        return 0;
    }
    return 1;
}
