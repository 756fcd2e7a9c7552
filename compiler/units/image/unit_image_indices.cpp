// Symbol and type indices of one image, on both sides, and the reader's list stack.

#include "unit_image_indices.h"

#include <cstring>

#include "diagnostics.h"
#include "memory.h"
#include "name_hash.h"
#include "scribble_slots.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_coder.h"
#include "unit_image.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"

// Gives symbols and types their numbers while an image is written, and turns those numbers back
// into pointers while one is read. Writer and reader must advance their counters at the same
// mentions and entries, since most numbers are implied by order alone. A read runs from
// RdIndicesStart, through references and new entries in whatever order the image has them, to
// RdIndicesFinish, which empties what is still waiting and keeps the finished types for later
// checks. All state is global, so one image at a time can be written and one read; the vectors
// keep their memory between images.
ImageWriterIndices wrIdx;
ImageReaderIndices rdIdx;

namespace {

// A vector of words kept from one image to the next, doubling from 128 entries.
struct IndexVector {
    std::uintptr_t* items;
    std::uint32_t capacity;
};

IndexVector wrTypeVec;
IndexVector wrImportEntryVec;  // per imported type index: its import entry
// A slot has three states: 0 for nothing yet, an even word for a finished symbol, an odd word for
// the head of a chain of waiting places. The chain needs no memory of its own, as each waiting
// place holds the link to the next; bit 0 is free because the pointers are aligned.
IndexVector rdSymVec;
// No tag bit here: types are finished strictly in index order, so a slot below typeCnt holds a
// type and one at or above it holds a chain or 0.
IndexVector rdTypeVec;
IndexVector listStack;  // saved tails
std::uint32_t listStackTop;
IndexVector rdTypesRead;  // the finished types of the last read
std::uint32_t rdTypesReadCount;

// Makes the index valid, so callers may use items[index] straight after. With a capacity of 128,
// index 300 goes through 256 to 512. The array may move, so no pointer into items may be held
// across a call.
void IndexFit(IndexVector* v, std::uint32_t index, std::uint32_t first = 128) {
    if (index < v->capacity) return;
    std::uint32_t cap = v->capacity ? v->capacity : first;
    while (cap <= index) cap *= 2;
    auto* items = static_cast<std::uintptr_t*>(MemAlloc(cap * sizeof(std::uintptr_t)));
    // The new part must be zero, because readers of the vectors take 0 as an empty slot.
    std::memset(items, 0, cap * sizeof(std::uintptr_t));
    if (v->items) {
        std::memcpy(items, v->items, v->capacity * sizeof(std::uintptr_t));
        MemFree(v->items);
    }
    v->items = items;
    v->capacity = cap;
}

void IndexClear(IndexVector* v) {
    // Capacity stays as it is; only the contents go.
    if (v->items) std::memset(v->items, 0, v->capacity * sizeof(std::uintptr_t));
}

void IndexFree(IndexVector* v) {
    if (v->items) MemFree(v->items);
    *v = IndexVector{};
}

// An index the image cannot mention, given its size, rejects it before any vector grows.
void RdCheckIndex(std::uint32_t index) {
    if (index > rdIdx.maxIndex) RdReject();
}

}  // namespace

// ---- writing ----

void WrIndicesStart() {
    // Counting starts at 1 because 0 is written for a null reference.
    wrIdx = ImageWriterIndices{};
    wrIdx.symCnt = 1;
    wrIdx.typeCnt = 1;
    wrIdx.nextSymIndex = -1;
    wrIdx.allowFwdSymRefs = true;
    wrIdx.symIndexSlot = AllocScribbleSlot();
    wrIdx.symSharedFieldSlot = AllocScribbleSlot();
    IndexFit(&wrTypeVec, 1);
    // Lookups here are bounded by capacity, so an entry left from an earlier image could be found
    // again. wrTypeVec needs no clearing, as its lookups stop at typeCnt.
    IndexClear(&wrImportEntryVec);
}

std::uint32_t WrSymIndexOf(const Symbol* sym) {
    return static_cast<std::uint32_t>(GetScribblePtr(const_cast<Symbol*>(sym), wrIdx.symIndexSlot));
}

namespace {
std::uint32_t WrNumberSymbol(const Symbol* sym) {
    std::uint32_t index = wrIdx.symCnt++;
    SetScribblePtr(const_cast<Symbol*>(sym), wrIdx.symIndexSlot, index);
    return index;
}
}  // namespace

void WrNewSymRef(const Symbol* sym) {
    if (!sym) {
        WrUnsigned(0);
        return;
    }
    std::uint32_t index = WrSymIndexOf(sym);
    if (!index) {
        // Once forward references are off, a symbol without a number is an internal error instead
        // of getting one here.
        if (!wrIdx.allowFwdSymRefs) InternalError("URW", kUrwSymbolWithoutIndex);
        index = WrNumberSymbol(sym);
    }
    WrUnsigned(index);
}

void WrSymRef(const Symbol* sym) {
    std::uint32_t index = sym ? WrSymIndexOf(sym) : 0;
    if (sym && (index == 0 || index >= wrIdx.symCnt)) InternalError("URW", kUrwSymbolWithoutIndex);
    WrUnsigned(index);
}

void WrLeaveExplicitMode() {
    if (wrIdx.nextSymIndex < 0) return;
    WrByte(kTagSymIndex);
    WrSigned(-1);
    wrIdx.nextSymIndex = -1;
}

// Returns the index under which the reader will file the entry. Say 5 and 6 were numbered by
// earlier references and symCnt is 7: the entry for 5 writes the tag and 5, the entry for 6
// follows on and writes nothing, and a new symbol then writes the tag with -1 and takes 7.
std::uint32_t WrSyncNewSymIndex(const Symbol* sym, bool reEntry) {
    std::uint32_t index = WrSymIndexOf(sym);
    if (!index) {
        WrLeaveExplicitMode();
        return WrNumberSymbol(sym);
    }
    if (reEntry) {
        // The reader makes a new symbol of the next sequential index; it must not take a pending
        // explicit one.
        WrLeaveExplicitMode();
        // The symbol's own index is left alone, so later references to it still lead to its first
        // entry.
        return wrIdx.symCnt++;
    }
    if (static_cast<std::int32_t>(index) != wrIdx.nextSymIndex) {
        WrByte(kTagSymIndex);
        WrSigned(static_cast<std::int32_t>(index));
    }
    wrIdx.nextSymIndex = static_cast<std::int32_t>(index) + 1;
    return index;
}

std::uint32_t WrTypeIndexOf(const TypeRecord* type) {
    std::uint32_t index = type->debugIndex;
    // The number in debugIndex counts only if the slot it names holds this very type; a value left
    // there from elsewhere then reads as not numbered.
    if (index > 0 && index < wrIdx.typeCnt && wrTypeVec.items[index] == reinterpret_cast<std::uintptr_t>(type))
        return index;
    return 0;
}

std::uint32_t WrNewTypeInx(TypeRecord* type) {
    std::uint32_t index = wrIdx.typeCnt++;
    IndexFit(&wrTypeVec, index);
    wrTypeVec.items[index] = reinterpret_cast<std::uintptr_t>(type);
    // A null type still uses up an index, with an empty slot.
    if (type) type->debugIndex = index;
    return index;
}

void WrTypeIndex(const TypeRecord* type) {
    if (!type) {
        WrUnsigned(0);
        return;
    }
    std::uint32_t index = WrTypeIndexOf(type);
    WrUnsigned(index ? index : WrNewTypeInx(const_cast<TypeRecord*>(type)));
}

void WrNoteTypeImport(const TypeRecord* type, const Symbol* entry) {
    std::uint32_t index = type ? WrTypeIndexOf(type) : 0;
    if (!index) return;
    IndexFit(&wrImportEntryVec, index);
    wrImportEntryVec.items[index] = reinterpret_cast<std::uintptr_t>(entry);
}

const Symbol* WrTypeImportEntry(const TypeRecord* type) {
    std::uint32_t index = type ? WrTypeIndexOf(type) : 0;
    // The import vector grows only when an import is noted, so a valid type index may lie beyond
    // its capacity.
    if (!index || index >= wrIdx.firstLocalType || index >= wrImportEntryVec.capacity) return nullptr;
    return reinterpret_cast<const Symbol*>(wrImportEntryVec.items[index]);
}

TypeRecord* WrTypeAt(std::uint32_t index) {
    // Slots from typeCnt up may still hold types of an earlier image.
    return index && index < wrIdx.typeCnt ? reinterpret_cast<TypeRecord*>(wrTypeVec.items[index]) : nullptr;
}

// ---- reading ----

void RdIndicesStart(std::int32_t imageLength) {
    rdIdx = ImageReaderIndices{};
    rdIdx.symCnt = 1;
    rdIdx.typeCnt = 1;
    rdIdx.nextSymIndex = -1;
    // An image of 1000 bytes gives 1001; an empty or negative length gives 1.
    rdIdx.maxIndex = static_cast<std::uint32_t>(imageLength > 0 ? imageLength : 0) + 1;
    IndexFit(&rdSymVec, 1);
    IndexFit(&rdTypeVec, 1);
    listStackTop = 0;
    rdTypesReadCount = 0;
}

void RdSymRef(Symbol** place) { RdSymRefOf(RdUnsigned(), place); }

// Until the symbol arrives the place holds a tagged link, not a symbol, so it must not be
// followed, moved or overwritten before RdNewSymbol fills it or RdIndicesFinish empties it.
void RdSymRefOf(std::uint32_t i, Symbol** place) {
    if (i == 0) {
        *place = nullptr;
        return;
    }
    RdCheckIndex(i);
    IndexFit(&rdSymVec, i);
    std::uintptr_t slot = rdSymVec.items[i];
    if (i < rdIdx.symCnt && slot && !(slot & 1)) {
        *place = reinterpret_cast<Symbol*>(slot);
        return;
    }
    *place = reinterpret_cast<Symbol*>(slot);
    // The place has just taken the old head of the chain and now becomes the head itself.
    rdSymVec.items[i] = reinterpret_cast<std::uintptr_t>(place) | 1;
    // The writer numbers a symbol at its first mention, so the reader counts it here too. With
    // symCnt at 5, a reference to 5 makes it 6, and the next sequential entry takes 6; the entry
    // for 5 comes under an explicit index.
    if (i == rdIdx.symCnt) ++rdIdx.symCnt;
}

Symbol* RdNewSymbol(std::uint8_t kind, const char* name, std::int32_t nameLength) {
    std::uint32_t index;
    if (rdIdx.nextSymIndex > 0) {
        index = static_cast<std::uint32_t>(rdIdx.nextSymIndex++);
    } else {
        index = rdIdx.symCnt++;
    }
    RdCheckIndex(index);
    IndexFit(&rdSymVec, index);
    std::uintptr_t slot = rdSymVec.items[index];
    if (slot && !(slot & 1)) InternalError("URW", kUrwSecondEntry);
    // Room for the name and its terminator, rounded up to a multiple of four.
    std::int32_t size = (kSymFixedSize + nameLength + 1 + 3) & ~3;
    auto* sym = static_cast<Symbol*>(HZAllocAlignedZ(unitZone, size));
    sym->kind = kind;
    std::memcpy(sym->name, name, static_cast<std::size_t>(nameLength));
    sym->name[nameLength] = '\0';
    sym->hash = HashName(sym->name);
    // The link has to be read out of each place before the symbol overwrites it. The last link is
    // 0, whose clear bit 0 ends the loop.
    while (slot & 1) {
        auto** place = reinterpret_cast<Symbol**>(slot & ~static_cast<std::uintptr_t>(1));
        slot = reinterpret_cast<std::uintptr_t>(*place);
        *place = sym;
    }
    rdSymVec.items[index] = reinterpret_cast<std::uintptr_t>(sym);
    return sym;
}

Symbol* RdSymAt(std::uint32_t index) {
    // Bounded by capacity and not by symCnt, since an empty slot gives null anyway and a waiting
    // chain is told by its bit.
    if (index == 0 || index >= rdSymVec.capacity) return nullptr;
    std::uintptr_t slot = rdSymVec.items[index];
    return slot & 1 ? nullptr : reinterpret_cast<Symbol*>(slot);
}

void RdTypeRef(TypeRecord** place) { RdTypeRefOf(RdUnsigned(), place); }

void RdTypeRefOf(std::uint32_t i, TypeRecord** place) {
    if (i == 0) {
        *place = nullptr;
        return;
    }
    RdCheckIndex(i);
    IndexFit(&rdTypeVec, i);
    // With typeCnt at 4, a reference to 3 is filled at once, while one to 6 waits until NewType
    // has been called for 4, 5 and 6.
    if (i < rdIdx.typeCnt) {
        *place = reinterpret_cast<TypeRecord*>(rdTypeVec.items[i]);
        return;
    }
    *place = reinterpret_cast<TypeRecord*>(rdTypeVec.items[i]);
    rdTypeVec.items[i] = reinterpret_cast<std::uintptr_t>(place);
}

TypeRecord* NewType(std::int32_t size) {
    std::uint32_t index = rdIdx.typeCnt++;
    RdCheckIndex(index);
    IndexFit(&rdTypeVec, index);
    auto* type = static_cast<TypeRecord*>(HZAllocAlignedZ(unitZone, size));
    std::uintptr_t chain = rdTypeVec.items[index];
    // Waiting places get the address while the record is still all zero, so whoever follows them
    // before the caller has filled it sees no form or fields yet.
    while (chain) {
        auto** place = reinterpret_cast<TypeRecord**>(chain);
        chain = reinterpret_cast<std::uintptr_t>(*place);
        *place = type;
    }
    rdTypeVec.items[index] = reinterpret_cast<std::uintptr_t>(type);
    return type;
}

TypeRecord* RdTypeAt(std::uint32_t index) {
    return index && index < rdIdx.typeCnt ? reinterpret_cast<TypeRecord*>(rdTypeVec.items[index]) : nullptr;
}

void RdAppendSymbol(Symbol* sym) {
    sym->next = nullptr;
    *rdIdx.tail = sym;
    rdIdx.tail = &sym->next;
}

void RdOpenList(Symbol** head) {
    IndexFit(&listStack, listStackTop, 16);
    // The enclosing list's tail is saved so that RdCloseList can go on appending where that list
    // stopped.
    listStack.items[listStackTop++] = reinterpret_cast<std::uintptr_t>(rdIdx.tail);
    *head = nullptr;
    rdIdx.tail = head;
}

void RdCloseList() {
    if (listStackTop == 0) InternalError("URW", kUrwUnbalancedList);
    *rdIdx.tail = nullptr;
    rdIdx.tail = reinterpret_cast<Symbol**>(listStack.items[--listStackTop]);
    // RdOpenList does not touch declLevel; it is lowered here and stops at zero.
    if (rdIdx.declLevel > 0) --rdIdx.declLevel;
}

std::int32_t RdOpenListCount() { return static_cast<std::int32_t>(listStackTop); }

std::uint32_t RdListStackCapacity() { return listStack.capacity; }

RdDangling RdIndicesFinish() {
    RdDangling dangling{0, 0};
    // The whole capacity is searched, because an explicit index can leave a chain anywhere; for
    // types only slots from typeCnt up can hold one.
    for (std::uint32_t i = 0; i < rdSymVec.capacity; ++i) {
        for (std::uintptr_t slot = rdSymVec.items[i]; slot & 1;) {
            auto** place = reinterpret_cast<Symbol**>(slot & ~static_cast<std::uintptr_t>(1));
            slot = reinterpret_cast<std::uintptr_t>(*place);
            *place = nullptr;
            ++dangling.symbolRefs;
        }
    }
    for (std::uint32_t i = rdIdx.typeCnt; i < rdTypeVec.capacity; ++i) {
        for (std::uintptr_t chain = rdTypeVec.items[i]; chain;) {
            auto** place = reinterpret_cast<TypeRecord**>(chain);
            chain = reinterpret_cast<std::uintptr_t>(*place);
            *place = nullptr;
            ++dangling.typeRefs;
        }
    }
    // The finished types stay readable through RdTypeRead until the next read.
    if (rdTypesRead.capacity < rdIdx.typeCnt) IndexFit(&rdTypesRead, rdIdx.typeCnt);
    // The copy must come before the vectors are cleared. With typeCnt at 4, types 1 to 3 are kept
    // and the count is 3.
    for (std::uint32_t i = 1; i < rdIdx.typeCnt; ++i) rdTypesRead.items[i] = rdTypeVec.items[i];
    rdTypesReadCount = rdIdx.typeCnt > 0 ? rdIdx.typeCnt - 1 : 0;
    // RdIndicesStart does not clear these vectors, so the next read relies on finding them emptied
    // here.
    IndexClear(&rdSymVec);
    IndexClear(&rdTypeVec);
    listStackTop = 0;
    return dangling;
}

std::uint32_t RdTypesReadCount() { return rdTypesReadCount; }

TypeRecord* RdTypeRead(std::uint32_t index) {
    return index >= 1 && index <= rdTypesReadCount ? reinterpret_cast<TypeRecord*>(rdTypesRead.items[index]) : nullptr;
}

void RdExplicitSymIndex() {
    std::int32_t index = RdSigned();
    // The bound is checked before the index is stored; zero and negative values all mean
    // sequential numbering.
    if (index > static_cast<std::int32_t>(rdIdx.maxIndex)) RdReject();
    rdIdx.nextSymIndex = index > 0 ? index : -1;
}

void UnitIndicesShutdown() {
    IndexFree(&wrTypeVec);
    IndexFree(&wrImportEntryVec);
    IndexFree(&rdSymVec);
    IndexFree(&rdTypeVec);
    IndexFree(&listStack);
    IndexFree(&rdTypesRead);
    // With the count at zero RdTypeRead returns null and does not touch the freed vector.
    rdTypesReadCount = 0;
    listStackTop = 0;
}

namespace {
// Numbers on first mention as WrNewSymRef does, but returns the index for the coder to write; the
// symbol must not be null.
std::uint32_t CoderSymIndex(const Symbol* sym) {
    std::uint32_t index = WrSymIndexOf(sym);
    if (index) return index;
    if (!wrIdx.allowFwdSymRefs) InternalError("URW", kUrwSymbolWithoutIndex);
    return WrNumberSymbol(sym);
}

std::uint32_t CoderTypeIndex(const TypeRecord* type) {
    std::uint32_t index = WrTypeIndexOf(type);
    return index ? index : WrNewTypeInx(const_cast<TypeRecord*>(type));
}
}  // namespace

void InstallUnitImageCoder() {
    // The coder thus shares the counters and chains of the entries around it, so a symbol or type
    // first mentioned in coded data keeps that number in the rest of the image.
    unitCoderServices.symIndex = CoderSymIndex;
    unitCoderServices.symAt = RdSymAt;
    unitCoderServices.typeIndex = CoderTypeIndex;
    unitCoderServices.typeAt = RdTypeAt;
    unitCoderServices.symRefInto = RdSymRefOf;
    unitCoderServices.typeRefInto = RdTypeRefOf;
}
