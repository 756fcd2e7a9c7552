// Field offsets: the offset of a named field of any record, object or class (under generic
// arguments), and the offset an unnamed field reaches through its field-selector path.

#include "attributes.h"
#include "diagnostics.h"
#include "members.h"
#include "symbol.h"
#include "type_layout_internals.h"
#include "type_records.h"
#include "type_replace_maps.h"
#include "type_replace_application.h"

namespace {

// A field among the type's members and its ancestors' (records over all their fragments).
Symbol* FindSelectedField(TypeRecord* type, std::uint8_t hash, const char* name) {
    if (type->form == kFormRecord) return FindFieldByNameInAllFragments(type, hash, name);
    for (TypeRecord* t = type; t && IsStructuredType(t);
         t = t->st.ancestor ? GenericOfInstance(t->st.ancestor) : nullptr)
        if (Symbol* s = FindFieldByName(t, hash, name)) return s;
    return nullptr;
}

}  // namespace

std::int32_t CalcFieldOffset(CTSContext* context, TypeRecord* type, Symbol* field, TypeList* args,
                             TypeRecord** typeOut) {
    CTSContext child;
    InitContext(&child, context);
    TypeReplaceMap map;
    TRMapInitNoHash(&map);
    if (args) {
        TRMapEnterTypeArgs(&map, GenericOfInstance(type), args);
        child.map = &map;
    } else {
        child.map = context ? context->map : nullptr;
    }
    CalcInstanceInfo info;
    InitCalcInstanceInfoForGetFieldOffset(&info, field, typeOut);
    CalcInstanceSize(&child, &info, nullptr, type, kLayoutLocate);
    TRMapFinalize(&map);
    FinishContext(&child);
    return info.targetOffset;
}

std::int32_t CalcFieldSelectorOffsetCore(CTSContext* context, TypeRecord* type, Symbol* field) {
    FieldSelector* selector = GetFieldSelectorList(field);
    if (!selector || selector->selKind != 0) InternalError("D", kDLayoutSelectorTarget);
    Symbol* first = FindSelectedField(GenericOfInstance(type), selector->hash, selector->name);
    if (!first) InternalError("D", kDLayoutSelectorTarget);
    auto offset = static_cast<std::int64_t>(static_cast<std::int32_t>(first->value));
    TypeRecord* current = ApplyTypeReplaceInTypeM(context->map, first->type);
    for (selector = selector->next; selector && current; selector = selector->next) {
        TypeRecord* base = GenericOfInstance(current);
        if (selector->selKind == 1 && (base->form == kFormArray || base->form == kFormShortString)) {
            std::int64_t low = base->arr.indexType ? base->arr.indexType->ord.low : 0;
            std::int32_t align = 1, cacheable = 1;
            std::int32_t elementSize = CalcTypeSize(context, base->arr.elementType, &align, &cacheable, kLayoutQuery);
            offset += (static_cast<std::int64_t>(static_cast<std::int32_t>(selector->index)) - low) * elementSize;
            current = base->arr.elementType;
        } else if (selector->selKind == 0 && (base->form == kFormRecord || base->form == kFormObject)) {
            Symbol* next = FindSelectedField(base, selector->hash, selector->name);
            if (!next || next->kind != kSymField) break;
            TypeRecord* selected = nullptr;
            offset += CalcFieldOffset(context, current, next, nullptr, &selected);
            current = selected ? selected : next->type;
        } else {
            break;
        }
    }
    return static_cast<std::int32_t>(offset);
}
