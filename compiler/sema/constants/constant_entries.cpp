// The constant entries over the expression parser, and the check that a constant inside a
// generic declaration stays constant for every type argument.

#include "constant_entries.h"

#include <cstdint>

#include "assignment_compatibility.h"
#include "constant_folding.h"
#include "constant_expressions.h"
#include "constant_initialisers.h"
#include "diagnostics.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "expression_values.h"
#include "memory.h"
#include "name_hash.h"
#include "message_ids.h"
#include "scanner_state.h"
#include "standard_routine_ids.h"
#include "standard_routine_queries.h"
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
    if (instance) return ImportFromSystem(tObjectHash, tObjectName);
    // A unit's table of standard types may hold no symbols of its own: System's Integer then.
    if (Symbol* integer = StdType(kStdInteger)->typeSym) return integer;
    return TryImportSymbol(HashName("System"), "System", HashName("Integer"), "Integer");
}

struct CeSubstitution {
    analyser::TypeParamSubstitute substitute;
    void* data;
};

Node* CeReplaceTypeParam(CloneExprContext* context, Node* n) {
    if (IsSymbolLeaf(n)) {
        Symbol* s = NodeSym(n);
        if (s->kind != kSymType || !s->type || s->type->form != kFormTypeParam) return n;
        const auto* with = static_cast<const CeSubstitution*>(context->spare);
        Symbol* substitute = with->substitute(s->type, with->data);
        return substitute ? SymNode(substitute) : n;
    }
    // An array constructor's second operand is its element count, not a node.
    if (n->kind != kNodeListLiteral) return n;
    Node* copy = CloneNodeMem(context->allocator, n);
    copy->op1 = n->op1 ? CloneExprEx(context, n->op1) : nullptr;
    return copy;
}

// SizeOf of a type parameter was deferred: with the parameter replaced it is asked again, and
// converted back to the call's type where the answer's form differs.
Node* CeSizeOfAgain(Node* call) {
    Node* argument = call->op2 && call->op2->kind == kNodeArg ? call->op2->op1 : call->op2;
    if (!argument || !foldingServices.makeSizeOfValueNode) return nullptr;
    Node* size = foldingServices.makeSizeOfValueNode(argument, call);
    if (!size) return nullptr;
    TypeRecord* want = NodeTypeOf(call);
    TypeRecord* got = NodeTypeOf(size);
    if (want && got && ActualType(want)->form != ActualType(got)->form) size = Cast(size, want);
    return OptFoldExpr(size);
}

Node* CeFoldCopy(CloneExprContext*, Node* copy) {
    if (!IsSymbolLeaf(copy) && StdCallRoutineId(copy) == kStdRoutineSizeOf)
        if (Node* size = CeSizeOfAgain(copy)) return size;
    return OptFoldExpr(copy);
}

// A routine's address or a method value whose instance is a class reference.
bool CeIsRoutineValue(Node* e) {
    if (IsSymbolLeaf(e)) return false;
    if (e->kind == kNodeAddressOf && e->op1 && IsSymbolLeaf(e->op1)) {
        std::uint8_t kind = NodeSym(e->op1)->kind;
        return kind >= kSymProc && kind <= kSymExternalProc;
    }
    return e->kind == kNodeArg && e->op2 && IsSymbolLeaf(e->op2) && NodeSym(e->op2)->kind == kSymClassVmt;
}

constexpr std::uint8_t kCeDirectiveConstant = 0x4;
constexpr std::uint8_t kCeErrorsMuted = 2;

// The ordinals 0 to 63 of a set constant as bits.
std::int64_t CeSetBits(Node* e, TypeRecord* t) {
    std::uint64_t bits = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(e->value);
    for (std::int32_t i = 0; bytes && i < t->size && t->set.firstByte + i < 8; ++i)
        bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * (t->set.firstByte + i));
    return static_cast<std::int64_t>(bits);
}

// A folded constant as the directive code reads it.
DirectiveValue CeDirectiveValue(Node* e) {
    TypeRecord* t = NodeTypeOf(e);
    if (!t || t == errorType) return {kDirValueError, 0, 0};
    switch (t->form) {
        case kFormBoolean: return {kDirValueBoolean, kCeDirectiveConstant, GetInt64Value(e) != 0 ? 1 : 0};
        case kFormInteger:
        case kFormEnum: return {kDirValueInteger, kCeDirectiveConstant, GetInt64Value(e)};
        case kFormInt64: {
            // A UInt64 above Int64's range has no value the directives could use.
            std::int64_t v = GetInt64Value(e);
            if (v < 0 && (t->ord.rangeMask & kRangeUInt64) && !(t->ord.rangeMask & kRangeInt64)) {
                if (!ScannerSkipping()) Error(kMsgConstOverflow);
                return {kDirValueError, 0, 0};
            }
            return {kDirValueInteger, kCeDirectiveConstant, v};
        }
        case kFormSet: return {kDirValueSet, kCeDirectiveConstant, CeSetBits(e, t)};
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return {kDirValueString, kCeDirectiveConstant, 0};
        default: return {kDirValueOther, kCeDirectiveConstant, 0};
    }
}

}  // namespace

namespace analyser {

DirectiveValue DirectiveConstExpr() {
    // Skipped text is read for its directives' ends only.
    std::uint8_t status = errStatus;
    bool muted = ScannerSkipping() && status != kCeErrorsMuted;
    if (muted) errStatus = kCeErrorsMuted;
    std::int32_t errorsBefore = errCnt;
    Node* e = ConstExpr();
    if (muted) errStatus = status;
    // A value folded on after a reported error (an overflow) is no value: it would be a wrapped one.
    if (errCnt != errorsBefore) return {kDirValueError, 0, 0};
    return CeDirectiveValue(e);
}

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

Node* RebuildGenericConstExpr(Node* e, TypeParamSubstitute substitute, void* data) {
    CeSubstitution with{substitute, data};
    CloneExprContext context;
    InitCloneExprContext(&context, &ExprAllocator);
    context.replace = CeReplaceTypeParam;
    context.finish = CeFoldCopy;
    context.spare = &with;
    Node* copy = OptFoldExpr(CloneExprEx(&context, e));
    FinalizeCloneExprContext(&context);
    return copy;
}

bool VerifyGenericConstExpr(Node* e) {
    Node* trial = RebuildGenericConstExpr(
        e, [](TypeRecord* param, void*) { return CeSubstituteFor(param); }, nullptr);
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
