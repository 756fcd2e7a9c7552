// RdUnit: reads a compiled-unit image into a unit record of its own zone, or rejects it.

#include <cstring>

#include "attributes.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "export_sections.h"
#include "generic_instance_registry.h"
#include "header_symbols.h"
#include "host_callbacks.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_image.h"
#include "unit_image_checks.h"
#include "unit_image_indices.h"
#include "unit_image_relink.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"
#include "unit_symbols.h"

namespace {

// What the entry loop remembers between entries.
struct UnitReadState {
    Symbol* usedEntry;  // the used-unit or module entry whose imports follow, until its 99
    std::uint8_t usedTag;
    Symbol* lastImport;  // the entry that a 159 belongs to
    ExportEntry** exportTail;
};
UnitReadState rdState;

void RdSetVersion(Symbol* sym, std::uint32_t version) {
    if (unitImageServices.setSymVersion) unitImageServices.setSymVersion(sym, version);
}

Symbol* RdNamedSymbol(std::uint8_t kind) {
    std::int32_t len;
    char* name = RdName(&len);
    return RdNewSymbol(kind, name, len);
}

void RdUsedEntry(UnitRecord* unit, std::uint8_t tag) {
    Symbol* s = RdNamedSymbol(kSymUnit);
    if (imageReader.formatFlags & kImageSymbolFlags) s->flags = static_cast<std::uint8_t>(RdUnsigned());
    if (tag == kTagModule || tag == kTagDelayedModule) {
        RdSetVersion(s, RdRaw32());
    } else {
        // The package module that the unit is reached through is not kept in the record.
        auto** package = static_cast<Symbol**>(HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(Symbol*))));
        RdSymRef(package);
    }
    s->memberFlags = static_cast<std::uint8_t>(RdUnsigned());
    if (RdSymAt(1) == s) {
        if (tag != kTagUsedUnit) RdReject();
        RdAppendSymbol(s);  // the unit's own symbol heads the unit's symbol list
    } else if (tag == kTagUsedUnit || tag == kTagUsedUnit2) {
        s->level = static_cast<std::int8_t>(unit->unitSyms && unit->unitSyms->level > -128 ? unit->unitSyms->level - 1
                                            : unit->unitSyms                               ? -128
                                                                                           : -1);
        s->next = unit->unitSyms;
        unit->unitSyms = s;
        if (tag == kTagUsedUnit) unit->interfaceUses = s;
    } else {
        Symbol** list = tag == kTagModule ? &unit->libraries : &unit->delayedLibraries;
        s->next = *list;
        *list = s;
    }
    RdOpenList(&ImportListOf(s));
    rdState.usedEntry = s;
    rdState.usedTag = tag;
    rdState.lastImport = nullptr;
}

void RdImportEntry(std::uint8_t tag) {
    Symbol* owner = rdState.usedEntry;
    if (!owner) RdReject();  // imports outside a used-unit or module entry
    bool module = rdState.usedTag == kTagModule || rdState.usedTag == kTagDelayedModule;
    if ((tag == kTagDelayedImport) != (rdState.usedTag == kTagDelayedModule) && tag != kTagImportType &&
        tag != kTagImportTypeHeader)
        RdReject();
    std::uint8_t kind = tag == kTagImportType || tag == kTagImportTypeHeader ? kSymType
                        : module                                             ? kSymClassVarStorage
                                                                             : kSymVar;
    Symbol* e = RdNamedSymbol(kind);
    std::int32_t header = tag == kTagImportTypeHeader ? RdSigned() : 0;
    RdSetVersion(e, RdRaw32());
    if (kind == kSymType) {
        // A placeholder of the largest type record, replaced when the imports are linked.
        e->type = NewType(static_cast<std::int32_t>(sizeof(TypeRecord)));
        e->type->rttiFlag = static_cast<std::uint32_t>(header);
        if (tag == kTagImportTypeHeader) e->flags = 0x08;
    } else if (module) {
        e->flags = kSymFlagNamespace;
    }
    if (tag == kTagDelayedImport) RdSymRef(&e->symLink);
    e->level = owner->level;
    RdAppendSymbol(e);
    rdState.lastImport = e;
}

void RdFile(UnitRecord* unit, std::uint8_t tag) {
    std::int32_t len;
    char* name = RdName(&len);
    std::uint32_t stamp = RdRaw32();
    std::uint32_t index = RdUnsigned();
    if (index > 0x7FFFFFFF) RdReject();
    auto* f = static_cast<DepFile*>(HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(DepFile)) + len));
    std::memcpy(f->name, name, static_cast<std::size_t>(len) + 1);
    f->kind = static_cast<std::uint8_t>(tag - kTagFirstFile);
    f->timeStamp = stamp;
    f->index = static_cast<std::int32_t>(index);
    f->next = unit->depFiles;
    unit->depFiles = f;
}

void RdDllExport(UnitRecord* unit) {
    std::int32_t len;
    char* name = RdName(&len);
    auto* e =
        static_cast<ExportEntry*>(HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(ExportEntry)) + len));
    std::memcpy(e->name, name, static_cast<std::size_t>(len) + 1);
    RdSymRef(&e->symbol);
    e->ordinal = static_cast<std::int32_t>(RdUnsigned());
    if (!rdState.exportTail) rdState.exportTail = &unit->exports;
    *rdState.exportTail = e;
    rdState.exportTail = &e->next;
}

void RdHppEmit(UnitRecord* unit) {
    std::uint8_t kind = RdByte();
    std::uint32_t n = RdCount();
    auto* h =
        static_cast<HppEmitEntry*>(HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(HppEmitEntry) + n)));
    h->kind = kind;
    std::memcpy(h->text, imageReader.cur, n);
    h->text[n] = '\0';
    RdSkip(n);
    h->next = unit->hppEmits;
    unit->hppEmits = h;
}

void RdSpecialSymInfo(UnitRecord* unit) {
    auto* s =
        static_cast<SpecialSymInfo*>(HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(SpecialSymInfo))));
    s->kind = RdByte();
    RdSymRef(&s->symbol);
    s->next = unit->specialSyms;
    unit->specialSyms = s;
}

void RdEntry(UnitRecord* unit, std::uint8_t tag) {
    switch (tag) {
        case kTagEndList:
            RdCloseList();
            rdState.usedEntry = nullptr;
            rdState.lastImport = nullptr;
            return;
        case kTagUsedUnit:
        case kTagUsedUnit2:
        case kTagModule:
        case kTagDelayedModule: RdUsedEntry(unit, tag); return;
        case kTagImportType:
        case kTagImportSym:
        case kTagImportTypeHeader:
        case kTagDelayedImport: RdImportEntry(tag); return;
        case kTagInlineVersion:
            if (!rdState.lastImport) RdReject();
            SetImportInlineVersionAttr(unit, rdState.lastImport, RdRaw32());
            return;
        case kTagExport: RdDllExport(unit); return;
        case kTagLevelDown: ++rdIdx.declLevel; return;
        case kTagLevelUp: --rdIdx.declLevel; return;
        case kTagUnitFlags:
            unit->flags = RdUnsigned() & kUnitImageFlags;
            unit->flags2 = static_cast<std::uint16_t>(RdUnsigned());
            unit->storedValue = RdSigned();
            return;
        case kTagSpecialSym: RdSpecialSymInfo(unit); return;
        case kTagSkip: RdSkip(RdUnsigned()); return;
        case kTagSymIndex: RdExplicitSymIndex(); return;
        case kTagHppEmit: RdHppEmit(unit); return;
        case kTagFormatFlags: imageReader.formatFlags = RdUnsigned(); return;
        default: break;
    }
    if (tag >= kTagFirstFile && tag <= kTagLastFile) {
        RdFile(unit, tag);
        return;
    }
    if (RdCodeTableEntry(unit, tag)) return;
    if (unitImageServices.readEntry && unitImageServices.readEntry(unit, tag)) return;
    RdReject();  // a tag this image format does not define, or no reader for it here
}

void RdSkipString() {
    std::uint32_t n = RdByte();
    if (n == 0xFF) n = RdRaw32();
    RdSkip(n);
}

// Reads everything; returns the unit symbol's presence. Rejections are thrown.
void RdUnitContents(UnitRecord* unit, std::int32_t length) {
    if (length < kImageHeaderSize) RdReject();
    unit->magic = RdRaw32();
    if (RdRaw32() != static_cast<std::uint32_t>(length)) {
        if (UnitMagicAcceptable(unit->magic)) InternalError("URW", kUrwLengthMismatch);
        RdReject();
    }
    std::uint32_t architecture = (unit->magic >> 13) & 7;
    imageReader.pointerSize = architecture == 1 || architecture == 4 ? 8 : 4;
    unit->timeStamp = RdRaw32();
    unit->optionsFingerprint = RdRaw32();
    RdSkipString();
    RdSymRef(&unit->unitSym);
    std::int32_t len;
    unit->nsName = RdName(&len);
    unit->nsHash = HashName(unit->nsName);
    for (;;) {
        std::uint8_t tag = RdByte();
        if (tag == kTagEnd) break;
        RdEntry(unit, tag);
    }
    *rdIdx.tail = nullptr;
    unit->unitScope->symTail = rdIdx.tail;
    unit->zoneMark = HZSize(unit->zone);
}

}  // namespace

namespace {
// While an image from a file is read, an internal error of the reader is the file's damage.
class DamageRejectsImage {
public:
    explicit DamageRejectsImage(ImageOrigin origin) : outer_(internalErrorTrap) {
        if (origin == ImageOrigin::kFile) internalErrorTrap = [](const char*, int) { RdReject(); };
    }
    ~DamageRejectsImage() { internalErrorTrap = outer_; }
    DamageRejectsImage(const DamageRejectsImage&) = delete;
    DamageRejectsImage& operator=(const DamageRejectsImage&) = delete;

private:
    void (*outer_)(const char*, int);
};
}  // namespace

namespace {
// A compiled unit's own symbol ends its compile as the routine of its initialization block, whose
// procedure type the image does not keep: its entry reads back as a unit's. It is that routine
// again, for the link and the debug information alike: a parameterless procedure of the unit, of
// a pointer's size, without a result. Made from the image alone: no compile need be under way.
void RdUnitRoutine(UnitRecord* unit) {
    constexpr std::uint32_t kUnitRoutine = 0x200;
    constexpr std::uint32_t kNoParameterList = 0x08;
    Symbol* s = unit->unitSym;
    if (s->kind != kSymUnit) return;
    auto* type = static_cast<TypeRecord*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(TypeRecord))));
    type->form = kFormProcedure;
    type->size = static_cast<std::int32_t>(imageReader.pointerSize);
    type->align = imageReader.pointerSize == 8 ? 3 : 2;
    type->proc.declUnit = unit;
    type->proc.routineFlags = kUnitRoutine | kNoParameterList;
    s->kind = kSymProc;
    s->type = type;
}
}  // namespace

UnitRecord* RdUnit(const std::uint8_t* image, std::int32_t length, ImageOrigin origin) {
    HZDesc* savedZone = unitZone;
    HZDesc* zone = HZNew();
    unitZone = zone;
    auto* unit = static_cast<UnitRecord*>(HZAllocAlignedZ(zone, static_cast<std::int32_t>(sizeof(UnitRecord))));
    unit->zone = zone;
    // The record may stand where a unit freed without its free hooks stood: its instances are not
    // this unit's.
    ForgetGenInstRegistry(unit);
    unit->listingFile = kInvalidFileHandle;
    zone->user = reinterpret_cast<std::uintptr_t>(unit);
    auto* scope = static_cast<Scope*>(HZAllocAlignedZ(zone, static_cast<std::int32_t>(sizeof(Scope))));
    scope->symTail = &scope->symList;
    unit->unitScope = scope;
    RdIndicesStart(length);
    rdIdx.tail = &scope->symList;
    imageReader = ImageReader{image, image, image + (length > 0 ? length : 0), 0, unit, 4, imageReader.serial + 1};
    rdState = UnitReadState{};
    bool accepted = false;
    auto discard = [&] {
        RdIndicesFinish();
        unitZone = savedZone;
        ForgetGenInstRegistry(unit);  // its instances went with the zone
        HZDispose(zone);
    };
    try {
        DamageRejectsImage damage(origin);
        UIProgress(0, nullptr, 0);
        RdUnitContents(unit, length);
        if (RdOpenListCount() != 0 || rdIdx.declLevel != 0) InternalError("URW", kUrwOpenListsAtEnd);
        RdDangling dangling = RdIndicesFinish();  // places waiting for entries that never came are emptied
        if (!unit->unitSym && UnitMagicAcceptable(unit->magic)) InternalError("URW", kUrwNoUnitSymbol);
        accepted = unit->unitSym && imageReader.cur == imageReader.end;
        if (accepted) {
            // What the compiler made itself it uses as it made it; what comes from a file is checked:
            // a reference to an entry that never came is damage there.
            if (origin == ImageOrigin::kFile) {
                if (dangling.symbolRefs || dangling.typeRefs) RdReject();
                CheckReadUnit(unit);
            }
            if (unitImageServices.finishRead) unitImageServices.finishRead(unit);
            RdUnitRoutine(unit);
            RestoreOverloads(unit);
            if (unitImageServices.restoreInstantiatedMethods) unitImageServices.restoreInstantiatedMethods(unit);
            if (unitImageServices.restoreGenericParamOwners) unitImageServices.restoreGenericParamOwners(unit);
        }
    } catch (const ImageRejected&) {
        accepted = false;
    } catch (...) {
        discard();
        throw;
    }
    if (!accepted) {
        discard();
        return nullptr;
    }
    unit->symHash = unit->unitSym->hash;
    ReverseHPPEmit(unit);
    HZStop(zone);
    unitZone = savedZone;
    return unit;
}

void UnitRdWrShutdown() { UnitIndicesShutdown(); }
