// The unit-use stack: entries allocated zeroed, the lists they own freed with them unless they
// are suspended copies.

#include "cx_stack.h"

#include <cstring>

#include "memory.h"

// Keeps the work in progress on units as a linked stack, g_cxStack being the top and next leading
// to the entry below. The NewCXStack functions only fill an entry in; it joins the stack through
// PushCXStack, and PopCXStack unlinks and frees it. In between, an entry moves from one stage to
// another by having its kind changed in place, so a unit use keeps its owner's lists and later
// returns to the owner's kind. The kind also decides which lists are freed with the entry.
CXStack* g_cxStack = nullptr;

namespace {

void FreeCapturedImports(CapturedImport* list) {
    while (list) {
        // Read before the free, as the node is gone afterwards.
        CapturedImport* next = list->next;
        MemFree(list);
        list = next;
    }
}

void FreePendingUnitNames(PendingUnitName* list) {
    while (list) {
        PendingUnitName* next = list->next;
        MemFree(list);
        list = next;
    }
}

}  // namespace

// A null entry is allocated zeroed. One passed in is reused: only the fields set below are reset,
// and its uuRec pointer is dropped without a free, so a record it still owns must be released
// first.
CXStack* NewCXStack(CXStack* entry, std::uint8_t kind, UnitRecord* unit) {
    if (!entry) {
        entry = static_cast<CXStack*>(MemAlloc(sizeof(CXStack)));
        std::memset(static_cast<void*>(entry), 0, sizeof(CXStack));
    }
    entry->next = nullptr;
    entry->suspended = 0;
    entry->copies = nullptr;
    entry->uuRec = nullptr;
    entry->kind = kind;
    entry->unit = unit;
    return entry;
}

CXStack* NewCXStackStartCompile(CompileContext* context, UnitRecord* unit) {
    CXStack* entry = NewCXStack(nullptr, kCXStartCompile, unit);
    entry->start.context = context;
    return entry;
}

CXStack* NewCXStackLinkImports(UnitRecord* unit, std::uint8_t flags, bool mayCompile, UnitUseRecord* parent,
                               std::uint8_t* status) {
    CXStack* entry = NewCXStack(nullptr, kCXLinkImports, unit);
    entry->link.subState = 0;
    entry->link.flags = flags;
    entry->link.mayCompile = mayCompile;
    entry->link.parent = parent;
    entry->link.reportTo = status;
    return entry;
}

void PushCXStack(CXStack* entry) {
    entry->next = g_cxStack;
    g_cxStack = entry;
}

// The unit-use record and the entry itself are freed in any case; a suspended entry only leaves
// its lists alone, because they are still needed elsewhere.
void FreeCXStackEntry(CXStack* entry) {
    ClearUURec(entry);
    if (!entry->suspended) {
        switch (entry->kind) {
            // A unit use started from a list keeps that list, so both kinds of each pair free the
            // same fields.
            case kCXReuseUnits:
            case kCXUseForReuse:
                FreeCapturedImports(entry->reuse.list);
                entry->reuse.list = nullptr;
                break;
            case kCXUsesClause:
            case kCXUseForUsesClause:
                FreePendingUnitNames(entry->uses.names);
                FreePendingUnitNames(entry->uses.current);
                entry->uses.names = entry->uses.current = nullptr;
                if (entry->uses.tokens) MemFree(entry->uses.tokens);
                entry->uses.tokens = nullptr;
                break;
            default: break;
        }
    }
    MemFree(entry);
}

void PopCXStack() {
    CXStack* top = g_cxStack;
    if (!top) return;
    // The top moves down first, so g_cxStack does not point at an entry being freed.
    g_cxStack = top->next;
    FreeCXStackEntry(top);
}

void ClearCXStack() {
    while (g_cxStack) PopCXStack();
}

void ClearImportStack() {
    if (g_cxStack) ClearCXStack();
}

// Starts the heading from phase 0, whereas ReturnToCompileUnit changes only the kind and leaves
// the phase field alone.
void UpdateStateToCompileUnit(CXStack* entry) {
    entry->kind = kCXCompileUnit;
    entry->phase.headingPhase = 0;
}

// The list pointers are cleared, not freed, so names held from an earlier clause must be released
// before this call.
void ShiftToUsesClause(CXStack* entry, std::uint8_t clauseKind) {
    entry->kind = kCXUsesClause;
    entry->uses.clauseKind = clauseKind;
    entry->uses.continuation = false;
    entry->uses.names = entry->uses.current = nullptr;
    entry->uses.found = nullptr;
    entry->uses.namesSeen = 0;
    entry->uses.insightSym = nullptr;
    entry->uses.insightCount = 0;
}

void ReturnToCompileUnit(CXStack* entry) { entry->kind = kCXCompileUnit; }

void ShiftToUnitUse(CXStack* entry, std::uint8_t kind) { entry->kind = kind; }

void ReturnFromUnitUse(CXStack* entry, std::uint8_t kind) { entry->kind = kind; }

// The entry takes over list: FreeCXStackEntry frees what is left of it unless the entry is
// suspended.
void UpdateStateToNextUnitUse(CXStack* entry, CapturedImport* list, bool reEnter, std::uint8_t requiredState) {
    entry->kind = kCXReuseUnits;
    entry->reuse.list = list;
    entry->reuse.reEnter = reEnter;
    entry->reuse.requiredState = requiredState;
    entry->reuse.entry = nullptr;
    entry->reuse.found = nullptr;
}

// An existing record is zeroed and used again, so pointers to it stay valid but its old contents
// are lost.
UnitUseRecord* AllocUURec(CXStack* entry) {
    if (!entry->uuRec) entry->uuRec = static_cast<UnitUseRecord*>(MemAlloc(sizeof(UnitUseRecord)));
    std::memset(static_cast<void*>(entry->uuRec), 0, sizeof(UnitUseRecord));
    return entry->uuRec;
}

void ClearUURec(CXStack* entry) {
    if (entry->uuRec) MemFree(entry->uuRec);
    entry->uuRec = nullptr;
}

// The target's old pointer is overwritten without a free, so it must not own a record. A file name
// pointing into the source record is redirected into the copy, or it would dangle once the source
// is freed.
void CopyUURec(CXStack* to, const CXStack* from) {
    to->uuRec = nullptr;
    if (!from->uuRec) return;
    to->uuRec = static_cast<UnitUseRecord*>(MemDupMem(from->uuRec, sizeof(UnitUseRecord)));
    // The location's file name lives in the record itself.
    if (from->uuRec->location.fileName == from->uuRec->locationFile)
        to->uuRec->location.fileName = to->uuRec->locationFile;
}

// Every kind other than the two named ones counts as owned by import linking.
std::uint8_t OwnerKindOfUnitUse(std::uint8_t kind) {
    if (kind == kCXUseForReuse) return kCXReuseUnits;
    if (kind == kCXUseForUsesClause) return kCXUsesClause;
    return kCXLinkImports;
}

// Clears references to a unit that is going away; the entries stay on the stack, so code that runs
// them must expect a null unit.
void ForgetUnitInCXStack(UnitRecord* unit) {
    for (CXStack* e = g_cxStack; e; e = e->next) {
        if (e->unit == unit) e->unit = nullptr;
        if (e->reuse.found == unit) e->reuse.found = nullptr;
        if (e->uses.found == unit) e->uses.found = nullptr;
        if (e->link.found == unit) e->link.found = nullptr;
        if (e->uuRec && e->uuRec->client == unit) e->uuRec->client = nullptr;
    }
}
