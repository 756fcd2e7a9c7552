// An untyped list literal fits a set, array or dynamic-array parameter as well as its worst element
// fits the element type; an array of const takes elements of most forms alike.

#include <algorithm>

#include "argument_ranks.h"
#include "string_conversions.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// The element nodes of a list literal: argument nodes chained through their second operand.
template <typename Visit>
std::uint32_t ListWorstRank(Node* list, Visit visit) {
    std::uint32_t worst = kRankExact;
    for (Node* arg = list ? list->op1 : nullptr; arg && !IsSymbolLeaf(arg) && arg->kind == kNodeArg; arg = arg->op2) {
        if (!arg->op1) continue;
        worst = std::max(worst, visit(arg->op1));
        if (worst >= kRankIncompatible) return kRankIncompatible;
    }
    return worst;
}

// Bit 3 of a parameter's information byte: routine-typed elements stand for their results.
constexpr std::uint8_t kListInfoCallElements = 0x08;

}  // namespace

std::uint32_t GetListLiteralArrayOfConstCompatibleRank(Node* list, std::uint32_t) {
    return ListWorstRank(list, [](Node* element) -> std::uint32_t {
        TypeRecord* t = NodeTypeOf(element);
        if (!t) return kRankIncompatible;
        t = GenericOfInstance(t);
        const std::uint8_t f = t->form;
        if (f == kFormReal) return kRankSameReal;
        if (f == kFormArray)
            return IsZeroBasedCharArray(t) || IsZeroBasedWCharArray(t) ? kRankCompatible : kRankIncompatible;
        const bool taken = (f >= kFormBoolean && f <= kFormWideChar) || (f >= kFormInteger && f <= kFormInt64) ||
                           (f >= kFormShortString && f <= kFormInterface) || f == kFormVariant;
        return taken ? kRankCompatible : kRankIncompatible;
    });
}

std::uint32_t GetListLiteralCompatibleRank(Node* list, TypeRecord* p, const std::uint8_t* paramInfo,
                                           std::uint32_t flags) {
    TypeRecord* base = GenericOfInstance(p);
    TypeRecord* elementType = nullptr;
    bool callElements = false;
    switch (base->form) {
        case kFormSet: elementType = base->set.elementType; break;
        case kFormDynArray: base = base->dyn.arrayType; [[fallthrough]];
        case kFormArray:
            if (!base) return kRankIncompatible;
            elementType = base->arr.elementType;
            callElements = (!paramInfo || (*paramInfo & kListInfoCallElements)) && elementType &&
                           !IsRoutineOrMethodRefType(elementType);
            break;
        default: return kRankIncompatible;
    }
    if (!elementType) return kRankIncompatible;
    return ListWorstRank(list, [&](Node* element) -> std::uint32_t {
        TypeRecord* t = NodeTypeOf(element);
        if (!t) return kRankIncompatible;
        if (callElements && IsRoutineOrMethodRefType(t)) t = OvldGetProcResultType(t);
        return GetTypeCompatibleRank(elementType, t, element, flags);
    });
}
