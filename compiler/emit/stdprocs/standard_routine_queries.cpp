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

// The routine's id when it has a row, else -1.
std::int32_t SrqRow(const Symbol* routine) {
    if (!routine || routine->kind != kSymStdProc) return -1;
    auto id = static_cast<std::int64_t>(routine->value);
    return id >= 0 && id < kStdRoutineRows ? static_cast<std::int32_t>(id) : -1;
}

// The standard routine an intrinsic call node calls, or null.
Symbol* SrqCallee(Node* node) {
    if (!node || IsSymbolLeaf(node) || node->kind != kNodeIntrinsicCall || !node->op1 || !IsSymbolLeaf(node->op1))
        return nullptr;
    Symbol* s = NodeSym(node->op1);
    return s->kind == kSymStdProc ? s : nullptr;
}

}  // namespace

const char* GetStdProcTypeText(const Symbol* routine) {
    std::int32_t id = SrqRow(routine);
    return id < 0 ? nullptr : stdProcArgs[id];
}

const char* GetStdProcRetVal(const Symbol* routine) {
    std::int32_t id = SrqRow(routine);
    return id < 0 ? nullptr : stdProcRetVals[id];
}

int CanDropStdProcResult(Node* node) {
    std::int32_t id = SrqRow(SrqCallee(node));
    return id >= 0 && (ioTestTab[id] & kStdAtomic) && compOptions.switches['X' - 'A'] ? 1 : 0;
}

int IsSideEffectStdProcCall(Node* node) {
    Symbol* routine = SrqCallee(node);
    std::int32_t id = SrqRow(routine);
    switch (id < 0 ? kSideNever : stdProcSideEffects[id]) {
        case kSideNo: return 0;
        case kSideYes: return 1;
        case kSideAbs: {
            TypeRecord* t = NodeTypeOf(node);
            return (!t || t->form != kFormReal) && (node->nodeFlags & kNodeOverflowCheck) ? 1 : 0;
        }
        case kSideMulDiv: {
            Node* fourth = node->op2;
            for (int i = 1; fourth && i < 4; ++i) fourth = fourth->op2;
            return fourth && fourth->op1 ? 1 : 0;
        }
        default: break;
    }
    // Ids without a row (Defined, Declared, or no routine at all) get one line past the table's.
    InternalError("ST", kStSideEffectNever + (id < 0 ? kStdRoutineRows : id));
}
