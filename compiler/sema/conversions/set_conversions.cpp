// Conversions between set types: a set seen through a narrower byte range is rebased in place,
// a wider type needs a conversion.

#include "type_conversions.h"

#include "diagnostics.h"
#include "expression_hooks.h"
#include "field_access.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Fits a set value to a set type that covers another range of bytes. CastSet picks the way: an
// equal range leaves the node alone, a target reaching past the source at either end goes to Cast,
// and anything else goes to NarrowSet. NarrowSet then walks the expression and shifts each
// operand's data by the distance between the two first bytes, so no bits need to be moved at run
// time.
TypeRecord* SetConversionTypeOf(Node* e) {
    TypeRecord* q = HookInstantiate(NodeTypeOf(e));
    return q && q->form == kFormSet ? q : nullptr;
}

bool SameSetByteRange(const TypeRecord* a, const TypeRecord* b) {
    return a->set.firstByte == b->set.firstByte && a->set.lastByte == b->set.lastByte;
}

std::uint8_t* AdvancedSetBytes(void* p, std::int32_t by) { return static_cast<std::uint8_t*>(p) + by; }

}  // namespace

Node* NarrowSet(Node* e, TypeRecord* t) {
    TypeRecord* q = SetConversionTypeOf(e);
    if (!q) return Cast(e, t);
    // If the source starts at byte 0 and t at byte 4, delta is 4: t's first byte lies four bytes
    // into the source's data.
    std::int32_t delta = t->set.firstByte - q->set.firstByte;
    if (IsSymbolLeaf(e)) {
        if (e->kind == kSymConst) {
            Node* n = MakeConstNode(t, AdvancedSetBytes(reinterpret_cast<void*>(NodeSym(e)->value), delta));
            n->valueFlags = NodeValueFlags(e);
            return n;
        }
        bool variable = e->kind <= kSymClassVarStorage || e->kind == kSymTypedConst;
        if (!variable) return Cast(e, t);
        if (SameSetByteRange(q, t)) return e;
        // A variable reaching past t at either end is read as a field delta bytes in; one that t
        // covers completely has to be converted.
        if (t->set.firstByte > q->set.firstByte || t->set.lastByte < q->set.lastByte) return MakeField(e, delta, t);
        return Cast(e, t);
    }
    switch (e->kind) {
        case kNodeConst:
            // The bytes are not copied, only the pointer moves on, so the constant's original data
            // must stay alive.
            e->value = AdvancedSetBytes(e->value, delta);
            e->type = t;
            return e;
        case kNodeField:
        case kNodeIndir:
        case kNodeElement:
            e->ivalue += delta;
            e->type = t;
            return e;
        case kNodeSetIntersect:
        case kNodeSetUnion:
        case kNodeSetDiff:
            // Intersection, union and difference work on each bit separately, so both operands can
            // be narrowed on their own, provided both get the same t.
            e->op1 = NarrowSet(e->op1, t);
            e->op2 = NarrowSet(e->op2, t);
            e->type = t;
            return e;
        case kNodeSetElement:
        case kNodeSetRange: e->type = t; return e;
        case kNodeConvert: {
            TypeRecord* inner = SetConversionTypeOf(e->op1);
            if (!inner) break;
            if (inner->set.firstByte >= t->set.firstByte && inner->set.lastByte <= t->set.lastByte)
                return NarrowSet(e->op1, t);
            e->type = t;
            return e;
        }
        default: break;
    }
    return Cast(e, t);
}

Node* CastSet(Node* e, TypeRecord* t) {
    TypeRecord* q = SetConversionTypeOf(e);
    if (!q || !t || t->form != kFormSet) InternalError("E", kECastSetForm);
    if (SameSetByteRange(q, t)) return e;
    if (t->set.firstByte < q->set.firstByte || t->set.lastByte > q->set.lastByte) return Cast(e, t);
    return NarrowSet(e, t);
}
