#pragma once
// The statement and expression walk of inline expansion: each call is handed to the call expansion,
// and the statements and expressions around an expanded call are rewritten so that the callee's
// statements run exactly where the call was evaluated: before the statement, in the right branch of
// a short-circuit operator or conditional expression, never in a loop condition.

struct ExpandContext;
struct Node;
struct Symbol;

// ExpandInlineStmt (inline_expansion.h) walks one statement.
Node* ExpandInlineStmtList(ExpandContext* ctx, Node* list);
Node* ExpandInlineExpr(ExpandContext* ctx, Node* expression);
Node* ExpandInlineVar(ExpandContext* ctx, Node* leaf);
Node* ExpandInlineIf(ExpandContext* ctx, Node* statement);
Node* ExpandInlineIfTemp(ExpandContext* ctx, Node* statement);
Node* ExpandInlineIfElseTemp(ExpandContext* ctx, Node* statement);
Node* ExpandInlineCondIf(ExpandContext* ctx, Node* condition);
Node* ExpandInlineCondCase(ExpandContext* ctx, Node* selector);
Node* ExpandInlineCondLoop(ExpandContext* ctx, Node* condition);
Node* ExpandInlineFor(ExpandContext* ctx, Node* statement);
Node* ExpandInlineQues(ExpandContext* ctx, Node* expression);
Node* ExpandInlineAndOrNotTemp(ExpandContext* ctx, Node* expression);

// Internal-error numbers (tag "I").
enum : int {
    kIInlineCallStmt = 3621,   // a call statement with a value or a sequence mark
    kIInlineStdStmt = 3622,    // a standard-routine statement of a routine that cannot stand as one
    kIInlineFlagged = 3623,    // a sequence-marked statement of the two-operand or raise kinds
    kIInlineStmtClass = 3624,  // a statement of a class the walk does not expect
    kIInlineExprClass = 3625,  // an expression of a class the walk does not expect
};
