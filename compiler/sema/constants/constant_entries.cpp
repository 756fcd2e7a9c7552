// The constant entries over the expression parser, and the check that a constant inside a
// generic declaration stays constant for every type argument.

#include "constant_entries.h"

#include <cstdint>

#include "assignment_compatibility.h"
#include "constant_folding.h"
#include "constant_initialisers.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "expression_values.h"
#include "memory.h"
#include "symbol.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

// The context that keeps a dynamic array's bracketed list as a list literal, else ctxExpr.
std::uint8_t CeValueContext(TypeRecord* type) {
    TypeRecord* t = type ? ActualType(type) : nullptr;
    return t && t->form == kFormDynArray ? std::uint8_t{ctxListExpr | ctxKeepList} : std::uint8_t{ctxExpr};
}

bool CeIsTypeName(Node* e) { return IsSymbolLeaf(e) && NodeSym(e)->kind == kSymType; }

Node* CeConstOrReport(Node* e) { return IsConstValue(e) ? e : NotConstant(e); }

// What stands for a type parameter while the expression is tried: TObject when the argument must
// be a class instance, else Integer.
Symbol* CeSubstituteFor(TypeRecord* param) {
    bool instance = (param->param.flags & 4) != 0;
    for (TypeList* c = param->param.constraints; c && !instance; c = c->next)
        instance = c->type && c->type->form == kFormClass;
    return instance ? ImportFromSystem(tObjectHash, tObjectName) : StdType(kStdInteger)->typeSym;
}

Node* CeReplaceTypeParam(CloneExprContext* context, Node* n) {
    if (IsSymbolLeaf(n)) {
        Symbol* s = NodeSym(n);
        if (s->kind != kSymType || !s->type || s->type->form != kFormTypeParam) return n;
        Symbol* substitute = CeSubstituteFor(s->type);
        return substitute ? SymNode(substitute) : n;
    }
    // An array constructor's second operand is its element count, not a node.
    if (n->kind != kNodeListLiteral) return n;
    Node* copy = CloneNodeMem(context->allocator, n);
    copy->op1 = n->op1 ? CloneExprEx(context, n->op1) : nullptr;
    return copy;
}

Node* CeFoldCopy(CloneExprContext*, Node* copy) { return OptFoldExpr(copy); }

// A routine's address or a method value whose instance is a class reference.
bool CeIsRoutineValue(Node* e) {
    if (IsSymbolLeaf(e)) return false;
    if (e->kind == kNodeAddressOf && e->op1 && IsSymbolLeaf(e->op1)) {
        std::uint8_t kind = NodeSym(e->op1)->kind;
        return kind >= kSymProc && kind <= kSymExternalProc;
    }
    return e->kind == kNodeArg && e->op2 && IsSymbolLeaf(e->op2) && NodeSym(e->op2)->kind == kSymClassVmt;
}

}  // namespace

namespace analyser {

Node* ConstExpr() { return CeConstOrReport(Expr(ctxExpr)); }

Node* ConstExprWithSym(Symbol* sym) {
    exprPrefetchedSym = sym;
    return CeConstOrReport(Expr(ctxPrefetchedSym));
}

Node* ConstExprOfType(TypeRecord* type) {
    ConstInsightContext insight(type);
    std::uint8_t context = CeValueContext(type);
    Node* e = Expr(context);
    insight.AtPoint();
    if (context != ctxExpr && IsEmptyListLiteral(e)) return MakeNull(type);
    if (!IsConstValue(e)) return NotConstant(e);
    return CeConstOrReport(AssCompat(type, e));
}

Node* HighBoundExprOfType(TypeRecord* type) {
    ConstInsightContext insight(type);
    Node* e = Expr(ctxSubrangeHigh);
    insight.AtPoint();
    return CeConstOrReport(e);
}

Node* ConstOrResStringExpr(TypeRecord* type) {
    ConstInsightContext insight(type);
    Node* e = Expr(CeValueContext(type));
    insight.AtPoint();
    if (CeIsTypeName(e)) return NotConstant(e);
    Node* v = AssCompat(type, e);
    if (IsConstValue(v)) return v;
    if (Symbol* resource = UnwrapIfResStringLoad(v)) return SymNode(resource);
    return NotConstant(v);
}

Node* GenericConstExprOfType(TypeRecord* type) {
    ConstInsightContext insight(type);
    TypeRecord* t = type ? ActualType(type) : nullptr;
    // A function named as a procedural value is not called.
    Node* e = Expr(t && t->form == kFormProcedure ? std::uint8_t{ctxProcValue} : CeValueContext(type));
    insight.AtPoint();
    if (type) e = AssCompat(type, e);
    if (NodeTypeOf(e) == errorType) return ConstPlaceholder();
    if (IsConstValue(e)) return e;
    if (Symbol* resource = UnwrapIfResStringLoad(e)) return SymNode(resource);
    return VerifyGenericConstExpr(e) ? e : NotConstant(e);
}

bool VerifyGenericConstExpr(Node* e) {
    CloneExprContext context;
    InitCloneExprContext(&context, &ExprAllocator);
    context.replace = CeReplaceTypeParam;
    context.finish = CeFoldCopy;
    Node* trial = OptFoldExpr(CloneExprEx(&context, e));
    FinalizeCloneExprContext(&context);
    if (IsConstValue(trial)) return true;
    TypeRecord* t = NodeTypeOf(trial);
    t = ActualType(t);
    switch (t ? t->form : std::uint8_t{kFormUntyped}) {
        case kFormPointer: return IsLinkTimeAddress(trial);
        case kFormClassRef: return IsLinkTimeAddress(trial) || IsClassReferenceSymbol(trial);
        case kFormProcedure: return CeIsRoutineValue(trial);
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return UnwrapIfResStringLoad(trial) != nullptr;
        default: return false;
    }
}

}  // namespace analyser
