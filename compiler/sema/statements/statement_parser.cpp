// Stmt and the statements it shares with every other one: expression statements, the line
// wrapper, conditions, if, while and repeat with their loop groups, the dispatch of the keywords
// that open statements, Body, and the installation of the statement parser.

#include "statement_parser.h"

#include "block_services.h"
#include "designators.h"
#include "diagnostics.h"
#include "display_names.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "for_statements.h"
#include "memory.h"
#include "message_ids.h"
#include "options.h"
#include "scanner.h"
#include "scanner_state.h"
#include "string_buffers.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

// Builds statement trees by calling back and forth with the expression parser. Stmt asks Expr for
// one statement; Expr reaches the keyword statements through the hooks that InstallStatementParser
// sets, and these read their own parts through Condition and Stmt again. The scanner's current
// token is the shared position, and curLoopGroup names the innermost loop while its body is read.
// InstallStatementParser has to run before a body is parsed, and Body clears the state the
// previous body may have left.
StatementHooks statementHooks{};

namespace {

constexpr std::int32_t kMsgStatementExpected = ErrId(96);         // E2014
constexpr std::int32_t kMsgBooleanRequired = ErrId(94);           // E2012
constexpr std::int32_t kMsgStmtLoopDeleted = ErrId(217);          // H2135
constexpr std::int32_t kMsgStmtSemicolonBeforeElse = ErrId(235);  // E2153
constexpr std::uint8_t kNodeStmtDropped = 175;
constexpr std::uint8_t kNodeDerefWrapper = 176;
constexpr std::uint8_t kNodeAsmBlock = 194;
constexpr std::uint8_t kLastExpressionKind = 32;

// A node without a type counts as void too, so callers need no separate null test.
bool SpIsVoid(Node* n) {
    TypeRecord* t = NodeTypeOf(n);
    return !t || t == VoidType();
}

// The call inside a sequence node: through the values of assignments and nested sequences.
Node* SpCallInSequence(Node* n) {
    while (n && !IsSymbolLeaf(n)) {
        if (n->kind == kNodeCall) return n;
        if (n->kind == kNodeSeq) {
            // The first operand is searched by recursion and the second by going round the loop,
            // so a call in the first operand wins over one in the second.
            if (Node* inner = SpCallInSequence(n->op1)) return inner;
            n = n->op2;
        } else if (n->kind >= kNodeAssignOrd && n->kind <= kNodeAssignOrd + 4) {
            // Only the assigned value is followed; a call inside the target, such as an index, is
            // not what the sequence yields.
            n = n->op2;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

// True only for a direct call of a symbol whose procedure type has a result. A call through a
// computed callee gives false, so DropValue lets it pass without a message.
bool SpIsFunctionCall(Node* call) {
    Node* callee = call->op1;
    if (!callee || !IsSymbolLeaf(callee)) return false;
    TypeRecord* t = NodeSym(callee)->type;
    return t && t->form == kFormProcedure && ExprGetProcResultType(t) != nullptr;
}

void SpReportDiscardedValue(Node* expression) {
    TypeRecord* t = NodeTypeOf(expression);
    // The error type means a message was given already, so a second one is held back.
    if (t == errorType) return;
    StrBuf sb;
    StrBufInit(&sb, &ExprAllocator);
    AppendTypeName(&sb, t);
    Error(kMsgStatementExpected, sb.data);
}

bool SpExtendedSyntax() { return compOptions.switches['X' - 'A'] != 0; }

std::uint8_t SpLoopGroupFlags() {
    auto* group = static_cast<LoopGroup*>(curLoopGroup);
    return group ? group->flags : 0;
}

// Leaves are ruled out before the value is read, because a leaf stands for a symbol and not for a
// constant node.
bool SpIsFalse(Node* condition) {
    return condition && !IsSymbolLeaf(condition) && IsConstantNode(condition) && condition->ivalue == 0;
}

// The keyword handler that was installed before this one; it gets the keywords the switch below
// does not know.
Node* (*spOtherKeyword)(TokenCode keyword) = nullptr;

Node* SpKeywordStatement(TokenCode keyword) {
    switch (keyword) {
        case tIf: return IfStatement();
        case tWhile: return WhileStatement();
        case tRepeat: return RepeatStatement();
        case tCase: return CaseStatement();
        case tWith: return WithStatement();
        case tTry: return TryStatement();
        case tFor: return ForStatement();
        default: break;
    }
    if (spOtherKeyword) return spOtherKeyword(keyword);
    Error(kMsgUnsupportedFeature, GetTokenString(keyword));
    // The unknown keyword is consumed first, so that the parser moves on even if SkipTo stops at
    // once.
    Scan();
    SkipTo(0, cSemicolon | cEnd | cDeclStart);
    return ErrorNode();
}

int SpInExceptionHandler() { return inExcHandler; }

// A statement list whose first statement a keyword opened: the expression parser hands such a
// statement back as it stands, so the rest of the sequence is read here as its operator loop
// reads it after any other statement.
Node* SpRestOfSequence(Node* n) {
    while (token.code == tSemicolon) {
        Scan();
        // A semicolon before "end" or "until" closes the list: "x := 1; end" yields one statement,
        // with no empty one after it.
        if (token.code == tEnd || token.code == tUntil) break;
        if (token.code == tElse) {
            Error(kMsgStmtSemicolonBeforeElse);
            Scan();
        }
        n = StmtConcat(n, Stmt(ctxStmt));
    }
    return n;
}

}  // namespace

Node* ConditionProbe(Node* condition, int pointKind, std::int32_t line) {
#ifdef QX_TARGET_X86
    if (statementHooks.conditionProbe) return statementHooks.conditionProbe(condition, pointKind, line);
#else
    (void)pointKind;
    (void)line;
#endif
    return condition;
}

// Break and continue both lead to the loop node itself, and the flags start at zero.
LoopGroupScope::LoopGroupScope(Node* loop) : group_{static_cast<LoopGroup*>(curLoopGroup), loop, loop, 0} {
    curLoopGroup = &group_;
}

// Restores the group saved on entry, so scopes must end in the reverse order of their
// construction.
LoopGroupScope::~LoopGroupScope() { curLoopGroup = group_.outer; }

void ExpectStatementToken(TokenCode code) {
    if (token.code == code)
        Scan();
    else if (Skip(code, cStatStart | cDeclStart | cEnd) && token.code == code)
        Scan();
}

std::int32_t StatementLine() {
    return expressionServices.scannerLine ? expressionServices.scannerLine() : scannerState.line;
}

Node* Stmt(std::uint8_t context) {
    if (token.code == tTamblorPoint) {
        if (statementHooks.tamblorStatement)
            statementHooks.tamblorStatement();
        else
            TamblorExpr();
    }
    // A block comes back as it is, with neither a dropped value nor a new line number; a failed
    // block becomes an empty statement so that lists around it stay usable.
    if (token.code == tBegin) {
        Node* n = Expr(context);
        return n == ErrorNode() ? EmptyStatement() : n;
    }
    // Read before Expr, which moves the scanner on, perhaps by many lines.
    std::int32_t line = StatementLine();
    Node* n = Expr(context);
    // A value left over is discarded explicitly. The kind test also catches expression nodes that
    // carry no type or the void type, while an empty statement stays as it is.
    if (!SpIsVoid(n) || (n->kind <= kLastExpressionKind && n->kind != kNodeEmpty)) n = DropValue(n);
    // Leaves have no line of their own to set, and the error node is recognised by identity and
    // left unmarked.
    if (!IsSymbolLeaf(n) && n != ErrorNode()) n->line = line;
    if (context <= ctxKeepList) n = SpRestOfSequence(n);
    return n;
}

Node* Drop(Node* expression) {
    Node* n = MakeStatement(kNodeStmtDropped, expression, nullptr);
    n->type = VoidType();
    return n;
}

Node* DropValue(Node* expression) {
    // The checks look at e, the call found inside wrappers and sequences, but the node dropped at
    // the end is the whole expression, so its other effects are kept.
    Node* e = expression;
    if (!IsSymbolLeaf(e) && e->kind == kNodeSeq && !SpIsVoid(e)) {
        if (Node* call = SpCallInSequence(e)) e = call;
    }
    if (!IsSymbolLeaf(e) && e->kind == kNodeDerefWrapper) e = e->op1;
    if (!IsSymbolLeaf(e) && e->kind == kNodeCall) {
        // With extended syntax on, "f(1);" passes silently; with it off, a function's unused
        // result is reported. A procedure call passes either way.
        if (SpIsFunctionCall(e) && !SpExtendedSyntax()) SpReportDiscardedValue(e);
    } else if (!(SpExtendedSyntax() && statementHooks.canDropStdProcResult && statementHooks.canDropStdProcResult(e))) {
        SpReportDiscardedValue(e);
    }
    return Drop(expression);
}

Node* Nop(Node* expression, std::int32_t line) {
    Node* n = MakeStatement(kNodeNop, expression, nullptr);
    // The wrapper takes over the expression's type, so it can stand wherever the expression could.
    n->type = NodeTypeOf(expression);
    n->line = line;
    return n;
}

Node* Condition() {
    TamblorValueContext expected(StdType(kStdBoolean));
    Node* e = Expr(ctxExpr);
    TypeRecord* t = NodeTypeOf(e);
    if (t && t->form == kFormBoolean) return e;
    if (t && t->form == kFormVariant) return Cast(e, StdType(kStdBoolean));
    if (t && (t->form == kFormClass || t->form == kFormRecord) && exprParserHooks.tryConversion) {
        // A conversion that yields null falls through to the message below.
        if (Node* converted = exprParserHooks.tryConversion(StdType(kStdBoolean), t, e, 0)) return converted;
    }
    if (t != errorType) Error(kMsgBooleanRequired);
    return ErrorNode();
}

Node* IfStatement() {
    std::int32_t line = StatementLine();
    Scan();
    Node* condition = ConditionProbe(Condition(), kProbeIfCondition, line);
    ExpectStatementToken(tThen);
    Node* thenPart = Stmt(ctxStmt);
    Node* elsePart = nullptr;
    if (token.code == tElse) {
        // The line of "else" itself, read before Scan leaves it.
        std::int32_t elseLine = StatementLine();
        Scan();
        // else-if chains recurse here rather than through Stmt, so that a long chain nests
        // only the if statements themselves.
        elsePart = token.code == tIf ? IfStatement() : Stmt(ctxStmt);
#ifdef QX_TARGET_X86
        if (statementHooks.statementProbe)
            elsePart = StmtConcat(statementHooks.statementProbe(kProbeElse, elseLine), elsePart);
#else
        (void)elseLine;
#endif
    }
    return MakeIfStmt(condition, thenPart, elsePart, line);
}

Node* WhileStatement() {
    std::int32_t line = StatementLine();
    Scan();
    // The node is made before its parts are parsed, because the loop group must name it as the
    // target while the body is read.
    Node* loop = MakeLoopStmt(kNodeWhile, line, nullptr);
    Node* condition = Condition();
    // Tested before ConditionProbe, which may put another node in the condition's place.
    bool neverRuns = SpIsFalse(condition);
    loop->op1 = Nop(ConditionProbe(condition, kProbeWhileCondition, line), line);
    ExpectStatementToken(tDo);
    {
        LoopGroupScope group(loop);
        // The body is attached while the group is still current, since it takes over the flags
        // that break and continue set there. A body that never runs is parsed all the same, so its
        // errors are reported.
        SetLoopStmtBody(loop, Stmt(ctxStmt));
    }
    if (neverRuns) {
        Hint(kMsgStmtLoopDeleted);
        // The node is turned into an empty statement in place: "while False do x := 1" gives the
        // hint and no loop.
        loop->kind = kNodeEmpty;
    }
    return loop;
}

Node* RepeatStatement() {
    Node* loop = MakeLoopStmt(kNodeRepeat, StatementLine(), nullptr);
    Scan();
    {
        LoopGroupScope group(loop);
        // No "begin" is needed here, so the body is read as a statement list up to "until".
        SetLoopStmtBody(loop, Stmt(ctxStmtList));
    }
    ExpectStatementToken(tUntil);
    // The condition gets the line where it starts, which may be far below the line of "repeat"
    // kept in the loop node.
    std::int32_t line = StatementLine();
    loop->op1 = Nop(ConditionProbe(Condition(), kProbeRepeatCondition, line), line);
    return loop;
}

Node* Body() {
    ResetExceptionBlocks();
    withScopeList = nullptr;
    // A fatal error may have ended the last body inside a standard routine's arguments.
    typeNamesAsArguments = 0;
    Node* n = Stmt(ctxStmtList);
    // The code generator wants a statement list around an assembler block.
    if (n && !IsSymbolLeaf(n) && n->kind == kNodeAsmBlock) n = StmtConcat(n, EmptyStatement());
    return n;
}

void InstallStatementParser() {
    // The test keeps a second installation from saving this handler as its own fallback, which
    // would recurse without end on an unknown keyword.
    if (exprParserHooks.keywordStatement != &SpKeywordStatement) spOtherKeyword = exprParserHooks.keywordStatement;
    exprParserHooks.stmt = &Stmt;
    exprParserHooks.dropValue = &DropValue;
    exprParserHooks.keywordStatement = &SpKeywordStatement;
    exprParserHooks.labelStatement = &MakeLabelNode;
    exprParserHooks.makeGoto = &MakeGoto;
    exprParserHooks.inExceptionHandler = &SpInExceptionHandler;
    // Statement nodes carry the line they were made at.
    if (!expressionServices.scannerLine) expressionServices.scannerLine = [] { return scannerState.line; };
    expressionServices.nop = &Nop;
    expressionServices.makeAssign = &MakeAssign;
    expressionServices.loopGroupFlags = &SpLoopGroupFlags;
    blockServices.body = &Body;
}
