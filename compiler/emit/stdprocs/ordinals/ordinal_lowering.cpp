// The ordinal family's dispatch: each group of routines tries the call in turn; a routine no
// group lowers stays an intrinsic call that the code generator expands.

#include "ordinal_lowering.h"

#include "arithmetic.h"
#include "constant_folding.h"
#include "expression_parser.h"
#include "standard_routine_calls.h"
#include "tree_nodes.h"
#include "type_conversions.h"

Node* OrdArg(StdProcCall* call, int index) {
    Node* cell = call->args;
    while (cell && index-- > 0) cell = cell->op2;
    return cell ? cell->op1 : nullptr;
}

int OrdArgCount(StdProcCall* call) {
    int n = 0;
    for (Node* cell = call->args; cell; cell = cell->op2) ++n;
    return n;
}

Node* OrdFolded(Node* node, std::uint8_t flags) {
    node->valueFlags = flags & (kValYields | kValConstant);
    return (node->valueFlags & kValConstant) ? FoldExpr(node) : node;
}

Node* OrdIntrinsic(Symbol* routine, TypeRecord* type, Node* args) {
    std::uint8_t flags = kValYields | kValConstant;
    for (Node* cell = args; cell; cell = cell->op2) flags &= NodeValueFlags(cell->op1);
    return OrdFolded(MakeOp(kNodeIntrinsicCall, type, SymNode(routine), args), flags);
}

Node* LowerOrdinalRoutine(StdProcCall* call) {
    for (Node* (*group)(StdProcCall*) : {LowerArithmeticRoutine, LowerOrdinalValueRoutine, LowerStepRoutine,
                                         LowerControlFlowRoutine, LowerOtherRoutine})
        if (Node* n = group(call)) return n;
    TypeRecord* type = call->prebuilt ? NodeTypeOf(call->prebuilt) : VoidType();
    return MakeOp(kNodeIntrinsicCall, type, SymNode(call->routine), call->args);
}

void InstallOrdinalRoutineLowering() {
    stdProcLowering.lower[kStdFamilyOrdinals] = LowerOrdinalRoutine;
#ifndef QX_TARGET_X86
    exprParserHooks.makeIntrinsicMulDivComp = [](TypeRecord* type, Node* a, Node* b, Node* c, Node* routine) {
        return MakeIntrinsicMulDivComp(type, a, b, c, routine && IsSymbolLeaf(routine) ? NodeSym(routine) : nullptr);
    };
#endif
}
