// How many sub-items a value has of the member classes a mask selects.

#include <vector>

#include "debuggee_access.h"
#include "debuggee_items.h"
#include "debugger_symbol_lookup.h"
#include "debuggee_values_read.h"
#include "evaluator_client.h"
#include "expression_values.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "value_format.h"

namespace {

// Member classes a type can have, by form.
std::uint8_t TypeClassMask(std::uint8_t form) {
    switch (form) {
        case kFormUntyped:
        case kFormHelper:
        case kFormTypeParam:
        case kFormInstantiated: return 0x00;
        case kFormClass:
        case kFormObject: return 0x1F;
        case kFormInterface: return 0x1C;
        case kFormRecord: return 0x0F;
        default: return 0x03;
    }
}

// The type and, with ancestors, its ancestors: the most distant first.
std::vector<TypeRecord*> Chain(TypeRecord* type, int withAncestors) {
    std::vector<TypeRecord*> chain;
    for (TypeRecord* t = UnderlyingType(type); t; t = withAncestors ? UnderlyingType(t->st.ancestor) : nullptr)
        chain.insert(chain.begin(), t);
    return chain;
}

std::int32_t OwnCount(TypeRecord* level, TypeRecord* type, std::uint8_t mask) {
    std::int32_t n = 0;
    for (Symbol* m = level->st.members; m; m = m->next)
        if (m->kind < kSymKindCount && (evalSymbolClass[m->kind] & mask) &&
            DbugObjFldLookup(type, m->hash, m->name, nullptr) == m)
            ++n;
    return n;
}

}  // namespace

std::int32_t ObjFldCnt(TypeRecord* type, std::uint8_t mask, int withAncestors) {
    std::vector<TypeRecord*> chain = Chain(type, withAncestors);
    if (mask & 0x10) return chain.empty() ? 0 : static_cast<std::int32_t>(chain.size()) - 1;
    std::int32_t n = 0;
    for (TypeRecord* level : chain) n += OwnCount(level, UnderlyingType(type), mask);
    return n;
}

void ExprItemCountInBase(TypeRecord* type, std::int32_t level, std::uint8_t mask, std::int32_t* first,
                         std::int32_t* count) {
    *first = 0;
    *count = 0;
    if (level < 0) return;
    std::vector<TypeRecord*> chain = Chain(type, 1);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(chain.size()); ++i) {
        std::int32_t n = OwnCount(chain[static_cast<std::size_t>(i)], UnderlyingType(type), mask);
        if (i == level) {
            *count = n;
            return;
        }
        *first += n;
    }
    *first = 0;
}

std::int32_t ExprItemCnt(ExprValue* value, std::uint8_t mask, int withAncestors) {
    TypeRecord* t = UnderlyingType(value->type);
    if (!t || !(mask & TypeClassMask(t->form))) return 0;
    switch (t->form) {
        case kFormPointer: {
            TypeRecord* base = UnderlyingType(t->ptr.baseType);
            return base && base->form != kFormUntyped ? 1 : 0;
        }
        case kFormDynArray: {
            std::uint64_t elements = 0;
            if (value->location.kind != kLocNowhere && !ValuePtr(*value))
                FetchFromAddress(&elements, &value->location, t->size > 4 ? 8 : 4);
            else
                elements = PointerWord(*value, t);
            std::int32_t length = 0;
            if (elements && UserMemGet(&length, elements - 8, 4) != 0) length = 0;
            return length;
        }
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject: return ObjFldCnt(t, mask, withAncestors);
        case kFormProcedure: return (t->proc.routineFlags & kProcFlagOfObject) ? 2 : 0;
        case kFormShortString: {
            if (t->size > 0) return t->size;
            std::int64_t n = OpenArrayCnt(t);
            return n > 0 ? static_cast<std::int32_t>(n) : 0;
        }
        case kFormArray: {
            if (t->size < 0) {
                std::int64_t n = OpenArrayCnt(t);
                return n > 0 ? static_cast<std::int32_t>(BoundedInt(n, 0, INT32_MAX)) : 0;
            }
            TypeRecord* index = UnderlyingType(t->arr.indexType);
            return index ? static_cast<std::int32_t>(BoundedInt(index->ord.high - index->ord.low + 1, 0, INT32_MAX))
                         : 0;
        }
        default: return 0;
    }
}
