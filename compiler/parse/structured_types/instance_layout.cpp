// Instance layout: the size of any type under the layout context's map, the per-item caching of
// record, object, class and array layouts, the cycle check that stops a type containing itself,
// and the size of static arrays.

#include <algorithm>
#include <cstring>

#include "array_types.h"
#include "declaration_messages.h"
#include "diagnostics.h"
#include "display_names.h"
#include "generic_instances.h"
#include "symbol.h"
#include "type_layout_internals.h"
#include "type_records.h"
#include "type_replace_maps.h"
#include "type_replace_application.h"
#include "type_section_items.h"

namespace {

// Works out size, alignment, cacheability and field offsets. CalcInstanceSize resolves a type
// parameter through the context's map, looks for the type on the processing stack, and then hands
// it by form to the class-like, array or record helper. These helpers answer from the section
// item's cache, lay the type out through LayOutItem, or fall back on the sizes stored in the type.
// CalcTypeSize sizes a type used as a component and sends arrays, records and objects back to
// CalcInstanceSize. An instantiated generic opens a child context with its own map, linked
// outwards so that cycles stay visible. While a map is in force the item is dropped, so a size
// that depends on arguments does not reach its cache.
constexpr std::int32_t kMsgUndefinedType = ErrId(646);  // E2564

// Cached results live in the item's instance-information words.
static_assert(sizeof(CachedInstanceInfo) <= sizeof(TypeSectionItem::instanceInfo));

// Reads back what FillCache stored, so the caller must have tested Cached first. The target fields
// of info are left alone: a caller looking for a field offset has to fill them itself.
void CopyCache(const TypeSectionItem* item, CalcInstanceInfo* info) {
    CachedInstanceInfo cached;
    std::memcpy(&cached, item->instanceInfo, sizeof cached);
    info->size = cached.size;
    info->align = cached.align;
    info->cacheable = cached.cacheable;
    info->vmtPtrOffset = cached.vmtPtrOffset;
}

// Sets the cached flag together with the words, because Cached trusts the flag alone. The static
// assertion above guarantees that the copy fits.
void FillCache(TypeSectionItem* item, const CalcInstanceInfo* info) {
    CachedInstanceInfo cached{info->size, info->align, info->cacheable, info->vmtPtrOffset};
    std::memcpy(item->instanceInfo, &cached, sizeof cached);
    item->flags |= kItemLayoutCached;
}

bool Cached(const TypeSectionItem* item) { return item && (item->flags & kItemLayoutCached); }
bool InProgress(const TypeSectionItem* item) { return item && (item->flags & kItemLayoutInProgress); }

// The stored answer: the size and code the type holds (instance size and VMT pointer offset for
// classes and objects); a target field reports its stored offset.
std::int32_t StoredInstance(CalcInstanceInfo* info, TypeRecord* type) {
    std::int32_t size = type->size;
    // The align byte holds two codes: the low nibble for a value of the type, the high nibble for
    // a class-like type's instance. With 0x32 the value code is 2 and the instance code is 3.
    std::uint8_t code = type->align & 0x0F;
    if (IsClassLike(type)) {
        size = static_cast<std::int32_t>(type->st.cls.instanceSize);
        code = static_cast<std::uint8_t>(type->align >> 4);
    } else if (type->form == kFormInterface) {
        size = 0;
    }
    info->size = size;
    info->align = AlignmentOfCode(code);
    // info->cacheable is not touched on this path, so it keeps whatever the caller had in it.
    if (IsClassLike(type) || type->form == kFormObject) info->vmtPtrOffset = type->st.cls.vmtOffset;
    if (info->targetField) {
        info->targetOffset = static_cast<std::int32_t>(info->targetField->value);
        if (info->targetTypeOut) *info->targetTypeOut = info->targetField->type;
    }
    return size;
}

// Lays the type out under the item's in-progress mark and records what the mode allows.
std::int32_t LayOutItem(CTSContext* context, CalcInstanceInfo* info, TypeSectionItem* item, TypeRecord* type, int mode,
                        bool cacheOnlyWhenCacheable) {
    // The mark must be set before the layout recurses. A nested request for the same item then
    // sees InProgress and takes the helper's fallback instead of starting the layout again.
    item->flags |= kItemLayoutInProgress;
    std::int32_t size;
    if (type->form == kFormArray) {
        std::int32_t align = 1, cacheable = 1;
        size = CalcArrayTypeSize(context, type, &align, &cacheable, mode);
        info->size = size;
        info->align = align;
        info->cacheable = cacheable;
    } else {
        size = CalcAggregateSize(context, info, type, mode);
    }
    item->flags &= static_cast<std::uint8_t>(~kItemLayoutInProgress);
    // A type with its own type parameters has no single size, so neither the done flag nor the
    // cache is set for it.
    if (!HasTypeParams(type)) {
        if (mode == kLayoutFinal) item->flags |= kItemLayoutDone;
        // Locating a field leaves the cache alone. Arrays and records pass cacheOnlyWhenCacheable
        // as true, so a result with cacheable 0 is dropped; class-like types pass false and are
        // cached either way.
        if (mode != kLayoutLocate && (!cacheOnlyWhenCacheable || info->cacheable)) FillCache(item, info);
    }
    return size;
}

// The sizes stored in the type cannot answer when it has open parameters or when a map replaces
// some of its component types, so the layout has to be computed again.
bool LaidOutFresh(const TypeRecord* type, const CTSContext* context) {
    return HasTypeParams(type) || MapInForce(context);
}

// Takes the cache in query mode only; final and locate requests run the layout again. Without a
// usable item the result is computed fresh or read from the type, and nothing is cached.
std::int32_t ClassLikeInstance(CTSContext* context, CalcInstanceInfo* info, TypeSectionItem* item, TypeRecord* type,
                               int mode) {
    if (mode == kLayoutQuery && Cached(item)) {
        CopyCache(item, info);
        return info->size;
    }
    if (!item || InProgress(item)) {
        if (LaidOutFresh(type, context)) return CalcAggregateSize(context, info, type, kLayoutQuery);
        return StoredInstance(info, type);
    }
    return LayOutItem(context, info, item, type, mode, false);
}

// Unlike the class-like case, a cached array also answers a locate request; only the final mode
// forces a new layout.
std::int32_t ArrayInstance(CTSContext* context, CalcInstanceInfo* info, TypeSectionItem* item, TypeRecord* type,
                           int mode) {
    if (mode != kLayoutFinal && Cached(item)) {
        CopyCache(item, info);
        return info->size;
    }
    if (!item || InProgress(item)) {
        if (LaidOutFresh(type, context)) {
            std::int32_t align = 1, cacheable = 1;
            // Query mode keeps CalcArrayTypeSize from writing the size into the type record, where
            // a size that holds for one map would be seen by other users of the record.
            info->size = CalcArrayTypeSize(context, type, &align, &cacheable, kLayoutQuery);
            info->align = align;
            info->cacheable = cacheable;
            return info->size;
        }
        return StoredInstance(info, type);
    }
    return LayOutItem(context, info, item, type, mode, true);
}

// Chooses between cache, layout and stored sizes for records and objects. An item that is already
// in progress means the record was reached again from inside its own layout, which is reported as
// an error.
std::int32_t RecordInstance(CTSContext* context, CalcInstanceInfo* info, TypeSectionItem* item, TypeRecord* type,
                            int mode) {
    // A record with variant tags bypasses the cache and goes through the layout each time.
    bool variants = type->form == kFormRecord && type->st.rec.variantTags;
    if (mode != kLayoutFinal && Cached(item) && !variants) {
        CopyCache(item, info);
        // The cache holds no field offsets, so a locate request served from it takes the offset
        // that an earlier layout left in the field symbol.
        if (mode == kLayoutLocate && info->targetField) {
            info->targetOffset = static_cast<std::int32_t>(info->targetField->value);
            if (info->targetTypeOut) *info->targetTypeOut = info->targetField->type;
        }
        return info->size;
    }
    if (item && !InProgress(item)) return LayOutItem(context, info, item, type, mode, true);
    if (item) {
        // The name comes from the item if it has one, then from the type's symbol, and is empty
        // for a type with neither. The stored size returned next ends the recursion.
        Error(kMsgUndefinedType, item->name[0] ? item->name : (type->typeSym ? type->typeSym->name : ""));
        return StoredInstance(info, type);
    }
    if (LaidOutFresh(type, context))
        return CalcAggregateSize(context, info, type, mode == kLayoutLocate ? kLayoutLocate : kLayoutQuery);
    return StoredInstance(info, type);
}

}  // namespace

// cacheable starts at 1 and is cleared when a result turns out to depend on type arguments. A null
// targetField means that no offset is wanted.
void InitCalcInstanceInfo(CalcInstanceInfo* info) {
    info->size = 0;
    info->align = 0;
    info->cacheable = 1;
    info->vmtPtrOffset = -1;
    info->targetField = nullptr;
    info->targetOffset = 0;
    info->targetTypeOut = nullptr;
}

// Prepares a request for one field's offset. typeOut may be null when the caller does not need the
// field's type.
void InitCalcInstanceInfoForGetFieldOffset(CalcInstanceInfo* info, Symbol* field, TypeRecord** typeOut) {
    InitCalcInstanceInfo(info);
    info->targetField = field;
    info->targetTypeOut = typeOut;
}

// A new context starts with no map and an empty stack. Callers that substitute types set map
// afterwards, and outer must outlive the context because the cycle check walks through it.
void InitContext(CTSContext* context, CTSContext* outer) {
    context->outer = outer;
    context->map = nullptr;
    context->stack = nullptr;
}

// There is nothing to release: the map belongs to the caller, which finalizes it, and the stack
// entries are the callers' local variables.
void FinishContext(CTSContext*) {}

bool MapInForce(const CTSContext* context) { return context && !TRMapIsEmpty(context->map); }

// The entry is linked in, not copied, so it must stay alive until it is popped. The callers here
// keep it in their own stack frame.
void CTSPushProcessingType(CTSContext* context, CTSProcessingEntry* entry, TypeRecord* type, std::int32_t nested) {
    entry->type = type;
    entry->nested = nested;
    entry->next = context->stack;
    context->stack = entry;
}

// Removes the entry only if it is on top, so pops must come in the reverse order of pushes;
// otherwise the stack is left unchanged.
void CTSPopProcessingType(CTSContext* context, CTSProcessingEntry* entry) {
    if (context->stack == entry) context->stack = entry->next;
}

// Searches the outer contexts as well. Each instantiation starts a child with an empty stack, so a
// record that contains itself by way of a generic instance is found only by walking outwards.
CTSProcessingEntry* CTSCheckProcessingType(const CTSContext* context, const TypeRecord* type) {
    for (const CTSContext* c = context; c; c = c->outer)
        for (CTSProcessingEntry* e = c->stack; e; e = e->next)
            if (e->type == type) return e;
    return nullptr;
}

// Sizes a type as a field or element would hold it. A class counts with type->size here, while
// CalcInstanceSize reports its instance size. context must not be null for a type parameter or an
// instantiated type.
std::int32_t CalcTypeSize(CTSContext* context, TypeRecord* type, std::int32_t* align, std::int32_t* cacheable,
                          int mode) {
    bool replaced = false;
    if (type->form == kFormTypeParam) {
        if (TypeRecord* to = TRMapReplace(context->map, type)) {
            type = to;
            // A size that came through the map holds for these arguments only, so this flag later
            // clears cacheable.
            replaced = true;
        }
    }
    // Tested after the replacement, because the map may turn a parameter into an instantiated
    // type.
    if (type->form == kFormInstantiated) {
        CTSContext child;
        InitContext(&child, context);
        TypeReplaceMap map;
        TRMapInitNoHash(&map);
        // The instance's arguments are entered in the new map, resolved through the current one,
        // so the generic can be sized with the child map alone.
        TypeRecord* generic = ApplyAndUpdateTypeReplaceListByGenericInstArgsM(context->map, &map, type);
        if (!generic || generic->form == kFormInstantiated) InternalError("D", kDLayoutInstanceLeft);
        child.map = &map;
        std::int32_t size = CalcTypeSize(&child, generic, align, cacheable, mode);
        if (!TRMapIsEmpty(&map) || replaced) *cacheable = 0;
        TRMapFinalize(&map);
        FinishContext(&child);
        return size;
    }
    switch (type->form) {
        case kFormArray:
        case kFormRecord:
        case kFormObject: {
            CalcInstanceInfo info;
            InitCalcInstanceInfo(&info);
            std::int32_t size = CalcInstanceSize(context, &info, nullptr, type, mode);
            *align = info.align;
            *cacheable = info.cacheable && !replaced;
            return size;
        }
        // Simple types and class references use the stored size and the low-nibble alignment code.
        default:
            *align = AlignmentOfCode(type->align & 0x0F);
            *cacheable = !replaced && !IsClassLike(type) && type->form != kFormTypeParam;
            return type->size;
    }
}

std::int32_t CalcInstanceSize(CTSContext* context, CalcInstanceInfo* info, TypeSectionItem* item, TypeRecord* type,
                              int mode) {
    // Under a map even an item passed by the caller is ignored, since its cache describes the type
    // without replacements.
    if (MapInForce(context))
        item = nullptr;
    else if (!item)
        item = FindTypeSectionItem(type);

    if (type->form == kFormTypeParam) {
        if (TypeRecord* to = TRMapReplace(context->map, type)) type = to;
    }

    // Must come before the push below, or the type would find its own entry.
    CTSProcessingEntry* seen = CTSCheckProcessingType(context, type);
    if (seen && !item) {
        // The type contains itself: report while a section is finished, then stop at the stored
        // sizes so that the layout ends.
        if (gTypeSectionItemListTable) {
            if (seen->nested)
                IncompleteTypeError(type);
            else
                ErrorWithType(kMsgUndefinedType, type);
        }
        // Returns before anything is pushed, so no pop is due on this path.
        return StoredInstance(info, type);
    }
    CTSProcessingEntry entry;
    CTSPushProcessingType(context, &entry, type, 0);
    std::int32_t size;

    if (type->form == kFormInstantiated) {
        CTSContext child;
        InitContext(&child, context);
        TypeReplaceMap map;
        TRMapInitNoHash(&map);
        TypeRecord* generic = ApplyAndUpdateTypeReplaceListByGenericInstArgsM(context->map, &map, type);
        if (!generic || generic->form == kFormInstantiated) InternalError("D", kDLayoutInstanceLeft);
        child.map = &map;
        size = CalcInstanceSize(&child, info, nullptr, generic, mode);
        // A non-empty map means the size depends on the arguments, and the caller must not cache
        // it for the type.
        if (!TRMapIsEmpty(&map)) info->cacheable = 0;
        TRMapFinalize(&map);
        FinishContext(&child);
        CTSPopProcessingType(context, &entry);
        return size;
    }
    if (possibleGenericType[type->form] && type->gen.typeArgs && type->gen.genericType && !type->gen.typeParams &&
        IsOpenConstructedGenericTypeArgs(type->gen.typeArgs) && !MapInForce(context)) {
        // An instantiated type that still names parameters: its own arguments stand for them.
        CTSContext child;
        InitContext(&child, context);
        TypeReplaceMap map;
        TRMapInitNoHash(&map);
        TRMapEnterTypeArgs(&map, type->gen.genericType, type->gen.typeArgs);
        child.map = &map;
        size = CalcInstanceSize(&child, info, nullptr, type, mode);
        TRMapFinalize(&map);
        FinishContext(&child);
        CTSPopProcessingType(context, &entry);
        return size;
    }

    switch (type->form) {
        case kFormClass:
        case kFormInterface:
        case kFormHelper: size = ClassLikeInstance(context, info, item, type, mode); break;
        case kFormArray: size = ArrayInstance(context, info, item, type, mode); break;
        case kFormRecord:
        case kFormObject: size = RecordInstance(context, info, item, type, mode); break;
        case kFormTypeParam:
            // The map had no replacement for this parameter, so its placeholder size is returned
            // and marked as not cacheable.
            size = type->size;
            info->size = size;
            info->align = AlignmentOfCode(type->align & 0x0F);
            info->cacheable = 0;
            break;
        default:
            size = type->size;
            info->size = size;
            info->align = AlignmentOfCode(type->align & 0x0F);
            if (item && mode != kLayoutLocate) FillCache(item, info);
            break;
    }
    CTSPopProcessingType(context, &entry);
    return size;
}

std::int32_t CalcArrayTypeSize(CTSContext* context, TypeRecord* type, std::int32_t* align, std::int32_t* cacheable,
                               int mode) {
    std::int32_t elementAlign = 1;
    // Elements are sized in query mode even when the array is being finished. Their cacheable
    // result becomes the array's own.
    std::int32_t elementSize = CalcTypeSize(context, type->arr.elementType, &elementAlign, cacheable, kLayoutQuery);
    TypeRecord* index = type->arr.indexType;
    // Without an index type the bounds are 0 and -1, which leads to the size -1 below.
    std::int64_t low = index ? index->ord.low : 0;
    std::int64_t high = index ? index->ord.high : -1;
    // Bounds of an index over an unsigned base are compared unsigned, so that a range up to the
    // top of UInt64 is not taken for an empty one.
    bool isUnsigned = low >= 0 && index && index->ord.baseType && index->ord.baseType->ord.low >= 0;
    std::int32_t size;
    if (!isUnsigned && high < low) {
        size = -1;
    } else {
        // Unsigned subtraction is exact even when the bounds lie far apart: -5..5 gives a span of
        // 10 and a count of 11. An index 1..10 over 4-byte elements gives a count of 10 and a size
        // of 40.
        std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
        std::uint64_t count = span + 1;
        // The span is tested before the product, because over the whole Int64 range span + 1 wraps
        // to 0 and the product would look small.
        bool tooLarge = span >= static_cast<std::uint64_t>(kMaxDataSize) ||
                        (elementSize > 0 &&
                         count * static_cast<std::uint64_t>(elementSize) > static_cast<std::uint64_t>(kMaxDataSize));
        if (tooLarge) {
            Error(kMsgTypeTooLarge);
            // After the error the layout goes on with a single element, so the size stays
            // representable.
            count = 1;
        }
        // An element size of -1 counts as 0, so it cannot turn into a huge unsigned factor.
        size = static_cast<std::int32_t>(count * static_cast<std::uint64_t>(std::max(elementSize, 0)));
    }
    // A packed array keeps the byte alignment its declaration gave it.
    if (type->arr.arrayFlags & kArrayPacked) elementAlign = 1;
    // Only the final mode writes to the type record; other modes report through the out-parameters
    // and the result.
    if (mode == kLayoutFinal) SetTypeSizeAndAlignCode(type, size, EncodeAlignCode_Func(elementAlign));
    *align = elementAlign;
    return size;
}
