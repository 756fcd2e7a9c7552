// Classes and class helpers in run-time type information.

#include "class_type_records.h"

#include <vector>

#include "attribute_blocks.h"
#include "code_emitters.h"
#include "diagnostics.h"
#include "managed_types.h"
#include "member_correspondence.h"
#include "method_binding_kinds.h"
#include "property_descriptor.h"
#include "symbol.h"
#include "type_info_codes.h"
#include "type_info_errors.h"
#include "type_info_output.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

// Writes the class part of a type record and the pointer-sized accessor values that property
// entries hold. GenClassData builds two property lists with ListedClassProperties, one for the
// published mask and one for the type's own visibility mask. The published entries are written
// first and their positions kept, so the extended list can point back at them instead of repeating
// them. Extended properties without a published entry get a pointer computed ahead of time and are
// written at the very end. This holds only while the size functions agree byte for byte with the
// writers, which GenClassData checks at both ends.
constexpr std::int32_t kClassTypeAddend = kRttiPointerBytes == 8 ? 25 * kRttiPointerBytes : 22 * kRttiPointerBytes;
// The shift puts the marker in the top byte of a pointer: 0xFF00000000000000 with 8-byte pointers,
// 0xFF000000 with 4-byte ones. The bytes below it carry the offset.
constexpr std::uint64_t kFieldAccessorMarker = static_cast<std::uint64_t>(0xFF) << (8 * kRttiPointerBytes - 8);
constexpr std::uint64_t kVirtualAccessorMarker = static_cast<std::uint64_t>(0xFE) << (8 * kRttiPointerBytes - 8);

struct ListedClassProperty {
    Symbol* property;
    TypeRecord* type;
    Symbol* accessors[kPropAccessorPlaces];
};

// Walks the members in declaration order, which GenClassData relies on when it matches the two
// lists. A property whose type has no rttiFlag is dropped, except when that type is the class
// itself.
std::vector<ListedClassProperty> ListedClassProperties(TypeRecord* type, std::uint32_t mask) {
    std::vector<ListedClassProperty> listed;
    for (Symbol* m : MembersInDeclarationOrder(type)) {
        if (m->kind != kSymProperty || !IsRttiCandidate(mask, m) || (m->memberFlags & kMemberClass)) continue;
        ListedClassProperty p{m, nullptr, {}};
        p.type = ConsolidateProperty(type, m, p.accessors);
        if (!p.type || (!p.type->rttiFlag && p.type != type)) continue;
        // An instance's accessors are its own members, not the generic definition's.
        if (IsInstantiatedAncestor(type))
            for (Symbol*& accessor : p.accessors)
                if (Symbol* own = accessor ? ResolveGenericPropertySlot(type, accessor) : nullptr) accessor = own;
        listed.push_back(p);
    }
    return listed;
}

// Must equal what GenPropInfo writes: the type reference and three accessors are four pointers,
// two longs and a word are the 10 bytes, then comes the name. With 8-byte pointers that is 42
// bytes plus the name.
std::int32_t PropInfoBytes(const ListedClassProperty& p) {
    return 4 * kRttiPointerBytes + 10 + ShortStringSize(p.property->name);
}

void GenPropInfo(const ListedClassProperty& p) {
    PropDesc* desc = PropDescOf(p.property);
    GenTypeRef(p.type);
    GenPropSlot(p.accessors[kPropRead], 0);
    GenPropSlot(p.accessors[kPropWrite], 0);
    // A missing stored accessor is written as 1, the same value a constant True gives, while a
    // missing reader or writer is 0.
    GenPropSlot(p.accessors[kPropStored], 1);
    GenLong(static_cast<std::uint32_t>(desc ? desc->index : 0));
    GenLong(static_cast<std::uint32_t>(desc ? desc->defaultValue : 0));
    GenWord(static_cast<std::uint16_t>(p.property->slot));
    GenShortString(p.property->name);
}

// The 2 is the count word, which is written even without a list; the 5 is the flag byte and the
// two index words of an entry.
std::int32_t ArrayPropertiesBytes(const ClassMethodList* list) {
    std::int32_t size = 2;
    for (std::int32_t i = 0; list && i < list->arrayPropertyCount; ++i) {
        const Symbol* property = list->arrayProperties[i].property;
        size += 5 + ShortStringSize(property->name) + CalcSymAttrSize(property);
    }
    return size;
}

void GenArrayProperties(const TypeRecord* type, const ClassMethodList* list) {
    std::int32_t count = list ? list->arrayPropertyCount : 0;
    GenWord(static_cast<std::uint16_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const ArrayPropertyEntry& e = list->arrayProperties[i];
        bool isDefault = type->st.defaultProp == e.property;
        // The shift binds before the or, so bit 0 says default and the visibility starts at bit 1:
        // a default property of visibility class 2 gives 1 | 4 = 5.
        GenByte(static_cast<std::uint8_t>((isDefault ? 1 : 0) | SymVisToVisClass(e.property->memberFlags) << 1));
        GenWord(static_cast<std::uint16_t>(e.readIndex));
        GenWord(static_cast<std::uint16_t>(e.writeIndex));
        GenShortString(e.property->name);
        GenSymAttr(e.property);
    }
}

}  // namespace

void GenPropSlot(Symbol* accessor, std::int64_t absent) {
    if (!accessor) {
        GenIntPtr(absent);
        return;
    }
    switch (accessor->kind) {
        case kSymField:
            GenIntPtr(static_cast<std::int64_t>(kFieldAccessorMarker | (accessor->value & 0xFFFFFFFFu)));
            return;
        case kSymConst:
            // Only False and True have a value here, written as 0 and 1; any other constant is an
            // internal error.
            if (accessor->type && accessor->type->form == kFormBoolean && accessor->value <= 1) {
                GenIntPtr(static_cast<std::int64_t>(accessor->value));
                return;
            }
            InternalError(kTiTag, kTiConstantAccessor);
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
            if ((accessor->flags & kBindKinds) == kBindVirtual) {
                // The slot becomes a byte offset: slot 3 with 8-byte pointers is 24, giving
                // 0xFE00000000000018. Going through 32 unsigned bits keeps a negative slot from
                // sign-extending over the marker byte, which would turn 0xFE into 0xFF, the field
                // marker.
                auto slot = static_cast<std::uint64_t>(static_cast<std::uint32_t>(accessor->slot * kRttiPointerBytes));
                GenIntPtr(static_cast<std::int64_t>(kVirtualAccessorMarker | slot));
                return;
            }
            [[fallthrough]];
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc: GenPointer(AbsPointerFixup(), ImportSymbolIfExternal(CodeSymbolOf(accessor)), 0); return;
        default:
            // Once errStatus is set the odd kind is not reported again; a nil pointer fills the
            // place so that the entry keeps its length.
            if (errStatus == 0) InternalError(kTiTag, kTiAccessorKind);
            GenNilPointer();
            return;
    }
}

void GenClassData(TypeRecord* type, const Symbol* typeSym, const ClassMethodList* methodList) {
    if (Symbol* vmt = type->st.cls.vmtSym)
        GenPointer(AbsPointerFixup(), ImportSymbolIfExternal(vmt), kClassTypeAddend);
    else
        GenNilPointer();
    GenTypeRef(type->st.ancestor);
    GenWord(type->st.nextPublished);
    GenDeclUnitString(type);

    std::vector<ListedClassProperty> published = ListedClassProperties(type, kRttiPublishedProperties);
    std::vector<std::int32_t> publishedAt;
    GenWord(static_cast<std::uint16_t>(published.size()));
    for (const ListedClassProperty& p : published) {
        publishedAt.push_back(RecordLength());
        GenPropInfo(p);
    }

    std::vector<ListedClassProperty> extended = ListedClassProperties(type, type->st.rttiVisibility);
    // Where the main part will end, and so where the first appended entry will start. The 2 is the
    // extended count word; each listed property takes a visibility byte, a pointer and its
    // attribute block.
    std::int32_t expectedEnd = RecordLength() + 2;
    for (const ListedClassProperty& p : extended) expectedEnd += kRttiPointerBytes + 1 + CalcSymAttrSize(p.property);
    expectedEnd += CalcSymAttrSize(typeSym) + ArrayPropertiesBytes(methodList);

    std::int32_t runningEnd = expectedEnd;
    std::vector<const ListedClassProperty*> appended;
    std::size_t nextPublished = 0;
    GenWord(static_cast<std::uint16_t>(extended.size()));
    for (const ListedClassProperty& p : extended) {
        GenByte(SymVisToVisClass(p.property->memberFlags));
        // One cursor is enough because both lists follow declaration order. With A and C published
        // and A, B, C extended, A and C point back at their published entries and B is appended.
        if (nextPublished < published.size() && published[nextPublished].property == p.property) {
            GenRecordPointer(publishedAt[nextPublished++]);
        } else {
            GenRecordPointer(runningEnd);
            // The address stays valid because the extended list is not changed after this point.
            appended.push_back(&p);
            runningEnd += PropInfoBytes(p);
        }
        GenSymAttr(p.property);
    }
    GenSymAttr(typeSym);
    GenArrayProperties(type, methodList);
    // The pointers already written for appended entries assume this position, so a difference
    // would leave them pointing into the wrong bytes.
    if (RecordLength() != expectedEnd) InternalError(kTiTag, kTiClassMainPartSize);
    for (const ListedClassProperty* p : appended) GenPropInfo(*p);
    if (RecordLength() != runningEnd) InternalError(kTiTag, kTiAppendedPropertiesSize);
}
