// The types a body of another unit knows only from its declaring unit's routines (anonymous types,
// types declared inside a routine, the signature types of local routines): each is copied into this
// unit once per decoding, the types it refers to imported in turn. A type met again while its copy
// is still being made (a pointer back to the record that holds it) cannot be given yet: the slot
// that needs it waits in the type's chain and is filled when the copy is entered.

#include <cstdint>
#include <cstring>

#include "attributes.h"
#include "body_decoder.h"
#include "body_type_copies.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "generic_type_args.h"
#include "managed_types.h"
#include "member_correspondence.h"
#include "memory.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_clones.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

constexpr std::uintptr_t kDltWaitingMark = 1;
constexpr std::uint32_t kDltInitialCapacity = 256;

bool DltIsWaiting(const TypeRecord* value) { return (reinterpret_cast<std::uintptr_t>(value) & kDltWaitingMark) != 0; }

TypeRecord* DltTagged(TypeRecord** slot) {
    return reinterpret_cast<TypeRecord*>(reinterpret_cast<std::uintptr_t>(slot) | kDltWaitingMark);
}

TypeRecord** DltSlotOf(TypeRecord* tagged) {
    return reinterpret_cast<TypeRecord**>(reinterpret_cast<std::uintptr_t>(tagged) & ~kDltWaitingMark);
}

// The type a slot was given is still being made: the slot holds a chain link, or none.
bool DltStillWaiting(DecodeContext* ctx, TypeRecord* before, TypeRecord* after) {
    if (!before) return false;
    if (!after || DltIsWaiting(after)) return true;
    std::int32_t i = DecodeFindLocalTypeIndex(ctx, before);
    return i >= 0 && DltIsWaiting(ctx->localTypeValues[i]);
}

// Attributes copied with a member or parameter name types too: they are imported the same way. A
// type still being made is left as it is (its slot here is a local one that cannot wait).
TypeRecord* DltReplaceTypeCallBack(CloneTypeContext* clone, TypeRecord* type) {
    auto* ctx = static_cast<DecodeContext*>(clone->callbackData);
    if (!type) return type;
    std::int32_t i = DecodeFindLocalTypeIndex(ctx, type);
    if (i >= 0 && DltIsWaiting(ctx->localTypeValues[i])) return type;
    TypeRecord* slot = type;
    DecodeImportType(ctx, &slot);
    return DltIsWaiting(slot) || !slot ? type : slot;
}

struct DltAttrContext {
    CloneTypeContext clone;
    explicit DltAttrContext(DecodeContext* ctx) {
        InitCloneTypeContext(&clone);
        clone.replaceType = DltReplaceTypeCallBack;
        clone.callbackData = ctx;
    }
    ~DltAttrContext() { FinalizeCloneTypeContext(&clone); }
    DltAttrContext(const DltAttrContext&) = delete;
    DltAttrContext& operator=(const DltAttrContext&) = delete;
};

// The hidden companion of an open array: the index type named by the high-bound parameter, copied
// with a copy of that parameter.
TypeRecord* DltCopyCompanionIndex(DecodeContext* ctx, TypeRecord* index) {
    auto* copy = static_cast<TypeRecord*>(UnitDupMem(index, typeSizeOfForm[index->form]));
    if (BodyOrdinalForm(index->form)) {
        if (index->ord.baseType == index)
            copy->ord.baseType = copy;
        else
            DecodeImportType(ctx, &copy->ord.baseType);
    }
    Symbol* high = CloneSymbol(index->typeSym);
    high->flags &= static_cast<std::uint8_t>(~kBodyParamUseFlags);
    high->next = nullptr;
    high->type = copy;
    copy->typeSym = high;
    return copy;
}

void DltImportInto(void* ctx, TypeRecord** slot) { DecodeImportType(static_cast<DecodeContext*>(ctx), slot); }

void DltRebuildMembers(DecodeContext* ctx, TypeRecord* copy, const TypeRecord* type) {
    DltAttrContext attrs(ctx);
    BodyRebuildMembers(&attrs.clone, copy, type, DltImportInto, ctx);
}

// Step 7: a copy of the record in this unit's zone, its parts imported.
TypeRecord* DltCopy(DecodeContext* ctx, TypeRecord* type) {
    if (type->form == kFormClass) InternalError("I", kIDecodeClassCopy);
    auto* copy = static_cast<TypeRecord*>(UnitDupMem(type, typeSizeOfForm[type->form]));
    copy->typeSym = nullptr;
    copy->outerType = nullptr;
    switch (type->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64:
            if (type->ord.baseType == type)
                copy->ord.baseType = copy;
            else
                DecodeImportType(ctx, &copy->ord.baseType);
            break;
        case kFormPointer:
            copy->ptr.declUnit = symtabState.curUnit;
            DecodeImportType(ctx, &copy->ptr.baseType);
            break;
        case kFormDynArray:
            copy->dyn.declUnit = symtabState.curUnit;
            DecodeImportType(ctx, &copy->dyn.arrayType);
            break;
        case kFormClassRef: DecodeImportType(ctx, &copy->ref.classType); break;
        case kFormProcedure: DecodeFixImportProcType(ctx, copy); break;
        case kFormSet: DecodeImportType(ctx, &copy->set.elementType); break;
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormArray:
            // The element comes first: an element record may hold a pointer back to this array.
            DecodeImportType(ctx, &copy->arr.elementType);
            if (BodyHighBoundIndex(type))
                copy->arr.indexType = DltCopyCompanionIndex(ctx, type->arr.indexType);
            else
                DecodeImportType(ctx, &copy->arr.indexType);
            break;
        case kFormInterface:
        case kFormRecord:
        case kFormObject: DltRebuildMembers(ctx, copy, type); break;
        default: break;
    }
    // A copy whose values need finalization needs its own type information.
    if (MustDestroy(copy)) {
        Symbol* s = MakeAnonTypeSymbolInUnitScope(nullptr, copy, nullptr);
        if (typeCloneHooks.enterPendingGenTypeInfo) typeCloneHooks.enterPendingGenTypeInfo(s);
    }
    return copy;
}

}  // namespace

std::int32_t DecodeFindLocalTypeIndex(const DecodeContext* ctx, const TypeRecord* type) {
    for (std::uint32_t i = 0; i < ctx->localTypeCount; ++i)
        if (ctx->localTypeKeys[i] == type) return static_cast<std::int32_t>(i);
    return -1;
}

void DecodeExpandLocalTypeTab(DecodeContext* ctx) {
    std::uint32_t capacity = ctx->localTypeCount ? ctx->localTypeCount * 2 : kDltInitialCapacity;
    if (capacity < kDltInitialCapacity) capacity = kDltInitialCapacity;
    auto* keys = static_cast<TypeRecord**>(MemAlloc(sizeof(TypeRecord*) * capacity));
    auto* values = static_cast<TypeRecord**>(MemAlloc(sizeof(TypeRecord*) * capacity));
    std::memset(keys, 0, sizeof(TypeRecord*) * capacity);
    std::memset(values, 0, sizeof(TypeRecord*) * capacity);
    if (ctx->localTypeCount) {
        std::memcpy(keys, ctx->localTypeKeys, sizeof(TypeRecord*) * ctx->localTypeCount);
        std::memcpy(values, ctx->localTypeValues, sizeof(TypeRecord*) * ctx->localTypeCount);
    }
    MemFree(ctx->localTypeKeys);
    MemFree(ctx->localTypeValues);
    ctx->localTypeKeys = keys;
    ctx->localTypeValues = values;
    ctx->localTypeCapacity = capacity;
}

void DecodeEnterNewLocalType(DecodeContext* ctx, TypeRecord* type, TypeRecord* value) {
    if (ctx->localTypeCount >= ctx->localTypeCapacity) DecodeExpandLocalTypeTab(ctx);
    ctx->localTypeKeys[ctx->localTypeCount] = type;
    ctx->localTypeValues[ctx->localTypeCount] = value;
    ++ctx->localTypeCount;
}

void DecodeEnterNewFwdLocalType(DecodeContext* ctx, TypeRecord* type, TypeRecord** slot) {
    *slot = nullptr;
    DecodeEnterNewLocalType(ctx, type, DltTagged(slot));
}

int DecodeConvertLocalType(DecodeContext* ctx, TypeRecord* type, TypeRecord** slot) {
    std::int32_t i = DecodeFindLocalTypeIndex(ctx, type);
    if (i < 0) {
        DecodeEnterNewFwdLocalType(ctx, type, slot);
        return 0;
    }
    TypeRecord* value = ctx->localTypeValues[i];
    *slot = value;
    // The slot holds the chain's former head and becomes the head itself.
    if (DltIsWaiting(value)) ctx->localTypeValues[i] = DltTagged(slot);
    return 1;
}

TypeRecord* DecodeEnterLocalType(DecodeContext* ctx, TypeRecord* type, TypeRecord* value) {
    if (DltIsWaiting(value)) InternalError("I", kIDecodeTaggedValue);
    std::int32_t i = DecodeFindLocalTypeIndex(ctx, type);
    if (i < 0) {
        DecodeEnterNewLocalType(ctx, type, value);
        return value;
    }
    TypeRecord* held = ctx->localTypeValues[i];
    if (DltIsWaiting(held)) {
        for (TypeRecord* link = held; link;) {
            TypeRecord** slot = DltSlotOf(link);
            link = *slot;
            *slot = value;
        }
        ctx->localTypeValues[i] = value;
    } else if (held != value) {
        InternalError("I", kIDecodeSecondValue);
    }
    return value;
}

void DecodeImportType(DecodeContext* ctx, TypeRecord** slot) {
    TypeRecord* type = *slot;
    if (!type || type == errorType || DltIsWaiting(type)) return;
    if (DecodeConvertLocalType(ctx, type, slot)) return;
    TypeRecord* value;
    Symbol* ts = type->typeSym;
    if (PBIsGenericInstance(type)) {
        value = PBMakeLocalGenericInstType(nullptr, type, 0, nullptr);
    } else if (ts && ts->level <= 0) {
        Symbol* imported = ImportTypeSymbol(type);
        value = imported && imported->type ? imported->type : type;
    } else if (ts && !IsOpenConstructedType(type) && GetUnitOfType(type) == symtabState.curUnit) {
        value = type;
    } else if (type->form == kFormUntyped) {
        value = StdType(kStdUntyped);
    } else {
        value = DltCopy(ctx, type);
    }
    DecodeEnterLocalType(ctx, type, value);
}

void DecodeFixImportProcType(DecodeContext* ctx, TypeRecord* copy) {
    DltAttrContext attrs(ctx);
    copy->proc.declUnit = symtabState.curUnit;
    TypeRecord* result = copy->proc.resultType;
    DecodeImportType(ctx, &copy->proc.resultType);
    if (DltStillWaiting(ctx, result, copy->proc.resultType)) InternalError("I", kIDecodeStillWaiting);
    Symbol* source = copy->proc.params;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* s = source; BodyProcListEntry(s); s = s->next) {
        Symbol* c = CloneSymbol(s);
        c->next = nullptr;
        c->hashNext = nullptr;
        CloneAttrs(&attrs.clone, c, s);
        DecodeImportType(ctx, &c->type);
        if (DltStillWaiting(ctx, s->type, c->type)) InternalError("I", kIDecodeStillWaiting);
        if (s->kind == kSymConst) {
            CloneConstSymbolValue(c, s);
            CloneInlineBlob(c, s);
        }
        *tail = c;
        tail = &c->next;
        // An open array is followed by its high bound: the copy by the copied array's own.
        bool open = s->type && s->type->size < 0 && c->type && c->type != s->type &&
                    (c->type->form == kFormArray || c->type->form == kFormShortString);
        if (!open || !s->next || !c->type->arr.indexType) continue;
        Symbol* high = c->type->arr.indexType->typeSym;
        if (!high || high->kind != kSymValParam || s->next != s->type->arr.indexType->typeSym) continue;
        high->next = nullptr;
        *tail = high;
        tail = &high->next;
        s = s->next;
    }
    copy->proc.params = head;
    copy->proc.defaultParams = CorrespondingDefaultParams(copy->proc.defaultParams, source, head, false);
}
