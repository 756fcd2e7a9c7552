// The hash index beside a unit's special-symbol list.

#include "header_symbol_index.h"

#include <vector>

#include "header_symbols.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol.h"
#include "unit.h"

namespace {

void Insert(SpecialSymIndex* index, HZDesc* zone, SpecialSymInfo* e) {
    ++index->count;
    if (!e->symbol) return;  // matches no symbol
    auto* node = static_cast<SpecialSymIndexNode*>(
        HZAllocAlignedZ(zone, static_cast<std::int32_t>(sizeof(SpecialSymIndexNode))));
    node->entry = e;
    node->hash = HashName32(e->symbol->name);
    SpecialSymIndexNode** bucket = &index->buckets[node->hash & index->mask];
    node->next = *bucket;
    *bucket = node;
}

// Makes the index from the list, with room for twice its entries; null for a short list.
SpecialSymIndex* Build(UnitRecord* unit) {
    std::vector<SpecialSymInfo*> entries;
    for (SpecialSymInfo* e = unit->specialSyms; e; e = e->next) entries.push_back(e);
    if (entries.size() < kSpecialSymIndexFrom || !unit->zone) return nullptr;
    std::uint32_t buckets = 64;
    while (buckets < entries.size() * 2) buckets *= 2;
    auto* index =
        static_cast<SpecialSymIndex*>(HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>(sizeof(SpecialSymIndex))));
    index->buckets = static_cast<SpecialSymIndexNode**>(
        HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>(buckets * sizeof(SpecialSymIndexNode*))));
    index->mask = buckets - 1;
    // Oldest first, so that each bucket ends newest first as the list is.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) Insert(index, unit->zone, *it);
    index->head = unit->specialSyms;
    return index;
}

SpecialSymIndex* InStep(UnitRecord* unit) {
    SpecialSymIndex* index = unit->specialIndex;
    if (index && index->head == unit->specialSyms) return index;
    unit->specialIndex = Build(unit);
    return unit->specialIndex;
}

}  // namespace

bool SpecialSymCandidates(UnitRecord* unit, const Symbol* sym, SpecialSymIndexNode** first, std::uint32_t* hash) {
    SpecialSymIndex* index = InStep(unit);
    if (!index) return false;
    *hash = HashName32(sym->name);
    *first = index->buckets[*hash & index->mask];
    return true;
}

void SpecialSymIndexAdded(UnitRecord* unit, SpecialSymInfo* e) {
    SpecialSymIndex* index = unit->specialIndex;
    if (!index) return;  // made when the list is long enough and asked about
    if (index->head != e->next || !unit->zone) {
        unit->specialIndex = nullptr;
        return;
    }
    if (index->count + 1 > (index->mask + 1) / 2) {
        unit->specialIndex = Build(unit);
        return;
    }
    Insert(index, unit->zone, e);
    index->head = e;
}

void SpecialSymIndexDrop(UnitRecord* unit) { unit->specialIndex = nullptr; }
