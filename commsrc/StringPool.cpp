#include <climits>
#include <cstring>
#include <new>

#include "StringPool.h"

const char StringPool::ourNull[1] = {'\0'};

StringPool::StringPool(Allocator& a) : blocks(&a), freeBlocks(&a), currBlock(nullptr), allocator(&a) {}

StringPool::~StringPool() { empty(); }

void* StringPool::addMem(size_t n) {
    if (n >= size_t(StringPoolBlock::blockSize)) {
        if (n > size_t(INT_MAX)) return nullptr;
        char* area = static_cast<char*>(allocator->alloc(int(n)));
        if (!area) return nullptr;
        void* mem = allocator->alloc(int(sizeof(BigStringPoolBlock)));
        if (!mem) {
            allocator->free(area);
            return nullptr;
        }
        freeBlocks.append(new (mem) BigStringPoolBlock(*allocator, area));
        return area;
    }
    if (!currBlock || int(n) + currBlock->nUsed >= StringPoolBlock::blockSize) {
        StringPoolBlock* b = freeBlocks.lastElem();
        if (b) {
            freeBlocks.unlink(b);
        } else {
            void* mem = allocator->alloc(int(sizeof(StringPoolBlock)));
            if (!mem) return nullptr;
            b = new (mem) StringPoolBlock();
        }
        currBlock = b;
        blocks.append(b);
    }
    void* p = currBlock->mem + currBlock->nUsed;
    currBlock->nUsed += int(n);
    return p;
}

const char* StringPool::addString(const char* s) {
    if (!*s) return ourNull;
    size_t len = std::strlen(s);
    char* p = static_cast<char*>(addMem(len + 1));
    if (!p) return nullptr;
    std::memcpy(p, s, len + 1);
    return p;
}

void StringPool::clear() {
    IListIter<StringPoolBlock> it(blocks);
    while (StringPoolBlock* b = it.next()) b->clear();
    freeBlocks.append(static_cast<ListBase&>(blocks));
    currBlock = nullptr;
}

void StringPool::empty() {
    blocks.clear();
    freeBlocks.clear();
    currBlock = nullptr;
}

StringTable::StringTable(int start, Allocator& a)
    // A start size below 1 would leave the table without buckets.
    : StringPool(a),
      firstEntry(nullptr),
      lastEntry(nullptr),
      tabSize(0),
      tab(nullptr),
      startSize(start < 1 ? 1 : start),
      entries(false, startSize < 4 ? startSize : startSize / 4, true, a),
      haveLast(false),
      lastStr(nullptr),
      lastIndex(-1),
      lastHash(-1),
      nChains(0),
      nStrings(0) {
    tabSize = startSize / 2;
    if (tabSize == 0) tabSize = startSize;
    if (tabSize != 0) grow();
}

StringTable::~StringTable() { allocator->free(tab); }

uint32_t StringTable::strHash(const char* s) {
    uint32_t h = 5381;
    for (const char* p = s; *p; ++p) h = h * 33u + uint32_t(int32_t(static_cast<signed char>(*p)));
    return h;
}

bool StringTable::grow() {
    if (tabSize > INT_MAX / 2) return false;
    int newSize = tabSize * 2;
    Entry** newTab = static_cast<Entry**>(allocator->alloc(int(sizeof(Entry*)) * newSize));
    if (!newTab) return false;
    std::memset(newTab, 0, sizeof(Entry*) * size_t(newSize));
    // Every entry is also on the insertion-order list, whatever size the old array had.
    int chains = 0;
    for (Entry* e = firstEntry; e; e = e->tableNext) {
        Entry*& bucket = newTab[e->hash % uint32_t(newSize)];
        if (!bucket) ++chains;
        e->chainNext = bucket;
        bucket = e;
    }
    allocator->free(tab);
    tab = newTab;
    tabSize = newSize;
    nChains = chains;
    return true;
}

StringTable::Entry* StringTable::iFind(uint32_t h, const char* s) const {
    if (!tab || tabSize <= 0) return nullptr;
    for (Entry* e = tab[h % uint32_t(tabSize)]; e; e = e->chainNext) {
        if (e->hash == h && std::strcmp(e->ptr, s) == 0) return e;
    }
    return nullptr;
}

const char* StringTable::addString(const char* s, unsigned* index) {
    uint32_t h = strHash(s);
    if (haveLast && int64_t(h) == lastHash && std::strcmp(s, lastStr) == 0) {
        if (index) *index = unsigned(lastIndex);
        return lastStr;
    }
    if (Entry* e = iFind(h, s)) {
        if (index) *index = e->strIndex;
        return e->ptr;
    }
    if (int64_t(tabSize) * 3 < int64_t(nChains) * 4) grow();
    const char* text = StringPool::addString(s);
    if (!text) return nullptr;
    Entry* e = entries.alloc();
    if (!e) return nullptr;
    e->ptr = text;
    e->hash = h;
    e->strIndex = unsigned(++nStrings);
    e->tableNext = nullptr;
    Entry*& bucket = tab[h % uint32_t(tabSize)];
    if (!bucket) ++nChains;
    e->chainNext = bucket;
    bucket = e;
    if (lastEntry)
        lastEntry->tableNext = e;
    else
        firstEntry = e;
    lastEntry = e;
    haveLast = true;
    lastStr = text;
    lastIndex = int(e->strIndex);
    lastHash = h;
    if (index) *index = e->strIndex;
    return text;
}

void StringTable::setSize(int n) {
    tabSize = n / 2;
    if (tabSize <= 0) tabSize = 1;
    if (entries.nSubVecs == 0) entries.setSize(n < 4 ? 1 : n / 4);
    grow();
}
