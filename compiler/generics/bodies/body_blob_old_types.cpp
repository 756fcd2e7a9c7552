// Local slots of bodies stored in layouts 0 and 1, which kept no type index per slot: each slot is
// given the index of the type-table entry that denotes its symbol's type.

#include <cstdint>
#include <vector>

#include "body_blobs.h"
#include "diagnostics.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// The owner routine's parameter at a position from 0.
Symbol* OwnerParam(PortableBody* body, std::uint32_t position, void*) {
    const Symbol* owner = body->ownerSym;
    TypeRecord* t = owner ? owner->type : nullptr;
    Symbol* p = t && t->form == kFormProcedure ? t->proc.params : nullptr;
    for (std::uint32_t i = 0; p && i < position; ++i) p = p->next;
    return p;
}

bool TakesNoType(const Symbol* s) { return !s || s->kind == kSymLabel || s->kind == kSymNamespace; }

}  // namespace

void PBResolveOldLocalTypes(PortableBody* body) {
    const Symbol* owner = body->ownerSym;
    bool constant = owner && (owner->kind == kSymConst || owner->kind == kSymTypedConst || owner->kind == kSymClassVar);
    std::vector<TypeRecord*> resolved(body->typeCount, nullptr);
    for (std::uint32_t j = 1; j < body->typeCount; ++j) {
        const TypeRefEntry& e = body->typeRefs[j];
        if (e.kind >= kTypeRefKindCount) continue;
        if (e.kind == kTypeRefOpenArrayIndex || e.kind == kTypeRefOpenArray) {
            if (constant) InternalError("I", kIBlobOldParamType);
        }
        resolved[j] = PBBuildTypeRefType(body, &e, OwnerParam, nullptr);
    }
    // A type no entry denotes is numbered by its place among the distinct types of the locals.
    std::vector<const TypeRecord*> localTypes;
    for (std::uint32_t i = 0; i < body->localSymCount; ++i) {
        const Symbol* s = body->symRefEntries[i].symbol;
        if (TakesNoType(s)) continue;
        bool seen = false;
        for (const TypeRecord* t : localTypes) seen = seen || t == s->type;
        if (!seen) localTypes.push_back(s->type);
    }
    for (std::uint32_t i = 0; i < body->localSymCount; ++i) {
        SymRefEntry& e = body->symRefEntries[i];
        const Symbol* s = e.symbol;
        e.typeIndex = 0;
        if (TakesNoType(s)) continue;
        for (std::uint32_t j = 1; j < body->typeCount && e.typeIndex == 0; ++j)
            if (resolved[j] && resolved[j] == s->type) e.typeIndex = j;
        for (std::uint32_t k = 0; k < localTypes.size() && e.typeIndex == 0; ++k)
            if (localTypes[k] == s->type) e.typeIndex = k + 1;
        // The fallback position may lie past the table: the decoder indexes the table with it.
        if (e.typeIndex >= body->typeCount) InternalError("I", kIBlobReference);
    }
}
