// The counting for loop and the control variable both for loops share.

#include "for_statements.h"

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "for_in_statements.h"
#include "scanner.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "scanner_state.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr int kFsWarnControlNotLocal = 19;                    // x1019
constexpr std::int32_t kFsMsgControlNotLocal = ErrId(19);     // x1019 as an error
constexpr std::int32_t kFsMsgControlNotOrdinal = ErrId(114);  // E2032

bool FsIsError(Node* n) { return n == ErrorNode() || NodeTypeOf(n) == errorType; }

// Ordinal forms, Int64 included; a void type is none.
bool FsIsOrdinalControl(TypeRecord* t) {
    if (!t || t == VoidType()) return false;
    return t->form <= kFormInteger || t->form == kFormInt64;
}

// A bound converted to the control variable's type, inside the code-insight context that expects
// a value of that type.
Node* FsBound(TypeRecord* type, bool controlFailed) {
    TamblorValueContext expected(type);
    Node* e = Expr(ctxExpr);
    Node* bound = controlFailed || FsIsError(e) ? ErrorNode() : AssCompat(type, e);
    // After a bound that could not be converted nothing can be offered.
    if (token.code == tTamblorPoint) {
        if (FsIsError(bound))
            TamblorInvalidExpr();
        else
            TamblorExpr();
    }
    return bound;
}

}  // namespace

Node* ParseControlVariable() {
    Node* v = Expr(ctxAddrOperand);
    if (FsIsError(v)) return v;
    bool variable = IsSymbolLeaf(v) && (v->kind == kSymVar || v->kind == kSymValParam);
    if (!variable) {
        Error(kFsMsgControlNotLocal);
    } else if (NodeSym(v)->level != decLevel) {
        if (NodeSym(v)->level == 0)
            Warn(kFsWarnControlNotLocal);
        else
            Error(kFsMsgControlNotLocal);
    }
    if (!(NodeValueFlags(v) & kValAssignable)) NotAssignable(v);
    return v;
}

void PrepareControlVar(Node* variable) {
    if (variable && IsSymbolLeaf(variable)) NodeSym(variable)->flags &= static_cast<std::uint8_t>(~kValAssignable);
}

void WindUpControlVar(Node* variable) {
    if (variable && IsSymbolLeaf(variable)) NodeSym(variable)->flags |= kValAssignable;
}

Node* ForStatement() {
    std::int32_t line = StatementLine();
    Scan();
    Node* control = ParseControlVariable();
    if (token.code == tIn) return ForInStatement(line, control);

    // The counting loop needs a symbol of ordinal type.
    if (!FsIsError(control)) {
        if (!IsSymbolLeaf(control)) {
            control = ErrorNode();
        } else if (!FsIsOrdinalControl(NodeTypeOf(control))) {
            Error(kFsMsgControlNotOrdinal);
            control = ErrorNode();
        }
    }
    bool failed = FsIsError(control);
    Symbol* variable = failed ? &errorSymbol : NodeSym(control);
    TypeRecord* type = failed ? errorType : variable->type;

    Node* loop = MakeForStmt(line, variable);
    ExpectStatementToken(tAssign);
    Node* start = FsBound(type, failed);
    bool downto = token.code == tDownto;
    if (downto)
        Scan();
    else
        ExpectStatementToken(tTo);
    Node* end = FsBound(type, failed);
    SetForStmtStartEndExpr(loop, start, end, downto);

    ExpectStatementToken(tDo);
    LoopGroupScope group(loop);
    PrepareControlVar(failed ? nullptr : control);
    SetForStmtBody(loop, Stmt(ctxStmt));
    WindUpControlVar(failed ? nullptr : control);
    if (!failed) SetForStmtIncrStmt(loop, MakeForIncrStmt(line, control, downto));
    FinalizeForStmt(loop);
    return loop;
}
