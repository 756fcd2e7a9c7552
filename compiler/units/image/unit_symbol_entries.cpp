// Symbol entries of compiled-unit images, on both sides.

#include "unit_symbol_entries.h"

#include <cstring>
#include <unordered_set>

#include "attributes.h"
#include "diagnostics.h"
#include "generic_instance_registry.h"
#include "instantiated_method_origins.h"
#include "members.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_coder.h"
#include "unit_generic_param_lists.h"
#include "unit_image.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"
#include "unit_type_entries.h"

namespace {

constexpr std::uint8_t kSymEntryTags[kSymKindCount] = {
    32, 33, 34, 35, 36, 50, 55, 37, 38, 39, 40, 0, 52, 41, 44, 45, 46, 47, 48, 49, 42, 43, 0, 51, 0, 53, 54,
};

constexpr std::uint8_t kSymFlagsCarryValue = 0x08 | 0x10;
constexpr std::uint8_t kMemberHasBound = 0x80;
constexpr std::uint32_t kImageAlignCodes = 0x2000;
constexpr std::uint32_t kRoutineOverloaded = 0x800;
constexpr std::uint32_t kRoutineMethodBits = 0x1 | 0x4;
constexpr std::uint8_t kDefaultAlignCode = 2;
constexpr std::int8_t kNamespaceLevel = -1;  // the level byte 255
// Deeper nesting than this is no source's; it would only exhaust the reader's stack.
constexpr int kMaxNestedLists = 512;

// Variables, parameters, results, class storage and tables, typed constants, resource strings.
bool TakesTypeAndValue(std::uint8_t kind) {
    switch (kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymClassVmt:
        case kSymTypedConst:
        case kSymResString: return true;
        default: return false;
    }
}

// ---- writing ----

void WrMoveToLevel(std::int32_t target) {
    for (; wrIdx.declLevel < target; ++wrIdx.declLevel) WrByte(kTagLevelDown);
    for (; wrIdx.declLevel > target; --wrIdx.declLevel) WrByte(kTagLevelUp);
}

// What the reader does at the 99 that closes a nested list.
void WrCloseNestedList() {
    WrByte(kTagEndList);
    if (wrIdx.declLevel > 0) --wrIdx.declLevel;
}

void WrValueOrZero(const Symbol* s, bool asSigned) {
    if (!(s->flags & kSymFlagsCarryValue))
        WrByte(0);
    else if (asSigned)
        WrSigned(static_cast<std::int32_t>(s->value));
    else
        WrUnsigned(static_cast<std::uint32_t>(s->value));
}

Symbol* WrValueSym(const Symbol* s) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value)); }

void WrSizeAndAlign(const TypeRecord* type) {
    WrUnsigned(type ? static_cast<std::uint32_t>(type->size) : 0);
    if (imageWriter.formatFlags & kImageAlignCodes) WrByte(type ? type->align & 0x0F : kDefaultAlignCode);
}

void WrRoutine(const Symbol* s) {
    if (s->kind == kSymStdProc)
        WrSigned(static_cast<std::int32_t>(s->value));
    else
        WrValueOrZero(s, false);
    auto first = static_cast<std::uint8_t>(s->name[0]);
    TypeRecord* type = s->type;
    // The routine's own type travels inside the entry and takes no type index.
    WrSizeAndAlign(type);
    if (first <= '.' && first != '&') return;
    bool proc = type && type->form == kFormProcedure;
    if (!proc) {
        WrUnsigned(0);
        WrTypeIndex(type);
        WrTypeIndex(type ? type->outerType : nullptr);
        WrByte(kTagEndList);
        return;
    }
    std::uint32_t flags = type->proc.routineFlags;
    WrUnsigned(flags);
    WrTypeIndex(type->proc.resultType);
    WrTypeIndex(type->outerType);
    if (type->proc.callConv >= 1 && type->proc.callConv <= 5)
        WrByte(static_cast<std::uint8_t>(128 + type->proc.callConv));
    if ((imageWriter.formatFlags & kImageOverloadLinks) && (flags & kRoutineOverloaded) &&
        !(flags & kRoutineMethodBits)) {
        WrByte(kTagOverloadNext);
        WrNewSymRef(type->proc.nextOverload);
    }
    WrGenericInfo(type, true);
    if (!type->proc.params && !type->proc.defaultParams) {
        WrByte(kTagEndList);
        return;
    }
    ++wrIdx.declLevel;  // the reader opens the parameter list one level deeper
    WrSymbols(type->proc.params, false);
    for (DefaultParam* d = type->proc.defaultParams; d; d = d->next) {
        WrEntryRoom();
        WrByte(kTagDefaultParam);
        WrNewSymRef(d->param);
        WrNewSymRef(d->constant);
    }
    WrCloseNestedList();
}

void WrNamespace(const Symbol* s) {
    WrNewSymRef(WrValueSym(s));
    if (!s->symLink) {
        WrByte(kTagEndList);
        return;
    }
    WrSymbols(s->symLink, false);
    WrCloseNestedList();
}

void WrPayload(Symbol* s) {
    if (TakesTypeAndValue(s->kind)) {
        WrTypeIndex(s->type);
        WrValueOrZero(s, true);
        return;
    }
    switch (s->kind) {
        case kSymAbsolute:
            WrTypeIndex(s->type);
            if (s->flags & kSymFlagNumericAddr)
                WrSigned(static_cast<std::int32_t>(s->value));
            else
                WrNewSymRef(WrValueSym(s));
            return;
        case kSymConst: WrConst(s); return;
        case kSymProc:
        case kSymExternalProc:
        case kSymStdProc:
        case kSymStringPool: WrRoutine(s); return;
        case kSymType:
            WrTypeIndex(s->type);
            if (imageWriter.formatFlags & kImageCompStateFlag) WrValueOrZero(s, false);
            s->flags &= static_cast<std::uint8_t>(~kSymFlagValueValid);  // the image says it once
            return;
        case kSymLabel: return;
        case kSymNamespace: WrNamespace(s); return;
        default: InternalError("URW", kUrwKindNotInList);
    }
}

bool WrHasBound(const Symbol* s, std::int32_t level) {
    return level == 0 && (s->memberFlags & kMemberHasBound) && s->kind != kSymProc && s->kind != kSymNamespace;
}

void WrSymbolEntry(Symbol* s, bool reEntry) {
    if (tagOfKind(s->kind) == kNoSymbolTag) InternalError("URW", kUrwKindNotInList);
    std::int32_t level = wrIdx.declLevel;
    WrSymbolPrefix(s, reEntry, true);
    WrPayload(s);
    if (WrHasBound(s, level)) WrNewSymRef(WrValueSym(s));
    WrSymAttributes(s);
}

void WrListEntry(Symbol* s, bool reEntry) {
    if (s->level >= 0 && s->level != wrIdx.declLevel) WrMoveToLevel(s->level);
    WrSymbolEntry(s, reEntry);
}

// A routine whose entry links it to the next routine of its overload set (tag 182).
bool WrLinksOverloads(const Symbol* s) {
    const TypeRecord* t = s->type;
    return (s->kind == kSymProc || s->kind == kSymExternalProc || s->kind == kSymStdProc) && t &&
           t->form == kFormProcedure && (t->proc.routineFlags & kRoutineOverloaded) &&
           !(t->proc.routineFlags & kRoutineMethodBits);
}

// The routines after the first of an overload set stand on its chain alone, in no list: each gets an
// entry of its own after the list of the set's first routine, so that the reader has a symbol for
// every link of the chain (a link to an entry that never comes would leave the set cut short).
void WrChainedOverloads(Symbol* list) {
    bool any = false;
    for (Symbol* s = list; s && !any; s = s->next) any = WrLinksOverloads(s);
    if (!any) return;
    std::unordered_set<const Symbol*> written;
    for (Symbol* s = list; s; s = s->next) written.insert(s);
    for (Symbol* s = list; s; s = s->next) {
        if (!WrLinksOverloads(s)) continue;
        for (Symbol* o = s->type->proc.nextOverload; o && WrLinksOverloads(o); o = o->type->proc.nextOverload)
            if (written.insert(o).second) WrListEntry(o, false);
    }
}

void WrUnitSymbols(UnitRecord* unit, Symbol* list) {
    for (Symbol* s = list; s; s = s->next)
        if (s != unit->unitSym) WrListEntry(s, false);
    WrChainedOverloads(list);
    WrMoveToLevel(0);
    WrGenericTypeParamsInSymbols(list);
    if (!unitImageServices.forEachInstance) return;
    // Instances that no symbol of the unit's list names carry their own lists.
    unitImageServices.forEachInstance(unit, [](TypeRecord* t) {
        if (!t->typeSym || t->typeSym->level != 0) WrGenericTypeParams(t);
    });
    if (!(imageWriter.formatFlags & kImageInstanceList)) return;
    unitImageServices.forEachInstance(unit, [](TypeRecord* t) {
        WrEntryRoom();
        WrByte(kTagUnitInstance);
        WrTypeIndex(t);
    });
}

// ---- reading ----

// Type symbols that name their own type; the types may come after them.
struct OwnTypeName {
    Symbol* sym;
    OwnTypeName* next;
};

struct SymbolReadState {
    std::uint32_t serial;  // the read the state below belongs to
    TypeRecord* labelType;
    OwnTypeName* ownNames;
    TypeList* instances;  // tag 169, newest first
    int depth;
};
SymbolReadState symRead;

void RdSymbolStateForImage() {
    if (symRead.serial == imageReader.serial) return;
    symRead = SymbolReadState{};
    symRead.serial = imageReader.serial;
}

TypeRecord* RdLabelType() {
    RdSymbolStateForImage();
    if (!symRead.labelType)
        symRead.labelType = static_cast<TypeRecord*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(TypeRecord))));
    return symRead.labelType;
}

void RdNoteOwnTypeName(Symbol* s) {
    RdSymbolStateForImage();
    auto* n = static_cast<OwnTypeName*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(OwnTypeName))));
    n->sym = s;
    n->next = symRead.ownNames;
    symRead.ownNames = n;
}

void RdFinishSymbols(UnitRecord* unit) {
    RdSymbolStateForImage();
    for (OwnTypeName* n = symRead.ownNames; n; n = n->next)
        if (n->sym->type) n->sym->type->typeSym = n->sym;
    TypeList* inOrder = nullptr;
    while (TypeList* l = symRead.instances) {
        symRead.instances = l->next;
        l->next = inOrder;
        inOrder = l;
    }
    for (TypeList* l = inOrder; l && unitImageServices.addInstance; l = l->next)
        if (l->type) unitImageServices.addInstance(unit, l->type);
    symRead = SymbolReadState{};
}

void RdValueOrZero(Symbol* s, bool asSigned) {
    if (!(s->flags & kSymFlagsCarryValue))
        RdByte();
    else if (asSigned)
        s->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(RdSigned()));
    else
        s->value = RdUnsigned();
}

Symbol** RdValueSymPlace(Symbol* s) {
    s->value = 0;
    return reinterpret_cast<Symbol**>(&s->value);
}

void RdSizeAndAlign(TypeRecord* type) {
    type->size = static_cast<std::int32_t>(RdUnsigned());
    std::uint8_t align = imageReader.formatFlags & kImageAlignCodes ? RdByte() : kDefaultAlignCode;
    if (align > 0x0F) RdReject();
    type->align = align;
}

void RdNestedList(Symbol** head, UnitRecord* unit, TypeRecord* owner);

void RdRoutine(UnitRecord* unit, Symbol* s) {
    if (s->kind == kSymStdProc)
        s->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(RdSigned()));
    else
        RdValueOrZero(s, false);
    auto first = static_cast<std::uint8_t>(s->name[0]);
    auto* type = static_cast<TypeRecord*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(TypeRecord))));
    s->type = type;
    RdSizeAndAlign(type);
    if (first <= '.' && first != '&') return;
    type->form = kFormProcedure;
    type->typeSym = s;
    type->proc.declUnit = unit;
    std::uint32_t flags = RdUnsigned();
    if (s->kind == kSymStdProc) flags &= ~static_cast<std::uint32_t>(kRoutineOverloaded);
    type->proc.routineFlags = flags;
    RdTypeRef(&type->proc.resultType);
    RdTypeRef(&type->outerType);
    if (flags == 0 && RdPeek() == kTagEndList) {  // a routine whose type is no procedure type
        RdByte();
        return;
    }
    std::uint8_t next = RdPeek();
    if (next >= 129 && next <= 133) {
        type->proc.callConv = static_cast<std::uint8_t>(RdByte() - 128);
        next = RdPeek();
    }
    if (next == kTagOverloadNext) {
        if (!(imageReader.formatFlags & kImageOverloadLinks)) RdReject();
        RdByte();
        RdSymRef(&type->proc.nextOverload);
        next = RdPeek();
    }
    if (RdGenericInfo(type)) next = RdPeek();
    if (next == kTagEndList) {
        RdByte();
        return;
    }
    RdNestedList(&type->proc.params, unit, type);
}

// Both symbols of a pair stand in the list before it: one that is not there yet never comes.
Symbol* RdDefaultParamSym() {
    Symbol* s = RdSymAt(RdUnsigned());
    if (!s) InternalError("URW", kUrwDefaultParam);
    return s;
}

void RdDefaultParam(TypeRecord* owner) {
    if (!owner) RdReject();
    auto* d = static_cast<DefaultParam*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(DefaultParam))));
    d->param = RdDefaultParamSym();
    d->constant = RdDefaultParamSym();
    DefaultParam** tail = &owner->proc.defaultParams;
    while (*tail) tail = &(*tail)->next;
    *tail = d;
}

// The entries of a routine's parameters and locals or of a namespace's members, up to their 99.
void RdNestedList(Symbol** head, UnitRecord* unit, TypeRecord* owner) {
    if (++symRead.depth > kMaxNestedLists) RdReject();
    RdOpenList(head);
    if (owner) ++rdIdx.declLevel;
    for (;;) {
        std::uint8_t tag = RdByte();
        if (tag == kTagEndList) break;
        if (tag == kTagLevelDown) {
            ++rdIdx.declLevel;
        } else if (tag == kTagLevelUp) {
            if (--rdIdx.declLevel < 0) RdReject();
        } else if (tag == kTagSymIndex) {
            RdExplicitSymIndex();
        } else if (tag == kTagDefaultParam) {
            RdDefaultParam(owner);
        } else if (tag < kTagFirstSymbol || tag > kTagLastSymbol || !RdSymbolEntry(unit, tag)) {
            RdReject();
        }
    }
    RdCloseList();
    --symRead.depth;
}

void RdPayload(UnitRecord* unit, Symbol* s) {
    if (TakesTypeAndValue(s->kind)) {
        RdTypeRef(&s->type);
        RdValueOrZero(s, true);
        if (s->kind == kSymResString) s->flags &= static_cast<std::uint8_t>(~kSymFlagNumericAddr);
        return;
    }
    switch (s->kind) {
        case kSymAbsolute:
            RdTypeRef(&s->type);
            if (s->flags & kSymFlagNumericAddr)
                s->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(RdSigned()));
            else
                RdSymRef(RdValueSymPlace(s));
            return;
        case kSymConst: RdConst(s); return;
        case kSymProc:
        case kSymExternalProc:
        case kSymStdProc:
        case kSymStringPool: RdRoutine(unit, s); return;
        case kSymType: {
            RdTypeRef(&s->type);
            if (imageReader.formatFlags & kImageCompStateFlag) RdValueOrZero(s, false);
            if (s->flags & kSymFlagValueValid) {
                RdNoteOwnTypeName(s);
                s->flags &= static_cast<std::uint8_t>(~kSymFlagValueValid);
            }
            return;
        }
        case kSymLabel: s->type = RdLabelType(); return;
        case kSymNamespace:
            s->level = kNamespaceLevel;
            RdSymRef(RdValueSymPlace(s));
            if (RdPeek() == kTagEndList) {
                RdByte();
                return;
            }
            RdNestedList(&s->symLink, unit, nullptr);
            return;
        default: RdReject();  // a kind that has no place in symbol lists
    }
}

}  // namespace

std::uint8_t tagOfKind(std::uint8_t kind) {
    return kind < kSymKindCount ? kSymEntryTags[kind] : std::uint8_t{kNoSymbolTag};
}

std::uint8_t kindOfTag(std::uint8_t tag) {
    for (std::uint8_t k = 0; k < kSymKindCount; ++k)
        if (kSymEntryTags[k] == tag && tag != kNoSymbolTag) return k;
    return kSymKindCount;
}

std::uint32_t WrSymbolPrefix(const Symbol* s, bool reEntry, bool inSymbolList) {
    WrEntryRoom();
    std::uint32_t index = WrSyncNewSymIndex(s, reEntry);
    WrByte(tagOfKind(s->kind));
    WrString(s->name);
    WrUnsigned(s->flags);
    WrUnsigned(s->memberFlags);
    WrUnsigned(static_cast<std::uint32_t>(s->extraFlags | s->extraFlags2 << 8));
    if (inSymbolList && (s->flags & kSymFlagInterface) && s->kind != kSymStdProc)
        WrRaw32(unitImageServices.symVersion ? unitImageServices.symVersion(s) : 0);
    return index;
}

Symbol* RdSymbolPrefix(std::uint8_t kind) {
    std::int32_t len;
    char* name = RdName(&len);
    Symbol* s = RdNewSymbol(kind, name, len);
    s->flags = static_cast<std::uint8_t>(RdUnsigned());
    s->memberFlags = static_cast<std::uint8_t>(RdUnsigned());
    std::uint32_t more = RdUnsigned();
    if (more > 0xFFFF) RdReject();
    s->extraFlags = static_cast<std::uint8_t>(more);
    s->extraFlags2 = static_cast<std::uint8_t>(more >> 8);
    return s;
}

void WrSymbols(Symbol* list, bool reEntry) {
    std::int32_t start = wrIdx.declLevel;
    for (Symbol* s = list; s; s = s->next) WrListEntry(s, reEntry);
    if (!reEntry) WrChainedOverloads(list);
    if (start >= 0) WrMoveToLevel(start);
}

bool RdSymbolEntry(UnitRecord* unit, std::uint8_t tag) {
    std::uint8_t kind = kindOfTag(tag);
    if (kind == kSymKindCount) return false;
    if (rdIdx.declLevel > 127) RdReject();
    Symbol* s = RdSymbolPrefix(kind);
    s->level = static_cast<std::int8_t>(rdIdx.declLevel);
    RdAppendSymbol(s);
    if (s->flags & kSymFlagInterface) {
        std::uint32_t version = kind == kSymStdProc ? 0 : RdRaw32();
        if (unitImageServices.setSymVersion) unitImageServices.setSymVersion(s, version);
    }
    RdPayload(unit, s);
    if (s->level == 0 && (s->memberFlags & kMemberHasBound) && kind != kSymProc) RdSymRef(RdValueSymPlace(s));
    RdSymAttributes();
    return true;
}

void WrSymAttributes(const Symbol* sym) {
    AttrCursor c;
    AttrWriterInit(&c, nullptr);
    WrSymbolAttribute(&c, const_cast<Symbol*>(sym));
    WrBlock(c.data, c.size);
    AttrWriterFree(&c);
}

namespace {
// The attribute list starting at the reader's position; the cursor's corruption stop rejects the
// image like every other damage.
void RdAttributeList() {
    AttrCursor c;
    AttrReaderInit(&c, imageReader.cur, RdLeft(), nullptr);
    c.olderFormat = !(imageReader.formatFlags & 0x2);
    void (*saved)() = unitCoderServices.corrupt;
    unitCoderServices.corrupt = RdReject;
    try {
        RdSymbolAttribute(&c);
    } catch (...) {
        unitCoderServices.corrupt = saved;
        throw;
    }
    unitCoderServices.corrupt = saved;
    imageReader.cur += c.pos;
}

bool RdImageEntry(UnitRecord* unit, std::uint8_t tag) {
    if (tag == kTagAttributes) {
        --imageReader.cur;  // the list reader takes its own tag
        RdAttributeList();
        return true;
    }
    if (tag == kTagUnitInstance) {
        if (!(imageReader.formatFlags & kImageInstanceList)) RdReject();
        RdSymbolStateForImage();
        auto* l = static_cast<TypeList*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(TypeList))));
        RdTypeRef(&l->type);
        l->next = symRead.instances;
        symRead.instances = l;
        return true;
    }
    if (tag == kTagGenericParams) {
        RdGenericParamList();  // a top-level list: its parameters take their indices for the types
        return true;
    }
    if (tag < kTagFirstSymbol || tag > kTagLastSymbol) return false;
    RdSymbolStateForImage();
    symRead.depth = 0;
    return RdSymbolEntry(unit, tag);
}
}  // namespace

void RdTypeParamList(UnitRecord* unit, TypeRecord* owner) {
    RdSymbolStateForImage();
    RdNestedList(&owner->proc.params, unit, owner);
}

void RdTypeDefaultParam(TypeRecord* owner) { RdDefaultParam(owner); }

void RdSymAttributes() {
    if (RdLeft() > 0 && RdPeek() == kTagAttributes) RdAttributeList();
}

bool IsAliasTypeSym(Symbol* sym) {
    if (sym->kind != kSymType) InternalError("URW", kUrwNotTypeSymbol);
    TypeRecord* type = sym->type;
    if (type && type->typeSym == sym) return false;
    if (!type || !type->outerType) return true;
    Symbol* found = FindMemberTypeSym(type);
    return found && found != sym && !(found->type && found->type->typeSym == sym);
}

void InstallUnitSymbolEntries() {
    unitImageServices.writeSymbols = WrUnitSymbols;
    unitImageServices.writeAttributes = WrSymAttributes;
    unitImageServices.readEntry = RdImageEntry;
    unitImageServices.finishRead = RdFinishSymbols;
    // The image lists the instances the unit made.
    unitImageServices.forEachInstance = ForEachGenInstOfUnit;
    unitImageServices.addInstance = AddGenInstOfUnit;
    unitImageServices.restoreInstantiatedMethods = RestoreInstantiatedMethods;
    unitImageServices.restoreGenericParamOwners = RestoreGenericParamOwners;
    unitCoderServices.writeConst = AttrWrImageConst;
    unitCoderServices.readConst = AttrRdImageConst;
}
