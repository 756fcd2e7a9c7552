// The case statement: the selector with the label and range types its form asks for, the
// branches with their label ranges, the else part, and the choice a constant selector makes at
// compile time.

#include "case_labels.h"
#include "constant_expressions.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "generic_instances.h"
#include "memory.h"
#include "scanner.h"
#include "scanner_state.h"
#include "statement_parser.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgCaseSelectorOrdinal = ErrId(83);  // E2001

// The range type the labels are read against; the selector converted where its form asks.
TypeRecord* CsRangeType(Node** selector) {
    // A null type passes through ReinstantiateIfGeneric unchanged and then falls back to Integer.
    TypeRecord* t = NodeTypeOf(*selector);
    t = t && t->form == kFormInstantiated ? HookInstantiate(t) : ReinstantiateIfGeneric(t);
    TypeRecord* integer = StdType(kStdInteger);
    if (!t) return integer;
    switch (t->form) {
        case kFormBoolean:
        case kFormEnum:
        // With reversed bounds (high below low) ReadCaseLabelBound would warn about every label,
        // so Integer's range is used instead.
        case kFormInteger: return t->ord.high < t->ord.low ? integer : t;
        case kFormAnsiChar:
        case kFormWideChar: return t;
        case kFormInt64:
        // Labels are kept as 32-bit ranges, so the caller's selector node itself is replaced by
        // the cast to Integer.
        case kFormVariant: *selector = Cast(*selector, integer); return integer;
        default:
            if (t != errorType) Error(kMsgCaseSelectorOrdinal);
            return integer;
    }
}

// A branch statement's flags go to the case node.
void CsTakeFlags(Node* node, Node* statement) {
    if (!statement || IsSymbolLeaf(statement)) return;
    node->valueFlags |= statement->valueFlags;
    node->nodeFlags |= statement->nodeFlags & kNodeUpwardMask;
}

CaseBranch* CsNewBranch() {
    auto* b = static_cast<CaseBranch*>(ExprAllocAlignedZ(static_cast<std::int32_t>(sizeof(CaseBranch))));
    b->next = nullptr;
    b->stmt = nullptr;
    return b;
}

}  // namespace

// Rebuilds the instance from its generic and type arguments. The form is looked up in
// possibleGenericType before the gen fields are read, so a form the table excludes never has them
// examined.
TypeRecord* ReinstantiateIfGeneric(TypeRecord* type) {
    if (!type || dbugExprFlag || !possibleGenericType[type->form] || !type->gen.genericType || !type->gen.typeArgs)
        return type;
    return HookInstantiate(MakeGenericInstType(type->gen.genericType, type->gen.typeArgs, 0));
}

Node* CaseStatement() {
    std::int32_t line = StatementLine();
    Scan();
    Node* node = MakeStatement(kNodeCase, nullptr, nullptr);
    node->line = line;
    Node* selector = Expr(ctxExpr);
    // Must precede the store into op1, because it may replace the selector with a cast.
    TypeRecord* rangeType = CsRangeType(&selector);
    node->op1 = Nop(selector, line);
    ExpectStatementToken(tOf);

    CaseLabel* labels = nullptr;
    CaseBranch** tail = &node->cs.branches;
    for (;;) {
        CaseBranch* branch = CsNewBranch();
        *tail = branch;
        tail = &branch->next;
        // All branches enter their ranges into one list, so 1..3 in one branch and 3 in another
        // are reported as duplicates.
        CaseLabelList(rangeType, branch, &labels);
        branch->stmt = Stmt(ctxStmt);
        CsTakeFlags(node, branch->stmt);
        if (token.code != tSemicolon) break;
        Scan();
        // A semicolon before "end" or "else" closes the last branch instead of opening another one
        // without labels.
        if (token.code == tEnd || token.code == tElse) break;
    }
    // AddCaseLabelRange relies on descending order, so the list is turned only after the last
    // branch: 9, 5, 1 becomes 1, 5, 9.
    labels = ReverseLabelList(labels);

    Node* elsePart = nullptr;
    if (token.code == tElse) {
        Scan();
        elsePart = Stmt(ctxStmtList);
        CsTakeFlags(node, elsePart);
        // An empty else part counts as none, which lets the labels of empty branches be dropped
        // below.
        if (elsePart && !IsSymbolLeaf(elsePart) && elsePart->kind == kNodeEmpty) elsePart = nullptr;
        if (token.code == tSemicolon) Scan();
    }
    if (!elsePart) DropEmptyBranchLabels(&labels);
    ExpectStatementToken(tEnd);

    node->caseLabels = labels;
    node->op2 = elsePart;
    // A constant selector replaces the whole statement: 2 against 1..3 yields that branch's
    // statement. The value is cut to 32 bits as the labels were, so 4294967295 is looked up as -1.
    // With no match and no else part the node becomes an empty statement.
    if (IsConstantNode(selector) && NodeTypeOf(selector) != errorType) {
        if (CaseBranch* chosen = CaseBranchForValue(labels, static_cast<std::int32_t>(GetInt64Value(selector))))
            return chosen->stmt;
        if (elsePart) return elsePart;
        node->kind = kNodeEmpty;
    }
    return node;
}
