// A node standing for another at offset 0.

#include "node_wrappers.h"

#include "locations.h"
#include "tree_nodes.h"

namespace x86 {

void BecomeFieldOf(Node* node, Node* inner) {
    node->kind = kNodeField;
    node->op2 = inner;
    node->ivalue = 0;
    SetNeed(node, NeedOf(inner));
}

}  // namespace x86
