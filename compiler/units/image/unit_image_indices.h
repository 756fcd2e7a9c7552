#pragma once
// Symbol and type indices of one image. Both sides number symbols and types from 1 in the order of
// their first mention, so that the image needs no table: the writer keeps each symbol's index in a
// scribble slot and each type's in its index word; the reader keeps, per index, either the finished
// symbol or type or the chain of places still waiting for it, and fills the chain when the entry
// arrives. Nested symbol lists are opened and closed through a stack of list tails.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// ---- writing ----
struct ImageWriterIndices {
    std::uint32_t symCnt;
    std::int32_t nextSymIndex;  // -1: sequential numbering
    std::uint32_t typeCnt;
    std::uint32_t firstLocalType;
    std::int32_t declLevel;
    bool allowFwdSymRefs;
    std::uint16_t symIndexSlot;
    std::uint16_t symSharedFieldSlot;
};
extern ImageWriterIndices wrIdx;

void WrIndicesStart();
std::uint32_t WrSymIndexOf(const Symbol* sym);
// A reference that numbers a symbol on its first mention.
void WrNewSymRef(const Symbol* sym);
// A reference to a symbol that must have its index already (0 for none).
void WrSymRef(const Symbol* sym);
// Before an entry for the symbol: numbers it, or tells the reader its index (tag 158). With reEntry
// an entry for an already numbered symbol becomes a new symbol of the next sequential index.
std::uint32_t WrSyncNewSymIndex(const Symbol* sym, bool reEntry = false);
// Back to sequential numbering (158 with -1) when in explicit mode.
void WrLeaveExplicitMode();
// A type reference: numbers the type on its first mention.
void WrTypeIndex(const TypeRecord* type);
std::uint32_t WrTypeIndexOf(const TypeRecord* type);
std::uint32_t WrNewTypeInx(TypeRecord* type);
TypeRecord* WrTypeAt(std::uint32_t index);
// The import entry that brought an imported type into the image: the symbol by which this image
// names a declaration of another unit. Null for the unit's own types.
void WrNoteTypeImport(const TypeRecord* type, const Symbol* entry);
const Symbol* WrTypeImportEntry(const TypeRecord* type);

// ---- reading ----
struct ImageReaderIndices {
    std::uint32_t symCnt;
    std::int32_t nextSymIndex;
    std::uint32_t typeCnt;
    std::int32_t declLevel;
    Symbol** tail;           // where the next symbol entry is appended
    std::uint32_t maxIndex;  // no image of this size can mention an index above it
};
extern ImageReaderIndices rdIdx;

void RdIndicesStart(std::int32_t imageLength);
// Reads a symbol reference into the place; a symbol not read yet fills it when its entry comes.
void RdSymRef(Symbol** place);
// The same for an index read elsewhere (attribute lists).
void RdSymRefOf(std::uint32_t index, Symbol** place);
// A new symbol entry: its index, allocation in the unit zone and the places waiting for it.
Symbol* RdNewSymbol(std::uint8_t kind, const char* name, std::int32_t nameLength);
// The finished symbol of an index, or null.
Symbol* RdSymAt(std::uint32_t index);
void RdTypeRef(TypeRecord** place);
void RdTypeRefOf(std::uint32_t index, TypeRecord** place);
// Tag 158: the explicit index of the next symbol entry, or -1 for sequential numbering again.
void RdExplicitSymIndex();
// A new zeroed type of the given record size, taking the next type index.
TypeRecord* NewType(std::int32_t size);
TypeRecord* RdTypeAt(std::uint32_t index);
void RdAppendSymbol(Symbol* sym);
// Opens a nested list whose head is *head: later entries go there until tag 99.
void RdOpenList(Symbol** head);
// Tag 99.
void RdCloseList();
std::int32_t RdOpenListCount();
std::uint32_t RdListStackCapacity();
// Empties every place still waiting for an entry that never came, and clears the vectors; the
// number of symbol and type references so emptied (0 for an image that holds together).
struct RdDangling {
    std::uint32_t symbolRefs;
    std::uint32_t typeRefs;
};
RdDangling RdIndicesFinish();
// The types of the last read, in the order of their indices (first index 1), until the next read.
std::uint32_t RdTypesReadCount();
TypeRecord* RdTypeRead(std::uint32_t index);

void UnitIndicesShutdown();
