// Folding of the statements of an expanded or recalled body: branches, loops and case statements
// whose conditions, selectors or bounds became constant are replaced by what runs, and an
// assignment through a same-size reinterpretation of an ordinal or pointer variable assigns the
// variable itself.

#include "assignment_compatibility.h"
#include "body_encoder.h"
#include "body_expansion_services.h"
#include "constant_folding_of_bodies.h"
#include "diagnostics.h"
#include "for_loop_bounds.h"
#include "inline_expansion.h"
#include "memory.h"
#include "message_ids.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kCfsMsgLoopDeleted = ErrId(217);  // H2135
constexpr std::uint8_t kCfAssignInt64 = 69;
constexpr std::uint8_t kCfSelection = kNodeElement;

bool CfsIsConst(const Node* n) { return n && !IsSymbolLeaf(n) && (n->valueFlags & kValConstant); }

// The standard routines a statement of their own may call.
bool CfsIsStatementStdRoutine(std::int32_t id) {
    switch (id) {
        case 13:
        case 66:
        case 67:
        case 68:
        case 88:
        case 94:
        case 96:
        case 97: return true;
        default: return false;
    }
}

// The id of a standard-routine call's routine (its callee slot holds the id itself or the routine's
// symbol), or -1.
std::int32_t CfsStdRoutineId(const Node* call) {
    auto slot = reinterpret_cast<std::uintptr_t>(call->op1);
    if (!slot) return -1;
    if (slot <= 0xFF) return static_cast<std::int32_t>(slot);
    const Symbol* s = reinterpret_cast<const Symbol*>(call->op1);
    return s->kind == kSymStdProc ? static_cast<std::int32_t>(s->value) : -1;
}

Node* CfsEmpty(std::int32_t line) {
    Node* n = EmptyStatement();
    n->line = line;
    return n;
}

Node* CfsUnwrapped(Node* condition) {
    if (condition && !IsSymbolLeaf(condition) && condition->kind == kNodeNop) return condition->op1;
    return condition;
}

const TypeRecord* CfsShape(const TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->inst.resolved) return t->inst.resolved;
    return t;
}

bool CfsPushDownForm(const TypeRecord* t) {
    t = CfsShape(t);
    if (!t) return false;
    return (typeDesc[t->form] & kTdOrdinal) || t->form == kFormPointer || t->form == kFormEnum;
}

void CfsPushDownConversion(Node* t) {
    if (t->kind != kNodeAssignOrd && t->kind != kCfAssignInt64) return;
    if ((t->type && t->type != VoidType()) || (t->nodeFlags & kNodeSequence)) return;
    Node* target = t->op1;
    if (!target || IsSymbolLeaf(target) || target->kind != kNodeField || target->ivalue != 0 || !target->op2) return;
    Node* v = target->op2;
    Node* source = t->op2;
    TypeRecord* vt = NodeTypeOf(v);
    TypeRecord* st = NodeTypeOf(source);
    if (!vt || !st || vt->size != st->size || !CfsPushDownForm(vt) || !CfsPushDownForm(st)) return;
    t->op1 = v;
    if (!IsSymbolLeaf(source) && source->kind >= kNodeField && source->kind <= kCfSelection) {
        Node* copy = CloneNodeMem(&ExprAllocator, source);
        copy->type = vt;
        t->op2 = copy;
    } else {
        t->op2 = DCMakeFieldCastNode(source, vt);
    }
    const TypeRecord* shape = CfsShape(vt);
    t->kind = shape && shape->form == kFormInt64 ? kCfAssignInt64 : std::uint8_t{kNodeAssignOrd};
}

Node* CfsFoldAny(Node* n) {
    if (!n || IsSymbolLeaf(n)) return n;
    std::uint8_t c = EncLayoutClass(n->kind);
    if (IsExpressionClass(c) || c == 23 || c == 24 || (c >= 27 && c <= 29)) return CFOptExpr(n);
    return CFOptStmt(n);
}

}  // namespace

bool IsStdStatementRoutineCall(const Node* call) { return CfsIsStatementStdRoutine(CfsStdRoutineId(call)); }

Node* CFOptCondExpr(Node* condition) {
    if (!condition || IsSymbolLeaf(condition)) return condition;
    if (condition->kind == kNodeNop) {
        condition->op1 = CFOptExpr(condition->op1);
        return condition;
    }
    return CFOptExpr(condition);
}

Node* CFOptStmtList(Node* list) {
    Node* first = nullptr;
    Node* last = nullptr;
    for (Node* s = list->op1; s;) {
        Node* next = s->op4;
        s->op3 = s->op4 = nullptr;
        Node* folded = CFOptStmt(s);
        if (!folded) folded = CfsEmpty(s->line);
        folded->op3 = last;
        folded->op4 = nullptr;
        if (last)
            last->op4 = folded;
        else
            first = folded;
        last = folded;
        s = next;
    }
    list->op1 = first;
    list->op2 = last;
    return list;
}

Node* CFOptStmtIf(Node* t) {
    t->op1 = CFOptCondExpr(t->op1);
    t->op2 = CFOptStmt(t->op2);
    if (t->kind == kNodeIfElse) t->elsePart = CFOptStmt(t->elsePart);
    Node* condition = CfsUnwrapped(t->op1);
    if (!CfsIsConst(condition)) return t;
    if (condition->ivalue != 0) return t->op2 ? t->op2 : CfsEmpty(t->line);
    if (t->kind == kNodeIfElse && t->elsePart) return t->elsePart;
    return CfsEmpty(t->line);
}

Node* CFOptStmtDoWhile(Node* t) {
    t->op1 = CFOptCondExpr(t->op1);
    Node* condition = CfsUnwrapped(t->op1);
    if (CfsIsConst(condition) && condition->ivalue == 0) {
        std::int32_t saved = SaveAndSetScannerLineNum(t->line);
        Hint(kCfsMsgLoopDeleted);
        if (saved) SaveAndSetScannerLineNum(saved);
        return CfsEmpty(t->line);
    }
    t->op2 = CFOptStmt(t->op2);
    return t;
}

Node* CFOptStmtCase(Node* t) {
    t->op1 = CFOptCondExpr(t->op1);
    Node* selector = CfsUnwrapped(t->op1);
    if (!CfsIsConst(selector)) {
        for (CaseBranch* b = t->cs.branches; b; b = b->next) b->stmt = CFOptStmt(b->stmt);
        t->op2 = CFOptStmt(t->op2);
        return t;
    }
    auto v = static_cast<std::int32_t>(selector->ivalue);
    for (CaseLabel* l = t->caseLabels; l; l = l->next) {
        if (l->low <= v && v <= l->high) {
            Node* chosen = l->branch ? CFOptStmt(l->branch->stmt) : nullptr;
            return chosen ? chosen : CfsEmpty(t->line);
        }
    }
    if (t->op2) return CFOptStmt(t->op2);
    return CfsEmpty(t->line);
}

Node* CFOptStmtFor(Node* t) {
    t->fr.start = CFOptExpr(t->fr.start);
    t->fr.end = CFOptExpr(t->fr.end);
    TypeRecord* control = ForControlType(t);
    if (control && control->form == kFormInt64) {
        std::int32_t saved = SaveAndSetScannerLineNum(t->line);
        TypeRecord* st = NodeTypeOf(t->fr.start);
        TypeRecord* et = NodeTypeOf(t->fr.end);
        if (!st || st->form != kFormInt64) t->fr.start = Cast(t->fr.start, control);
        if (!et || et->form != kFormInt64) t->fr.end = Cast(t->fr.end, control);
        if (saved) SaveAndSetScannerLineNum(saved);
    }
    Node* result = RebuildForLoopInit(t, true);
    if (result != t) return result;
    t->fr.further = CFOptStmt(t->fr.further);
    t->op2 = CFOptStmt(t->op2);
    t->fr.incr = CFOptStmt(t->fr.incr);
    return t;
}

Node* CFOptStmt(Node* t) {
    if (!t || IsSymbolLeaf(t)) return t;
    std::uint8_t c = EncLayoutClass(t->kind);
    switch (c) {
        case 2:
        case 35:
        case 37:
        case 40:
        case 41:
        case 42:
        case 43: return t;
        case 23:
            // A function whose value is dropped (an argument evaluated only for its effects) stands as
            // the value it is.
            if (NodeTypeOf(t) != VoidType()) return CFOptExpr(t);
            if (t->nodeFlags & kNodeSequence) InternalError("I", kIFoldCallFlags);
            t->op1 = CfsFoldAny(t->op1);
            t->op2 = CfsFoldAny(t->op2);
            return t;
        case 24:
            if (!IsStdStatementRoutineCall(t)) InternalError("I", kIFoldStdRoutine);
            return CFOptCallStd(t);
        case 25: t->op1 = CfsFoldAny(t->op1); return t;
        case 26: t->op1 = CFOptStmt(t->op1); return t;
        case 27:
        case 45:
            if (t->nodeFlags & kNodeSequence) InternalError("I", kIFoldFlagged);
            t->op1 = CfsFoldAny(t->op1);
            t->op2 = CfsFoldAny(t->op2);
            return t;
        case 28:
        case 29:
            t->op1 = CfsFoldAny(t->op1);
            t->op2 = CfsFoldAny(t->op2);
            CfsPushDownConversion(t);
            return t;
        case 30: return CFOptStmtList(t);
        case 31:
            if (t->kind == kNodeWhile) return CFOptStmtDoWhile(t);
            t->op1 = CFOptCondExpr(t->op1);
            t->op2 = CFOptStmt(t->op2);
            return t;
        case 32: return CFOptStmtCase(t);
        case 33: return CFOptStmtFor(t);
        case 34:
            t->stepped.pre = CFOptStmt(t->stepped.pre);
            t->op1 = CFOptCondExpr(t->op1);
            t->op2 = CFOptStmt(t->op2);
            t->stepped.step = CFOptStmt(t->stepped.step);
            return t;
        case 38:
        case 39: return CFOptStmtIf(t);
        case 46:
        case 47:
        case 48:
            t->op1 = CFOptStmt(t->op1);
            t->op2 = CFOptStmt(t->op2);
            return t;
        default:
            // A value standing as a statement (the type initializers' finalization steps are built so).
            if (IsExpressionClass(c)) return CFOptExpr(t);
            InternalError("I", kIFoldStmtClass);
    }
}

Node* ConstantFoldingOptimize(Node* statement) { return CFOptStmt(statement); }
