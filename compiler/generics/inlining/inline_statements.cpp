// The walk of a routine's statements for inline expansion. Every statement is expanded in a context
// of its own, whose before-list and after-list are merged around it; an operand evaluated before a
// later operand's expanded statements is first kept in a temporary when it has side effects, so
// that evaluation stays left to right; the right operand of a short-circuit operator and the
// branches of a conditional expression keep their statements inside the branch that evaluates
// them; loop conditions are left alone, since they run more than once.

#include "assignment_compatibility.h"
#include "body_decoder.h"
#include "body_encoder.h"
#include "body_expansion_services.h"
#include "constant_folding_of_bodies.h"
#include "diagnostics.h"
#include "for_loop_bounds.h"
#include "inline_expansion.h"
#include "inline_statements.h"
#include "managed_types.h"
#include "scanner_state.h"
#include "statement_parser.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::uint8_t kIsAnd = 111;
constexpr std::uint8_t kIsOr = 112;
constexpr std::uint8_t kIsNot = 113;
constexpr std::uint8_t kIsQues = 205;

// A leaf that names a constant symbol gives false here, since leaves carry no value flags of their
// own to test.
bool IsConstNode(const Node* n) { return n && !IsSymbolLeaf(n) && (n->valueFlags & kValConstant); }

std::int32_t StmtLine(const ExpandContext* ctx) { return ctx->stmt ? ctx->stmt->line : scannerState.line; }

// Takes off one wrapping layer only, the same layer that ExpandCondition puts around a changed
// condition.
Node* Unwrap(Node* condition) {
    if (condition && !IsSymbolLeaf(condition) && condition->kind == kNodeNop) return condition->op1;
    return condition;
}

// Some node kinds are allocated too short to reach op3, so the size must be checked before op3 of
// such a node is read or written.
bool HasThirdField(const Node* n) { return gNodeInfo[n->kind].size > static_cast<std::int32_t>(offsetof(Node, op3)); }

// A statement standing for an expanded call statement: an expression becomes a wrapped one.
Node* AsStatement(Node* replacement, std::int32_t line) {
    // A call that shrank to nothing, or to a bare result variable, leaves nothing to run. An empty
    // statement takes its place so that statement lists never meet a null and the line survives.
    if (!replacement || IsSymbolLeaf(replacement)) {
        Node* empty = EmptyStatement();
        empty->line = line;
        return empty;
    }
    std::uint8_t c = EncLayoutClass(replacement->kind);
    if (IsExpressionClass(c) || c == 23 || c == 24) return Nop(replacement, line);
    return replacement;
}

// A statement nested in another: expanded in a context of its own, its lists merged around it.
Node* ExpandNested(ExpandContext* ctx, Node* stmt) {
    if (!stmt || IsSymbolLeaf(stmt)) return stmt;
    ExpandContext* child = NewExpandContext(ctx);
    // The child is fresh, so its lists are empty when the statement is made current; ECSetStmt
    // raises kIInlinePending otherwise. The child's lists are merged around the statement before
    // the parent accepts the child, which keeps the callee's statements at this nesting depth.
    ECSetStmt(child, stmt);
    Node* result = ECMergePrevStmtList(child, ExpandInlineStmt(child, stmt));
    ECAcceptExpanding(child);
    return result;
}

// The slot of an expression operand that may hold a statement (sequences, statement values).
Node* ExpandPart(ExpandContext* ctx, Node* part) {
    if (!part || IsSymbolLeaf(part)) return part;
    std::uint8_t c = EncLayoutClass(part->kind);
    // These classes must be caught here, because ExpandInlineExpr raises an internal error for
    // class 25 and for classes from 30 up.
    if (c == 2 || c == 25 || c >= 30) return ExpandNested(ctx, part);
    return ExpandInlineExpr(ctx, part);
}

// The first operand, then the second with an empty before-list; when the second produced statements,
// the first is kept in a temporary (when it has side effects) ahead of them. False when the first
// vanished into a statement of its own.
bool ExpandInOrder(ExpandContext* ctx, Node** first, Node** second) {
    *first = ExpandPart(ctx, *first);
    // Statements gathered so far are set aside so that a non-empty list after the second operand
    // can only come from that operand.
    Node* earlier = ctx->before;
    ctx->before = nullptr;
    *second = ExpandPart(ctx, *second);
    Node* produced = ctx->before;
    // The earlier list goes back first, so a temporary made for the first operand is assigned
    // after the statements that operand needs. With f(x) + g(y), where only g is expanded, the
    // list becomes t := f(x), then the body of g, and the expression reads t plus the result of g.
    ctx->before = earlier;
    if (!produced) return true;
    bool kept = true;
    if (*first) {
        *first = ExpandPromoteToStmtAndMakeTemp(ctx, *first);
        kept = *first != nullptr;
    }
    ctx->before = StmtConcat(ctx->before, produced);
    return kept;
}

// Reading empties the list, so the same context can serve the next operand and the statements of
// the two stay apart.
Node* TakeBefore(ExpandContext* ctx) {
    Node* n = ctx->before;
    ctx->before = nullptr;
    return n;
}

Node* TakeAfter(ExpandContext* ctx) {
    Node* n = ctx->after;
    ctx->after = nullptr;
    return n;
}

Node* AssignLine(Node* target, Node* value, std::int32_t line) {
    Node* assignment = MakeAssignStmt(target, value);
    assignment->line = line;
    return assignment;
}

// Statements, an assignment, and the cleanups after them as a finally part.
Node* Guarded(Node* statements, Node* last, Node* after) {
    // The cleanups cover both the statements and the last assignment, so they run after the value
    // has been stored.
    return AttachCleanupStmt(StmtConcat(statements, last), after);
}

Node* ExpandCallStmt(ExpandContext* ctx, Node* t) {
    // A function whose value is dropped (an argument evaluated only for its effects) stands as the
    // value it is.
    if (NodeTypeOf(t) != VoidType()) {
        Node* value = ExpandInlineExpr(ctx, t);
        // An unchanged call can stand as a statement by itself; any other value has to be turned
        // into one first.
        return ECMergePrevStmtList(ctx, value == t ? t : AsStatement(value, t->line));
    }
    if (t->nodeFlags & kNodeSequence) InternalError("I", kIInlineCallStmt);
    t->op1 = ExpandInlineExpr(ctx, t->op1);
    t->op2 = ExpandInlineExpr(ctx, t->op2);
    // The callee expression and the arguments are walked first, so calls nested in the arguments
    // are already replaced when this call is considered. Getting t itself back means that the call
    // was kept.
    Node* r = ExpandInlineCall(ctx, t);
    return ECMergePrevStmtList(ctx, r == t ? t : AsStatement(r, t->line));
}

}  // namespace

// ExpandInlineFor applies NodeSym to what comes back from here, so the result for a symbol leaf
// has to remain a symbol leaf.
Node* ExpandInlineVar(ExpandContext*, Node* leaf) { return leaf; }

// The before-list runs once ahead of the statement, while a loop condition is evaluated again on
// each pass, so expanded statements would have no correct place.
Node* ExpandInlineCondLoop(ExpandContext*, Node* condition) { return condition; }

Node* ExpandInlineStmtList(ExpandContext* ctx, Node* list) {
    Node* first = nullptr;
    Node* last = nullptr;
    for (Node* s = list->op1; s;) {
        // The successor is read before the links are cleared. A statement must be unlinked while
        // it is expanded, since inserting one that still has neighbours raises kIInlineLinked.
        Node* next = s->op4;
        s->op3 = s->op4 = nullptr;
        Node* r = ExpandNested(ctx, s);
        if (!r) {
            r = EmptyStatement();
            r->line = s->line;
        }
        // op3 links to the previous statement and op4 to the next. The result may be a different
        // node from s, so both links are set anew.
        r->op3 = last;
        r->op4 = nullptr;
        if (last)
            last->op4 = r;
        else
            first = r;
        last = r;
        // A replacement can carry flags that the original statement did not have, and the list
        // must show them to whatever encloses it.
        list->nodeFlags |= r->nodeFlags & kNodeUpwardMask;
        s = next;
    }
    list->op1 = first;
    list->op2 = last;
    return list;
}

Node* ExpandInlineStmt(ExpandContext* ctx, Node* t) {
    if (!t || IsSymbolLeaf(t)) return t;
    // Insertions need a current statement, and the lines of new nodes are taken from it.
    ECSetStmt(ctx, t);
    std::uint8_t c = EncLayoutClass(t->kind);
    switch (c) {
        case 2:
        case 35:
        case 37:
        case 40:
        case 41:
        case 42:
        case 43: return t;
        case 23: return ExpandCallStmt(ctx, t);
        case 24:
            if (!IsStdStatementRoutineCall(t)) InternalError("I", kIInlineStdStmt);
            t->op2 = ExpandInlineExpr(ctx, t->op2);
            return ECMergePrevStmtList(ctx, t);
        // This case and the ones below that end in a merge rewrite operands that are evaluated
        // once, before the statement acts, so their statements may go ahead of it.
        case 25: t->op1 = ExpandInlineExpr(ctx, t->op1); return ECMergePrevStmtList(ctx, t);
        case 26: t->op1 = ExpandNested(ctx, t->op1); return ECMergePrevStmtList(ctx, t);
        case 27:
        case 45:
            if (t->nodeFlags & kNodeSequence) InternalError("I", kIInlineFlagged);
            t->op1 = ExpandPart(ctx, t->op1);
            t->op2 = ExpandPart(ctx, t->op2);
            return ECMergePrevStmtList(ctx, t);
        case 28:
        case 29:
            t->op1 = ExpandInlineExpr(ctx, t->op1);
            t->op2 = ExpandInlineExpr(ctx, t->op2);
            return ECMergePrevStmtList(ctx, t);
        case 30: return ExpandInlineStmtList(ctx, t);
        case 31:
            // No merge is needed here: the condition adds no statements, and those of the body are
            // merged inside the loop by ExpandNested.
            t->op1 = ExpandInlineCondLoop(ctx, t->op1);
            t->op2 = ExpandNested(ctx, t->op2);
            return t;
        case 32: {
            t->op1 = ExpandInlineCondCase(ctx, t->op1);
            // The selector's statements are merged before the branches are walked. The node t
            // stays inside merged, so the branches can still be rewritten through it afterwards.
            Node* merged = ECMergePrevStmtList(ctx, t);
            for (CaseBranch* b = t->cs.branches; b; b = b->next) b->stmt = ExpandNested(ctx, b->stmt);
            t->op2 = ExpandNested(ctx, t->op2);
            return merged;
        }
        case 33: return ExpandInlineFor(ctx, t);
        case 34:
            t->stepped.pre = ExpandNested(ctx, t->stepped.pre);
            t->op1 = ExpandInlineCondLoop(ctx, t->op1);
            t->op2 = ExpandNested(ctx, t->op2);
            t->stepped.step = ExpandNested(ctx, t->stepped.step);
            return t;
        case 38: return ExpandInlineIf(ctx, t);
        case 39: return ExpandInlineIfElseTemp(ctx, t);
        case 46:
        case 47:
        case 48:
            // Each part gets a context of its own, so statements expanded from one part stay
            // inside it and do not move out to the front of the whole construct.
            t->op1 = ExpandNested(ctx, t->op1);
            t->op2 = ExpandNested(ctx, t->op2);
            return t;
        default:
            // A value standing as a statement (the type initializers' finalization steps are built so).
            if (IsExpressionClass(c)) return ECMergePrevStmtList(ctx, ExpandInlineExpr(ctx, t));
            InternalError("I", kIInlineStmtClass);
    }
}

Node* ExpandInlineExpr(ExpandContext* ctx, Node* e) {
    if (!e || IsSymbolLeaf(e)) return ExpandInlineVar(ctx, e);
    std::uint8_t c = EncLayoutClass(e->kind);
    switch (c) {
        case 0:
        case 1: return ExpandInlineVar(ctx, e);
        case 2:
        case 3: return e;
        case 4:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 26: e->op1 = ExpandPart(ctx, e->op1); return e;
        case 5:
        case 12: return ExpandInlineAndOrNotTemp(ctx, e);
        case 20: return ExpandInlineQues(ctx, e);
        case 21:
        case 22:
            if (HasThirdField(e)) {
                // op1 is not an operand to walk in these classes. With a third field, op2 is
                // evaluated before op3 and may need a temporary.
                ExpandInOrder(ctx, &e->op2, &e->op3);
            } else {
                e->op2 = ExpandPart(ctx, e->op2);
            }
            return e;
        case 23:
            e->op1 = ExpandInlineExpr(ctx, e->op1);
            e->op2 = ExpandInlineExpr(ctx, e->op2);
            return ExpandInlineCall(ctx, e);
        case 24: e->op2 = ExpandInlineExpr(ctx, e->op2); return e;
        case 25: InternalError("I", kIInlineExprClass);
        default:
            if (c >= 30) InternalError("I", kIInlineExprClass);
            // When the first operand has become a statement of its own, only the second is left to
            // give the value.
            if (!ExpandInOrder(ctx, &e->op1, &e->op2)) return e->op2;
            return e;
    }
}

Node* ExpandInlineAndOrNotTemp(ExpandContext* ctx, Node* e) {
    // Negation evaluates its operand in every case, so the operand's statements may go straight to
    // the enclosing context.
    if (e->kind == kIsNot) {
        e->op1 = ExpandInlineExpr(ctx, e->op1);
        return e;
    }
    if (e->kind != kIsAnd && e->kind != kIsOr) return e;
    const std::int32_t line = StmtLine(ctx);
    std::int32_t saved = SaveAndSetScannerLineNum(line);
    // One child serves both operands, with its lists emptied after each. Its changed mark
    // therefore covers both, and an expansion in the left operand alone also leads to the if form
    // below.
    ExpandContext* child = NewExpandContext(ctx);
    Node* l = ExpandInlineExpr(child, e->op1);
    Node* leftBefore = TakeBefore(child);
    Node* leftAfter = TakeAfter(child);
    Node* r = ExpandInlineExpr(child, e->op2);
    Node* rightBefore = TakeBefore(child);
    Node* rightAfter = TakeAfter(child);
    e->op1 = l;
    e->op2 = r;
    if (!child->changed) {
        if (saved) SaveAndSetScannerLineNum(saved);
        return e;
    }
    child->before = leftBefore;
    child->after = leftAfter;
    // The left value is saved before its cleanups can run, since the test below still needs it.
    if (leftAfter) l = ExpandPromoteToStmtAndMakeTempForCond(child, l);
    ECAcceptExpanding(child);
    TypeRecord* boolean = StdType(kStdBoolean);
    Symbol* b = ECNewTempVar(ctx, boolean);
    // The right operand's statements, its assignment and its cleanups form one block, which runs
    // only when the left operand does not decide the result. For "a and f(x)" this gives: if a,
    // run the body and set b to its result, else set b to False. For "or" the two branches change
    // places and the fixed value is True.
    Node* value = Guarded(rightBefore, AssignLine(SymNode(b), AssCompat(boolean, r), line), rightAfter);
    Node* fixed = AssignLine(SymNode(b), MakeBoolConst(e->kind == kIsAnd ? 0 : 1), line);
    Node* branch = e->kind == kIsAnd ? MakeIfStmt(l, value, fixed, line) : MakeIfStmt(l, fixed, value, line);
    ECInsertStmtBefore(ctx, branch);
    if (saved) SaveAndSetScannerLineNum(saved);
    return SymNode(b);
}

Node* ExpandInlineQues(ExpandContext* ctx, Node* e) {
    if (e->kind != kIsQues || !e->op2 || IsSymbolLeaf(e->op2)) return e;
    const std::int32_t line = StmtLine(ctx);
    ExpandContext* child = NewExpandContext(ctx);
    // The temporary is made in the child context, so it reaches the caller's context only if the
    // child is accepted below.
    Symbol* temp = ECNewTempVar(child, DCImportTypeForTempVar(NodeTypeOf(e)));
    Node* condition = ExpandInlineExpr(child, e->op1);
    Node* conditionBefore = TakeBefore(child);
    Node* conditionAfter = TakeAfter(child);
    Node* pair = e->op2;
    Node* branches[2] = {AssignLine(SymNode(temp), pair->op1, line), AssignLine(SymNode(temp), pair->op2, line)};
    for (Node*& branch : branches) {
        // Each alternative is expanded as an assignment statement, which keeps its statements and
        // cleanups inside its own branch. The condition's lists had to be taken out first, because
        // ECSetStmt refuses a context with pending statements.
        ECSetStmt(child, branch);
        branch = ECMergePrevStmtList(child, ExpandInlineStmt(child, branch));
    }
    // The branch assignments were current until now; the enclosing statement is put back before
    // anything is inserted for it.
    child->stmt = ctx->stmt;
    e->op1 = condition;
    if (!child->changed) return e;
    child->before = conditionBefore;
    child->after = conditionAfter;
    if (conditionAfter) condition = ExpandPromoteToStmtAndMakeTempForCond(child, condition);
    ECAcceptExpanding(child);
    // A managed value must live until the enclosing statement has used it, so its cleanup goes
    // behind that statement and not into the branches.
    if (MustDestroy(temp->type)) ECInsertStmtAfter(ctx, BuildCleanupVarStmt(temp, line));
    ECInsertStmtBefore(ctx, MakeIfStmt(condition, branches[0], branches[1], line));
    return SymNode(temp);
}

namespace {

Node* ExpandCondition(ExpandContext* ctx, Node* k, bool forCase) {
    Node* inner = Unwrap(k);
    ExpandContext* child = NewExpandContext(ctx);
    Node* e = ExpandInlineExpr(child, inner);
    // Without an expansion the original wrapper, if there was one, is kept and only its operand is
    // replaced.
    if (!child->changed) {
        if (k != inner) k->op1 = e;
        return k != inner ? k : e;
    }
    // Cleanups may release what the condition reads, so its value is first moved to a temporary.
    if (child->after)
        e = forCase ? ExpandPromoteToStmtAndMakeTempForCase(child, e) : ExpandPromoteToStmtAndMakeTempForCond(child, e);
    ECAcceptExpanding(child);
    return Nop(e, StmtLine(ctx));
}

}  // namespace

Node* ExpandInlineCondIf(ExpandContext* ctx, Node* condition) { return ExpandCondition(ctx, condition, false); }

Node* ExpandInlineCondCase(ExpandContext* ctx, Node* selector) { return ExpandCondition(ctx, selector, true); }

Node* ExpandInlineIf(ExpandContext* ctx, Node* t) { return ExpandInlineIfTemp(ctx, t); }

Node* ExpandInlineIfTemp(ExpandContext* ctx, Node* t) {
    Node* condition = Unwrap(t->op1);
    // An "and" condition without an else part needs no boolean temporary. "if a and b then S"
    // becomes "if a then begin statements of b; if b then S end", preceded by the statements of a.
    // With an else part this split would need that part twice, so such statements go through
    // ExpandInlineIfElseTemp.
    if (condition && !IsSymbolLeaf(condition) && condition->kind == kIsAnd) {
        const std::int32_t line = t->line;
        ExpandContext* child = NewExpandContext(ctx);
        Node* a = ExpandInlineExpr(child, condition->op1);
        Node* aBefore = TakeBefore(child);
        Node* aAfter = TakeAfter(child);
        Node* b = ExpandInlineExpr(child, condition->op2);
        Node* bBefore = TakeBefore(child);
        Node* bAfter = TakeAfter(child);
        condition->op1 = a;
        condition->op2 = b;
        if (!child->changed) {
            t->op2 = ExpandNested(ctx, t->op2);
            return t;
        }
        child->before = aBefore;
        child->after = aAfter;
        if (aAfter) a = ExpandPromoteToStmtAndMakeTempForCond(child, a);
        // Taken a second time because saving the value in a temporary may have added an assignment
        // to the list.
        aBefore = TakeBefore(child);
        child->before = bBefore;
        child->after = bAfter;
        if (bAfter) b = ExpandPromoteToStmtAndMakeTempForCond(child, b);
        bBefore = TakeBefore(child);
        ECAcceptExpanding(child);
        Node* thenPart = ExpandNested(ctx, t->op2);
        std::int32_t saved = SaveAndSetScannerLineNum(line);
        Node* inner = MakeIfStmt(b, thenPart ? thenPart : EmptyStatement(), nullptr, line);
        Node* outer = MakeIfStmt(a, StmtConcat(bBefore, inner), nullptr, line);
        if (saved) SaveAndSetScannerLineNum(saved);
        return StmtConcat(aBefore, outer);
    }
    t->op1 = ExpandInlineCondIf(ctx, t->op1);
    // Only the condition's statements belong ahead of the if; the then part is walked after the
    // merge and keeps its own.
    Node* merged = ECMergePrevStmtList(ctx, t);
    t->op2 = ExpandNested(ctx, t->op2);
    return merged;
}

Node* ExpandInlineIfElseTemp(ExpandContext* ctx, Node* t) {
    t->op1 = ExpandInlineCondIf(ctx, t->op1);
    Node* merged = ECMergePrevStmtList(ctx, t);
    t->op2 = ExpandNested(ctx, t->op2);
    t->elsePart = ExpandNested(ctx, t->elsePart);
    return merged;
}

Node* ExpandInlineFor(ExpandContext* ctx, Node* t) {
    Symbol* control = t->fr.controlVar;
    t->fr.controlVar = control ? NodeSym(ExpandInlineVar(ctx, SymNode(control))) : nullptr;
    if (t->fr.endTemp) t->fr.endTemp = NodeSym(ExpandInlineVar(ctx, SymNode(t->fr.endTemp)));
    // A separate context shows whether the start value itself brought in an expansion, apart from
    // the end value.
    ExpandContext* startContext = NewExpandContext(ctx);
    t->fr.start = ExpandInlineExpr(startContext, t->fr.start);
    if (startContext->changed) {
        ECAcceptExpanding(startContext);
        t->fr.end = ExpandInlineExpr(ctx, t->fr.end);
    } else {
        ExpandContext* endContext = NewExpandContext(ctx);
        t->fr.end = ExpandInlineExpr(endContext, t->fr.end);
        // A constant start cannot be altered by the end's statements and needs no temporary. For
        // "for i := a to f(n)" with f expanded, the order becomes t := a, the body of f, then the
        // loop from t to the result.
        if (endContext->changed && !IsConstNode(t->fr.start)) {
            // The start is evaluated before the end: kept ahead of the end's statements.
            Symbol* temp = ECNewTempVar(ctx, DCImportTypeForTempVar(NodeTypeOf(t->fr.start)));
            ECInsertStmtBefore(ctx, AssignLine(SymNode(temp), t->fr.start, t->line));
            t->fr.start = SymNode(temp);
        }
        ECAcceptExpanding(endContext);
    }
    Node* result = t;
    // Once a bound has changed, the loop's initial set-up no longer matches its operands and is
    // built again.
    if (ctx->changed) result = RebuildForLoopInit(t, false);
    Node* merged = ECMergePrevStmtList(ctx, result);
    if (result != t) return merged;
    t->fr.further = ExpandNested(ctx, t->fr.further);
    t->op2 = ExpandNested(ctx, t->op2);
    t->fr.incr = ExpandNested(ctx, t->fr.incr);
    return merged;
}
