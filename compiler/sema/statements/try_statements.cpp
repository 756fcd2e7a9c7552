// try-except and try-finally statements with their exception handlers, and the numbering of
// exception blocks: every protected part, every except or finally part and every handler is a
// block of its own, so that a goto into or out of one can be told.

#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "name_hash.h"
#include "scanner.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "token_snapshots.h"
#include "tree_nodes.h"
#include "type_identifiers.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgExceptOrFinally = ErrId(207);  // E2125
constexpr std::int32_t kMsgClassRequired = ErrId(103);    // E2021
constexpr std::uint8_t kNodeTryExcept = 196;
constexpr std::uint8_t kNodeHandler = 198;
// A handler's variable: a value that may be assigned to, at no address of its own yet.
constexpr std::uint8_t kTsHandlerVarFlags = 0x03;

bool TsIsOn() { return token.code == tIdent && NameCmp(token.text, "ON") == 0; }

std::uint8_t TsCarried(const Node* n) { return n && !IsSymbolLeaf(n) ? (n->nodeFlags & kNodeCarried) : 0; }

// A statement probe of the x86 build's code coverage before the statement.
Node* TsProbed(int pointKind, std::int32_t line, Node* statement) {
#ifdef QX_TARGET_X86
    if (statementHooks.statementProbe) return StmtConcat(statementHooks.statementProbe(pointKind, line), statement);
#else
    (void)pointKind;
    (void)line;
#endif
    return statement;
}

bool TsIsClass(TypeRecord* t) {
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    return t && t->form == kFormClass;
}

// "on Name: Type": the variable, visible in the current scope until its handler is parsed.
Symbol* TsHandlerVariable() {
    if (token.code != tIdent) SkipTo(cIdent, 0);
    Symbol* v = SymEnterEx(token.hash, token.text, kEnterDefEntry);
    v->kind = kSymVar;
    v->flags = kTsHandlerVarFlags;
    v->value = ~std::uint64_t{0};
    Scan();
    Scan();  // the ":"
    v->type = TypeIdentifier(nullptr);
    return v;
}

}  // namespace

TypeRecord* HandlerClassType(const Node* handler) { return static_cast<TypeRecord*>(handler->stmtWord3); }

Symbol* HandlerVariable(const Node* handler) { return static_cast<Symbol*>(handler->cs.word); }

Node* ParseOnList(int withHandlers) {
    Node* first = nullptr;
    Node* last = nullptr;
    for (;;) {
        ++excBlock;
        Node* handler = MakeStatement(kNodeHandler, nullptr, nullptr);
        handler->line = StatementLine();
        if (last)
            last->op2 = handler;
        else
            first = handler;
        last = handler;
        if (token.code == tElse || !withHandlers) {
            if (token.code == tElse) Scan();
            handler->op1 = TsProbed(kProbeHandler, handler->line, Stmt(ctxStmtList));
            handler->nodeFlags |= TsCarried(handler->op1);
            return first;
        }
        Scan();  // "on"
        Symbol* variable = nullptr;
        TypeRecord* type;
        if (PrefetchNextToken()->code == tColon) {
            variable = TsHandlerVariable();
            type = variable->type;
        } else {
            type = TypeIdentifier(nullptr);
        }
        if (!TsIsClass(type) && type != errorType) Error(kMsgClassRequired);
        handler->stmtWord3 = type;
        handler->cs.word = variable;
        ExpectStatementToken(tDo);
        handler->op1 = TsProbed(kProbeHandler, handler->line, Stmt(ctxStmt));
        handler->nodeFlags |= TsCarried(handler->op1);
        if (variable) SymUnlink(variable);
        if (token.code == tSemicolon) {
            TokenSnapshot* next = PrefetchNextToken();
            bool more = next->code == tElse || (next->code == tIdent && NameCmp(next->text, "ON") == 0);
            // Ordinary code ends the last handler with a ";" before END too.
            if (next->code == tEnd) Scan();
            if (!more) return first;
            Scan();
            continue;
        }
        if (token.code != tElse) return first;
    }
}

Node* TryStatement() {
    std::int32_t savedInHandler = inExcHandler;
    inExcHandler = 0;
    std::int32_t savedBlock = excBlock;
    excBlock = excBlockNext++;

    Node* node = MakeStatement(kNodeTryExcept, nullptr, nullptr);
    node->line = StatementLine();
    Scan();
    ++excBlock;
    node->op1 = Stmt(ctxStmtList);
    node->nodeFlags |= TsCarried(node->op1);
    ++excBlock;
    if (token.code == tExcept) {
        inExcHandler = 1;
        std::int32_t line = StatementLine();
        Scan();
        if (TsIsOn()) {
            node->op2 = ParseOnList(1);
            for (Node* h = node->op2; h && !IsSymbolLeaf(h) && h->kind == kNodeHandler && !TsCarried(node); h = h->op2)
                node->nodeFlags |= TsCarried(h);
        } else {
            if (token.code == tElse) Scan();
            node->op2 = TsProbed(kProbeHandler, line, Stmt(ctxStmtList));
        }
        inExcHandler = 0;
    } else if (token.code == tFinally) {
        std::int32_t line = StatementLine();
        Scan();
        node->kind = kNodeTryFinally;
        node->op2 = TsProbed(kProbeFinally, line, Stmt(ctxStmtList));
        node->nodeFlags |= TsCarried(node->op2);
    } else {
        Error(kMsgExceptOrFinally);
    }
    ExpectStatementToken(tEnd);
    excBlock = savedBlock;
    inExcHandler = savedInHandler;
    return node;
}
