#include "overload_iterator.h"

#include "overload_sets.h"
#include "symbol.h"

Symbol* OverloadIteratorStart(OverloadIterator* it, Symbol* routine) {
    it->start = routine;
    it->next = routine;
    it->current = nullptr;
    return OverloadIteratorNext(it);
}

Symbol* OverloadIteratorNext(OverloadIterator* it) {
    Symbol* at = it->next;
    if (!at) {
        it->current = nullptr;
        return nullptr;
    }
    if (it->start->kind == kSymOverloadSet) {
        // Set nodes hold one candidate each; the chain may end in a plain routine, whose own
        // hash link belongs to its symbol table and is not followed.
        if (at->kind == kSymOverloadSet) {
            it->current = at->next;
            it->next = at->hashNext;
        } else {
            it->current = at;
            it->next = nullptr;
        }
        return it->current;
    }
    it->current = at;
    it->next = NextOverload(at);
    return at;
}

Symbol* OverloadIteratorRestart(OverloadIterator* it) { return OverloadIteratorStart(it, it->start); }
