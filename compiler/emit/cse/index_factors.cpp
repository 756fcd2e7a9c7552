// Reading an index expression as a term times a constant.

#include "index_factors.h"

#include <climits>
#include <cstring>

#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Splits an index into a term and a constant factor and a stride into a factor and a shift, so
// that callers can compare indexes by their term and add up strides in bytes. ReadIndexTerm takes
// off the multiplication first and then the widening around the term.
constexpr std::uint8_t kIfNodeMul64 = 72;

bool IfIsConst(const Node* n) { return n && !IsSymbolLeaf(n) && n->kind == kNodeConst; }

}  // namespace

bool IsIndexKind(const Node* n) {
    return n && !IsSymbolLeaf(n) && (n->kind == kNodeElement || n->kind == kNodeFieldLike);
}

// Peels nested conversions one by one. It stops at a narrowing one, which can change the value,
// and at operands that are not ordinal.
Node* StripWidening(Node* n) {
    while (n && !IsSymbolLeaf(n) && n->kind == kNodeConvert && n->op1 && !n->op2) {
        TypeRecord* to = n->type;
        TypeRecord* from = NodeTypeOf(n->op1);
        if (!to || !from || to->size < from->size) break;
        if (!(typeDesc[from->form] & kTdOrdinal) || !(typeDesc[to->form] & kTdOrdinal)) break;
        n = n->op1;
    }
    return n;
}

// Only a constant on the right is recognised: i * 12 gives term i and factor 12. A 64-bit factor
// outside the 32-bit range leaves the whole product as the term with factor 1.
IndexTerm ReadIndexTerm(Node* index) {
    IndexTerm t{index, nullptr, 1};
    if (index && !IsSymbolLeaf(index) && (index->kind == kNodeMul || index->kind == kIfNodeMul64) &&
        IfIsConst(index->op2)) {
        Node* c = index->op2;
        if (index->kind == kIfNodeMul64) {
            std::int64_t v = 0;
            if (c->value) std::memcpy(&v, c->value, sizeof v);
            if (v >= INT32_MIN && v <= INT32_MAX) {
                t.factor = static_cast<std::int32_t>(v);
                t.factorConst = c;
                t.term = index->op1;
            }
        } else {
            t.factor = static_cast<std::int32_t>(c->ivalue);
            t.factorConst = c;
            t.term = index->op1;
        }
    }
    t.term = StripWidening(t.term);
    return t;
}

// A stride of 40 gives 3, leaving a factor of 5; a stride of 0 gives 0.
std::uint16_t StrideScale(std::int64_t stride) {
    std::uint16_t s = 0;
    while (s < 3 && stride != 0 && (stride & 1) == 0) {
        stride >>= 1;
        ++s;
    }
    return s;
}
