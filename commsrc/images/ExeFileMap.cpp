// The image map: sorted insertion, removal by image and binary search by address.
#include "ExeFileMap.h"

#include <cstdlib>
#include <cstring>

#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "ExeFile.h"

ExeFileMap::~ExeFileMap() { free(items); }

void ExeFileMap::addMem(int32_t n) {
    if (n <= alloc) return;
    int32_t newAlloc = alloc * 2 > n ? alloc * 2 : n;
    auto* grown = static_cast<Item*>(realloc(items, sizeof(Item) * size_t(newAlloc)));
    dbkAssert(grown);
    if (!grown) return;
    items = grown;
    alloc = newAlloc;
}

void ExeFileMap::addExe(const Item& item) {
    addMem(used + 1);
    if (used >= alloc) return;
    int32_t pos = used;
    while (pos > 0 && items[pos - 1].start > item.start) --pos;
    memmove(items + pos + 1, items + pos, sizeof(Item) * size_t(used - pos));
    items[pos] = item;
    ++used;
}

void ExeFileMap::delExe(const ExeFile* exe) {
    int32_t kept = 0;
    for (int32_t i = 0; i < used; ++i)
        if (items[i].exe != exe) items[kept++] = items[i];
    used = kept;
    addMem(used);
}

const ExeFileMap::Item* ExeFileMap::find(uint64_t address) const {
    if (dbkDebugEnabled) dbkOds("ExeFileMap::find(0x%08llx)", (unsigned long long)address);
    // The last item that starts at or below the address is the only candidate.
    int32_t lo = 0, hi = used;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (items[mid].start <= address)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return nullptr;
    const Item& it = items[lo - 1];
    return address < it.end ? &it : nullptr;
}

ExeFile* ExeFileMap::findExe(uint64_t address) const {
    const Item* it = find(address);
    return it ? it->exe : nullptr;
}

void ExeFileMap::print() const {
    if (!dbkDebugEnabled) return;
    for (int32_t i = 0; i < used; ++i) {
        const Item& it = items[i];
        dbkOds("ExeFileMap %08llx-%08llx %-8s [%s]", (unsigned long long)it.start, (unsigned long long)it.end,
               it.exe ? evalTypeStr(int(it.exe->evalTy)) : "NONE", it.exe ? it.exe->fullNameOfFile : "NONE");
    }
}
