// Folding of the expressions of an expanded or recalled body: operators over constants, short-circuit
// operators with one constant side, comparisons of two type symbols, and the field, offset and address
// nodes that binding and instantiation leave around constants and dereferences.

#include <cstring>

#include "assignment_compatibility.h"
#include "body_encoder.h"
#include "constant_folding.h"
#include "constant_folding_of_bodies.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "inline_expansion.h"
#include "memory.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::uint8_t kCfAnd = 111;
constexpr std::uint8_t kCfOr = 112;
constexpr std::uint8_t kCfEqual = 114;
constexpr std::uint8_t kCfNotEqual = 115;
constexpr std::uint8_t kCfShr = 51;
constexpr std::uint8_t kCfShl64 = 78;
constexpr std::uint8_t kCfShr64 = 79;
constexpr std::uint8_t kCfArgList = kNodeArg;
constexpr std::uint8_t kCfRangeCheck = kNodeRangeCheck;
constexpr std::uint8_t kCfListLiteral = kNodeListLiteral;
constexpr std::uint8_t kCfConstBits = kValYields | kValConstant;
constexpr std::uintptr_t kCfLargestStdId = 0xFF;

bool CfeIsConst(const Node* n) { return n && !IsSymbolLeaf(n) && (n->valueFlags & kValConstant); }

std::int32_t CfeSizeOf(const TypeRecord* t) { return t ? t->size : 0; }

// Operators that fold once their operands are constant: the unary and binary operators, the logical
// ones and the conversion; argument lists, bounds checks and list constructors stay as they are.
bool CfeFoldable(const Node* n) {
    switch (EncLayoutClass(n->kind)) {
        case 4:
        case 5:
        case 12: return true;
        case 7: return n->kind == kNodeConvert;
        case 11: return n->kind != kCfArgList && n->kind != kCfRangeCheck && n->kind != kCfListLiteral;
        default: return false;
    }
}

bool CfeIsOrdinalOrPointer(const TypeRecord* t) {
    if (!t) return false;
    switch (t->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64:
        case kFormPointer:
        case kFormClass:
        case kFormClassRef: return true;
        default: return false;
    }
}

// The constant's integer, as it is held: in the node up to four bytes, behind it above.
std::int64_t CfeConstBits(const Node* n) {
    if (CfeSizeOf(n->type) <= 4) return static_cast<std::int32_t>(n->ivalue);
    std::int64_t v = 0;
    if (n->value) std::memcpy(&v, n->value, 8);
    return v;
}

void CfeSetConstBits(Node* n, std::int64_t v) {
    if (CfeSizeOf(n->type) <= 4) {
        n->ivalue = static_cast<std::int32_t>(v);
        return;
    }
    auto* cell = static_cast<std::uint8_t*>(ExprAllocAlignedZ(8));
    std::memcpy(cell, &v, 8);
    n->value = cell;
}

// A folded constant retyped to the node's own type: an integer held in the node and one held behind
// it differ, so the value moves with the type.
void CfeRetypeConst(Node* f, TypeRecord* type) {
    if (CfeIsOrdinalOrPointer(f->type) && CfeIsOrdinalOrPointer(type) &&
        (CfeSizeOf(f->type) <= 4) != (CfeSizeOf(type) <= 4)) {
        std::int64_t v = CfeConstBits(f);
        f->type = type;
        CfeSetConstBits(f, v);
        return;
    }
    f->type = type;
}

const TypeRecord* CfeShape(const TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->inst.resolved) return t->inst.resolved;
    return t;
}

Node* CfeFoldPart(Node* n) {
    if (!n || IsSymbolLeaf(n)) return n;
    std::uint8_t c = EncLayoutClass(n->kind);
    if (c == 2 || c == 25 || c >= 30) return CFOptStmt(n);
    return CFOptExpr(n);
}

// The operand under offset-0 field nodes.
Node* CfeUnwrapField0(Node* n) {
    while (n && !IsSymbolLeaf(n) && n->kind == kNodeField && n->ivalue == 0) n = n->op2;
    return n;
}

Node* CfeCopyWithType(Node* n, TypeRecord* type) {
    Node* copy = CloneNodeMem(&ExprAllocator, n);
    copy->type = type;
    return copy;
}

// Conversions and casts (class 21); null when nothing was rewritten. Again set: the result is a new
// node to look at once more.
Node* CfeFoldConversion(Node* e, bool* again) {
    *again = false;
    Node* operand = e->op2;
    TypeRecord* type = e->type;
    if (e->kind == kNodeField && CfeIsConst(operand)) {
        TypeRecord* ot = operand->type;
        if ((CfeSizeOf(type) < CfeSizeOf(ot) || e->ivalue != 0) && ot &&
            (ot->form < kFormPointer || ot->form == kFormInt64)) {
            Node* shifted = operand;
            std::int64_t offset = e->ivalue;
            // The bytes at the offset come down to the bottom.
            Node* amount;
            std::uint8_t kind;
            if (ot->form == kFormInt64) {
                amount = MakeLongConst(StdType(kStdInt64), offset <= 0 ? -8 * offset : 8 * offset);
                kind = offset <= 0 ? kCfShl64 : kCfShr64;
            } else {
                amount = MakeIntConst(StdType(kStdInteger),
                                      static_cast<std::int32_t>(offset <= 0 ? -8 * offset : 8 * offset));
                kind = offset <= 0 ? std::uint8_t{kNodeShl} : kCfShr;
            }
            shifted = MakeOp(kind, ot, operand, amount);
            shifted->valueFlags = static_cast<std::uint8_t>(operand->valueFlags & amount->valueFlags & kCfConstBits);
            Node* conversion = MakeOp(kNodeConvert, type, shifted, nullptr);
            conversion->valueFlags = static_cast<std::uint8_t>(e->valueFlags & kCfConstBits);
            Node* folded = CFOptExpr(conversion);
            if (CfeIsConst(folded)) return folded;
            return nullptr;
        }
    }
    if (e->kind == kNodeIndir && e->ivalue == 0) {
        // The address of a dereference is the pointer.
        Node* p = operand;
        while (p && !IsSymbolLeaf(p) && p->kind == kNodeField && p->ivalue == 0 &&
               CfeSizeOf(NodeTypeOf(p->op2)) == CfeSizeOf(StdType(kStdPointer)))
            p = p->op2;
        if (p && !IsSymbolLeaf(p) && p->kind == kNodeAddressOf && p->op1) {
            Node* inner = p->op1;
            *again = true;
            return NodeTypeOf(inner) == type ? inner : DCMakeFieldCastNode(inner, type);
        }
    }
    if (e->kind == kNodeField && e->ivalue == 0 && operand) {
        if (NodeTypeOf(operand) == type) {
            *again = true;
            return operand;
        }
        TypeRecord* ot = NodeTypeOf(operand);
        if (!IsSymbolLeaf(operand) && operand->kind == kNodeIndir &&
            (ot == VoidType() || CfeSizeOf(ot) >= CfeSizeOf(type))) {
            *again = true;
            return CfeCopyWithType(operand, type);
        }
    }
    if (e->kind == kNodeField && operand && !IsSymbolLeaf(operand) && operand->kind == kNodeField) {
        TypeRecord* ot = operand->type;
        if (ot == VoidType() || CfeSizeOf(ot) >= CfeSizeOf(type)) {
            Node* copy = CfeCopyWithType(operand, type);
            copy->ivalue = operand->ivalue + e->ivalue;
            *again = true;
            return copy;
        }
    }
    if (e->kind == kNodeIndir && operand && !IsSymbolLeaf(operand) && operand->kind == kNodeConvert) {
        const TypeRecord* to = CfeShape(operand->type);
        const TypeRecord* from = CfeShape(NodeTypeOf(operand->op1));
        if (to && from && to->form == kFormClass && from->form == kFormClass) {
            Node* copy = CloneNodeMem(&ExprAllocator, e);
            copy->op2 = operand->op1;
            *again = true;
            return copy;
        }
    }
    return nullptr;
}

}  // namespace

Node* CFOptVar(Node* leaf) { return leaf; }

Node* CFOptFoldExpr(Node* e) {
    if (!e || e->kind <= 26) return e;
    const bool wasConst = CfeIsConst(e);
    TypeRecord* own = e->type;
    const std::uint8_t kind = e->kind;
    Node* f = OptFoldExpr(e);
    if (f == e && !(CfeIsConst(f) && !wasConst)) return f;
    if (CfeIsConst(f)) {
        void* copied = nullptr;
        CloneConstValue(&copied, f->value, f->type, &ExprAllocator);
        f->value = copied;
        if (kind != kNodeConvert) {
            if (CfeSizeOf(f->type) > CfeSizeOf(own)) InternalError("I", kIFoldLarger);
            if (CfeSizeOf(f->type) != CfeSizeOf(own)) CfeRetypeConst(f, own);
        }
    }
    return f;
}

Node* CFOptFoldExprAndOrBool(Node* e) {
    Node* l = e->op1;
    Node* r = e->op2;
    const bool isAnd = e->kind == kCfAnd;
    if (CfeIsConst(l)) {
        bool value = l->ivalue != 0;
        if (isAnd) return value ? r : l;
        return value ? l : r;
    }
    bool value = r->ivalue != 0;
    if (isAnd) {
        if (value) return l;
        return IsSideEffectExpr(l) ? e : r;
    }
    if (!value) return l;
    return IsSideEffectExpr(l) ? e : r;
}

Node* CFOptFoldExprEQ(Node* e) {
    if (e->kind != kCfEqual && e->kind != kCfNotEqual) return e;
    Node* a = CfeUnwrapField0(e->op1);
    Node* b = CfeUnwrapField0(e->op2);
    if (!a || !b || !IsSymbolLeaf(a) || !IsSymbolLeaf(b)) return e;
    Symbol* sa = NodeSym(a);
    Symbol* sb = NodeSym(b);
    if (sa->kind != kSymType || sb->kind != kSymType) return e;
    if (IsOpenConstructedType(sa->type) || IsOpenConstructedType(sb->type)) return e;
    int same = IdenticalTypes(sa->type, sb->type) ? 1 : 0;
    return MakeBoolConst(e->kind == kCfEqual ? same : !same);
}

Node* CFOptCallStd(Node* call) {
    // The callee slot holds the routine's symbol, or its id alone (no record behind it).
    auto slot = reinterpret_cast<std::uintptr_t>(call->op1);
    const bool symbolCallee = slot > kCfLargestStdId;
    if (symbolCallee) call->op1 = CfeFoldPart(call->op1);
    call->op2 = CfeFoldPart(call->op2);
    Node* callee = call->op1;
    if (symbolCallee && IsSymbolLeaf(callee) && NodeSym(callee)->kind == kSymStdProc) return CFOptFoldExpr(call);
    return call;
}

Node* CFOptExpr(Node* e) {
    for (;;) {
        if (!e || IsSymbolLeaf(e)) return CFOptVar(e);
        switch (EncLayoutClass(e->kind)) {
            case 0:
            case 1: return CFOptVar(e);
            case 2:
            case 3: return e;
            case 4:
            case 5:
            case 6:
            case 7:
            case 8:
            case 9:
            case 10:
                e->op1 = CfeFoldPart(e->op1);
                if (CfeFoldable(e) && CfeIsConst(e->op1)) return CFOptFoldExpr(e);
                return e;
            case 11:
            case 13:
            case 14:
            case 15:
            case 16:
            case 17:
            case 18:
            case 19:
                e->op1 = CfeFoldPart(e->op1);
                e->op2 = CfeFoldPart(e->op2);
                if (CfeFoldable(e) && CfeIsConst(e->op1) && CfeIsConst(e->op2)) e = CFOptFoldExpr(e);
                if (!IsSymbolLeaf(e) && (e->kind == kCfEqual || e->kind == kCfNotEqual)) return CFOptFoldExprEQ(e);
                return e;
            case 12: {
                e->op1 = CfeFoldPart(e->op1);
                e->op2 = CfeFoldPart(e->op2);
                const bool l = CfeIsConst(e->op1);
                const bool r = CfeIsConst(e->op2);
                if (l && r) return CFOptFoldExpr(e);
                if (l != r) return CFOptFoldExprAndOrBool(e);
                return e;
            }
            case 20: {
                e->op1 = CfeFoldPart(e->op1);
                Node* pair = e->op2;
                if (CfeIsConst(e->op1) && pair) return CfeFoldPart(e->op1->ivalue != 0 ? pair->op1 : pair->op2);
                if (pair) {
                    pair->op1 = CfeFoldPart(pair->op1);
                    pair->op2 = CfeFoldPart(pair->op2);
                }
                return e;
            }
            case 21: {
                e->op2 = CfeFoldPart(e->op2);
                bool again = false;
                Node* rewritten = CfeFoldConversion(e, &again);
                if (!rewritten) return e;
                if (!again) return rewritten;
                e = rewritten;
                continue;
            }
            case 22:
                e->op2 = CfeFoldPart(e->op2);
                e->op3 = CfeFoldPart(e->op3);
                return e;
            case 23:
                if (NodeTypeOf(e) == VoidType() && !(e->nodeFlags & kNodeSequence)) InternalError("I", kIFoldCallFlags);
                e->op1 = CfeFoldPart(e->op1);
                e->op2 = CfeFoldPart(e->op2);
                return e;
            case 24: return CFOptCallStd(e);
            case 26: e->op1 = CfeFoldPart(e->op1); return e;
            case 27:
            case 28:
            case 29:
                if (!(e->nodeFlags & kNodeSequence)) InternalError("I", kIFoldFlagged);
                e->op1 = CfeFoldPart(e->op1);
                e->op2 = CfeFoldPart(e->op2);
                return e;
            default: InternalError("I", kIFoldExprClass);
        }
    }
}

Node* ConstantFoldingOptimizeExpr(Node* expression) { return CFOptExpr(expression); }
