// Reference entries while the unit is compiled, and their compaction at its end.

#include "reference_entries.h"

#include <cstring>

#include "diagnostics.h"
#include "emission_buffer.h"
#include "memory.h"
#include "scanner_state.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_code_tables.h"
#include "unit_symbols.h"
#include "routine_flags.h"

// The index of the reference entries by (symbol, key): open addressing, doubled at 3/4 full.
struct RefIndexSlot {
    const Symbol* symbol;  // null: free
    std::int32_t key;
    std::int32_t newest;  // byte offset of the pair's newest entry; -1 none
    std::int32_t marked;  // byte offset of the entry that carries the declaration mark; -1 none
};
struct RefIndex {
    RefIndexSlot* slots;
    std::uint32_t capacity;  // a power of two
    std::uint32_t used;
};

namespace {

constexpr std::int32_t kEntrySize = static_cast<std::int32_t>(sizeof(LiveRefEntry));
constexpr std::uint8_t kGeneratedNameLimit = 64;
constexpr std::uint32_t kFirstIndexCapacity = 1024;

OutTab& Refs() { return objOutState.tabs[kTabReferences]; }
bool Live() { return TabStarted(Refs()) && !objOutState.referencesCompacted; }
LiveRefEntry* EntryAt(std::int32_t offset) { return reinterpret_cast<LiveRefEntry*>(Refs().base + offset); }
int Chain(const Symbol* symbol, std::int16_t key) { return (key + symbol->hash) & (kRefHashChains - 1); }
bool Is(const LiveRefEntry* e, const Symbol* symbol, std::int16_t key) { return e->symbol == symbol && e->key == key; }

std::uint32_t SlotHash(const Symbol* symbol, std::int32_t key) {
    auto p = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(symbol));
    std::uint64_t k = static_cast<std::uint64_t>(static_cast<std::uint32_t>(key)) << 40;
    return static_cast<std::uint32_t>((((p >> 3) ^ k) * 0x9E3779B97F4A7C15ull) >> 32);
}

RefIndexSlot* Probe(RefIndex* index, const Symbol* symbol, std::int32_t key) {
    std::uint32_t mask = index->capacity - 1;
    for (std::uint32_t i = SlotHash(symbol, key) & mask;; i = (i + 1) & mask) {
        RefIndexSlot* slot = &index->slots[i];
        if (!slot->symbol || (slot->symbol == symbol && slot->key == key)) return slot;
    }
}

RefIndex* NewIndex(std::uint32_t capacity) {
    auto* index = static_cast<RefIndex*>(MemAlloc(sizeof(RefIndex)));
    index->slots = static_cast<RefIndexSlot*>(MemAlloc(capacity * sizeof(RefIndexSlot)));
    std::memset(static_cast<void*>(index->slots), 0, capacity * sizeof(RefIndexSlot));
    index->capacity = capacity;
    index->used = 0;
    return index;
}

void FreeIndex(RefIndex* index) {
    if (!index) return;
    MemFree(index->slots);
    MemFree(index);
}

// The pair's slot, made when asked.
RefIndexSlot* Slot(const Symbol* symbol, std::int16_t key, bool make) {
    RefIndex*& index = objOutState.refIndex;
    if (!index) {
        if (!make) return nullptr;
        index = NewIndex(kFirstIndexCapacity);
    }
    RefIndexSlot* slot = Probe(index, symbol, key);
    if (slot->symbol || !make) return slot->symbol ? slot : nullptr;
    if (4 * (index->used + 1) > 3 * index->capacity) {
        RefIndex* bigger = NewIndex(index->capacity * 2);
        for (std::uint32_t i = 0; i < index->capacity; ++i)
            if (index->slots[i].symbol) *Probe(bigger, index->slots[i].symbol, index->slots[i].key) = index->slots[i];
        bigger->used = index->used;
        FreeIndex(index);
        index = bigger;
        slot = Probe(index, symbol, key);
    }
    *slot = RefIndexSlot{symbol, key, -1, -1};
    ++index->used;
    return slot;
}

// The pair's slot taken again from its chain, after entries moved or were removed.
void Reindex(const Symbol* symbol, std::int16_t key) {
    RefIndexSlot* slot = Slot(symbol, key, true);
    slot->newest = slot->marked = -1;
    for (std::int32_t at = objOutState.refHash[Chain(symbol, key)]; at != -1; at = EntryAt(at)->next) {
        const LiveRefEntry* e = EntryAt(at);
        if (!Is(e, symbol, key)) continue;
        if (slot->newest == -1) slot->newest = at;
        if (slot->marked == -1 && e->declIndex != kNoDeclaringLine) slot->marked = at;
    }
}

// Routines of an overload set are recorded once the overload is chosen; namespaces never.
bool KeptOut(const Symbol* symbol) {
    if (symbol->kind == kSymNamespace) return true;
    bool routine = (symbol->kind >= kSymProc && symbol->kind <= kSymExternalProc) ||
                   (symbol->kind >= kSymMethod && symbol->kind <= kSymDestructor);
    return routine && symbol->type && symbol->type->form == kFormProcedure &&
           (symbol->type->proc.routineFlags & kProcFlagOverload);
}

// The newest entry of the pair takes the line unless it holds it already as its last or is full;
// else a new entry heads the pair's chain. The pair's entry that took the line, with its offset.
LiveRefEntry* Record(Symbol* symbol, std::int16_t key, std::int32_t line, std::int32_t* offset = nullptr) {
    if (!Live()) return nullptr;
    if (!symbol) InternalError("O", kONullReference);
    // Compiler-generated names (and digits, punctuation, empty names) have no entry of their own.
    if (key == 0 && static_cast<std::uint8_t>(symbol->name[0]) <= kGeneratedNameLimit) return nullptr;
    auto l = static_cast<std::uint32_t>(line);
    RefIndexSlot* slot = Slot(symbol, key, true);
    if (slot->newest != -1) {
        LiveRefEntry* e = EntryAt(slot->newest);
        if (offset) *offset = slot->newest;
        if (e->lines[e->count - 1] == l) return e;
        if (e->count < kRefEntryLines) {
            e->lines[e->count++] = l;
            return e;
        }
    }
    int chain = Chain(symbol, key);
    std::int32_t at = TabFill(Refs());
    auto* e = reinterpret_cast<LiveRefEntry*>(TabAlloc(&Refs(), kEntrySize));
    *e = LiveRefEntry{symbol, key, 1, kNoDeclaringLine, objOutState.refHash[chain], {l}};
    objOutState.refHash[chain] = at;
    slot->newest = at;
    if (offset) *offset = at;
    return e;
}

// The class a method belongs to, through its class-reference type when it has one.
TypeRecord* MethodClass(const Symbol* method) {
    TypeRecord* t = method->type && method->type->form == kFormProcedure ? method->type->outerType : nullptr;
    if (t && t->form == kFormClassRef) t = t->ref.classType;
    return t;
}

}  // namespace

void GenRefEntryAt(Symbol* symbol, std::int32_t line) {
    if (symbol && symbol->kind >= kSymMethod && symbol->kind <= kSymDestructor) {
        if (TypeRecord* cls = MethodClass(symbol))
            if (Symbol* typeSym = ImportTypeSymbol(cls)) {
                Record(typeSym, static_cast<std::int16_t>(symbol->memberNo), line);
                return;
            }
    }
    Record(symbol, 0, line);
}

void GenRefEntry(Symbol* symbol, std::int16_t key) {
    if (symbol && KeptOut(symbol)) return;
    if (key == 0)
        GenRefEntryAt(symbol, scannerState.line);
    else
        Record(symbol, key, scannerState.line);
}

void NoteReference(Symbol* symbol, std::int16_t key, std::int32_t line) {
    if (!Live()) return;
    if (key != 0)
        Record(symbol, key, line ? line : scannerState.line);
    else if (line != 0)
        GenRefEntryAt(symbol, line);
    else
        GenRefEntry(symbol, 0);
}

void GenDefEntryAt(Symbol* symbol, std::int16_t key, std::int32_t line) {
    std::int32_t at = -1;
    LiveRefEntry* e = Record(symbol, key, line, &at);
    if (!e) return;
    // Marking one entry takes the mark from every older one of the pair; only one ever has it.
    RefIndexSlot* slot = Slot(symbol, key, true);
    if (slot->marked != -1 && slot->marked != at) EntryAt(slot->marked)->declIndex = kNoDeclaringLine;
    e->declIndex = static_cast<std::uint8_t>(e->count - 1);
    slot->marked = at;
}

void GenDefEntry(Symbol* symbol, std::int16_t key) { GenDefEntryAt(symbol, key, scannerState.line); }

std::int32_t RemoveDefEntry(Symbol* symbol, std::int16_t key) {
    if (!Live() || !symbol) return 0;
    std::int32_t walked = 0;
    for (std::int32_t at = objOutState.refHash[Chain(symbol, key)]; at != -1;) {
        LiveRefEntry* e = EntryAt(at);
        ++walked;
        if (Is(e, symbol, key)) e->symbol = nullptr;
        at = e->next;
    }
    Reindex(symbol, key);
    return walked;
}

void UpdateRefEntryFieldNumber(Symbol* symbol, std::int16_t oldKey, std::int16_t newKey) {
    if (!Live() || !symbol) return;
    for (std::int32_t* link = &objOutState.refHash[Chain(symbol, oldKey)]; *link != -1;) {
        std::int32_t at = *link;
        LiveRefEntry* e = EntryAt(at);
        if (Is(e, symbol, oldKey)) {
            *link = e->next;
            e->key = newKey;
            std::int32_t& head = objOutState.refHash[Chain(symbol, newKey)];
            e->next = head;
            head = at;
            Reindex(symbol, oldKey);
            Reindex(symbol, newKey);
            return;
        }
        link = &e->next;
    }
}

// Into a new block: with 4-byte pointers a full live entry is shorter than its kept form.
void CompactReferenceEntries() {
    if (!Live()) return;
    OutTab& table = Refs();
    std::int32_t size = 0;
    for (std::uint8_t* at = table.base; at < table.fill; at += kEntrySize) {
        auto* e = reinterpret_cast<LiveRefEntry*>(at);
        if (e->symbol) size += kReferenceHeaderSize + 4 * e->count;
    }
    OutTab kept{};
    StartTab(&kept, size + kOutTabHeadroom);
    for (std::uint8_t* at = table.base; at < table.fill; at += kEntrySize) {
        auto* e = reinterpret_cast<LiveRefEntry*>(at);
        if (!e->symbol) continue;
        // A header may stand at any multiple of 4 bytes: it is copied into place whole.
        ReferenceRecord r;
        std::memset(static_cast<void*>(&r), 0, kReferenceHeaderSize);
        r.symbol = e->symbol;
        r.word = static_cast<std::uint16_t>(e->key);
        r.value = e->declIndex;
        r.count = e->count;
        std::memcpy(TabAlloc(&kept, kReferenceHeaderSize), static_cast<const void*>(&r), kReferenceHeaderSize);
        std::memcpy(TabAlloc(&kept, 4 * e->count), e->lines, 4u * e->count);
    }
    FreeTab(&table);
    table = kept;
    objOutState.referencesCompacted = 1;
    FreeReferenceIndex();
}

void FreeReferenceIndex() {
    FreeIndex(objOutState.refIndex);
    objOutState.refIndex = nullptr;
}
