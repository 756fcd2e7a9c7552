// Equality of trees for the common-subexpression walk.

#include "value_equality.h"

#include <cstring>

#include "tree_nodes.h"
#include "type_records.h"
#include "value_table.h"

namespace {

bool EqIsLocation(const Node* n) { return n->kind >= kNodeField && n->kind <= kNodeElement; }

bool EqSameShape(Node* a, Node* b, bool throughBindings);

bool EqSameOptional(Node* a, Node* b, bool throughBindings) {
    if (!a || !b) return a == b;
    return EqSameShape(a, b, throughBindings);
}

bool EqSameSizedTypes(Node* a, Node* b) {
    TypeRecord* ta = a->type;
    TypeRecord* tb = b->type;
    if (ta == tb) return true;
    return ta && tb && ta->form == tb->form && ta->size == tb->size;
}

bool EqSameShape(Node* a, Node* b, bool throughBindings) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (IsBinding(a) && IsBinding(b)) return a->op1 == b->op1;
    if (throughBindings) {
        a = CseValue(a);
        b = CseValue(b);
        if (a == b) return true;
    } else if (IsBinding(a) || IsBinding(b)) {
        return false;
    }
    if (a->kind < kNodeConst || b->kind < kNodeConst) return false;
    if (a->kind != b->kind) return false;
    if (a->kind == kNodeConst) return SameConstValue(a, b);
    if (!EqSameSizedTypes(a, b)) return false;
    if (EqIsLocation(a)) {
        if (a->ivalue != b->ivalue) return false;
        if (a->kind >= kNodeFieldLike && (!EqSameOptional(a->op3, b->op3, throughBindings) || a->op4 != b->op4))
            return false;
        return EqSameShape(a->op2, b->op2, throughBindings);
    }
    return EqSameOptional(a->op2, b->op2, throughBindings) && EqSameShape(a->op1, b->op1, throughBindings);
}

}  // namespace

bool SameConstValue(Node* a, Node* b) {
    TypeRecord* ta = a->type;
    TypeRecord* tb = b->type;
    if (!ta || !tb || ta->size != tb->size) return false;
    if (ta->form == kFormReal || tb->form == kFormReal) {
        if (ta != tb || !a->value || !b->value) return false;
        return std::memcmp(a->value, b->value, 10) == 0;
    }
    if (ta->form == kFormInt64 || tb->form == kFormInt64) {
        if (ta->form != tb->form) return false;
        if (a->value == b->value) return true;
        if (!a->value || !b->value) return false;
        return std::memcmp(a->value, b->value, 8) == 0;
    }
    if (ta->size <= 4 && ta->form <= kFormPointer)
        return static_cast<std::int32_t>(a->ivalue) == static_cast<std::int32_t>(b->ivalue);
    return a->ivalue == b->ivalue;
}

bool SameCSE(Node* a, Node* b) { return EqSameShape(a, b, true); }
bool SameTree(Node* a, Node* b) { return EqSameShape(a, b, false); }
