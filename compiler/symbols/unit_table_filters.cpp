// Unit-table filters: an open-addressing map from case-folded 32-bit name keys to the first
// bucket entry with that key, for the current unit, from the tracked heap; rebuilt from the table
// whenever another unit becomes current or a bucket changed behind its back.

#include "unit_table_filters.h"

#include <cstring>

#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"

namespace {

struct Filter {
    const UnitRecord* unit;
    std::uint32_t* keys;  // 0: empty slot
    Symbol** first;       // per slot: the first entry of its bucket with the key; null: not known
    std::uint32_t capacity;
    std::uint32_t count;
    // The head each bucket had when last seen: another head means an unreported change.
    Symbol* heads[256];
    // Buckets holding a name with non-ASCII characters: such names compare through their
    // UTF-16 lower case, which a byte key cannot follow.
    std::uint8_t unsure[256];
};
Filter filter{};

constexpr std::uint32_t kInitialCapacity = 1024;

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
std::uint32_t Slot(std::uint32_t key) {
    std::uint32_t mask = filter.capacity - 1;
    std::uint32_t i = key & mask;
    while (filter.keys[i] != 0 && filter.keys[i] != key) i = (i + 1) & mask;
    return i;
}

void Grow() {
    std::uint32_t* oldKeys = filter.keys;
    Symbol** oldFirst = filter.first;
    std::uint32_t oldCapacity = filter.capacity;
    filter.capacity = oldKeys ? oldCapacity * 2 : kInitialCapacity;
    filter.keys = static_cast<std::uint32_t*>(MemAlloc(filter.capacity * sizeof(std::uint32_t)));
    filter.first = static_cast<Symbol**>(MemAlloc(filter.capacity * sizeof(Symbol*)));
    std::memset(filter.keys, 0, filter.capacity * sizeof(std::uint32_t));
    for (std::uint32_t i = 0; i < oldCapacity; ++i) {
        if (!oldKeys[i]) continue;
        std::uint32_t s = Slot(oldKeys[i]);
        filter.keys[s] = oldKeys[i];
        filter.first[s] = oldFirst[i];
    }
    MemFree(oldKeys);
    MemFree(oldFirst);
}

// The slot of key, made when missing (first entry null).
std::uint32_t Entry(std::uint32_t key, bool* made) {
    // At most three quarters full.
    if (!filter.keys || (filter.count + 1) * 4 > filter.capacity * 3) Grow();
    std::uint32_t s = Slot(key);
    *made = filter.keys[s] == 0;
    if (*made) {
        filter.keys[s] = key;
        filter.first[s] = nullptr;
        ++filter.count;
    }
    return s;
}

// sym has joined bucket b: at its head it is the first entry of its key; at its end only when
// the key is new.
void Note(int b, Symbol* sym, bool atHead) {
    std::uint32_t key = NameKey(sym->name);
    if (!key) {
        filter.unsure[b] = 1;
        return;
    }
    bool made = false;
    std::uint32_t s = Entry(key, &made);
    if (atHead || made) filter.first[s] = sym;
}

void Rebuild(const UnitRecord* unit) {
    ResetUnitTableFilter();
    filter.unit = unit;
    for (int b = 0; b < 256; ++b) {
        for (Symbol* s = unit->symTab[b]; s; s = s->hashNext) Note(b, s, false);
        filter.heads[b] = unit->symTab[b];
    }
}

// The index of a bucket of the current unit's table whose filter is in step, or -1.
int FilteredBucket(Symbol* const* bucket) {
    const UnitRecord* unit = symtabState.curUnit;
    if (!unit || !bucket || bucket < unit->symTab || bucket >= unit->symTab + 256) return -1;
    return static_cast<int>(bucket - unit->symTab);
}

}  // namespace

Symbol* FirstCandidate(Symbol* const* bucket, const char* name) {
    int b = FilteredBucket(bucket);
    if (b < 0 || static_cast<unsigned char>(name[0]) < 'A') return bucket ? *bucket : nullptr;
    const UnitRecord* unit = symtabState.curUnit;
    if (filter.unit != unit || filter.heads[b] != *bucket) Rebuild(unit);
    if (filter.unsure[b]) return *bucket;
    std::uint32_t key = NameKey(name);
    if (!key) return *bucket;
    if (!filter.keys) return nullptr;
    std::uint32_t s = Slot(key);
    if (filter.keys[s] == 0) return nullptr;
    return filter.first[s] ? filter.first[s] : *bucket;
}

void NoteUnitTableEntry(Symbol* const* bucket, Symbol* sym, bool atHead) {
    int b = FilteredBucket(bucket);
    if (b < 0 || filter.unit != symtabState.curUnit) return;
    // A bucket changed behind the filter's back stays out of step until it is rebuilt.
    Symbol* before = atHead ? sym->hashNext : (*bucket == sym ? nullptr : *bucket);
    if (filter.heads[b] != before) return;
    Note(b, sym, atHead);
    filter.heads[b] = *bucket;
}

void NoteUnitTableRemoval(Symbol* const* bucket, const Symbol* sym) {
    int b = FilteredBucket(bucket);
    if (b < 0 || filter.unit != symtabState.curUnit) return;
    std::uint32_t key = NameKey(sym->name);
    if (key && filter.keys) {
        std::uint32_t s = Slot(key);
        // The next entry of the key lies somewhere behind: walks begin at the head again.
        if (filter.keys[s] != 0 && filter.first[s] == sym) filter.first[s] = nullptr;
    }
    // Still linked: a head the filter knows gives way to the entry behind it.
    if (*bucket == sym && filter.heads[b] == sym) filter.heads[b] = sym->hashNext;
}

void ResetUnitTableFilter() {
    MemFree(filter.keys);
    MemFree(filter.first);
    filter = Filter{};
}
