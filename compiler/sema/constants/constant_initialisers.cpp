// Initial values: what a typed constant or an initialised variable may start with, and the copy
// of it that outlives the expression arena.

#include "constant_initialisers.h"

#include <cstring>

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "list_literals.h"
#include "memory.h"
#include "expression_hooks.h"
#include "message_ids.h"
#include "scanner_state.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_insight.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

// Through field selections at offset 0 and at most one conversion.
Node* CiThroughFieldsAndConversion(Node* e) {
    bool converted = false;
    for (;;) {
        if (IsSymbolLeaf(e)) return e;
        if (e->kind == kNodeField && e->ivalue == 0 && e->op2)
            e = e->op2;
        else if (e->kind == kNodeConvert && !converted && e->op1) {
            converted = true;
            e = e->op1;
        } else
            return e;
    }
}

Node* CiThroughFields(Node* e) {
    while (!IsSymbolLeaf(e) && (e->kind == kNodeField || e->kind == kNodeFieldLike) && e->op2) e = e->op2;
    return e;
}

// What an address constant may point at: a global variable or routine, class-variable storage,
// a typed constant, a resource string or a constant.
bool CiAddressableAtLink(Node* operand) {
    operand = CiThroughFields(operand);
    if (!IsSymbolLeaf(operand)) return operand->kind == kNodeConst;
    Symbol* s = NodeSym(operand);
    if (s->kind <= kSymExternalProc && s->level <= 0) return true;
    return s->kind == kSymClassVarStorage || s->kind == kSymTypedConst || s->kind == kSymResString ||
           s->kind == kSymConst;
}

Node* CiPermanentCopy(Node* n);

Node* CiCopyNode(Node* n) { return static_cast<Node*>(AMemDupMem(&UnitAllocator, n, NodeSizeOf(n->kind))); }

// Every node of a kept tree is copied, so the copy shares nothing with the expression arena;
// symbols live in the unit already.
Node* CiPermanentCopy(Node* n) {
    if (!n || IsSymbolLeaf(n)) return n;
    switch (n->kind) {
        case kNodeConst: return CloneConstNode(n, &UnitAllocator);
        case kNodeField:
        case kNodeFieldLike: {
            Node* c = CiCopyNode(n);
            c->op2 = CiPermanentCopy(n->op2);
            return c;
        }
        case kNodeAddressOf:
        case kNodeConvert: {
            Node* c = CiCopyNode(n);
            c->op1 = CiPermanentCopy(n->op1);
            if (n->kind == kNodeConvert && n->type && n->type->typeSym) ImportTypeSymbol(n->type);
            return c;
        }
        case kNodeCall: {
            Node* c = CiCopyNode(n);
            Node** tail = &c->op2;
            for (Node* arg = n->op2; arg; arg = arg->op2) {
                Node* value = arg->op1;
                bool constant = value && (IsConstantNode(value) || UnwrapIfResStringLoad(value) ||
                                          (IsSymbolLeaf(value) && NodeSym(value)->kind == kSymResString));
                if (!constant) Error(kMsgConstExpected);
                Node* cell = CiCopyNode(arg);
                cell->op1 = MakePermanentConstExpr(value);
                cell->op2 = nullptr;
                *tail = cell;
                tail = &cell->op2;
            }
            return c;
        }
        case kNodeListLiteral: return n;
        default: InternalError("E", kEConstInitializerKind);
    }
}

}  // namespace

// Code insight's context kind for a constant expression.
constexpr int kCiConstExprContext = 8;

ConstInsightContext::ConstInsightContext(TypeRecord* expected)
    : frame_(kCiConstExprContext, 0, expected, CodeInsightMode()) {
    AtPoint();
}

void ConstInsightContext::AtPoint() const {
    if (frame_.Installed() && token.code == tTamblorPoint) TamblorConstExpr();
}

Node* ConstPlaceholder() { return MakeConst(errorType, 0); }

Node* NotConstant(Node* e) {
    if (NodeTypeOf(e) != errorType) Error(kMsgConstExpected);
    return ConstPlaceholder();
}

bool IsConstValue(Node* e) { return IsConstantNode(e) && !(IsSymbolLeaf(e) && NodeSym(e)->kind == kSymType); }

bool IsEmptyListLiteral(Node* e) {
    if (IsSymbolLeaf(e) || e->kind != kNodeListLiteral || e->op1) return false;
    TypeRecord* t = NodeTypeOf(e);
    return !t || t->form == kFormUntyped;
}

bool IsLinkTimeAddress(Node* e) {
    Node* inner = CiThroughFieldsAndConversion(e);
    return !IsSymbolLeaf(inner) && inner->kind == kNodeAddressOf && inner->op1 && CiAddressableAtLink(inner->op1);
}

bool IsClassReferenceSymbol(Node* e) {
    Node* inner = CiThroughFieldsAndConversion(e);
    return IsSymbolLeaf(inner) && NodeSym(inner)->kind == kSymClassVmt;
}

int IsLoadResStringSymbol(const Symbol* symbol) {
    if (!symbol || symbol->kind != kSymProc || symbol->level != -1) return 0;
    const char* want = "LoadResString";
    const char* name = symbol->name;
    for (; *want && *name; ++want, ++name)
        if ((*want | 0x20) != (*name | 0x20)) return 0;
    return *want == 0 && *name == 0;
}

Symbol* GrabLoadResStringArg(Node* call) {
    if (!call || IsSymbolLeaf(call) || call->kind != kNodeCall || !call->op2) return nullptr;
    Node* arg = call->op2;
    Node* value = !IsSymbolLeaf(arg) && arg->kind == kNodeArg ? arg->op1 : arg;
    if (!value || IsSymbolLeaf(value) || value->kind != kNodeAddressOf || !value->op1) return nullptr;
    Node* target = value->op1;
    return IsSymbolLeaf(target) && NodeSym(target)->kind == kSymResString ? NodeSym(target) : nullptr;
}

Symbol* UnwrapIfResStringLoad(Node* node) {
    if (!node || IsSymbolLeaf(node)) return nullptr;
    if (node->kind == kNodeConvert) node = node->op1;
    if (!node || IsSymbolLeaf(node) || node->kind != kNodeCall || !node->op1 || !IsSymbolLeaf(node->op1))
        return nullptr;
    return IsLoadResStringSymbol(NodeSym(node->op1)) ? GrabLoadResStringArg(node) : nullptr;
}

Node* CheckConstForInitExprOfType(TypeRecord* type, Node* e) {
    TypeRecord* t = GenericOfInstance(type);
    if (t->form == kFormDynArray && IsEmptyListLiteral(e)) return MakeNull(type);
    if (t->form == kFormDynArray && IsUntypedListLiteral(e)) {
        // Each element checked against the element type; the list stays a list.
        TypeRecord* dyn = HookInstantiate(type);
        TypeRecord* element = dyn->dyn.arrayType ? HookInstantiate(dyn->dyn.arrayType->arr.elementType) : errorType;
        for (Node* cell = e->op1; cell; cell = cell->op2) {
            Node* checked = CheckConstForInitExprOfType(element, cell->op1);
            if (NodeTypeOf(checked) == errorType) return ConstPlaceholder();
            cell->op1 = checked;
        }
        return e;
    }
    Node* v = AssCompat(type, e);
    if (v == ErrorNode() || NodeTypeOf(v) == errorType) return ConstPlaceholder();
    if (IsConstantNode(v) || IsLinkTimeAddress(v) || IsClassReferenceSymbol(v)) return v;
    if (Symbol* rs = UnwrapIfResStringLoad(v)) return SymNode(rs);
    return NotConstant(v);
}

Node* MakePermanentConstExpr(Node* node) {
    if (node && !IsSymbolLeaf(node) && node->kind == kNodeConst) return CloneConstNode(node, &UnitAllocator);
    return node;
}

Node* MakeConstInitializer(Node* value) { return CiPermanentCopy(value); }

Node* InitExprOfType(TypeRecord* type) {
    Node* value;
    {
        ConstInsightContext insight(type);
        TypeRecord* t = GenericOfInstance(type);
        bool list = t && t->form == kFormDynArray;
        Node* e = Expr(list ? ctxListExpr | ctxKeepList : ctxExpr);
        insight.AtPoint();
        value = CheckConstForInitExprOfType(type, e);
    }
    return MakeConstInitializer(value);
}
