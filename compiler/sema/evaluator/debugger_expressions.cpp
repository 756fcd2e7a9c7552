// The evaluator's expression entry: the parser state reset for one evaluator expression, the
// parse under its own fatal-error trap, and the zones it had to make for the parse.

#include "debugger_expressions.h"

#include "diagnostics.h"
#include "exception_blocks.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "memory.h"
#include "scanner.h"
#include "symbol_table.h"

namespace {

// The zones the last parse made, kept while its tree lives.
HZDesc* dbugKeptUnitZone = nullptr;
HZDesc* dbugKeptUtmpZone = nullptr;

std::uint8_t DbugContextOfMode(std::uint8_t mode) {
    if (mode & kDbugStatement) return ctxStmt;
    if (mode & kDbugProcValue) return ctxProcValue;
    return ctxExpr;
}

// The global no longer designates a zone that goes away or is only kept for a tree.
void DbugUnhookZone(HZDesc** global, HZDesc* made) {
    if (made && *global == made) *global = nullptr;
}

}  // namespace

int ProtectEvalExpr(void* record) {
    auto* r = static_cast<DbugEvalRecord*>(record);
    Scan();
    r->result = Expr(DbugContextOfMode(r->mode));
    return 0;
}

void DbugExprRelease() {
    HZDesc* unit = dbugKeptUnitZone;
    HZDesc* utmp = dbugKeptUtmpZone;
    dbugKeptUnitZone = nullptr;
    dbugKeptUtmpZone = nullptr;
    DbugUnhookZone(&unitZone, unit);
    DbugUnhookZone(&utmpZone, utmp);
    HZDispose(unit);
    HZDispose(utmp);
}

Node* DbugExprEx(std::uint8_t mode) {
    // The previous tree is done with once the evaluator asks for the next.
    DbugExprRelease();
    errStatus = 255;
    dbugExprFlag = 1;
    fatalErrorFlag = false;
    userBreakFlag = false;

    HZDesc* madeUnit = nullptr;
    HZDesc* madeUtmp = nullptr;
    if (!unitZone) unitZone = madeUnit = HZNew();
    if (!utmpZone) utmpZone = madeUtmp = HZNew();

    // The evaluator's names come from the debug symbols, not from a scope of the compile.
    Scope* savedScope = symtabState.curScope;
    symtabState.curScope = nullptr;
    ResetExceptionBlocks();
    withScopeList = nullptr;
    ResetExpr();

    DbugEvalRecord record{mode, nullptr};
    Node* result = UnwindProtect(ProtectEvalExpr, &record) == 0 ? record.result : nullptr;

    dbugExprFlag = 0;
    symtabState.curScope = savedScope;
    DbugUnhookZone(&unitZone, madeUnit);
    DbugUnhookZone(&utmpZone, madeUtmp);
    if (result) {
        dbugKeptUnitZone = madeUnit;
        dbugKeptUtmpZone = madeUtmp;
    } else {
        HZDispose(madeUnit);
        HZDispose(madeUtmp);
    }
    return result;
}

Node* DbugExpr() { return DbugExprEx(0); }
