// Type entries of compiled-unit images.

#include "unit_type_entries.h"

#include <vector>

#include "diagnostics.h"
#include "interface_entries.h"
#include "method_resolutions.h"
#include "name_hash.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_generic_param_lists.h"
#include "unit_image.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"
#include "unit_member_lists.h"
#include "unit_symbol_entries.h"

// Writes and reads the type entries of a compiled-unit image: a tag byte chosen by the type's
// form, a shared prefix of RTTI flag, size, name symbol and context type, then a payload laid out
// per form. The readers take the fields in the order the writers put them, and optional fields
// hang on the same format flags on both sides, so the two must change together. Members are stored
// as list positions. Interface lists are resolved once their type's members are read, while scoped
// enumerations and method resolutions wait in typeRead until RdFinishTypes. InstallUnitTypeEntries
// puts the entry points in front of the readers already installed.
UnitTypeEntryServices unitTypeEntryServices;

namespace {

// Indexed by form, not sorted by tag: form 3 is written as tag 81, and formOfTag(81) searches the
// table to get 3 back. No value may occur twice, or the search would stop at the wrong form.
constexpr std::uint8_t kTypeTagOfForm[kFormCount] = {64, 65, 66, 81, 67, 68, 69, 88, 70, 71, 72, 86, 73, 74,
                                                     75, 82, 85, 91, 84, 76, 77, 78, 83, 79, 80, 87, 89, 90};
// Bits 6 and 7 of typeFlags are cleared on writing, so they do not survive a round trip through an
// image.
constexpr std::uint16_t kStructFlagsNotStored = 0xC0;
// The value typeFlags takes on reading when the image has no kImageStructFlags field.
constexpr std::uint16_t kStructFlagsAbsent = 2;
constexpr std::uint8_t kIntfFlagNotStored = 0x10;
// Applied both on writing and on reading, so bits 24 and up of classFlags never pass through an
// image.
constexpr std::uint32_t kFlags24 = 0xFFFFFF;
constexpr std::uint8_t kRealKindComp = 4;
constexpr std::uint8_t kRealByteCompOne = 5;
constexpr std::uint8_t kRealByteWithWord = 0x80;
// A stored calling convention is this plus 1 to 5, so bytes 129 to 133. The reader peeks for that
// range to tell the optional byte from what follows it.
constexpr std::uint8_t kCallConvMarker = 128;
constexpr std::uint8_t kRecordFlagBits = 0xF0;
constexpr std::uint32_t kMaxAlignCode = 15;
// Without kImageTypeAlignCodes the stored byte is an index into g_encodedAlignTable rather than a
// code, and this is the highest index accepted.
constexpr std::uint32_t kMaxOlderAlignBytes = 16;

// The reader and finisher that were installed before this module's own, null when there were none.
// Tags that are not type tags are passed on to the first.
bool (*typeEntriesNextReader)(UnitRecord*, std::uint8_t);
void (*typeEntriesNextFinish)(UnitRecord*);

// Enumerations whose first literal waits for the whole image.
struct PendingEnum {
    PendingEnum* next;
    TypeRecord* type;
    // The number as stored: the member's position in the context type plus 1, or 0 for no literal.
    std::uint32_t ordinal;
};
// Resolution clauses whose methods wait for the whole image: the interface and the implementing
// type (with their ancestors) may come later.
struct PendingResolution {
    PendingResolution* next;
    MethodResolution* item;
    const TypeRecord* implementer;
    const InterfaceEntry* entry;
    // Both method numbers are positions plus 1 counted through the ancestors, as
    // TeInheritedOrdinal makes them, with 0 for none.
    std::uint32_t intfMethod;
    std::uint32_t implMethod;
};
struct TypeEntryReadState {
    std::uint32_t serial;
    PendingEnum* enums;
    PendingResolution* resolutions;
    // Where the next resolution is linked in, or null while the list is empty.
    PendingResolution** resolutionTail;
};
TypeEntryReadState typeRead;

// Ties the waiting lists to the image being read. When the serial has changed, entries left by an
// image whose reading never reached RdFinishTypes are dropped, so they cannot be resolved against
// the wrong types.
void TypeReadStateForImage() {
    if (typeRead.serial == imageReader.serial) return;
    typeRead = TypeEntryReadState{};
    typeRead.serial = imageReader.serial;
}

void TeNoteResolution(const TypeRecord* implementer, const InterfaceEntry* entry, MethodResolution* item,
                      std::uint32_t intfMethod, std::uint32_t implMethod) {
    TypeReadStateForImage();
    auto* p = static_cast<PendingResolution*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(PendingResolution))));
    *p = PendingResolution{nullptr, item, implementer, entry, intfMethod, implMethod};
    // A freshly cleared state has no tail yet, so the first note points it at the list head. Later
    // notes are appended, which keeps them in reading order.
    if (!typeRead.resolutionTail) typeRead.resolutionTail = &typeRead.resolutions;
    *typeRead.resolutionTail = p;
    typeRead.resolutionTail = &p->next;
}

// Alignment codes are powers of two: code 3 means 1 << 3 = 8 bytes and code 2 means 4 bytes.
std::uint8_t TePointerAlignCode() { return imageReader.pointerSize == 8 ? 3 : 2; }

// ---- member references ----

void WrFieldRefOfType(const TypeRecord* type, const Symbol* member) {
    if (!member || !type) {
        WrUnsigned(0);
        return;
    }
    // Stores the position in the member list plus 1, leaving 0 free for no member: the third
    // member is found at ordinal 2 and written as 3. A member that is not on this type's own list
    // is an internal error, so inherited members need TeInheritedOrdinal instead.
    std::uint32_t ordinal = 0;
    for (const Symbol* m = type->st.members; m; m = m->next, ++ordinal)
        if (m == member) {
            WrUnsigned(ordinal + 1);
            return;
        }
    InternalError("URW", kUrwMemberOrdinal);
}

// Inverse of WrFieldRefOfType. The member list must be complete by now: a nonzero number with a
// null type, or one past the end of the list, is an internal error and not a null result.
Symbol* TeFindMemberOfOrdinal(const TypeRecord* type, std::uint32_t stored) {
    if (stored == 0) return nullptr;
    std::uint32_t ordinal = 0;
    for (Symbol* m = type ? type->st.members : nullptr; m; m = m->next, ++ordinal)
        if (ordinal + 1 == stored) return m;
    InternalError("URW", kUrwMemberOrdinal);
}

Symbol* RdFieldRefOfType(const TypeRecord* type) { return TeFindMemberOfOrdinal(type, RdUnsigned()); }

// ---- type lists, generic descriptor ----

void WrTypeList(const TypeList* list) {
    // The count goes first because the list has no end marker. RdTypeList appends through a tail
    // pointer, so the types come back in the same order.
    WrUnsigned(static_cast<std::uint32_t>(CountTypeList(list)));
    for (const TypeList* l = list; l; l = l->next) {
        WrEntryRoom();
        WrTypeIndex(l->type);
    }
}

TypeList* RdTypeList() {
    std::uint32_t n = RdCount();
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (std::uint32_t i = 0; i < n; ++i) {
        auto* l = static_cast<TypeList*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(TypeList))));
        RdTypeRef(&l->type);
        *tail = l;
        tail = &l->next;
    }
    return head;
}

// ---- interface lists ----

// A damaged image can make a type its own ancestor.
constexpr int kMaxAncestorDepth = 1 << 16;

// A member counted over the type and its ancestors, + 1 (0 for none): what a resolution clause
// names may be inherited.
std::uint32_t TeInheritedOrdinal(const TypeRecord* type, const Symbol* member) {
    if (!member) return 0;
    // Counting starts with the type's own members and runs on into each ancestor without
    // restarting. With 3 own members, the ancestor's second member is met at ordinal 4 and stored
    // as 5. The number therefore means something only when the same chain of types is complete.
    std::uint32_t ordinal = 0;
    int depth = 0;
    for (const TypeRecord* t = type; t && ++depth < kMaxAncestorDepth; t = t->st.ancestor)
        for (const Symbol* m = t->st.members; m; m = m->next, ++ordinal)
            if (m == member) return ordinal + 1;
    InternalError("URW", kUrwMemberOrdinal);
}

Symbol* TeFindInheritedMember(const TypeRecord* type, std::uint32_t stored) {
    if (stored == 0) return nullptr;
    // Must walk in exactly the order of TeInheritedOrdinal, own members before those of the
    // ancestor, or stored numbers would name other methods.
    std::uint32_t ordinal = 0;
    int depth = 0;
    for (const TypeRecord* t = type; t && ++depth < kMaxAncestorDepth; t = t->st.ancestor)
        for (Symbol* m = t->st.members; m; m = m->next, ++ordinal)
            if (ordinal + 1 == stored) return m;
    InternalError("URW", kUrwMemberOrdinal);
}

void WrInterfaceList(const TypeRecord* t) {
    std::uint32_t n = 0;
    for (const InterfaceEntry* e = t->st.interfaces; e; e = e->next) ++n;
    WrUnsigned(n);
    for (const InterfaceEntry* e = t->st.interfaces; e; e = e->next) {
        WrEntryRoom();
        WrTypeIndex(e->interfaceType);
        WrFieldRefOfType(t, ImplementsPropertyOf(e));
        // The entry this one is resolved through is stored as its zero-based position in the same
        // list. It stays -1 when there is none or when it is not on the list.
        std::int32_t through = -1;
        std::int32_t position = 0;
        for (const InterfaceEntry* o = t->st.interfaces; o; o = o->next, ++position)
            if (o == e->resolvedThrough) through = position;
        WrSigned(through);
        if (imageWriter.formatFlags & kImageIntfResolutions) {
            std::uint32_t items = 0;
            for (const MethodResolution* r = MethodResolutionsOf(e); r; r = r->next) ++items;
            WrUnsigned(items);
            for (const MethodResolution* r = MethodResolutionsOf(e); r; r = r->next) {
                WrEntryRoom();
                WrUnsigned(TeInheritedOrdinal(e->interfaceType, r->interfaceMethod));
                WrUnsigned(TeInheritedOrdinal(t, r->implementingMethod));
                WrByte(r->name ? 1 : 0);
                if (r->name) WrString(r->name);
            }
        }
        // The signed offset is converted to unsigned here and converted back by the reader, so
        // both sides have to keep the casts.
        WrUnsigned(static_cast<std::uint32_t>(InterfaceSlotOffsetOf(e)));
        if (imageWriter.formatFlags & kImageIntfResolutions) WrUnsigned(e->imageWord);
    }
}

// What an interface entry names by ordinal and position, resolved once the members are read.
struct PendingIntfRef {
    InterfaceEntry* entry;
    std::uint32_t member;
    // Position of another entry in the same list, or -1 for none. It may point forward, which is
    // why it cannot be followed while the list is still being read.
    std::int32_t through;
};

void RdInterfaceList(TypeRecord* t, std::vector<PendingIntfRef>& pending) {
    std::uint32_t n = RdCount();
    // Entries are appended, so their positions match those the writer counted for the
    // resolved-through field.
    InterfaceEntry** tail = &t->st.interfaces;
    std::vector<MethodResolution*> items;
    for (std::uint32_t i = 0; i < n; ++i) {
        auto* e = static_cast<InterfaceEntry*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(InterfaceEntry))));
        RdTypeRef(&e->interfaceType);
        // Braced initialisation evaluates its parts from left to right, so the member number is
        // read before the position, as written. Ordinary call arguments would give no such order.
        PendingIntfRef p{e, RdUnsigned(), RdSigned()};
        // Only the bounds can be tested here, since the entry named may come later in the list.
        // The test is what keeps the indexing in RdResolveInterfaceList within byPosition.
        if (p.through < -1 || p.through >= static_cast<std::int32_t>(n)) RdReject();
        pending.push_back(p);
        if (imageReader.formatFlags & kImageIntfResolutions) {
            std::uint32_t count = RdCount();
            items.clear();
            for (std::uint32_t k = 0; k < count; ++k) {
                auto* r =
                    static_cast<MethodResolution*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(MethodResolution))));
                std::uint32_t intfMethod = RdUnsigned();
                std::uint32_t implMethod = RdUnsigned();
                // The methods are found once every type of the image is read.
                TeNoteResolution(t, e, r, intfMethod, implMethod);
                std::uint8_t named = RdByte();
                if (named > 1) RdReject();
                if (named) {
                    r->name = RdName();
                    // The hash is not stored in the image but computed again from the name.
                    r->hash = HashName(r->name);
                }
                // Collected first and added in reverse after the loop, so that the prepending
                // leaves them in stored order.
                items.push_back(r);
            }
            // The entry's list is built by prepending.
            for (auto it = items.rbegin(); it != items.rend(); ++it) AddMethodResolutionRecord(e, *it);
        }
        SetInterfaceSlotOffset(e, static_cast<std::int32_t>(RdUnsigned()));
        if (imageReader.formatFlags & kImageIntfResolutions) e->imageWord = RdUnsigned();
        *tail = e;
        tail = &e->next;
    }
}

// Call after RdFields: the implements property is looked up among the type's own members, which do
// not exist while the interface list is being read. An entry with position -1 keeps the null
// resolvedThrough it was allocated with.
void RdResolveInterfaceList(TypeRecord* t, const std::vector<PendingIntfRef>& pending) {
    std::vector<InterfaceEntry*> byPosition;
    for (InterfaceEntry* e = t->st.interfaces; e; e = e->next) byPosition.push_back(e);
    for (const PendingIntfRef& p : pending) {
        SetImplementsProperty(p.entry, TeFindMemberOfOrdinal(t, p.member));
        if (p.through >= 0) p.entry->resolvedThrough = byPosition[static_cast<std::size_t>(p.through)];
    }
}

// ---- dispatch ids, variant parts ----

void WrDispIdDesc(const DispIdDesc* d) {
    // A null descriptor is written as first 0 and count 0. The reader allocates a descriptor
    // regardless, so null comes back as an empty one.
    WrSigned(d ? d->first : 0);
    WrSigned(d ? d->count : 0);
    for (std::int32_t i = 0; d && i < d->count; ++i) {
        WrEntryRoom();
        WrSigned(d->values[i]);
    }
}

DispIdDesc* RdDispIdDesc() {
    auto* d = static_cast<DispIdDesc*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(DispIdDesc))));
    d->first = RdSigned();
    std::int32_t count = RdSigned();
    // A count larger than the bytes left in the image cannot be genuine. Rejecting it here,
    // together with negative counts, keeps a damaged value from sizing the allocation below.
    if (count < 0 || count > RdLeft()) RdReject();
    d->count = count;
    // The extra byte keeps the request above zero when there are no values.
    d->values = static_cast<std::int32_t*>(UnitAllocZ(count * static_cast<std::int32_t>(sizeof(std::int32_t)) + 1));
    for (std::int32_t i = 0; i < count; ++i) d->values[i] = RdSigned();
    return d;
}

void WrVarRecPartsOf(const TypeRecord* record, const ImageVariantPart* first);

void TeWrVarRecPart(const TypeRecord* record, const ImageVariantPart* p) {
    WrEntryRoom();
    WrByte(kTagVariantPart);
    WrSigned(p->value);
    WrFieldRefOfType(record, p->ref1);
    WrFieldRefOfType(record, p->ref2);
    WrUnsigned(p->word);
    WrUnsigned(p->selectorCount);
    // A count without an array behind it is caught before the loop would read through the null
    // pointer.
    if (p->selectorCount && !p->selectors) InternalError("URW", kUrwVariantSelector);
    for (std::uint32_t i = 0; i < p->selectorCount; ++i) {
        WrEntryRoom();
        WrSigned(p->selectors[i]);
    }
    // Each part ends in exactly one end marker, either its own or the one that closes its nested
    // list. Parts A and B without nesting are written as B, end, A, end, and a last end that
    // closes the whole list.
    if (p->nested)
        WrVarRecPartsOf(record, p->nested);
    else
        WrByte(kTagVariantEnd);
}

// Last part first: the reader prepends.
void WrVarRecPartsOf(const TypeRecord* record, const ImageVariantPart* first) {
    std::vector<const ImageVariantPart*> parts;
    for (const ImageVariantPart* p = first; p; p = p->next) parts.push_back(p);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) TeWrVarRecPart(record, *it);
    WrByte(kTagVariantEnd);
}

constexpr int kMaxVariantNesting = 256;

ImageVariantPart* RdVarRecParts(const TypeRecord* record, int depth) {
    // Bounds the recursion, so that an image with endless nesting is rejected instead of
    // exhausting the stack. The outermost list has depth 0.
    if (depth > kMaxVariantNesting) RdReject();
    ImageVariantPart* head = nullptr;
    for (;;) {
        std::uint8_t tag = RdByte();
        // The marker that closes the list is consumed here. An empty list gives null.
        if (tag == kTagVariantEnd) return head;
        if (tag != kTagVariantPart) InternalError("URW", kUrwVariantNotClosed);
        auto* p = static_cast<ImageVariantPart*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(ImageVariantPart))));
        p->value = RdSigned();
        p->ref1 = RdFieldRefOfType(record);
        p->ref2 = RdFieldRefOfType(record);
        p->word = RdUnsigned();
        p->selectorCount = RdCount();
        p->selectors = static_cast<std::int32_t*>(
            UnitAllocZ(static_cast<std::int32_t>(p->selectorCount * sizeof(std::int32_t)) + 1));
        for (std::uint32_t i = 0; i < p->selectorCount; ++i) p->selectors[i] = RdSigned();
        // Another part tag means a nested list, whose own end marker the recursive call consumes.
        // Otherwise the part must be closed by a marker of its own.
        if (RdPeek() == kTagVariantPart)
            p->nested = RdVarRecParts(record, depth + 1);
        else if (RdByte() != kTagVariantEnd)
            InternalError("URW", kUrwVariantNotClosed);
        // Prepending undoes the writer's reversed order: B is read first, then A is put in front
        // of it, giving A, B again.
        p->next = head;
        head = p;
    }
}

// ---- alignment ----

void TeWrAlignByte(const TypeRecord* t) {
    // With kImageTypeAlignCodes the code itself is stored. Otherwise the byte is derived from the
    // size in bytes, 1 << code, which is 8 for code 3, and TeRdAlignCode turns it back into a code
    // through a table.
    if (imageWriter.formatFlags & kImageTypeAlignCodes)
        WrByte(t->align & 0x0F);
    else
        WrByte(static_cast<std::uint8_t>(AlignmentOfSize(1 << (t->align & 0x0F))));
}

std::uint8_t TeRdAlignCode() {
    std::uint8_t b = RdByte();
    if (imageReader.formatFlags & kImageTypeAlignCodes) {
        if (b > kMaxAlignCode) RdReject();
        return b;
    }
    // The byte is used as a table index on the next line, so it is bounded first.
    if (b > kMaxOlderAlignBytes) RdReject();
    return g_encodedAlignTable[b];
}

void TeSetAlignCode(TypeRecord* t, std::uint8_t code) {
    // The high four bits hold other flags and are kept: 0x52 with code 3 becomes 0x53. The code is
    // not masked, so callers must pass 0 to 15.
    t->align = static_cast<std::uint8_t>((t->align & 0xF0) | code);
}

// ---- procedure types ----

void TeCheckProcTypeSize(std::int32_t size, std::uint32_t flags, std::int32_t pointerSize) {
    // With 4-byte pointers the accepted sizes are 0, 4 and, for method pointers only, 8. With
    // 8-byte pointers they are 0, 8 and 16. Anything else is an internal error, on writing as on
    // reading.
    if (size == 0 || size == pointerSize) return;
    if (size == 2 * pointerSize && (flags & kProcMethodPointer)) return;
    InternalError("URW", kUrwProcTypeSize);
}

void TeWrProcType(TypeRecord* t) {
#ifdef QX_TARGET_X86
    // The writer's pointer size is fixed by the target it is built for, while the reader uses the
    // one recorded for the image.
    TeCheckProcTypeSize(t->size, t->proc.routineFlags, 4);
#else
    TeCheckProcTypeSize(t->size, t->proc.routineFlags, 8);
#endif
    WrUnsigned(t->proc.routineFlags);
    WrTypeIndex(t->proc.resultType);
    // The byte is optional: a convention outside 1 to 5 writes nothing. Convention 2 is stored as
    // 130.
    if (t->proc.callConv >= 1 && t->proc.callConv <= 5)
        WrByte(static_cast<std::uint8_t>(kCallConvMarker + t->proc.callConv));
    WrGenericInfo(t, false);
    // Kept so that the level can be put back after the parameter list. Entries written later would
    // otherwise carry a level one too deep.
    std::int32_t outer = wrIdx.declLevel;
    // The reader opens the list one level deeper than the entry.
    wrIdx.declLevel = outer + 1;
    WrSymbols(t->proc.params, true);
    WrByte(kTagEndList);
    wrIdx.declLevel = outer;
    // The pairs follow the parameter list because they refer to symbols by reference, and the
    // parameters they name have been written by then. There is no count: the reader goes on for as
    // long as it sees the tag.
    for (DefaultParam* d = t->proc.defaultParams; d; d = d->next) {
        WrEntryRoom();
        WrByte(kTagDefaultParam);
        WrNewSymRef(d->param);
        WrNewSymRef(d->constant);
    }
}

void TeRdProcType(UnitRecord* unit, TypeRecord* t) {
    t->proc.routineFlags = RdUnsigned();
    // Relies on RdTypeEntry having set the size from the entry's prefix before the payload is
    // read.
    TeCheckProcTypeSize(t->size, t->proc.routineFlags, imageReader.pointerSize);
    std::uint8_t code = TePointerAlignCode();
    // A value of two pointers gets 8-byte alignment with 8-byte pointers, and also on x86, where
    // it is two 4-byte halves. Other 32-bit targets keep 4 bytes. The x86 test holds when the low
    // 16 bits of the magic are below 8192.
    if (t->size == 2 * imageReader.pointerSize) {
        bool x86 = ((unit->magic & 0xFFFF) / 8192) == 0;
        code = imageReader.pointerSize == 8 || x86 ? 3 : 2;
    }
    TeSetAlignCode(t, code);
    t->proc.declUnit = unit;
    RdTypeRef(&t->proc.resultType);
    // Peeking needs no check for remaining bytes, because the parameter list with its end tag
    // still has to follow.
    std::uint8_t next = RdPeek();
    if (next > kCallConvMarker && next <= kCallConvMarker + 5) t->proc.callConv = RdByte() - kCallConvMarker;
    RdGenericInfo(t);
    RdTypeParamList(unit, t);
    while (RdLeft() > 0 && RdPeek() == kTagDefaultParam) {
        RdByte();
        RdTypeDefaultParam(t);
    }
}

// ---- structured types ----

void TeWrStructFlags(const TypeRecord* t) {
    if (imageWriter.formatFlags & kImageStructFlags) WrUnsigned(t->st.typeFlags & ~kStructFlagsNotStored);
}

void TeRdStructFlags(TypeRecord* t) {
    t->st.typeFlags =
        imageReader.formatFlags & kImageStructFlags ? static_cast<std::uint16_t>(RdUnsigned()) : kStructFlagsAbsent;
}

// A class (not a helper), interface or record continued in fragments goes on the unit's list.
void TeListFragment(UnitRecord* unit, TypeRecord* t) {
    // Tests typeFlags, so the struct flags must have been read already. The type is put at the
    // front of the unit's list.
    if (!(t->st.typeFlags & kTypeIsFragment)) return;
    auto* l = static_cast<TypeList*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(TypeList))));
    l->type = t;
    l->next = unit->fragmentTypes;
    unit->fragmentTypes = l;
}

void TeWrClass(TypeRecord* t) {
    TeWrStructFlags(t);
    WrByte(t->align);
    WrByte(t->st.alignInfo);
    WrTypeIndex(t->st.ancestor);
    WrSigned(t->st.cls.vmtOffset);
    WrSigned(static_cast<std::int32_t>(t->st.cls.instanceSize));
    WrNewSymRef(t->st.cls.vmtSym);
    WrSigned(t->st.virtualCount);
    WrSigned(static_cast<std::int32_t>(t->st.word1));
    WrUnsigned(t->st.nextPublished);
    // Written ahead of the dispatch ids because the reader looks at these flags to learn whether a
    // descriptor follows.
    WrUnsigned(t->st.cls.classFlags & kFlags24);
    WrUnsigned(t->st.rttiVisibility);
    if (t->st.cls.classFlags & kClassHasDispIds) WrDispIdDesc(static_cast<const DispIdDesc*>(t->st.cls.reserved));
    // No marker is needed for the two extra references: the entry's tag already tells a helper
    // from a class.
    if (t->form == kFormHelper) {
        WrTypeIndex(t->st.cls.extendedType);
        WrTypeIndex(static_cast<TypeRecord*>(t->st.cls.helperReserved));
    }
    // Interfaces go before the fields although they name members of this type. They do so by
    // number, and the reader resolves those numbers after the fields.
    WrInterfaceList(t);
    WrFieldList(t);
    WrGenericInfo(t, false);
}

void TeRdClass(UnitRecord* unit, TypeRecord* t) {
    TeRdStructFlags(t);
    t->align = RdByte();
    t->st.alignInfo = RdByte();
    RdTypeRef(&t->st.ancestor);
    t->st.cls.vmtOffset = RdSigned();
    t->st.cls.instanceSize = static_cast<std::uint32_t>(RdSigned());
    RdSymRef(&t->st.cls.vmtSym);
    t->st.virtualCount = static_cast<std::int16_t>(RdSigned());
    t->st.word1 = static_cast<std::uint32_t>(RdSigned());
    t->st.nextPublished = static_cast<std::uint16_t>(RdUnsigned());
    t->st.cls.classFlags = RdUnsigned() & kFlags24;
    t->st.rttiVisibility = RdUnsigned();
    if (t->st.cls.classFlags & kClassHasDispIds) t->st.cls.reserved = RdDispIdDesc();
    if (t->form == kFormHelper) {
        RdTypeRef(&t->st.cls.extendedType);
        RdTypeRef(reinterpret_cast<TypeRecord**>(&t->st.cls.helperReserved));
        // Helpers are chained through the type record itself and are not put on the fragment list.
        t->st.cls.nextHelper = unit->helpers;
        unit->helpers = t;
    } else {
        TeListFragment(unit, t);
    }
    // Holds the member numbers and positions between the two passes over the interface list, with
    // RdFields in between. The three calls must stay in this order.
    std::vector<PendingIntfRef> pending;
    RdInterfaceList(t, pending);
    RdFields(unit, t);
    RdResolveInterfaceList(t, pending);
    RdGenericInfo(t);
}

void TeWrInterface(TypeRecord* t) {
    TeWrStructFlags(t);
    WrTypeIndex(t->st.ancestor);
    WrSigned(t->st.virtualCount);
    WrBlock(t->st.intf.guid, 16);
    WrUnsigned(t->st.intf.intfFlags & ~kIntfFlagNotStored);
    WrUnsigned(t->st.rttiVisibility);
    WrInterfaceList(t);
    WrFieldList(t);
    WrGenericInfo(t, false);
}

void TeRdInterface(UnitRecord* unit, TypeRecord* t) {
    TeRdStructFlags(t);
    RdTypeRef(&t->st.ancestor);
    t->st.virtualCount = static_cast<std::int16_t>(RdSigned());
    // The GUID is stored as 16 raw bytes, so the whole block is checked once before the loop.
    if (RdLeft() < 16) RdReject();
    for (std::uint8_t& b : t->st.intf.guid) b = RdByte();
    t->st.intf.intfFlags = static_cast<std::uint8_t>(RdUnsigned());
    t->st.rttiVisibility = RdUnsigned();
    TeListFragment(unit, t);
    std::vector<PendingIntfRef> pending;
    RdInterfaceList(t, pending);
    RdFields(unit, t);
    RdResolveInterfaceList(t, pending);
    RdGenericInfo(t);
}

void TeWrRecord(TypeRecord* t) {
    TeWrStructFlags(t);
    // The alignment byte is split in two: 0x53 is written as code 3 here and as flag bits 0x50 two
    // fields later. The reader joins them again.
    WrByte(t->align & 0x0F);
    WrByte(t->st.alignInfo);
    WrUnsigned(t->align & kRecordFlagBits);
    WrUnsigned(t->st.rttiVisibility);
    WrTypeIndex(t->st.ancestor);
    WrInterfaceList(t);
    WrFieldList(t);
    WrGenericInfo(t, false);
    // Where variant parts are kept is left to an optional service. Without it, or for a record
    // without parts, nothing is written, not even an empty list.
    const ImageVariantPart* parts =
        unitTypeEntryServices.variantPartsOf ? unitTypeEntryServices.variantPartsOf(t) : nullptr;
    if (parts) WrVarRecPartsOf(t, parts);
}

void TeRdRecord(UnitRecord* unit, TypeRecord* t) {
    TeRdStructFlags(t);
    std::uint8_t code = RdByte();
    // A larger code would spill into the flag bits it is combined with below.
    if (code > kMaxAlignCode) RdReject();
    t->st.alignInfo = RdByte();
    t->align = static_cast<std::uint8_t>(code | (RdUnsigned() & kRecordFlagBits));
    t->st.rttiVisibility = RdUnsigned();
    TeListFragment(unit, t);
    RdTypeRef(&t->st.ancestor);
    std::vector<PendingIntfRef> pending;
    RdInterfaceList(t, pending);
    RdFields(unit, t);
    RdResolveInterfaceList(t, pending);
    RdGenericInfo(t);
    // The parts are optional and are recognised only by their tag, so they must stay last in the
    // payload. The check for remaining bytes covers a record that ends the image. They come after
    // RdFields because their references are member positions.
    if (RdLeft() > 0 && RdPeek() == kTagVariantPart) {
        // Read even when no service takes the result, so that the next entry starts at the right
        // byte.
        ImageVariantPart* parts = RdVarRecParts(t, 0);
        if (unitTypeEntryServices.setVariantParts) unitTypeEntryServices.setVariantParts(t, parts);
    }
}

void TeWrObject(TypeRecord* t) {
    TeWrStructFlags(t);
    WrByte(t->align);
    WrByte(t->st.alignInfo);
    WrTypeIndex(t->st.ancestor);
    WrSigned(t->st.cls.vmtOffset);
    WrNewSymRef(t->st.cls.vmtSym);
    WrSigned(t->st.virtualCount);
    if (imageWriter.formatFlags & kImageObjectFlags) WrUnsigned(t->st.cls.classFlags & kFlags24);
    WrFieldList(t);
    WrGenericInfo(t, false);
}

void TeRdObject(UnitRecord* unit, TypeRecord* t) {
    TeRdStructFlags(t);
    t->align = RdByte();
    t->st.alignInfo = RdByte();
    RdTypeRef(&t->st.ancestor);
    t->st.cls.vmtOffset = RdSigned();
    RdSymRef(&t->st.cls.vmtSym);
    t->st.virtualCount = static_cast<std::int16_t>(RdSigned());
    if (imageReader.formatFlags & kImageObjectFlags) t->st.cls.classFlags = RdUnsigned() & kFlags24;
    // Objects do not store an instance size of their own: it is the type size taken from the
    // entry's prefix.
    t->st.cls.instanceSize = static_cast<std::uint32_t>(t->size);
    RdFields(unit, t);
    RdGenericInfo(t);
}

// ---- the simpler forms ----

void TeWrOrdinal(const TypeRecord* t) {
    WrTypeIndex(t->ord.baseType);
    WrInt64(t->ord.low);
    WrInt64(t->ord.high);
    WrUnsigned(t->ord.rangeMask);
}

void TeRdOrdinal(TypeRecord* t) {
    RdTypeRef(&t->ord.baseType);
    t->ord.low = RdInt64();
    t->ord.high = RdInt64();
    t->ord.rangeMask = static_cast<std::uint16_t>(RdUnsigned());
}

void TeWrEnum(TypeRecord* t) {
    // A literal that is a member of the context type is stored by position in that type. The
    // symbol reference is then written as null to keep the layout, and the position follows the
    // ordinal fields.
    bool byMember = (t->ord.enumFlags & kEnumMemberRef) != 0;
    WrNewSymRef(byMember ? nullptr : t->ord.firstLiteral);
    WrUnsigned(t->ord.enumFlags);
    TeWrOrdinal(t);
    if (byMember) WrFieldRefOfType(t->outerType, t->ord.firstLiteral);
    WrGenericInfo(t, false);
}

void TeRdEnum(UnitRecord* unit, TypeRecord* t) {
    RdSymRef(&t->ord.firstLiteral);
    t->ord.enumFlags = static_cast<std::uint8_t>(RdUnsigned());
    TeRdOrdinal(t);
    t->ord.declUnit = unit;
    // The context type may not have its members yet, so the number is read now and looked up in
    // RdFinishTypes.
    if (t->ord.enumFlags & kEnumMemberRef) {
        TypeReadStateForImage();
        auto* p = static_cast<PendingEnum*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(PendingEnum))));
        p->type = t;
        p->ordinal = RdUnsigned();
        p->next = typeRead.enums;
        typeRead.enums = p;
    }
    RdGenericInfo(t);
}

void TeWrReal(const TypeRecord* t) {
    // Three encodings: subtype 2 with scale 0 is the single byte 2, subtype 4 with scale 1 is the
    // single byte 5, and everything else is the subtype plus 0x80 followed by the scale. Subtype 5
    // with scale 0 thus becomes 0x85, 0.
    std::uint8_t k = t->real.subtype;
    // Kind 5 with no second word must not read back as kind 4 with second word 1.
    if (t->real.scale == 0 && k != kRealByteCompOne) {
        WrByte(k);
    } else if (k == kRealKindComp && t->real.scale == 1) {
        WrByte(kRealByteCompOne);
    } else {
        WrByte(static_cast<std::uint8_t>(k + kRealByteWithWord));
        WrSigned(t->real.scale);
    }
}

void TeRdReal(TypeRecord* t) {
    std::uint8_t b = RdByte();
    if (b == kRealByteCompOne) {
        t->real.subtype = kRealKindComp;
        t->real.scale = 1;
    } else if (b & kRealByteWithWord) {
        // Removes the marker bit: 0x85 gives subtype 5, and the scale follows.
        t->real.subtype = b & 0x7F;
        t->real.scale = static_cast<std::int16_t>(RdSigned());
    } else {
        t->real.subtype = b;
    }
}

void TeWrInstantiated(const TypeRecord* t) {
    if (imageWriter.formatFlags & kImageInstGeneric) {
        // A generic of another unit is named by its import entry: its own symbol has no index here.
        const Symbol* imported = WrTypeImportEntry(t->gen.genericType);
        WrNewSymRef(imported ? imported : t->gen.genericType ? t->gen.genericType->typeSym : nullptr);
        WrTypeIndex(t->gen.genericType);
        WrTypeList(t->gen.typeArgs);
    }
    // Separate from the generic's flag: an image may hold the generic with its arguments, the
    // resolved type, both or neither.
    if (imageWriter.formatFlags & kImageInstActual) WrTypeIndex(t->inst.resolved);
}

void TeRdInstantiated(UnitRecord* unit, TypeRecord* t) {
    if (imageReader.formatFlags & kImageInstGeneric) {
        // The declaration's symbol is the generic type's name, which that type's entry restores.
        RdSymRef(static_cast<Symbol**>(UnitAllocZ(static_cast<std::int32_t>(sizeof(Symbol*)))));
        RdTypeRef(&t->gen.genericType);
        t->gen.typeArgs = RdTypeList();
    }
    if (imageReader.formatFlags & kImageInstActual) RdTypeRef(&t->inst.resolved);
    t->inst.instUnit = unit;
    if (unitImageServices.addInstance) unitImageServices.addInstance(unit, t);
}

// The cases mirror those of TeRdPayload. Many forms store no alignment, because the reader can set
// it from the form and the image's pointer size.
void TeWrPayload(TypeRecord* t) {
    switch (t->form) {
        case kFormUntyped:
            if (imageWriter.formatFlags & kImageTypeAlignCodes) WrByte(t->align & 0x0F);
            break;
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormInteger:
        case kFormInt64: TeWrOrdinal(t); break;
        case kFormEnum: TeWrEnum(t); break;
        case kFormPointer:
            WrTypeIndex(t->ptr.baseType);
            WrSigned(t->ptr.pointerMath);
            WrGenericInfo(t, false);
            break;
        case kFormDynArray:
            WrTypeIndex(t->dyn.arrayType);
            // A placeholder that the reader reads and drops. Removing it on one side would shift
            // every field after it.
            WrSigned(0);
            WrGenericInfo(t, false);
            break;
        case kFormClass:
        case kFormHelper: TeWrClass(t); break;
        case kFormClassRef:
            WrTypeIndex(t->ref.classType);
            WrUnsigned(t->ref.word);
            WrGenericInfo(t, false);
            break;
        case kFormProcedure: TeWrProcType(t); break;
        case kFormReal: TeWrReal(t); break;
        case kFormSet:
            WrByte(static_cast<std::uint8_t>(t->set.firstByte));
            WrTypeIndex(t->set.elementType);
            break;
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
            TeWrAlignByte(t);
            WrTypeIndex(t->arr.elementType);
            WrTypeIndex(t->arr.indexType);
            WrUnsigned(0);  // string types keep no string word of their own
            break;
        case kFormInterface: TeWrInterface(t); break;
        case kFormArray:
            TeWrAlignByte(t);
            WrTypeIndex(t->arr.elementType);
            WrTypeIndex(t->arr.indexType);
            WrGenericInfo(t, false);
            break;
        case kFormRecord: TeWrRecord(t); break;
        case kFormObject: TeWrObject(t); break;
        case kFormVariant: WrUnsigned(t->variant.variantKind); break;
        case kFormFile:
            WrTypeIndex(t->file.elementType);
            WrGenericInfo(t, false);
            break;
        case kFormText: break;
        case kFormTypeParam:
            // With the lists at the top level the owner is not stored: the reader restores it.
            if (!(imageWriter.formatFlags & kImageParamsAtTop)) WrTypeIndex(t->param.owner);
            WrTypeList(t->param.constraints);
            WrUnsigned(t->param.flags);
            break;
        case kFormInstantiated: TeWrInstantiated(t); break;
        default: InternalError("URW", kUrwNoTypeToWrite);
    }
}

void TeRdPayload(UnitRecord* unit, TypeRecord* t) {
    switch (t->form) {
        case kFormUntyped:
            if (imageReader.formatFlags & kImageTypeAlignCodes) {
                std::uint8_t code = RdByte();
                if (code > kMaxAlignCode) RdReject();
                TeSetAlignCode(t, code);
            } else if ((t->align & 0x0F) > TePointerAlignCode()) {
                // The image has no code for this form, so the alignment the type already has is
                // capped at that of a pointer.
                TeSetAlignCode(t, TePointerAlignCode());
            }
            break;
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormInteger:
        case kFormInt64: TeRdOrdinal(t); break;
        case kFormEnum: TeRdEnum(unit, t); break;
        case kFormPointer:
            TeSetAlignCode(t, TePointerAlignCode());
            RdTypeRef(&t->ptr.baseType);
            t->ptr.pointerMath = static_cast<std::uint8_t>(RdSigned());
            t->ptr.declUnit = unit;
            RdGenericInfo(t);
            break;
        case kFormDynArray:
            TeSetAlignCode(t, TePointerAlignCode());
            RdTypeRef(&t->dyn.arrayType);
            RdSigned();
            t->dyn.declUnit = unit;
            RdGenericInfo(t);
            break;
        case kFormClass:
        case kFormHelper:
            t->st.declUnit = unit;
            TeRdClass(unit, t);
            break;
        case kFormClassRef:
            TeSetAlignCode(t, TePointerAlignCode());
            RdTypeRef(&t->ref.classType);
            t->ref.word = RdUnsigned();
            // RdGenericInfo stands first so that it runs whatever the other conditions are: it
            // consumes bytes. A generic class reference is registered as an instance only when the
            // image brings no instance list of its own.
            if (RdGenericInfo(t) && !(imageReader.formatFlags & kImageInstanceList) && unitImageServices.addInstance)
                unitImageServices.addInstance(unit, t);
            break;
        case kFormProcedure: TeRdProcType(unit, t); break;
        case kFormReal: TeRdReal(t); break;
        case kFormSet:
            TeSetAlignCode(t, 0);
            t->set.firstByte = RdByte();
            // The last byte is not stored but follows from the size: first byte 4 and size 2 give
            // 4 + 2 - 1 = 5.
            t->set.lastByte = t->set.firstByte + t->size - 1;
            RdTypeRef(&t->set.elementType);
            break;
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
            TeSetAlignCode(t, TeRdAlignCode());
            RdTypeRef(&t->arr.elementType);
            RdTypeRef(&t->arr.indexType);
            RdUnsigned();
            break;
        case kFormInterface:
            TeSetAlignCode(t, TePointerAlignCode());
            t->st.declUnit = unit;
            TeRdInterface(unit, t);
            break;
        case kFormArray:
            TeSetAlignCode(t, TeRdAlignCode());
            RdTypeRef(&t->arr.elementType);
            RdTypeRef(&t->arr.indexType);
            RdGenericInfo(t);
            break;
        case kFormRecord:
            t->st.declUnit = unit;
            TeRdRecord(unit, t);
            break;
        case kFormObject:
            t->st.declUnit = unit;
            TeRdObject(unit, t);
            break;
        case kFormVariant:
            TeSetAlignCode(t, 3);
            t->variant.variantKind = static_cast<std::uint8_t>(RdUnsigned());
            break;
        case kFormFile:
            TeSetAlignCode(t, TePointerAlignCode());
            RdTypeRef(&t->file.elementType);
            RdGenericInfo(t);
            break;
        case kFormText:
            TeSetAlignCode(t, TePointerAlignCode());
            // Nothing is stored for the text form, so its element type is made afresh.
            t->file.elementType = NewCharType();
            break;
        case kFormTypeParam:
            TeSetAlignCode(t, TePointerAlignCode());
            // The owner is present only when the parameter lists are not kept at the top level,
            // matching the condition in TeWrPayload.
            if (!(imageReader.formatFlags & kImageParamsAtTop)) RdTypeRef(&t->param.owner);
            t->param.constraints = RdTypeList();
            t->param.flags = RdUnsigned();
            break;
        case kFormInstantiated:
            TeSetAlignCode(t, TePointerAlignCode());
            TeRdInstantiated(unit, t);
            break;
        default: RdReject();
    }
}

bool RdTypeOrNextEntry(UnitRecord* unit, std::uint8_t tag) {
    // Type tags are tried first, then the reader installed earlier. False means that neither took
    // the tag.
    if (RdTypeEntry(unit, tag)) return true;
    return typeEntriesNextReader && typeEntriesNextReader(unit, tag);
}

void RdFinishTypes(UnitRecord* unit) {
    if (typeEntriesNextFinish) typeEntriesNextFinish(unit);
    // If this image noted nothing, the call clears what an earlier image may have left, and both
    // loops below do nothing.
    TypeReadStateForImage();
    for (PendingEnum* p = typeRead.enums; p; p = p->next) {
        TypeRecord* t = p->type;
        // RdResolveNonScopedEnumType expects the stored number in the pointer field itself, so it
        // is put there just before the call.
        t->ord.firstLiteral = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(p->ordinal));
        RdResolveNonScopedEnumType(t);
    }
    for (PendingResolution* p = typeRead.resolutions; p; p = p->next) {
        p->item->interfaceMethod = TeFindInheritedMember(p->entry->interfaceType, p->intfMethod);
        p->item->implementingMethod = TeFindInheritedMember(p->implementer, p->implMethod);
    }
    // The nodes belong to the unit's allocation, so clearing the state is enough and nothing is
    // freed.
    typeRead = TypeEntryReadState{};
}

}  // namespace

void WrGenericInfo(const TypeRecord* t, bool inRoutineEntry) {
    if (!t->gen.typeParams && !t->gen.typeArgs) return;
    WrByte(kTagGenericInfo);
    if (Symbol* first = t->gen.typeParams) {
        // A parameter list that already has a symbol index is named by reference. Inside a routine
        // entry, or when the first parameter has no index yet, the list is written out in full.
        if (!inRoutineEntry && (imageWriter.formatFlags & kImageParamsAtTop) && WrSymIndexOf(first)) {
            WrByte(kTagGenericParamsRef);
            WrSymRef(first);
        } else {
            WrGenericParamList(first);
        }
    }
    if (t->gen.typeArgs) {
        WrByte(kTagGenericArgs);
        // Inside a routine entry the generic type is written as null, but its field stays so that
        // the reader needs only one layout.
        WrTypeIndex(inRoutineEntry ? nullptr : t->gen.genericType);
        WrTypeList(t->gen.typeArgs);
    }
}

bool RdGenericInfo(TypeRecord* t) {
    // The information is optional and found by its tag. False leaves the position unchanged, and
    // callers such as the class reference case use the result to tell generic types apart.
    if (RdLeft() <= 0 || RdPeek() != kTagGenericInfo) return false;
    RdByte();
    std::uint8_t next = RdLeft() > 0 ? RdPeek() : 0;
    if (next == kTagGenericParamsRef) {
        RdByte();
        RdSymRef(&t->gen.typeParams);
    } else if (next == kTagGenericParams) {
        RdByte();
        t->gen.typeParams = RdGenericParamList();
    }
    if (RdLeft() > 0 && RdPeek() == kTagGenericArgs) {
        RdByte();
        RdTypeRef(&t->gen.genericType);
        t->gen.typeArgs = RdTypeList();
    }
    return true;
}

std::uint8_t tagOfForm(std::uint8_t form) { return form < kFormCount ? kTypeTagOfForm[form] : 0; }

std::uint8_t formOfTag(std::uint8_t tag) {
    for (std::uint8_t f = 0; f < kFormCount; ++f)
        if (kTypeTagOfForm[f] == tag) return f;
    // The count doubles as the answer for a tag that belongs to no form, and RdTypeEntry relies on
    // it.
    return kFormCount;
}

std::int32_t typeSizeOfTag(std::uint8_t tag) {
    std::uint8_t form = formOfTag(tag);
    return form < kFormCount ? typeSizeOfForm[form] : 0;
}

void WrTypeEntry(std::uint32_t index) {
    TypeRecord* t = WrTypeAt(index);
    if (!t || t->form >= kFormCount) InternalError("URW", kUrwNoTypeToWrite);
    WrEntryRoom();
    WrByte(kTypeTagOfForm[t->form]);
    WrSigned(static_cast<std::int32_t>(t->rttiFlag));
    WrSigned(t->size);
    WrNewSymRef(t->typeSym);
    WrTypeIndex(t->outerType);
    TeWrPayload(t);
}

bool RdTypeEntry(UnitRecord* unit, std::uint8_t tag) {
    std::uint8_t form = formOfTag(tag);
    // Nothing beyond the tag has been consumed at this point, so another reader can still take the
    // entry.
    if (form == kFormCount) return false;
    TypeRecord* t = NewType(typeSizeOfForm[form]);
    t->form = form;
    t->rttiFlag = static_cast<std::uint32_t>(RdSigned());
    // Must come before the payload: procedure types check the size, sets compute their last byte
    // from it and objects take it as their instance size.
    SetTypeSize(t, RdSigned());
    RdSymRef(&t->typeSym);
    RdTypeRef(&t->outerType);
    TeRdPayload(unit, t);
    return true;
}

// The image stores the member's ordinal + 1 in firstLiteral until the context type is complete.
void RdResolveNonScopedEnumType(TypeRecord* type) {
    // The field holds a small number disguised as a pointer until this call replaces it with the
    // symbol. A second call on the same type would take the real address for a position.
    auto stored = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(type->ord.firstLiteral));
    if (!type->outerType) InternalError("URW", kUrwEnumWithoutContext);
    type->ord.firstLiteral = TeFindMemberOfOrdinal(type->outerType, stored);
}

void InstallUnitTypeEntries() {
    // Only a foreign reader is remembered. Without this test, installing twice would make
    // RdTypeOrNextEntry its own successor, and an unknown tag would recurse without end. The
    // finisher is guarded in the same way.
    if (unitImageServices.readEntry != RdTypeOrNextEntry) typeEntriesNextReader = unitImageServices.readEntry;
    if (unitImageServices.finishRead != RdFinishTypes) typeEntriesNextFinish = unitImageServices.finishRead;
    unitImageServices.writeType = WrTypeEntry;
    unitImageServices.readEntry = RdTypeOrNextEntry;
    unitImageServices.finishRead = RdFinishTypes;
}
