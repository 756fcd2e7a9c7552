// The counting loop over a captured control variable rewritten into a three-part loop. The step is
// always the 32-bit increment or decrement by an Integer 1 and the test the 32-bit comparison,
// whatever the variable's ordinal type: the variable is read and written through the record's
// field like any other captured variable. Because that step has no hidden distance to count, the
// loop leaves on the pass where the variable reached its end value, before stepping: stepping past
// the top (or bottom) of the variable's type would wrap, or raise an overflow error with checks on,
// and the loop would never end where the counting loop ends.

#include "captured_for_loops.h"

#include "activation_records.h"
#include "memory.h"
#include "routine_blocks.h"
#include "statement_parser.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

constexpr std::uint8_t kCForEqual = 114;
constexpr std::uint8_t kCForLessOrEqual = 117;
constexpr std::uint8_t kCForGreaterOrEqual = 119;
constexpr std::uint8_t kCForBreak = 191;

bool IsCForConstantEnd(const Node* end) {
    return end && !IsSymbolLeaf(end) && end->kind == kNodeConst && (end->valueFlags & kValConstant);
}

// The type of the end value's temporary, known to the unit through its type symbol.
TypeRecord* CForTempTypeOf(Node* end) {
    TypeRecord* type = NodeTypeOf(end);
    ImportTypeSymbol(type);
    return type;
}

// A second slot for the end value: the temporary again, or a copy of the constant.
Node* CForBoundAgain(Node* bound) { return IsSymbolLeaf(bound) ? bound : CloneConstNode(bound, &ExprAllocator); }

// [if V = bound then Break; step]: the step that never carries the variable past the bound. A
// continue in the body reaches this test too, as it reaches the step.
Node* CForGuardedStep(Node* loop, Symbol* variable, Node* bound, Node* step, std::int32_t line) {
    Node* leave = MakeStatement(kCForBreak, loop, nullptr);
    leave->line = line;
    leave->nodeFlags = kNodeHasBreak;
    Node* last = MakeOp(kCForEqual, StdType(kStdBoolean), SymNode(variable), CForBoundAgain(bound));
    return StmtConcat(MakeIfStmt(last, leave, nullptr, line), step);
}

}  // namespace

Node* MakeCForFromFor(ProcBlock* block, Node* loop) {
    Symbol* variable = loop->fr.controlVar;
    Node* start = loop->fr.start;
    Node* end = loop->fr.end;
    const bool downto = loop->fr.downto != 0;
    const std::int32_t line = loop->line;

    // Step 1.
    Node* step = MakeOvfOp(downto ? kNodeSubFrom : kNodeAddTo, VoidType(), SymNode(variable),
                           MakeIntConst(StdType(kStdInteger), 1));
    step->line = line;

    // Steps 2 and 3: the bound is the constant itself, or a temporary assigned before the variable.
    Node* prologue = nullptr;
    Node* bound = end;
    if (!IsCForConstantEnd(end)) {
        Symbol* temp = AddLocal(block, nullptr, kSymVar, CForTempTypeOf(end));
        prologue = AssignStmt(SymNode(temp), end, line);
        bound = SymNode(temp);
    }
    Node* test =
        MakeOp(downto ? kCForGreaterOrEqual : kCForLessOrEqual, StdType(kStdBoolean), SymNode(variable), bound);
    Node* rewritten = MakeCForStmt(line, Nop(test, line));
    SetCForStmtStep(rewritten, CForGuardedStep(rewritten, variable, bound, step, line));
    SetCForStmtBody(rewritten, loop->op2);
    FinalizeCForStmt(rewritten);
    rewritten->nodeFlags |= loop->nodeFlags & kNodeUpwardMask;

    Node* list = StmtConcat(prologue, AssignStmt(SymNode(variable), start, line));
    list = StmtConcat(list, rewritten);
    // Step 4.
    list->op3 = loop->op3;
    list->op4 = loop->op4;
    return list;
}

void RedirectLoopExitToRewrittenLoop(Node* exitNode) {
    Node* target = exitNode->op1;
    if (!target || IsSymbolLeaf(target) || target->kind != kNodeStmtList) return;
    for (Node* s = target->op1; s; s = s->op4) {
        if (IsSymbolLeaf(s)) continue;
        if (s->kind == kNodeSteppedLoop) {
            exitNode->op1 = s;
            return;
        }
    }
}
