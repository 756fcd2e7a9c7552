#pragma once
// Node references: the slots of a finished tree that point at a node, grouped per node, and the
// visitor that walks a tree by slots so that a node can be replaced in every slot holding it at
// once. The anonymous-method rewrite uses it to move captured variables into activation records
// without losing the links that statement lists and break/continue keep to their neighbours.

#include <array>
#include <cstdint>

#include "routine_blocks.h"
#include "tree_nodes.h"

// ---- lists --------------------------------------------------------------------------------

void PushNodeRef(NodeRefList* list, Node** slot);
int NodeRefListContainsNodeRef(const NodeRefList* list, Node** slot);
// Adds each slot of other that list does not hold; the number added.
int PushNodeRefListUnique(NodeRefList* list, const NodeRefList* other);
// Merges other into list: an empty head takes it over whole, else its elements follow the head.
void PushNodeRefList(NodeRefList* list, const NodeRefList* other);
// 1 when no element holds a slot whose node is non-null.
int IsNodeRefListEmpty(const NodeRefList* list);

// ---- traversal classes --------------------------------------------------------------------

// Per node kind: bit 0 and the bit of its traversal class (1 to 14), which says which child slots
// the visitor walks.
extern const std::array<std::uint16_t, kNodeKindCount> nodeToClassSet;

// ---- the visitor --------------------------------------------------------------------------

// Bits a predicate returns for a node.
enum : int {
    kRefNoDescend = 1,
    kRefCollect = 2,
    kRefNoTransform = 4,
    kRefFinalize = 8,
};

struct NodeRefVisitor;
using NodeRefPredicate = int (*)(void* userData, Node* node);
// The node's replacement; the node itself for none.
using NodeRefTransform = Node* (*)(void* userData, Node* node);
using NodeRefCollect = void (*)(void* userData, NodeRefList* refs);
using NodeRefFinalize = void (*)(void* userData, Node* node);
using NodeRefStep = void (*)(NodeRefVisitor* visitor, NodeRefList* refs);

struct NodeRefMemo {
    NodeRefMemo* next;
    Node* node;
    Node* replacement;
};

struct NodeRefVisitor {
    NodeRefPredicate predicate;
    void* userData;
    NodeRefList* collected;  // one element per slot, the slots of one node adjacent
    NodeRefMemo* memo;
    NodeRefTransform transform;
    int skipNext;    // the next slot is a break's or continue's link to its loop
    Node* finalize;  // argument-list nodes chained through their second operand
    Node** finalizeTail;
};

// Transforms the node the references point at, once per node (later meetings take the
// remembered replacement), and writes the replacement into every slot: 1, or 0 for no change.
int DoNodeRefTransform(NodeRefVisitor* visitor, NodeRefList* refs);
// One step of the walk for the references of one node.
void VisitNodeRefsVisitor(NodeRefVisitor* visitor, NodeRefList* refs);
// The node's children by its traversal class, each handed to step as a one-slot list (the
// statements of a list each once, with every link that holds them).
void DispatchNodeRefVisitor(NodeRefVisitor* visitor, NodeRefStep step, NodeRefList* refs);
// Walks the tree below the root references, then calls collect once per collected node with all
// its references, in the collected order, then finalize for each node put on the finalize list,
// in the order met. Every callback may be null.
void VisitNodeRefs(void* userData, NodeRefPredicate predicate, NodeRefTransform transform, NodeRefCollect collect,
                   NodeRefFinalize finalize, NodeRefList* root);

// Internal-error number (tag "D"): a node kind whose class mask names no single class.
enum : int { kDNodeRefClass = 4601 };
