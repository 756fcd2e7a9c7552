#pragma once
// Constant folding of expanded and recalled bodies. Substituted constant arguments and replaced type
// parameters leave operations on constants, comparisons of types, branches with constant conditions
// and loops with constant bounds behind; these walks fold them in place. A statement removed
// becomes an empty statement; each walk gives the (possibly new) root back.

#include <cstdint>

struct Node;

// A whole statement tree; an expression tree.
Node* ConstantFoldingOptimize(Node* statement);
Node* ConstantFoldingOptimizeExpr(Node* expression);

// ---- the statement walk -----------------------------------------------------------------------

Node* CFOptStmt(Node* statement);
Node* CFOptStmtList(Node* list);
Node* CFOptStmtIf(Node* statement);
Node* CFOptStmtDoWhile(Node* statement);
Node* CFOptStmtCase(Node* statement);
Node* CFOptStmtFor(Node* statement);
Node* CFOptCondExpr(Node* condition);

// ---- the expression walk ----------------------------------------------------------------------

Node* CFOptExpr(Node* expression);
// A symbol standing as a leaf: unchanged.
Node* CFOptVar(Node* leaf);
// One operator node whose operands are constant, folded; the size of its type kept.
Node* CFOptFoldExpr(Node* expression);
// A short-circuit and/or with exactly one constant operand.
Node* CFOptFoldExprAndOrBool(Node* expression);
// An equality or inequality of two type symbols.
Node* CFOptFoldExprEQ(Node* expression);
// A standard-routine call with its operands folded, and folded itself when it can be.
Node* CFOptCallStd(Node* call);

// Internal-error numbers (tag "I").
enum : int {
    kIFoldLarger = 3701,      // a folded value larger than its node's type
    kIFoldExprClass = 3702,   // an expression of a class no folded body holds
    kIFoldCallFlags = 3703,   // a call with no value and no sequence mark, or a call statement with either
    kIFoldFlagged = 3704,     // a sequence-marked node where none may be, or one missing where it must be
    kIFoldStdRoutine = 3705,  // a standard-routine statement of a routine that cannot stand as one
    kIFoldStmtClass = 3706,   // a statement of a class no folded body holds
    kIFoldNoLimit = 3707,     // a for statement with a variable end and no limit variable
};

// Whether a standard-routine call may stand as a statement of an expanded or folded body.
bool IsStdStatementRoutineCall(const Node* call);
