// Scribble slots: numbered scratch values per symbol, checked by generation.

#include "scribble_slots.h"

#include <cstddef>

#include "memory.h"
#include "diagnostics.h"

// Keeps numbered scratch values on symbols, in attributes that are chained through headScribble. A
// slot must be allocated before GetScribblePtr or SetScribblePtr accepts it, and its values vanish
// when ReleaseScribbleSlot records a mask and opens a new generation. No attribute is visited at
// release: each applies the masks it missed the next time it is looked at. ScribbleReset ends
// everything at once and runs as the expression arena's reset hook, since the attributes and
// release records live in that arena.
std::uint32_t scribbleSlotsInUse = 0;
std::uint8_t scribbleNewSlotCount = 0;
std::uint8_t scribbleGeneration = 0;
ScribbleGen* genList = nullptr;
ScribbleAttr* headScribble = nullptr;
AutoScribbleSlot* autoHead = nullptr;

namespace {

unsigned SlotIndex(ScribbleHandle handle) { return handle & 0xFF; }

// The range test comes first, as shifting a 32-bit value by 32 or more is undefined.
bool Allocated(unsigned index) { return index < 32 && (scribbleSlotsInUse & (1u << index)); }

// genList is newest first, so the walk stops at the first record older than the attribute. An
// attribute at generation 2 meets a slot 5 released in generation 3: record 3 passes the test, bit
// 5 is cleared, and the attribute moves on to the current generation. The test includes equality
// because a release happens at the end of its generation.
void UpdateGeneration(ScribbleAttr* a) {
    if (a->generation == scribbleGeneration) return;
    for (ScribbleGen* g = genList; g && g->generation >= a->generation; g = g->next) a->validMask &= g->mask;
    a->generation = scribbleGeneration;
}

ScribbleAttr* FindScribble(const Symbol* sym) { return static_cast<ScribbleAttr*>(GetAttr(sym, kAttrScribble)); }

// The struct already holds one cell, so a capacity of 8 adds seven more.
std::int32_t ScribbleSize(unsigned capacity) {
    return static_cast<std::int32_t>(sizeof(ScribbleAttr) + (capacity ? capacity - 1 : 0) * sizeof(std::uintptr_t));
}

void UnlinkFromHead(ScribbleAttr* a) {
    for (ScribbleAttr** p = &headScribble; *p; p = &(*p)->nextScribble) {
        if (*p == a) {
            *p = a->nextScribble;
            return;
        }
    }
}

// Gives the symbol an attribute with the present slot count. The old one cannot grow in the arena,
// so it is taken off the symbol and the chain, then emptied.
ScribbleAttr* ReallocScribbleAttr(Symbol* sym, ScribbleAttr* old) {
    unsigned capacity = scribbleNewSlotCount;
    auto* a = static_cast<ScribbleAttr*>(ExprAllocAlignedZ(ScribbleSize(capacity)));
    a->key = kAttrScribble;
    a->capacity = static_cast<std::uint8_t>(capacity);
    a->owner = sym;
    a->generation = scribbleGeneration;
    if (old) {
        RemoveAttr(sym, old);
        UnlinkFromHead(old);
        // Generation and mask move together: stamping the current generation on the old mask would
        // skip releases not yet applied and revive dead values.
        a->generation = old->generation;
        a->validMask = old->validMask;
        for (unsigned i = 0; i < old->capacity && i < capacity; ++i) a->cells[i] = old->cells[i];
        old->validMask = 0;
        old->capacity = 0;
        old->owner = nullptr;
    }
    AttachAttr(sym, a);
    a->nextScribble = headScribble;
    headScribble = a;
    return a;
}

bool HoldsValue(ScribbleAttr* a, unsigned index) {
    UpdateGeneration(a);
    return index < a->capacity && (a->validMask & (1u << index));
}

}  // namespace

ScribbleHandle AllocScribbleSlot() {
    if (scribbleSlotsInUse == 0xFFFFFFFFu) InternalError("SCR", kScrNoFreeSlot);
    // The lowest free bit wins: with 0x7 in use the index is 3, and at generation 2 the handle is
    // 0x0203.
    unsigned index = 0;
    while (scribbleSlotsInUse & (1u << index)) ++index;
    scribbleSlotsInUse |= 1u << index;
    while (index >= scribbleNewSlotCount) scribbleNewSlotCount = static_cast<std::uint8_t>(scribbleNewSlotCount + 8);
    return static_cast<ScribbleHandle>((scribbleGeneration << 8) | index);
}

void ReleaseScribbleSlot(ScribbleHandle handle) {
    unsigned index = SlotIndex(handle);
    if (!Allocated(index)) InternalError("SCR", kScrReleaseBadSlot);
    // The generation is one byte, and wrapping to 0 would break the descending order of genList
    // that UpdateGeneration relies on.
    if (scribbleGeneration == 255) InternalError("SCR", kScrTooManyReleases);
    auto* g = static_cast<ScribbleGen*>(ExprAllocAlignedZ(static_cast<std::int32_t>(sizeof(ScribbleGen))));
    g->generation = scribbleGeneration;
    g->mask = ~(1u << index);
    g->next = genList;
    genList = g;
    ++scribbleGeneration;
    scribbleSlotsInUse &= ~(1u << index);
}

// Takes a slot at first use and keeps it until ScribbleReset clears taken.
ScribbleHandle AutoSlot(AutoScribbleSlot* descriptor) {
    if (!descriptor->taken) {
        descriptor->slot = AllocScribbleSlot();
        descriptor->taken = true;
        descriptor->next = autoHead;
        autoHead = descriptor;
    }
    return descriptor->slot;
}

std::uintptr_t GetScribblePtr(Symbol* sym, ScribbleHandle handle) {
    unsigned index = SlotIndex(handle);
    if (!Allocated(index)) InternalError("SCR", kScrGetUnallocated);
    ScribbleAttr* a = FindScribble(sym);
    if (!a || !HoldsValue(a, index)) return 0;
    return a->cells[index];
}

std::uintptr_t SetScribblePtr(Symbol* sym, ScribbleHandle handle, std::uintptr_t value) {
    unsigned index = SlotIndex(handle);
    if (!Allocated(index)) InternalError("SCR", kScrSetUnallocated);
    ScribbleAttr* a = FindScribble(sym);
    if (!a || index >= a->capacity) a = ReallocScribbleAttr(sym, a);
    // HoldsValue must run before the bit is set. It applies pending releases, which would
    // otherwise clear the new value's bit at the next look.
    std::uintptr_t previous = HoldsValue(a, index) ? a->cells[index] : 0;
    a->cells[index] = value;
    a->validMask |= 1u << index;
    return previous;
}

ScribbleAttr* FirstScribble(ScribbleHandle handle) { return NextScribble(nullptr, handle); }

ScribbleAttr* NextScribble(ScribbleAttr* cursor, ScribbleHandle handle) {
    unsigned index = SlotIndex(handle);
    for (ScribbleAttr* a = cursor ? cursor->nextScribble : headScribble; a; a = a->nextScribble)
        if (HoldsValue(a, index)) return a;
    return nullptr;
}

void ScribbleReset() {
    // Symbols can outlive the arena memory, so the attributes are detached before the lists are
    // dropped.
    for (ScribbleAttr* a = headScribble; a; a = a->nextScribble)
        if (a->owner) RemoveAttr(a->owner, a);
    for (AutoScribbleSlot* d = autoHead; d; d = d->next) d->taken = false;
    headScribble = nullptr;
    autoHead = nullptr;
    genList = nullptr;
    scribbleSlotsInUse = 0;
    scribbleNewSlotCount = 0;
    scribbleGeneration = 0;
}

void InitScribble() {
    // Cleared first so that ScribbleReset does not walk lists left from before.
    headScribble = nullptr;
    autoHead = nullptr;
    ScribbleReset();
    exprResetScribbleHook = ScribbleReset;
}
