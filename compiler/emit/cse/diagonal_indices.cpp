// a[i][i] and the like: two indexes by one variable become one index with the strides added.

#include <climits>
#include <cstring>

#include "cse_walk.h"
#include "index_factors.h"
#include "string_pointer_operators.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Merges two indexes of one access chain that read the same leaf symbol into a single index. Each
// index counts as its factor shifted left by its scale; the sum is split again into a factor and a
// scale on the outer node, and the inner node loses its index. Index nodes left empty are then
// folded into the node above.
std::uint16_t DiScaleOf(const Node* n) { return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(n->op4)); }

void DiSetScale(Node* n, std::uint16_t scale) { n->op4 = reinterpret_cast<Node*>(static_cast<std::uintptr_t>(scale)); }

// Index nodes left without an index give their offsets to the node above them.
void DiDropEmptyIndexes(Node* top) {
    for (Node* above = top; IsIndexKind(above);) {
        Node* below = above->op2;
        if (IsIndexKind(below) && !below->op3) {
            above->ivalue += below->ivalue;
            above->op2 = below->op2;
            continue;
        }
        above = below;
    }
}

}  // namespace

void OptimizeDiagonalIndices(Node* n) {
    if (!IsIndexKind(n) || !n->op3) return;
    IndexTerm outer = ReadIndexTerm(n->op3);
    if (!outer.term || !IsSymbolLeaf(outer.term) || outer.term->kind >= 8) return;
    for (Node* m = n->op2; IsIndexKind(m); m = m->op2) {
        if (!m->op3) continue;
        IndexTerm inner = ReadIndexTerm(m->op3);
        if (inner.term != outer.term) continue;
        // With factors 1 and 10, both at scale 2, b is 4 + 40 = 44, which is stored as scale 2 and
        // factor 11.
        std::int64_t b = (static_cast<std::int64_t>(outer.factor) << DiScaleOf(n)) +
                         (static_cast<std::int64_t>(inner.factor) << DiScaleOf(m));
        std::uint16_t scale = StrideScale(b);
        b >>= scale;
        // Nothing is changed up to here, so a factor outside 1 to INT32_MAX leaves both indexes as
        // they were.
        if (b <= 0 || b > INT32_MAX) return;
        Node* index = m->op3;
        // The inner index is already a multiplication by this constant, so overwriting the
        // constant is enough; a second multiplication would scale the term twice.
        if (inner.factorConst) {
            Node* c = inner.factorConst;
            if (c->type && c->type->form == kFormInt64) {
                std::int64_t wide = b;
                if (c->value) std::memcpy(c->value, &wide, sizeof wide);
            } else {
                c->ivalue = static_cast<std::intptr_t>(b);
            }
        } else if (b != 1) {
            index = MakeIntMul(index, static_cast<std::int32_t>(b));
        }
        n->op3 = index;
        DiSetScale(n, scale);
        m->op3 = nullptr;
        DiSetScale(m, 0);
        break;
    }
    DiDropEmptyIndexes(n);
}
