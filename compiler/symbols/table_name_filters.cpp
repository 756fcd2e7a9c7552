// Table name filters: open-addressing maps from case-folded 32-bit name keys to the first bucket
// entry with that key, one for the current unit and a few for long local tables, from the
// tracked heap; rebuilt from the table whenever it is asked about another table or a bucket
// changed behind its back.

#include "table_name_filters.h"

#include <array>
#include <cstring>

#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"

namespace {

constexpr std::uint16_t kSharedKey = 0xFFFF;  // the key is found in more than one bucket

struct NameFilter {
    Symbol* const* table;     // its first bucket; null: unused
    int bucketCount;          // 256 (a unit's table) or 32 (a local table)
    std::uint32_t* keys;      // 0: empty slot
    Symbol** first;           // per slot: the first entry of its bucket with the key; null: not known
    std::uint16_t* bucketOf;  // per slot: the bucket holding the key, or kSharedKey
    std::uint32_t capacity;
    std::uint32_t count;
    std::uint64_t lastUse;
    // The head each bucket had when last seen: another head means an unreported change.
    Symbol* heads[256];
    // Buckets holding a name with non-ASCII characters: such names compare through their
    // UTF-16 lower case, which a byte key cannot follow.
    std::uint8_t unsure[256];
};

NameFilter unitFilter{};
const UnitRecord* unitFilterUnit = nullptr;
// Local tables of many entries; the least recently used filter is made again for the next one.
std::array<NameFilter, 4> scopeFilters{};
std::uint64_t scopeFilterClock = 0;

constexpr std::uint32_t kInitialCapacity = 1024;
// A local bucket at least this long gets its table a filter.
constexpr int kLongScopeBucket = 24;

// Names that the table's comparison treats as equal get the same key: it takes bytes that differ
// only in bit 0x20 as equal. 0 for a name with non-ASCII characters.
std::uint32_t NameKey(const char* name) {
    std::uint32_t h = 2166136261u;
    for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p >= 0x80) return 0;
        h = (h ^ (*p | 0x20u)) * 16777619u;
    }
    return h ? h : 1;
}

// The slot of key, or the empty slot where it would go.
std::uint32_t Slot(const NameFilter& f, std::uint32_t key) {
    std::uint32_t mask = f.capacity - 1;
    std::uint32_t i = key & mask;
    while (f.keys[i] != 0 && f.keys[i] != key) i = (i + 1) & mask;
    return i;
}

void Grow(NameFilter& f) {
    std::uint32_t* oldKeys = f.keys;
    Symbol** oldFirst = f.first;
    std::uint16_t* oldBucketOf = f.bucketOf;
    std::uint32_t oldCapacity = f.capacity;
    f.capacity = oldKeys ? oldCapacity * 2 : kInitialCapacity;
    f.keys = static_cast<std::uint32_t*>(MemAlloc(f.capacity * sizeof(std::uint32_t)));
    f.first = static_cast<Symbol**>(MemAlloc(f.capacity * sizeof(Symbol*)));
    f.bucketOf = static_cast<std::uint16_t*>(MemAlloc(f.capacity * sizeof(std::uint16_t)));
    std::memset(f.keys, 0, f.capacity * sizeof(std::uint32_t));
    for (std::uint32_t i = 0; i < oldCapacity; ++i) {
        if (!oldKeys[i]) continue;
        std::uint32_t s = Slot(f, oldKeys[i]);
        f.keys[s] = oldKeys[i];
        f.first[s] = oldFirst[i];
        f.bucketOf[s] = oldBucketOf[i];
    }
    MemFree(oldKeys);
    MemFree(oldFirst);
    MemFree(oldBucketOf);
}

void Clear(NameFilter& f) {
    MemFree(f.keys);
    MemFree(f.first);
    MemFree(f.bucketOf);
    f = NameFilter{};
}

// sym has joined bucket b: at its head it is the first entry of its key; at its end only when
// the key is new. A key met in two buckets (two names that differ) sends walks to the head.
void Note(NameFilter& f, int b, Symbol* sym, bool atHead) {
    std::uint32_t key = NameKey(sym->name);
    if (!key) {
        f.unsure[b] = 1;
        return;
    }
    // At most three quarters full.
    if (!f.keys || (f.count + 1) * 4 > f.capacity * 3) Grow(f);
    std::uint32_t s = Slot(f, key);
    if (f.keys[s] == 0) {
        f.keys[s] = key;
        f.first[s] = sym;
        f.bucketOf[s] = static_cast<std::uint16_t>(b);
        ++f.count;
    } else if (f.bucketOf[s] != b) {
        f.bucketOf[s] = kSharedKey;
        f.first[s] = nullptr;
    } else if (atHead) {
        f.first[s] = sym;
    }
}

void Rebuild(NameFilter& f, Symbol* const* table, int bucketCount) {
    Clear(f);
    f.table = table;
    f.bucketCount = bucketCount;
    for (int b = 0; b < bucketCount; ++b) {
        for (Symbol* s = table[b]; s; s = s->hashNext) Note(f, b, s, false);
        f.heads[b] = table[b];
    }
}

Symbol* Candidate(NameFilter& f, int b, const char* name) {
    Symbol* head = f.table[b];
    if (f.unsure[b]) return head;
    std::uint32_t key = NameKey(name);
    if (!key) return head;
    if (!f.keys) return nullptr;
    std::uint32_t s = Slot(f, key);
    if (f.keys[s] == 0) return nullptr;
    if (f.bucketOf[s] == kSharedKey) return head;
    if (f.bucketOf[s] != b) return nullptr;
    return f.first[s] ? f.first[s] : head;
}

bool Holds(const NameFilter& f, Symbol* const* bucket) {
    return f.table && bucket >= f.table && bucket < f.table + f.bucketCount;
}

// The filter of a table holding bucket, or null.
NameFilter* FilterHolding(Symbol* const* bucket) {
    if (!bucket) return nullptr;
    const UnitRecord* unit = symtabState.curUnit;
    if (unit && unitFilterUnit == unit && Holds(unitFilter, bucket)) return &unitFilter;
    for (NameFilter& f : scopeFilters)
        if (Holds(f, bucket)) return &f;
    return nullptr;
}

Symbol* UnitCandidate(Symbol* const* bucket, const char* name) {
    const UnitRecord* unit = symtabState.curUnit;
    int b = static_cast<int>(bucket - unit->symTab);
    if (unitFilterUnit != unit || unitFilter.heads[b] != *bucket) {
        Rebuild(unitFilter, unit->symTab, 256);
        unitFilterUnit = unit;
    }
    return Candidate(unitFilter, b, name);
}

Symbol* ScopeCandidate(ScopeTable* table, int b, const char* name) {
    NameFilter* f = nullptr;
    for (NameFilter& held : scopeFilters)
        if (held.table == table->buckets) f = &held;
    if (!f) {
        // A short bucket is walked as it is; a long one gets its table a filter.
        int length = 0;
        for (Symbol* s = table->buckets[b]; s && length < kLongScopeBucket; s = s->hashNext) ++length;
        if (length < kLongScopeBucket) return table->buckets[b];
        f = &scopeFilters[0];
        for (NameFilter& held : scopeFilters)
            if (held.lastUse < f->lastUse) f = &held;
        Rebuild(*f, table->buckets, 32);
    } else if (f->heads[b] != table->buckets[b]) {
        Rebuild(*f, table->buckets, 32);
    }
    f->lastUse = ++scopeFilterClock;
    return Candidate(*f, b, name);
}

}  // namespace

Symbol* FirstCandidate(Symbol* const* bucket, const char* name) {
    if (!bucket) return nullptr;
    if (static_cast<unsigned char>(name[0]) < 'A') return *bucket;
    const UnitRecord* unit = symtabState.curUnit;
    if (unit && bucket >= unit->symTab && bucket < unit->symTab + 256) return UnitCandidate(bucket, name);
    ScopeTable* local = symtabState.scopeTables;
    if (local && bucket >= local->buckets && bucket < local->buckets + 32)
        return ScopeCandidate(local, static_cast<int>(bucket - local->buckets), name);
    return *bucket;
}

Symbol* FirstScopeCandidate(ScopeTable* table, std::uint8_t hash, const char* name) {
    if (static_cast<unsigned char>(name[0]) < 'A') return table->buckets[hash & 31];
    return ScopeCandidate(table, hash & 31, name);
}

void NoteTableEntry(Symbol* const* bucket, Symbol* sym, bool atHead) {
    NameFilter* f = FilterHolding(bucket);
    if (!f) return;
    int b = static_cast<int>(bucket - f->table);
    // A bucket changed behind the filter's back stays out of step until it is rebuilt.
    Symbol* before = atHead ? sym->hashNext : (*bucket == sym ? nullptr : *bucket);
    if (f->heads[b] != before) return;
    Note(*f, b, sym, atHead);
    f->heads[b] = *bucket;
}

void NoteTableRemoval(Symbol* const* bucket, const Symbol* sym) {
    NameFilter* f = FilterHolding(bucket);
    if (!f) return;
    int b = static_cast<int>(bucket - f->table);
    std::uint32_t key = NameKey(sym->name);
    if (key && f->keys) {
        std::uint32_t s = Slot(*f, key);
        // The next entry of the key lies somewhere behind: walks begin at the head again.
        if (f->keys[s] != 0 && f->first[s] == sym) f->first[s] = nullptr;
    }
    // Still linked: a head the filter knows gives way to the entry behind it.
    if (*bucket == sym && f->heads[b] == sym) f->heads[b] = sym->hashNext;
}

void ForgetScopeTableFilter(const ScopeTable* table) {
    for (NameFilter& f : scopeFilters)
        if (table && f.table == table->buckets) Clear(f);
}

void ResetTableFilters() {
    Clear(unitFilter);
    unitFilterUnit = nullptr;
    for (NameFilter& f : scopeFilters) Clear(f);
}
