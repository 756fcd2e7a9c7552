// WrUnit: the container, the header and the unit-level entries of a compiled-unit image.

#include <cstring>

#include "dependency_files.h"
#include "diagnostics.h"
#include "export_sections.h"
#include "header_symbols.h"
#include "memory.h"
#include "scribble_slots.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_image.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"
#include "unit_integers.h"
#include "unit_symbols.h"

UnitImageServices unitImageServices;

namespace {

std::uint32_t WrVersionOf(const Symbol* sym) {
    return unitImageServices.symVersion ? unitImageServices.symVersion(sym) : 0;
}

bool WrHasInlineVersion(const UnitRecord* unit, const Symbol* sym, std::uint32_t* version) {
    for (const ImportInlineVersion* e = unit->inlineVersions; e; e = e->next) {
        if (e->symbol != sym) continue;
        *version = e->version;
        return true;
    }
    return false;
}

void WrInlineVersion(const UnitRecord* unit, const Symbol* sym) {
    std::uint32_t version;
    if (!WrHasInlineVersion(unit, sym, &version)) return;
    WrByte(kTagInlineVersion);
    WrRaw32(version);
}

// Import entries of a used unit or module, in list order: the reader appends them.
void WrImportSymbols(const UnitRecord* unit, Symbol* owner, bool delayed) {
    for (Symbol* e = ImportListOf(owner); e; e = e->next) {
        WrEntryRoom();
        WrSyncNewSymIndex(e);
        if (e->kind == kSymType) {
            std::uint8_t flags = e->flags & 0x7F;
            if ((flags & 0x08) && flags != 0x08) InternalError("URW", kUrwTypeImportFlags);
            WrNewTypeInx(e->type);  // the reader's placeholder takes the next type index
            WrNoteTypeImport(e->type, e);
            if (flags == 0x08) {
                WrByte(kTagImportTypeHeader);
                WrString(e->name);
                WrSigned(e->type ? static_cast<std::int32_t>(e->type->rttiFlag) : 0);
                if (e->type && e->type->typeSym) e->type->typeSym->flags |= 0x08;
            } else {
                WrByte(kTagImportType);
                WrString(e->name);
            }
            WrRaw32(WrVersionOf(e));
        } else if (delayed) {
            WrByte(kTagDelayedImport);
            WrString(e->name);
            WrRaw32(WrVersionOf(e));
            WrNewSymRef(e->symLink);  // the local symbol bound to the import
        } else {
            WrByte(kTagImportSym);
            WrString(e->name);
            WrRaw32(WrVersionOf(e));
        }
        WrInlineVersion(unit, e);
    }
}

// A used-unit or module entry with its imports and the closing 99.
void WrUsedEntry(const UnitRecord* unit, Symbol* used, std::uint8_t tag) {
    WrEntryRoom();
    WrSyncNewSymIndex(used);
    WrByte(tag);
    WrString(used->name);
    if (imageWriter.formatFlags & kImageSymbolFlags) WrUnsigned(used->flags);
    if (tag == kTagModule || tag == kTagDelayedModule)
        WrRaw32(WrVersionOf(used));
    else
        WrNewSymRef(nullptr);  // the package module through which the unit is reached
    WrUnsigned(used->memberFlags);
    if (unitImageServices.writeAttributes) unitImageServices.writeAttributes(used);
    // The unit's own symbol imports nothing: its type, not an import list, is what it holds.
    if (used != unit->unitSym) WrImportSymbols(unit, used, tag == kTagDelayedModule);
    WrByte(kTagEndList);
}

// A list whose reader prepends each entry: written from the last element to the first.
template <typename T, typename F>
void WrReversed(T* first, T* stop, F write) {
    std::int32_t n = 0;
    for (T* e = first; e != stop; e = e->next) ++n;
    if (!n) return;
    auto** items = static_cast<T**>(MemAlloc(static_cast<std::size_t>(n) * sizeof(T*)));
    n = 0;
    for (T* e = first; e != stop; e = e->next) items[n++] = e;
    while (n > 0) write(items[--n]);
    MemFree(items);
}

void WrFiles(const UnitRecord* unit) {
    WrReversed(unit->depFiles, static_cast<DepFile*>(nullptr), [](DepFile* f) {
        if (f->kind > kTagLastFile - kTagFirstFile) InternalError("URW", kUrwFileKind);
        WrEntryRoom();
        WrByte(static_cast<std::uint8_t>(kTagFirstFile + f->kind));
        WrString(f->name);
        WrRaw32(f->timeStamp);
        WrUnsigned(static_cast<std::uint32_t>(f->index));
    });
}

void WrUsedUnits(UnitRecord* unit) {
    // The unit's own symbol stands first in the first group, at index 1.
    WrUsedEntry(unit, unit->unitSym, kTagUsedUnit);
    Symbol* split = unit->interfaceUses;
    WrReversed(split, static_cast<Symbol*>(nullptr), [unit](Symbol* s) { WrUsedEntry(unit, s, kTagUsedUnit); });
    WrReversed(unit->unitSyms, split, [unit](Symbol* s) { WrUsedEntry(unit, s, kTagUsedUnit2); });
    WrReversed(unit->libraries, static_cast<Symbol*>(nullptr), [unit](Symbol* s) { WrUsedEntry(unit, s, kTagModule); });
    WrReversed(unit->delayedLibraries, static_cast<Symbol*>(nullptr),
               [unit](Symbol* s) { WrUsedEntry(unit, s, kTagDelayedModule); });
}

void WrInterface(UnitRecord* unit) {
    WrFiles(unit);
    WrUsedUnits(unit);
    WrLeaveExplicitMode();
    wrIdx.firstLocalType = wrIdx.typeCnt;  // every type numbered so far is an import
    Symbol* list = unit->unitScope ? unit->unitScope->symList : nullptr;
    bool any = false;
    for (Symbol* s = list; s && !any; s = s->next) any = s != unit->unitSym;
    if (any) {
        if (!unitImageServices.writeSymbols) InternalError("URW", kUrwNoSymbolWriter);
        unitImageServices.writeSymbols(unit, list);
    }
    if (wrIdx.declLevel != 0) InternalError("URW", kUrwLevelAfterSymbols);
    WrLeaveExplicitMode();
    wrIdx.allowFwdSymRefs = false;
    for (std::uint32_t i = wrIdx.firstLocalType; i < wrIdx.typeCnt; ++i) {
        if (!unitImageServices.writeType) InternalError("URW", kUrwNoTypeWriter);
        WrEntryRoom();
        unitImageServices.writeType(i);
    }
    for (ExportEntry* e = unit->exports; e; e = e->next) {
        WrEntryRoom();
        WrByte(kTagExport);
        WrString(e->name);
        WrSymRef(e->symbol);
        WrUnsigned(static_cast<std::uint32_t>(e->ordinal));
    }
    for (HppEmitEntry* h = unit->hppEmits; h; h = h->next) {
        std::int32_t n = static_cast<std::int32_t>(std::strlen(h->text));
        WrEntryRoom();
        WrByte(kTagHppEmit);
        WrByte(h->kind);
        WrUnsigned(static_cast<std::uint32_t>(n));
        WrBlock(h->text, n);
    }
}

void WrSpecialSyms(const UnitRecord* unit) {
    WrReversed(unit->specialSyms, static_cast<SpecialSymInfo*>(nullptr), [](SpecialSymInfo* s) {
        WrEntryRoom();
        WrByte(kTagSpecialSym);
        WrByte(s->kind);
        WrSymRef(s->symbol);
    });
}

}  // namespace

std::uint8_t* WrUnit(UnitRecord* unit, std::uint32_t sectionMask) {
    WrIndicesStart();
    WrStart();
    imageWriter.formatFlags = kImageFormatFlags | (sectionMask & kSectCompState ? kImageCompStateFlag : 0);
    WrRaw32(unit->magic);
    WrRaw32(0);
    WrRaw32(unit->timeStamp);
    WrRaw32(unit->optionsFingerprint);
    WrByte(0);  // an empty string: readers skip whatever stands here
    if (WrSymIndexOf(unit->unitSym) || wrIdx.symCnt != 1) InternalError("URW", kUrwOwnSymbolNumbered);
    WrNewSymRef(unit->unitSym);
    WrString(unit->nsName ? unit->nsName : unit->unitSym->name);
    WrByte(kTagFormatFlags);
    WrUnsigned(imageWriter.formatFlags);
    WrByte(kTagUnitFlags);
    WrUnsigned(unit->flags & kUnitImageFlags);
    WrUnsigned(unit->flags2);
    WrSigned(unit->storedValue);
    if (sectionMask & kSectInterface) WrInterface(unit);
    WrCodeTables(unit, sectionMask);
    if (sectionMask & kSectSpecialSyms) WrSpecialSyms(unit);
    WrLinkTables(unit, sectionMask);
    WrByte(kTagEnd);
    std::uint32_t length = static_cast<std::uint32_t>(imageWriter.pos);
    Arith_WrRaw32(imageWriter.buf + 4, length);
    std::uint8_t* image = imageWriter.buf;
    imageWriter.buf = nullptr;
    ExprReset();  // releases the scribble slots of the numbering
    return image;
}
