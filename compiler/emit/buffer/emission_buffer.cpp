// The emission buffer's growable tables.

#include "emission_buffer.h"

#include "memory.h"

ObjOutState objOutState = {};

const std::int32_t kOutTabInitialSizes[kOutTabs] = {1024, 1024, 1024, 1024, 256, 256, 256, 256, 1024, 256};

void StartTab(OutTab* table, std::int32_t size) {
    table->base = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(size)));
    table->size = size;
    table->fill = table->base;
    table->limit = table->base + size - kOutTabHeadroom;
}

OutTab* ExpandTab(OutTab* table) {
    std::int32_t used = TabFill(*table);
    table->size *= 2;
    table->base = static_cast<std::uint8_t*>(MemRealloc(table->base, static_cast<std::size_t>(table->size)));
    table->fill = table->base + used;
    table->limit = table->base + table->size - kOutTabHeadroom;
    return table;
}

// Tables other than the code grow as soon as an append reaches the limit.
std::uint8_t* TabAlloc(OutTab* table, std::int32_t n) {
    while (table->limit - table->fill < n) ExpandTab(table);
    std::int32_t at = TabFill(*table);
    table->fill += n;
    if (table->fill >= table->limit) ExpandTab(table);
    return table->base + at;
}

void FreeTab(OutTab* table) {
    if (table->base) MemFree(table->base);
    ZeroTab(table);
}

void ZeroTab(OutTab* table) {
    table->fill = table->limit = table->base = nullptr;
    table->size = 0;
}

void ResetTab(OutTab* table) { table->fill = table->base; }
