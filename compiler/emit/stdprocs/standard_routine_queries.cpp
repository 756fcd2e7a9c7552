// Questions about standard routines answered from their rows.

#include "standard_routine_queries.h"

#include <cstdint>

#include "diagnostics.h"
#include "options.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "standard_routine_table.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// A callee slot this small holds a routine's number, not a symbol.
constexpr std::uintptr_t kSrqLargestNumber = 0xFF;

// Turns an id into a table index, or -1 for one outside the rows, so that callers can test the
// sign before they index a column.
std::int32_t SrqRow(std::int32_t id) { return id >= 0 && id < kStdRoutineRows ? id : -1; }

// The range is tested on 64 bits before narrowing, so a large value can't wrap round into a valid
// row.
std::int32_t SrqRow(const Symbol* routine) {
    if (!routine || routine->kind != kSymStdProc) return -1;
    auto id = static_cast<std::int64_t>(routine->value);
    return id >= 0 && id < kStdRoutineRows ? static_cast<std::int32_t>(id) : -1;
}

}  // namespace

std::int32_t StdCallRoutineId(const Node* call) {
    if (!call || IsSymbolLeaf(call) || call->kind != kNodeIntrinsicCall) return -1;
    // The slot is read as an integer first because a small number must not be dereferenced: 30 is
    // returned as id 30 (Length), while anything above 255 is followed as a symbol pointer.
    auto slot = reinterpret_cast<std::uintptr_t>(call->op1);
    if (slot <= kSrqLargestNumber) return static_cast<std::int32_t>(slot);
    const Symbol* callee = reinterpret_cast<const Symbol*>(call->op1);
    if (callee->kind != kSymStdProc) return -1;
    return static_cast<std::int32_t>(callee->value);
}

const char* GetStdProcTypeText(const Symbol* routine) {
    std::int32_t id = SrqRow(routine);
    return id < 0 ? nullptr : stdProcArgs[id];
}

const char* GetStdProcRetVal(const Symbol* routine) {
    std::int32_t id = SrqRow(routine);
    return id < 0 ? nullptr : stdProcRetVals[id];
}

int CanDropStdProcResult(Node* node) {
    std::int32_t id = SrqRow(StdCallRoutineId(node));
    // The row test comes first, since -1 must not index the flags; the switches are indexed by
    // letter, so X is entry 23.
    return id >= 0 && (ioTestTab[id] & kStdAtomic) && compOptions.switches['X' - 'A'] ? 1 : 0;
}

int IsSideEffectStdProcCall(Node* node) {
    std::int32_t id = SrqRow(StdCallRoutineId(node));
    switch (id < 0 ? kSideNever : stdProcSideEffects[id]) {
        case kSideNo: return 0;
        case kSideYes: return 1;
        case kSideAbs: {
            TypeRecord* t = NodeTypeOf(node);
            // Only a checked Abs that isn't real counts, as negating the lowest integer can
            // overflow; a node without a type is treated as not real.
            return (!t || t->form != kFormReal) && (node->nodeFlags & kNodeOverflowCheck) ? 1 : 0;
        }
        case kSideMulDiv: {
            // Three steps along op2 lead from the first argument cell to the fourth, the optional
            // Remainder that the call writes to.
            Node* fourth = node->op2;
            for (int i = 1; fourth && i < 4; ++i) fourth = fourth->op2;
            return fourth && fourth->op1 ? 1 : 0;
        }
        // A row marked kSideNever leaves the switch here and ends in the internal error below,
        // 8030 for Length.
        default: break;
    }
    // Ids without a row (Defined, Declared, or no routine at all) get one line past the table's.
    InternalError("ST", kStSideEffectNever + (id < 0 ? kStdRoutineRows : id));
}
