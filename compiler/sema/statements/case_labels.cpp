#include "case_labels.h"

#include <cstdint>

#include "constant_entries.h"
#include "constant_expressions.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "memory.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol.h"
#include "token_codes.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgDuplicateCaseLabel = ErrId(112);  // E2030
constexpr std::int32_t kMsgCaseLowExceedsHigh = ErrId(93);   // E2011
constexpr int kWarnCaseLabelRange = 18;                      // x1018

CaseLabel* NewCaseLabelRecord(std::int32_t low, std::int32_t high, CaseBranch* branch, CaseLabel* next) {
    auto* label = static_cast<CaseLabel*>(ExprAllocAlignedZ(static_cast<std::int32_t>(sizeof(CaseLabel))));
    label->next = next;
    label->low = low;
    label->high = high;
    label->branch = branch;
    return label;
}

// A constant of the selector's kind at its full value: integers as folded, checked for
// compatibility only; characters converted to the full character type; other ordinal types to
// the selector's own.
Node* ReadCaseLabelConstant(TypeRecord* rangeType) {
    switch (rangeType->form) {
        case kFormInteger:
        case kFormInt64: {
            Node* c = analyser::ConstExpr();
            if (c->type != errorType) CompTypes(rangeType, c->type);
            return c;
        }
        case kFormAnsiChar: return analyser::ConstExprOfType(StdType(kStdAnsiChar));
        case kFormWideChar: return analyser::ConstExprOfType(StdType(kStdWideChar));
        default: return analyser::ConstExprOfType(rangeType);
    }
}

// One bound: a constant of the selector's kind, taken at its full value and warned about
// when it lies outside the selector's range. Converting it to a narrow selector type first would
// report a subrange error and wrap the value, so that the out-of-range warning could never be
// given and the label would silently select another value.
std::int64_t ReadCaseLabelBound(TypeRecord* rangeType) {
    Node* c = ReadCaseLabelConstant(rangeType);
    if (c->type == errorType) return 0;
    std::int64_t value = GetInt64Value(c);
    if (value < rangeType->ord.low || value > rangeType->ord.high) Warn(kWarnCaseLabelRange);
    return value;
}

}  // namespace

void AddCaseLabelRange(std::int32_t low, std::int32_t high, CaseBranch* branch, CaseLabel** list) {
    CaseLabel* above = nullptr;
    CaseLabel* below = *list;
    for (; below && below->high >= low; below = below->next) {
        if (below->low <= high) {
            Error(kMsgDuplicateCaseLabel);
            return;
        }
        above = below;
    }
    // Comparisons in 64 bits: high + 1 and low - 1 must not wrap at the ends of the 32-bit range.
    bool joinsAbove =
        above && above->branch == branch && static_cast<std::int64_t>(above->low) == std::int64_t{high} + 1;
    bool joinsBelow =
        below && below->branch == branch && static_cast<std::int64_t>(below->high) == std::int64_t{low} - 1;
    if (joinsAbove) {
        above->low = low;
        if (joinsBelow) {
            above->low = below->low;
            above->next = below->next;
        }
    } else if (joinsBelow) {
        below->high = high;
    } else if (above) {
        above->next = NewCaseLabelRecord(low, high, branch, below);
    } else {
        *list = NewCaseLabelRecord(low, high, branch, below);
    }
}

CaseLabel* ReverseLabelList(CaseLabel* list) {
    CaseLabel* reversed = nullptr;
    while (list) {
        CaseLabel* next = list->next;
        list->next = reversed;
        reversed = list;
        list = next;
    }
    return reversed;
}

void DropEmptyBranchLabels(CaseLabel** list) {
    while (*list) {
        Node* stmt = (*list)->branch->stmt;
        if (stmt && stmt->kind == kNodeEmpty)
            *list = (*list)->next;
        else
            list = &(*list)->next;
    }
}

CaseBranch* CaseBranchForValue(CaseLabel* list, std::int32_t value) {
    for (CaseLabel* l = list; l; l = l->next)
        if (l->low <= value && value <= l->high) return l->branch;
    return nullptr;
}

void CaseLabelList(TypeRecord* rangeType, CaseBranch* branch, CaseLabel** list) {
    for (;;) {
        std::int64_t low = ReadCaseLabelBound(rangeType);
        std::int64_t high = low;
        if (token.code == tDotDot) {
            Scan();
            high = ReadCaseLabelBound(rangeType);
            if (high < low) {
                Error(kMsgCaseLowExceedsHigh);
                high = low;
            }
        }
        auto low32 = static_cast<std::int32_t>(low);
        auto high32 = static_cast<std::int32_t>(high);
        if (high32 < low32) {
            // Cardinal labels that cross 2147483647 wrap in 32 bits: two ranges.
            AddCaseLabelRange(low32, INT32_MAX, branch, list);
            AddCaseLabelRange(INT32_MIN, high32, branch, list);
        } else {
            AddCaseLabelRange(low32, high32, branch, list);
        }
        if (token.code == tComma) {
            Scan();
            continue;
        }
        if (token.code == tColon) {
            Scan();
            return;
        }
        // A stray token ends the list at the next "," or ":"; the branch's statement follows ":".
        if (Skip(tColon, cComma | cColon) & cColon) Scan();
        return;
    }
}
