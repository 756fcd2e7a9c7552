// Expr: the context byte, the operator loop with its precedence by context, binary operator
// nodes, statement sequences, assignments, and the recovery after a token that cannot continue.

#include "expression_parser.h"

#include "assignment_typing.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser_internals.h"
#include "expression_state.h"
#include "index_expressions.h"
#include "list_literals.h"
#include "message_ids.h"
#include "nesting_depth.h"
#include "operator_typing.h"
#include "scanner.h"
#include "symbol.h"
#include "token_snapshots.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

ExprParserHooks exprParserHooks{};
Symbol* exprPrefetchedSym = nullptr;

namespace {

constexpr std::int32_t kMsgMissingOperator = ErrId(148);        // E2066
constexpr std::int32_t kMsgTooComplicated = ErrId(238);         // E2156
constexpr std::int32_t kMsgSemicolonBeforeElse = ErrId(235);    // E2153
constexpr std::int32_t kMsgLeftSideNotAssignable = ErrId(146);  // E2064
constexpr std::uint8_t kNodeExprStatement = 175;

// Reserved words that start statements: the evaluator takes none of them.
bool EpStatementWord(TokenCode code) {
    switch (code) {
        case tAsm:
        case tBegin:
        case tCase:
        case tFor:
        case tGoto:
        case tIf:
        case tInherited:
        case tRaise:
        case tRepeat:
        case tTry:
        case tWhile:
        case tWith: return true;
        default: return false;
    }
}

// Tokens after which a construct cannot go on without an operator or a semicolon.
bool EpMissingOperator(TokenCode code, std::uint8_t context) {
    switch (code) {
        case tIdent: return context <= 3;
        case tNumber:
        case tReal:
        case tString:
        case tBegin:
        case tCase:
        case tFor:
        case tGoto:
        case tIf:
        case tNil:
        case tNot:
        case tRaise:
        case tRepeat:
        case tWhile:
        case tWith: return true;
        default: return false;
    }
}

struct EpBinary {
    std::uint8_t limit;  // the largest context the operator applies in
    std::uint8_t right;  // the context of its right operand
};

bool EpBinaryOperator(TokenCode code, EpBinary* out) {
    switch (code) {
        case tStar:
        case tSlash:
        case tDiv:
        case tMod:
        case tAnd:
        case tShl:
        case tShr: *out = {23, ctxMulOperand | ctxKeepList}; return true;
        case tAs: *out = {23, ctxTypeOperand}; return true;
        case tPlus:
        case tMinus:
        case tOr:
        case tXor: *out = {21, ctxAddOperand | ctxKeepList}; return true;
        case tNotEqual:
        case tLess:
        case tLessEqual:
        case tGreater:
        case tGreaterEqual: *out = {15, ctxRelOperand}; return true;
        case tIn: *out = {15, ctxInOperand | ctxKeepList}; return true;
        case tIs: *out = {15, ctxTypeOperand}; return true;
        case tEqual: *out = {13, ctxRelOperand}; return true;
        default: return false;
    }
}

// The type that code insight offers after "as": the root of the left operand's class or
// interface ancestry; null for any other left operand.
TypeRecord* EpAsInsightType(Node* left) {
    TypeRecord* t = NodeTypeOf(left);
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    if (!t || (t->form != kFormClass && t->form != kFormInterface)) return nullptr;
    while (t->st.ancestor) t = t->st.ancestor;
    return t;
}

// The right operand of a comparison is a value of the left operand's type, and after "as" one
// of its root ancestor's, for code insight.
Node* EpRightOperand(TokenCode op, std::uint8_t rightContext, Node* left) {
    if (!CodeInsightMode()) return Expr(rightContext);
    if (ComparisonKindIndex(op) >= 0) {
        TamblorValueContext expected(NodeTypeOf(left));
        return Expr(rightContext);
    }
    if (op == tAs && token.code == tTamblorPoint) {
        if (TypeRecord* root = EpAsInsightType(left)) {
            TamblorValueContext expected(root);
            TamblorExpr();
        }
    }
    return Expr(rightContext);
}

Node* EpBinaryStep(TokenCode op, std::uint8_t rightContext, Node* left) {
    Node* right = EpRightOperand(op, rightContext, left);
    OperatorTyping typed = TypeBinaryOperator(op, left, right);
    if (typed.finished) return typed.finished;
    return BuildOperatorNode(typed.kind, typed.type, typed.left, typed.right);
}

bool EpIsVoid(Node* n) {
    TypeRecord* t = NodeTypeOf(n);
    return !t || t->form == kFormUntyped;
}

Node* EpDropValue(Node* n) {
    if (exprParserHooks.dropValue) return exprParserHooks.dropValue(n);
    return MakeStatement(kNodeExprStatement, n, nullptr);
}

// After ";" in a statement list: the rest of the sequence joined to the statement before it.
Node* EpSequence(Node* n) {
    if (!EpIsVoid(n) || (!IsSymbolLeaf(n) && n->kind < kNodeAddressOf && n->kind != kNodeEmpty)) n = EpDropValue(n);
    Scan();
    if (token.code == tEnd || token.code == tUntil) return n;
    if (token.code == tElse) {
        Error(kMsgSemicolonBeforeElse);
        Scan();
    }
    return StmtConcat(n, ExprStmt(ctxStmt));
}

Node* EpAssignment(Node* target) {
    if (!(NodeValueFlags(target) & kValAssignable) && NodeTypeOf(target) != errorType) {
        if (exprParserHooks.notAssignable)
            exprParserHooks.notAssignable(target);
        else
            Error(kMsgLeftSideNotAssignable);
    }
    Node* a = MakeStatement(kNodeAssignOrd, target, nullptr);
    a->valueFlags = 0;
    a->type = VoidType();
    Scan();
    if (!exprParserHooks.assignValue) return TypeAssignmentValue(a);
    // The value is typed where the target's type is known: code insight offers what fits it.
    TamblorValueContext expected(NodeTypeOf(target));
    return exprParserHooks.assignValue(a);
}

// ">" with "=" in the very next column is ">=" (the scanner gives them apart for generic lists);
// merged only where a comparison continues the construct, so that an outer level finds both.
TokenCode EpMergedComparison(std::uint8_t context) {
    if (token.code != tGreater || context > 15) return token.code;
    TokenSnapshot* next = PrefetchNextToken();
    if (next->code != tEqual || next->start != token.start + 1) return tGreater;
    Scan();
    return tGreaterEqual;
}

Node* EpOperatorLoop(Node* n, std::uint8_t context) {
    for (;;) {
        TokenCode code = EpMergedComparison(context);
        EpBinary binary{};
        if (EpBinaryOperator(code, &binary) && context <= binary.limit) {
            if (code == tEqual && context < ctxExpr) {
                Expected(tAssign);
                n = EpAssignment(n);
                continue;
            }
            Scan();
            n = EpBinaryStep(code, binary.right, n);
            continue;
        }
        switch (code) {
            case tAssign:
                if (context > 3) return n;
                n = EpAssignment(n);
                continue;
            case tColon:
                if (context > 3) return n;
                Expected(tAssign);
                n = EpAssignment(n);
                continue;
            case tSemicolon:
                if (context > 1) return n;
                n = EpSequence(n);
                continue;
            case tLBracket:
                // Until the designators take every postfix step, "[" indexes the value.
                n = exprParserHooks.postfix ? exprParserHooks.postfix(n, context) : ParseIndexes(n);
                continue;
            case tLParen:
            case tCaret:
            case tDot:
                if (!exprParserHooks.postfix) return n;
                n = exprParserHooks.postfix(n, context);
                continue;
            case tTamblorPoint:
                if (IsSymbolLeaf(n))
                    TamblorExprSymbol(NodeSym(n));
                else
                    TamblorExpr();
                return n;
            default: break;
        }
        if (EpMissingOperator(code, context)) {
            // What was parsed is dropped: the construct starts again at this token.
            Error(kMsgMissingOperator);
            return Expr(context);
        }
        return n;
    }
}

// Only a context with the keep-list bit takes a list literal as it is; elsewhere it is a set.
Node* EpKeptList(Node* n, std::uint8_t context) {
    if ((context & ctxKeepList) || !IsUntypedListLiteral(n)) return n;
    return ListLiteralToSet(n);
}

}  // namespace

Node* ExprRecover(std::uint8_t context) {
    // A reserved word right before the insight point may be the start of a name being typed.
    if (CodeInsightMode() && token.code >= tAnd && token.code <= tXor) {
        TokenCode word = token.code;
        Scan();
        if (token.code == tTamblorPoint) TamblorExprIdent(GetTokenString(word));
    }
    const char* before = token.start;
    TokenCode code = token.code;
    if (context <= ctxStmt) {
        if (SkipTo(cStatStart | cExprStart, cDeclStart) && (token.start != before || token.code != code))
            return Expr(context);
        return EmptyStatement();
    }
    if (SkipTo(cExprStart, cRBracket | cRParen | cStatStart | cDeclStart) &&
        (token.start != before || token.code != code))
        return Expr(context);
    if (dbugExprFlag) Fatal(kMsgNotApplicable);
    return ErrorNode();
}

Node* Expr(std::uint8_t context) {
    // Past the depth the smallest host stack carries the parse stops with E2156.
    NestingLevel level;
    return ExprAtSameLevel(context);
}

Node* ExprAtSameLevel(std::uint8_t context) {
    if (dbugExprFlag && EpStatementWord(token.code)) Fatal(kMsgTooComplicated);
    Node* n;
    if (context == ctxPrefetchedSym || context == (ctxPrefetchedSym | ctxKeepList)) {
        Symbol* s = exprPrefetchedSym;
        context = ctxExpr;
        n = exprParserHooks.designator ? exprParserHooks.designator(s, context) : SymNode(s);
    } else {
        bool finished = false;
        n = ExprLeadingPhase(context, &finished);
        if (finished) return EpKeptList(n, context);
    }
    return EpKeptList(EpOperatorLoop(n, context), context);
}
