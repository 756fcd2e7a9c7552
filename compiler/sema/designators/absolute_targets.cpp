// ParseAbsoluteTarget.

#include "absolute_targets.h"

#include "expression_parser.h"
#include "tree_nodes.h"

Symbol* ParseAbsoluteTarget() {
    Node* target = Expr(ctxExpr);
    if (!target) return nullptr;
    if (IsSymbolLeaf(target)) return NodeSym(target);
    // A record variable's first field (a field node holds its base as second operand) stands for the
    // variable itself.
    if (target->kind == kNodeField && target->ivalue == 0 && target->op2 && IsSymbolLeaf(target->op2))
        return NodeSym(target->op2);
    return nullptr;
}
