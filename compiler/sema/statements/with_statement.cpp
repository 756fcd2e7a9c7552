// The with statement: each expression of its list opens a scope whose members the body's names
// reach, through the variable itself or through a temporary that holds the value or its address.

#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "field_access.h"
#include "helped_types.h"
#include "memory.h"
#include "scanner.h"
#include "statement_parser.h"
#include "symbol.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr std::int32_t kMsgStructuredRequired = ErrId(100);  // E2018
constexpr std::uint8_t kWsAddressable = 0x02;                // symbol flag of an assignable variable

bool WsOpensScope(const TypeRecord* t) {
    switch (t->form) {
        case kFormRecord:
        case kFormObject:
        case kFormClass:
        case kFormClassRef:
        case kFormInterface: return true;
        default: return false;
    }
}

bool WsRecordLike(const TypeRecord* t) { return t->form == kFormRecord || t->form == kFormObject; }

// Opens the scope of one with expression of the type; the temporary's assignment goes to assigns.
void WsOpen(Node* e, TypeRecord* t, std::int32_t line, Node** assigns) {
    auto* entry = static_cast<WithScope*>(ExprAllocAlignedZ(static_cast<std::int32_t>(sizeof(WithScope))));
    std::int64_t offset = 0;
    Node* base = e;
    while (!IsSymbolLeaf(base) && base->kind == kNodeField) {
        offset += base->ivalue;
        base = base->op2;
    }
    TypeRecord* imported = ExprImportType(t);
    Symbol* scopeBase;
    if (IsSymbolLeaf(base)) {
        // A variable (or a field of one) is reached directly: no temporary.
        entry->designator = e;
        scopeBase = NodeSym(base);
    } else {
        Symbol* temp;
        if (!IsSymbolLeaf(e) && e->kind == kNodeCall) {
            temp = MakeTempVar(imported, 1);
            *assigns = StmtConcat(*assigns, MakeAssign(SymNode(temp), e));
            // A record returned by a call is a value: its fields cannot be assigned.
            if (WsRecordLike(t)) temp->flags &= static_cast<std::uint8_t>(~kWsAddressable);
            entry->designator = SymNode(temp);
        } else if (WsRecordLike(t)) {
            temp = MakeTempVar(StdType(kStdPointer), 1);
            *assigns = StmtConcat(*assigns, MakeAssign(SymNode(temp), TakeVarAddress(e)));
            Node* through = MakeIndir(SymNode(temp), 0, imported);
            if (!(NodeValueFlags(e) & kValAssignable))
                through->valueFlags &= static_cast<std::uint8_t>(~kValAssignable);
            entry->designator = through;
        } else if (t->form == kFormInterface) {
            temp = MakeTempVar(imported, 1);
            *assigns = StmtConcat(*assigns, MakeAssign(SymNode(temp), e));
            entry->designator = SymNode(temp);
        } else {
            // A class or class reference is held as a plain pointer, then seen as its type.
            temp = MakeTempVar(StdType(kStdPointer), 1);
            *assigns = StmtConcat(*assigns, MakeAssignStmt(SymNode(temp), e));
            temp->type = imported;
            entry->designator = SymNode(temp);
        }
        entry->temp = temp;
        scopeBase = temp;
        offset = 0;
    }
    entry->type = imported;
    entry->next = static_cast<WithScope*>(withScopeList);
    withScopeList = entry;
    TypeRecord* scopeType = t;
    if (t->form == kFormClassRef && !t->typeSym && t->ref.classType) scopeType = t->ref.classType;
    entry->debugScope =
        statementHooks.openScope ? statementHooks.openScope(ExprImportType(scopeType), scopeBase, offset, line) : -1;
}

}  // namespace

Node* WithStatement() {
    WithScope* saved = static_cast<WithScope*>(withScopeList);
    Scan();
    Node* assigns = nullptr;
    for (;;) {
        std::int32_t line = StatementLine();
        Node* e = Expr(ctxExpr);
        TypeRecord* t = NodeTypeOf(e);
        if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
        if (t && WsOpensScope(t))
            WsOpen(e, t, line, &assigns);
        else if (t != errorType)
            Error(kMsgStructuredRequired);
        if (token.code != tComma) break;
        Scan();
    }
    ExpectStatementToken(tDo);
    Node* body = Stmt(ctxStmt);
    std::int32_t lastLine = StatementLine();
    for (auto* w = static_cast<WithScope*>(withScopeList); w && w != saved; w = w->next) {
        if (w->temp && WsRecordLike(w->type)) w->temp->flags |= kWsAddressable;
        if (statementHooks.closeScope && w->debugScope >= 0) statementHooks.closeScope(w->debugScope, lastLine);
    }
    withScopeList = saved;
    return StmtConcat(assigns, body);
}
