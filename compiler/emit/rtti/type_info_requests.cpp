// Requests for records of run-time type information and their queue.

#include "type_info_requests.h"

#include "expression_state.h"
#include "forward_lists.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "instantiation_entry_points.h"
#include "managed_types.h"
#include "memory.h"
#include "options.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_info_predicates.h"
#include "type_info_records.h"
#include "type_records.h"

namespace {

// Decides when a record is written and keeps the type's rttiFlag in step. GenTypeInfo writes at
// once through GenTypeInfoNoLink, or inside a type section queues an entry for
// DelayedGenTypeInfoCallBack. Queueing sets a pending bit on the symbol and, for a type that
// qualifies, the flag value 1; the callback reads both to tell whether there is still work to do.
constexpr std::uint8_t kCodeInsightMode = 3;

}  // namespace

void GenTypeInfo(Symbol* typeSym) {
    TypeRecord* type = typeSym ? typeSym->type : nullptr;
    if (!type) return;
    if (compOptions.compileMode == kCodeInsightMode) {
        // Nothing is written in this mode, but the type counts as having a record.
        type->rttiFlag = 1;
        return;
    }
    if (InGenericParsePath()) {
        type->rttiFlag = 0;
        return;
    }
    if (symtabState.typeSectionState) {
        EnterPendingGenTypeInfo(typeSym);
        return;
    }
    // An instance has to be made first, because its record is written from the resolved type.
    if (type->form == kFormInstantiated) MakeSureInstantiatedType(type);
    GenTypeInfoNoLink(typeSym);
}

void GenTypeInfoNoLink(Symbol* typeSym) {
    TypeRecord* type = typeSym ? typeSym->type : nullptr;
    if (!type) return;
    // A second name of a type leaves the record of the type it names as it is.
    if (type->form != kFormInstantiated && type->typeSym != typeSym) return;
    type->rttiFlag = 0;
    if (HasRTTI(type)) GenTypeInfoCore(typeSym);
}

PendingTypeInfo* EnterPendingGenTypeInfo(Symbol* typeSym) {
    TypeRecord* type = typeSym->type;
    bool ownType = type && (type->form == kFormInstantiated || type->typeSym == typeSym);
    // An alias leaves the flag of the type it names alone, but is still queued so that its symbol
    // gets linked.
    if (ownType) type->rttiFlag = 0;
    typeSym->extraFlags |= kSymExRttiPending;
    if (ownType && HasRTTI(type)) {
        if (ShouldDestroy(type, nullptr)) MarkMustDestroy(type);
        type->rttiFlag = 1;
        if (type->form == kFormInstantiated) UpdateInstantiatedTypeFlag(type, kGenInstToInstantiate);
    }
    auto* entry =
        static_cast<PendingTypeInfo*>(HZAllocAlignedZ(utmpZone, static_cast<std::int32_t>(sizeof(PendingTypeInfo))));
    // The scope is kept because another one may be current when the flush runs.
    entry->scope = symtabState.curScope;
    entry->owner = entry->scope ? entry->scope->owner : nullptr;
    entry->typeSym = typeSym;
    EnterPendingGenSym(DelayedGenTypeInfoCallBack, entry);
    return entry;
}

void DelayedGenTypeInfoCallBack(void* data, int codeInsight) {
    auto* entry = static_cast<PendingTypeInfo*>(data);
    Symbol* typeSym = entry->typeSym;
    // The first entry to run clears the bit, so a second entry for the same symbol neither writes
    // nor links again.
    if (!(typeSym->extraFlags & kSymExRttiPending)) return;
    typeSym->extraFlags &= static_cast<std::uint8_t>(~kSymExRttiPending);
    // Only the exact value 1 is an open promise; 0 means no record, and a larger value is the size
    // of one already written.
    if (!codeInsight && typeSym->type && typeSym->type->rttiFlag == 1) GenTypeInfoCore(typeSym);
    if (entry->scope == symtabState.curScope)
        LinkTypeSymbol(typeSym);
    else
        LinkLocalTypeSymbol(entry->owner, entry->scope, typeSym);
}
