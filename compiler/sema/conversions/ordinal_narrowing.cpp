// Integer computations rewritten to compute directly in a smaller type.

#include "type_conversions.h"

#include "diagnostics.h"
#include "field_access.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Pushes the demand for a smaller ordinal type down an expression tree, so that the arithmetic
// itself runs in that type instead of being computed wide and cut afterwards. NarrowOrd edits
// operation nodes in place and recurses into their operands through the small retyping helpers.
// Where an overflow check is attached, or the node kind is not handled, it stops and wraps the
// node in Cast. Callers must go on with the returned node, which can differ from the one passed
// in.
constexpr std::uint8_t kTwinOffset = 28;

bool NarrowOverflowChecked(const Node* e) { return (e->nodeFlags & kNodeOverflowCheck) != 0; }

Node* NarrowRetypeBoth(Node* e, TypeRecord* t) {
    e->type = t;
    e->op1 = NarrowOrd(e->op1, t);
    e->op2 = NarrowOrd(e->op2, t);
    return e;
}

Node* NarrowRetypeOne(Node* e, TypeRecord* t) {
    e->type = t;
    e->op1 = NarrowOrd(e->op1, t);
    return e;
}

// A 64-bit operation whose result is needed in 32 bits or fewer becomes its 32-bit twin.
Node* NarrowToTwin(Node* e, TypeRecord* t, bool binary) {
    if (t->size > 4) InternalError("E", kENarrowOrd64);
    // The 64-bit kinds must stay numbered exactly 28 above their 32-bit counterparts; renumbering
    // one group alone would turn this into a different operation.
    e->kind = static_cast<std::uint8_t>(e->kind - kTwinOffset);
    return binary ? NarrowRetypeBoth(e, t) : NarrowRetypeOne(e, t);
}

// A constant Integer shift count below the destination's bit count.
bool IsNarrowableShift(const Node* e, const TypeRecord* t) {
    const Node* count = e->op2;
    if (!count || IsSymbolLeaf(count) || count->kind != kNodeConst || !count->type || count->type->form != kFormInteger)
        return false;
    std::int64_t c =
        count->type->ord.low < 0 ? static_cast<std::int32_t>(count->ivalue) : static_cast<std::uint32_t>(count->ivalue);
    // For a one-byte target counts 0 to 7 pass and 8 does not, so the narrowed shift never moves
    // by its full width or more.
    return c >= 0 && c < 8 * static_cast<std::int64_t>(t->size);
}

Node* NarrowConversionNode(Node* e, TypeRecord* t) {
    Node* operand = e->op1;
    TypeRecord* ot = NodeTypeOf(operand);
    // A conversion between types of one form is dropped or narrowed through; otherwise the node
    // stays and simply converts to t directly. Enumerations always keep it.
    if (ot && ot->form == t->form && t->form != kFormEnum) {
        if (ot->size == t->size) return operand;
        if (t->size < ot->size) return NarrowOrd(operand, t);
    }
    e->type = t;
    return e;
}

}  // namespace

Node* NarrowOrd(Node* e, TypeRecord* t) {
    if (IsSymbolLeaf(e)) {
        switch (e->kind) {
            case kSymVar:
            case kSymValParam:
            case kSymClassVarStorage:
            // The symbol leaf itself is not retyped; a field of type t at offset 0 reads its
            // low-order bytes, which come first in memory.
            case kSymTypedConst: return MakeField(e, 0, t);
            default: return Cast(e, t);
        }
    }
    switch (e->kind) {
        case kNodeField:
        case kNodeIndir:
        case kNodeElement: e->type = t; return e;
        case kNodeAdd:
        case kNodeSub:
        case kNodeMul:
        case kNodeXor: return NarrowOverflowChecked(e) ? Cast(e, t) : NarrowRetypeBoth(e, t);
        case kNodeAnd:
        case kNodeOr: return NarrowRetypeBoth(e, t);
        case kNodeAdd64:
        case kNodeSub64:
        case kNodeMul + kTwinOffset:
        case kNodeXor + kTwinOffset: return NarrowOverflowChecked(e) ? Cast(e, t) : NarrowToTwin(e, t, true);
        case kNodeAnd + kTwinOffset:
        case kNodeOr + kTwinOffset: return NarrowToTwin(e, t, true);
        case kNodeShl:
        case kNodeShl + kTwinOffset:
            if (!IsNarrowableShift(e, t)) return Cast(e, t);
            e->kind = kNodeShl;
            return NarrowRetypeOne(e, t);
        case kNodeNeg: return NarrowOverflowChecked(e) ? Cast(e, t) : NarrowRetypeOne(e, t);
        case kNodeNot: return NarrowRetypeOne(e, t);
        case kNodeNeg64: return NarrowOverflowChecked(e) ? Cast(e, t) : NarrowToTwin(e, t, false);
        case kNodeNot + kTwinOffset: return NarrowToTwin(e, t, false);
        case kNodeConvert: return NarrowConversionNode(e, t);
        default: return Cast(e, t);
    }
}
