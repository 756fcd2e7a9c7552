// The expansion context: the statement being expanded, the statements that must run before it
// (argument set-up, expanded bodies) and after it (cleanups), and the temporaries made meanwhile;
// the side-effect test and the promotion of an expression into a temporary that keep evaluation
// order when part of a statement moves before it.

#include <cstring>

#include "assignment_compatibility.h"
#include "body_decoder.h"
#include "body_encoder.h"
#include "body_expansion_services.h"
#include "diagnostics.h"
#include "expression_services.h"
#include "field_access.h"
#include "helped_types.h"
#include "inline_expansion.h"
#include "local_class_refs.h"
#include "managed_types.h"
#include "memory.h"
#include "portable_bodies.h"
#include "statement_parser.h"
#include "symbol.h"
#include "scanner_state.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::uint8_t kEcAs = 200;
constexpr std::uint8_t kEcCheckedCast = 31;
constexpr std::uint8_t kEcSeqAfter = 204;

bool Linked(const Node* stmt) { return !IsSymbolLeaf(stmt) && (stmt->op3 || stmt->op4); }

void CheckInsert(ExpandContext* ctx, Node* stmt) {
    if (!ctx->stmt) InternalError("I", kIInlineNoStmt);
    if (Linked(stmt)) InternalError("I", kIInlineLinked);
}

TypeRecord* UsableType(TypeRecord* t) {
    if (!t) return t;
    if (PBIsGenericInstance(t)) {
        if (TypeRecord* local = PBMakeLocalGenericInstType(nullptr, t, 1, t->typeSym ? t->typeSym->name : ""))
            return local;
    }
    if (t->typeSym) return ExprImportType(t);
    if (t->form == kFormClassRef) return MakeLocalClassRefType(t);
    return t;
}

}  // namespace

ExpandContext* NewExpandContext(ExpandContext* parent) {
    auto* ctx = static_cast<ExpandContext*>(ExprAlloc(sizeof(ExpandContext)));
    std::memset(ctx, 0, sizeof(ExpandContext));
    ctx->parent = parent;
    ctx->stmt = parent ? parent->stmt : nullptr;
    ctx->tempTail = &ctx->tempHead;
    return ctx;
}

void ECSetStmt(ExpandContext* ctx, Node* stmt) {
    if (ctx->before || ctx->after) InternalError("I", kIInlinePending);
    ctx->stmt = stmt;
}

Symbol* ECNewTempVar(ExpandContext* ctx, TypeRecord* type) {
    Symbol* temp = MakeInlineTempVar(type);
    UnlinkFromScope(symtabState.curScope, temp);
    temp->next = nullptr;
    *ctx->tempTail = temp;
    ctx->tempTail = &temp->next;
    return temp;
}

void ECInsertStmtBefore(ExpandContext* ctx, Node* stmt) {
    if (!stmt) return;
    CheckInsert(ctx, stmt);
    ctx->before = StmtConcat(ctx->before, stmt);
}

void ECInsertStmtAfter(ExpandContext* ctx, Node* stmt) {
    if (!stmt) return;
    CheckInsert(ctx, stmt);
    ctx->after = ctx->after ? StmtConcat(stmt, ctx->after) : stmt;
}

Node* ECMergePrevStmtList(ExpandContext* ctx, Node* stmt) {
    Node* result = ctx->before ? StmtConcat(ctx->before, stmt) : stmt;
    if (ctx->after) {
        Node* guarded = MakeTryFinallyStmt(stmt ? stmt->line : scannerState.line, result);
        SetTryFinallyStmtFinallyBlock(guarded, ctx->after);
        result = guarded;
    }
    ctx->before = nullptr;
    ctx->after = nullptr;
    return result;
}

void ECFlushNextStmtList(ExpandContext* ctx) {
    if (!ctx->after) return;
    if (ctx->before) {
        Node* guarded = MakeTryFinallyStmt(ctx->before->line, ctx->before);
        SetTryFinallyStmtFinallyBlock(guarded, ctx->after);
        ctx->before = guarded;
    } else {
        ctx->before = ctx->after;
    }
    ctx->after = nullptr;
}

Node* AttachCleanupStmt(Node* stmt, Node* cleanup) {
    if (!cleanup) return stmt;
    if (!stmt) return cleanup;
    Node* guarded = MakeTryFinallyStmt(stmt->line, stmt);
    SetTryFinallyStmtFinallyBlock(guarded, cleanup);
    return guarded;
}

void ECAcceptExpanding(ExpandContext* child) {
    ExpandContext* parent = child->parent;
    if (child->tempHead) {
        *parent->tempTail = child->tempHead;
        parent->tempTail = child->tempTail;
    }
    parent->changed |= child->changed;
    parent->before = StmtConcat(parent->before, child->before);
    if (child->after) parent->after = parent->after ? StmtConcat(child->after, parent->after) : child->after;
    child->tempHead = nullptr;
    child->tempTail = &child->tempHead;
    child->before = child->after = nullptr;
}

// ---- side effects ------------------------------------------------------------------------------

int IsSideEffectExpr(Node* e) { return IsSideEffectExprCore(e); }

int IsSideEffectExprCore(Node* e) {
    while (e) {
        if (IsSymbolLeaf(e)) return 0;
        std::uint8_t c = EncLayoutClass(e->kind);
        switch (c) {
            case 0:
            case 1:
            case 2:
            case 3: return 0;
            case 4:
                if (e->nodeFlags & kNodeOverflowCheck) return 1;
                e = e->op1;
                continue;
            case 11:
                if (e->nodeFlags & kNodeOverflowCheck) return 1;
                [[fallthrough]];
            case 12:
            case 13:
            case 14:
            case 15:
            case 16:
            case 17:
            case 18:
            case 27:
                if (IsSideEffectExprCore(e->op1)) return 1;
                e = e->op2;
                continue;
            case 5:
            case 6:
            case 7:
            case 8:
            case 9:
            case 10: e = e->op1; continue;
            case 19:
                if (e->kind == kEcAs) return 1;
                if (IsSideEffectExprCore(e->op1)) return 1;
                e = e->op2;
                continue;
            case 20:
                if (IsSideEffectExprCore(e->op1)) return 1;
                if (!e->op2) return 0;
                if (IsSideEffectExprCore(e->op2->op1)) return 1;
                e = e->op2->op2;
                continue;
            case 21:
                if (e->kind == kEcCheckedCast) return 1;
                e = e->op2;
                continue;
            case 22:
                if (IsSideEffectExprCore(e->op3)) return 1;
                e = e->op2;
                continue;
            case 23:
            case 26:
            case 28:
            case 29: return 1;
            case 24:
                // Without the standard-routine table every standard call counts as one.
                return expressionServices.isSideEffectStdProcCall ? expressionServices.isSideEffectStdProcCall(e) : 1;
            default: InternalError("I", kIInlineSideEffect);
        }
    }
    return 0;
}

// ---- promotion ---------------------------------------------------------------------------------

Node* ExpandAlwaysPromoteToStmtAndMakeTemp(ExpandContext* ctx, Node* e) {
    std::int32_t line = ctx->stmt ? ctx->stmt->line : scannerState.line;
    TypeRecord* type = NodeTypeOf(e);
    if (type == VoidType()) {
        Node* copy = CloneExpr(e, &ExprAllocator);
        copy->nodeFlags &= static_cast<std::uint8_t>(~kNodeSequence);
        ECInsertStmtBefore(ctx, copy);
        return nullptr;
    }
    bool derefCall = !IsSymbolLeaf(e) && e->kind == kNodeIndir && e->op2 && !IsSymbolLeaf(e->op2) &&
                     e->op2->kind == kNodeCall && e->ivalue == 0;
    Node* held = derefCall ? e->op2 : e;
    Symbol* temp = ECNewTempVar(ctx, UsableType(NodeTypeOf(held)));
    Node* assign = MakeAssignStmt(SymNode(temp), held);
    assign->line = line;
    ECInsertStmtBefore(ctx, assign);
    Node* result = SymNode(temp);
    if (derefCall) result = MakeIndir(SymNode(temp), 0, type);
    if (MustDestroy(temp->type)) ECInsertStmtAfter(ctx, BuildCleanupVarStmt(temp, line));
    return result;
}

namespace {

void PromoteCore(ExpandContext* ctx, Node* e, bool address);

Node* PromotePart(ExpandContext* ctx, Node* part, bool address) {
    if (!part || !IsSideEffectExpr(part)) return part;
    if (address && !IsSymbolLeaf(part) && part->kind != kNodeIndir) {
        PromoteCore(ctx, part, true);
        return part;
    }
    return ExpandAlwaysPromoteToStmtAndMakeTemp(ctx, part);
}

void PromoteCore(ExpandContext* ctx, Node* e, bool address) {
    if (!e || IsSymbolLeaf(e)) return;
    switch (e->kind) {
        case kNodeField:
        case kNodeIndir: e->op2 = PromotePart(ctx, e->op2, e->kind == kNodeIndir); break;
        case kNodeElement:
            e->op2 = PromotePart(ctx, e->op2, false);
            if (e->op3 && !IsSymbolLeaf(e->op3) && e->op3->kind == kNodeRangeCheck) {
                e->op3->op1 = PromotePart(ctx, e->op3->op1, true);
                e->op3->op2 = PromotePart(ctx, e->op3->op2, true);
            } else {
                e->op3 = PromotePart(ctx, e->op3, false);
            }
            break;
        case kNodeGenericMember:
        case kNodeElementVarSize:
            e->op1 = PromotePart(ctx, e->op1, false);
            e->op2 = PromotePart(ctx, e->op2, false);
            break;
        default: (void)address; break;
    }
}

}  // namespace

void ExpandPromoteToStmtAndMakeTempCore(ExpandContext* ctx, Node* e) { PromoteCore(ctx, e, false); }
void ExpandPromoteToStmtAndMakeTempCoreAdr(ExpandContext* ctx, Node* e) { PromoteCore(ctx, e, true); }

Node* ExpandPromoteToStmtAndMakeTemp(ExpandContext* ctx, Node* e) {
    if (!e || !IsSideEffectExpr(e)) return e;
    if (!IsSymbolLeaf(e) && (e->kind == kNodeField || e->kind == kNodeIndir || e->kind == kNodeElement ||
                             e->kind == kNodeGenericMember || e->kind == kNodeElementVarSize)) {
        ExpandPromoteToStmtAndMakeTempCore(ctx, e);
        return e;
    }
    return ExpandAlwaysPromoteToStmtAndMakeTemp(ctx, e);
}

namespace {

Node* PromoteForFlush(ExpandContext* ctx, Node* e, TypeRecord* type) {
    if (!ctx->after) return e;
    Symbol* temp = ECNewTempVar(ctx, type);
    Node* assign = MakeAssignStmt(SymNode(temp), AssCompat(type, e));
    assign->line = ctx->stmt ? ctx->stmt->line : scannerState.line;
    ECInsertStmtBefore(ctx, assign);
    ECFlushNextStmtList(ctx);
    return SymNode(temp);
}

}  // namespace

Node* ExpandPromoteToStmtAndMakeTempForCond(ExpandContext* ctx, Node* e) {
    return PromoteForFlush(ctx, e, StdType(kStdBoolean));
}

Node* ExpandPromoteToStmtAndMakeTempForCase(ExpandContext* ctx, Node* e) {
    return PromoteForFlush(ctx, e, NodeTypeOf(e));
}
