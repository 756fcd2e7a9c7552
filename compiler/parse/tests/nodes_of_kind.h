#pragma once
// Every node of one kind in a tree, in the tree walker's order: what a test looks for in a
// compiled body.

#include <vector>

#include "tree_nodes.h"

inline std::vector<Node*> NodesOfKind(Node* tree, int kind) {
    struct Found {
        int kind;
        std::vector<Node*> nodes;
    } found{kind, {}};
    IterateNode(
        tree,
        [](IterateNodeContext*, Node* n, void* data) {
            auto* f = static_cast<Found*>(data);
            if (n->kind == f->kind) f->nodes.push_back(n);
            return 1;
        },
        &found);
    return found.nodes;
}
