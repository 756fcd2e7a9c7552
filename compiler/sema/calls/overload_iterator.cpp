#include "overload_iterator.h"

#include "overload_sets.h"
#include "symbol.h"
#include "type_records.h"

Symbol* OverloadIteratorStart(OverloadIterator* it, Symbol* routine) {
    it->start = routine;
    it->next = routine;
    it->current = nullptr;
    it->set = nullptr;
    it->stubs = routine && routine->kind == kSymOverloadSet && routine->flags == kOverloadGenericStub ? 1 : 0;
    return OverloadIteratorNext(it);
}

Symbol* OverloadIteratorNext(OverloadIterator* it) {
    Symbol* at = it->next;
    it->set = nullptr;
    if (!at) {
        it->current = nullptr;
        return nullptr;
    }
    if (it->start->kind == kSymOverloadSet) {
        // Set nodes hold one candidate each; the chain may end in a plain routine, whose own
        // hash link belongs to its symbol table and is not followed.
        if (at->kind == kSymOverloadSet) {
            it->set = at;
            it->current = at->next;
            it->next = at->hashNext;
        } else {
            it->current = at;
            it->next = nullptr;
        }
        return it->current;
    }
    it->current = at;
    // An instance of a generic routine stands alone: the chain its type was copied with is the
    // generic declaration's.
    bool instance = at->type && at->type->form == kFormProcedure && at->type->gen.typeArgs;
    it->next = instance ? nullptr : NextOverload(at);
    return at;
}

Symbol* OverloadIteratorRestart(OverloadIterator* it) { return OverloadIteratorStart(it, it->start); }

TypeReplaceRec* OverloadIteratorGetTRL(const OverloadIterator* it) {
    return it->set ? reinterpret_cast<TypeReplaceRec*>(static_cast<std::uintptr_t>(it->set->value)) : nullptr;
}
