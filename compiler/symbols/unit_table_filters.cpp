// Unit-table filters: a set of case-folded 32-bit name keys for the current unit, from the
// tracked heap, rebuilt from the table whenever another unit becomes current.

#include "unit_table_filters.h"

#include <cstring>

#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"

namespace {

struct Filter {
    const UnitRecord* unit;
    std::uint32_t* keys;  // open addressing, 0 empty
    std::uint32_t capacity;
    std::uint32_t count;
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

bool Contains(std::uint32_t key) {
    if (!filter.keys) return false;
    std::uint32_t mask = filter.capacity - 1;
    for (std::uint32_t i = key & mask;; i = (i + 1) & mask) {
        if (filter.keys[i] == key) return true;
        if (filter.keys[i] == 0) return false;
    }
}

void Insert(std::uint32_t key);

void Grow() {
    std::uint32_t* old = filter.keys;
    std::uint32_t oldCapacity = filter.capacity;
    filter.capacity = old ? oldCapacity * 2 : kInitialCapacity;
    filter.keys = static_cast<std::uint32_t*>(MemAlloc(filter.capacity * sizeof(std::uint32_t)));
    std::memset(filter.keys, 0, filter.capacity * sizeof(std::uint32_t));
    filter.count = 0;
    for (std::uint32_t i = 0; i < oldCapacity; ++i)
        if (old[i]) Insert(old[i]);
    MemFree(old);
}

void Insert(std::uint32_t key) {
    // At most three quarters full.
    if (!filter.keys || (filter.count + 1) * 4 > filter.capacity * 3) Grow();
    std::uint32_t mask = filter.capacity - 1;
    for (std::uint32_t i = key & mask;; i = (i + 1) & mask) {
        if (filter.keys[i] == key) return;
        if (filter.keys[i] == 0) {
            filter.keys[i] = key;
            ++filter.count;
            return;
        }
    }
}

void Note(std::uint8_t bucket, const Symbol* sym) {
    std::uint32_t key = NameKey(sym->name);
    if (key)
        Insert(key);
    else
        filter.unsure[bucket] = 1;
}

void Rebuild(const UnitRecord* unit) {
    ResetUnitTableFilter();
    filter.unit = unit;
    for (int b = 0; b < 256; ++b)
        for (const Symbol* s = unit->symTab[b]; s; s = s->hashNext) Note(static_cast<std::uint8_t>(b), s);
}

}  // namespace

bool BucketMayHold(Symbol* const* bucket, const char* name) {
    const UnitRecord* unit = symtabState.curUnit;
    if (!unit || !bucket || bucket < unit->symTab || bucket >= unit->symTab + 256) return true;
    if (static_cast<unsigned char>(name[0]) < 'A') return true;
    if (filter.unit != unit) Rebuild(unit);
    if (filter.unsure[bucket - unit->symTab]) return true;
    std::uint32_t key = NameKey(name);
    return !key || Contains(key);
}

void NoteUnitTableEntry(Symbol* const* bucket, const Symbol* sym) {
    const UnitRecord* unit = symtabState.curUnit;
    if (!unit || filter.unit != unit || !bucket) return;
    if (bucket < unit->symTab || bucket >= unit->symTab + 256) return;
    Note(static_cast<std::uint8_t>(bucket - unit->symTab), sym);
}

void ResetUnitTableFilter() {
    MemFree(filter.keys);
    filter = Filter{};
}
