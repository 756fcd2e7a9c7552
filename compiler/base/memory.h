// Memory of the compiler: a tracked heap of individually freed blocks, bump-pointer zones that
// are released whole or back to a mark, the expression arena for the statement or expression
// being analysed, and a reserve given back just before "out of memory" is reported.
// All of it is file-level state used by the single compilation thread.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- tracked heap -------------------------------------------------------------------------

struct MemBlockHeader {
    MemBlockHeader* next;
    MemBlockHeader* prev;
    std::int32_t size;        // bytes the caller asked for
    std::int32_t generation;  // memGeneration when allocated or last resized
    std::uintptr_t site;      // allocating call site; 0 in the x86 build, read by nobody
};

extern MemBlockHeader memRoot;  // sentinel of the circular list of live blocks
extern std::int32_t memGeneration;

void* MemAlloc(std::size_t size);
int MemFree(void* p);
void* MemRealloc(void* p, std::size_t size);
char* MemStrdup(const char* s);
void* MemDupMem(const void* p, std::int32_t len);
char* MemDupStr(const char* s);
void NewGeneration();
void ReportLeaks(std::int32_t generation);

// ---- block layer --------------------------------------------------------------------------

struct HZDesc;

struct BlockDesc {
    BlockDesc* next;
    std::int32_t size;
    char* base;
    HZDesc* owner;  // set for zone blocks only
};

extern BlockDesc* freeList;
extern BlockDesc* osBlkList;
extern BlockDesc* exprList;
extern BlockDesc* freeBlockDescList;

BlockDesc* GetBlock(char* hint, std::int32_t size);
void FreeBlock(BlockDesc* desc);
void HZFreeBlock(BlockDesc* desc);
void FreeUnusedBlocks();
void FreeAll();

// ---- zones --------------------------------------------------------------------------------

struct HZDesc {
    HZDesc* next;
    std::int32_t used;  // total size of the blocks before the current one
    BlockDesc* head;
    BlockDesc* tail;
    char* begin;
    char* cur;
    char* limit;
    std::uintptr_t user;  // the creator's word; the unit manager keeps the owning unit here
};

struct SortedHZBList {
    BlockDesc** items;
    std::int32_t count;
    std::int32_t capacity;
};

extern HZDesc* hzList;
extern HZDesc* heapZone;
extern HZDesc* unitZone;
extern HZDesc* utmpZone;
extern SortedHZBList sortedHZBList;
extern BlockDesc* lastFoundSortedHZB;

HZDesc* HZNew();
void* HZAlloc(HZDesc* z, std::int32_t len);
void* HZAllocZ(HZDesc* z, std::int32_t len);
void* HZDupMem(HZDesc* z, const void* src, std::int32_t len);
char* HZDupStr(HZDesc* z, const char* s);
std::int32_t HZSize(const HZDesc* z);
void HZShrink(HZDesc* z, std::int32_t mark);
void HZStop(HZDesc* z);
void HZDispose(HZDesc* z);
int HZhasPtr(const HZDesc* z, const void* p);
HZDesc* HZFindPtr(const void* p);

// Records with pointers or 64-bit fields: the same zones, at an 8-byte boundary.
void* HZAllocAligned(HZDesc* z, std::int32_t len);
void* HZAllocAlignedZ(HZDesc* z, std::int32_t len);

void* HeapZAlloc(std::int32_t len);
void* UnitAlloc(std::int32_t len);
void* UnitAllocZ(std::int32_t len);
void* UnitDupMem(const void* src, std::int32_t len);
char* UnitDupStr(const char* s);

void HZStartup();
void HZShutdown(HZDesc* stopAt);
void HZAllocStashMemory();
void HZReleaseStashMemory();
bool HZStashHeld();

// ---- expression arena ---------------------------------------------------------------------

extern char* exprStart;
extern char* exprCur;
extern std::uint32_t exprDummy;

void* ExprAlloc(std::int32_t size);
void* ExprAllocZ(std::int32_t len);
void* ExprDupMem(const void* src, std::int32_t len);
// Zero-filled, at an 8-byte boundary.
void* ExprAllocAlignedZ(std::int32_t len);
void ExprReset();

// Work that must be undone whenever the arena is emptied: the scribble slots point into it and
// helper types patched for one expression are restored. Installed by the modules that own them.
extern void (*exprResetScribbleHook)();
extern void (*exprResetHelperTypesHook)();

// ---- allocator tables ---------------------------------------------------------------------

struct AllocatorTable {
    void* (*alloc)(const AllocatorTable* self, std::int32_t size);
    void (*free)(const AllocatorTable* self, void* ptr);
    void* (*realloc)(const AllocatorTable* self, void* ptr, std::int32_t oldSize, std::int32_t newSize);
    void* reserved;  // null in every table
};

extern const AllocatorTable StdAllocator;
extern const AllocatorTable MemAllocator;
extern const AllocatorTable HeapAllocator;
extern const AllocatorTable ExprAllocator;
extern const AllocatorTable UnitAllocator;
extern const AllocatorTable UnitTempAllocator;

void* ADefaultRealloc(const AllocatorTable* self, void* ptr, std::int32_t oldSize, std::int32_t newSize);
void* AMemAllocZ(const AllocatorTable* a, std::int32_t len);
void* AMemDupMem(const AllocatorTable* a, const void* src, std::int32_t len);
char* AMemDupStr(const AllocatorTable* a, const char* s);

// Internal-error numbers of the memory checks (tag "M").
enum : int {
    kMemArenaBlockTooSmall = 902,
    kMemArenaUnaligned = 912,
    kMemZoneBlockTooSmall = 1132,
    kMemZoneNotLive = 1262,
};
