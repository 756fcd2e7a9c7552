// Node-reference lists and the visitor that walks a tree by its slots: every node is met with the
// list of the slots holding it, transformed once (a node reached again takes the remembered
// replacement), its references collected next to the others of the same node, and its children
// visited by the traversal class of its kind.

#include "node_references.h"

#include "diagnostics.h"
#include "memory.h"
#include "tree_nodes.h"

namespace {

// The next link is not set here. The grouping loop in VisitNodeRefs appends these elements as list
// ends, so it counts on the allocation arriving zeroed.
NodeRefList* NewNodeRef(Node** slot) {
    auto* element = static_cast<NodeRefList*>(ExprAllocAlignedZ(sizeof(NodeRefList)));
    element->slot = slot;
    return element;
}

// ---- traversal classes --------------------------------------------------------------------

struct ClassRange {
    int first;
    int last;
    int cls;
};

// The ranges ascend without a gap. A kind left out keeps mask 0 and fails the static_assert below,
// but an overlap is not caught there, because the later range simply overwrites the earlier one.
constexpr ClassRange kClassRanges[] = {
    {0, 26, 1},     {27, 27, 14},   {28, 28, 2},   {29, 32, 4},   {33, 34, 3},   {35, 41, 5},   {42, 51, 3},
    {52, 63, 5},    {64, 68, 3},    {69, 69, 5},   {70, 79, 3},   {80, 91, 5},   {92, 104, 3},  {105, 110, 5},
    {111, 169, 3},  {170, 173, 5},  {174, 174, 3}, {175, 177, 5}, {178, 179, 7}, {180, 181, 6}, {182, 182, 8},
    {183, 183, 10}, {184, 185, 5},  {186, 186, 3}, {187, 187, 5}, {188, 188, 3}, {189, 193, 5}, {194, 194, 13},
    {195, 197, 5},  {198, 198, 11}, {199, 201, 3}, {202, 202, 9}, {203, 205, 3}, {206, 207, 5}, {208, 208, 13},
    {209, 211, 3},  {212, 212, 14}, {213, 213, 5}, {214, 222, 3}, {223, 223, 5}, {224, 224, 3}, {225, 225, 14},
};

// Bit 0 marks the entry as filled and bit cls names the class. Kind 182 lies in the range of class
// 8, so its mask is 1 | 256 = 257.
constexpr std::array<std::uint16_t, kNodeKindCount> BuildClassSet() {
    std::array<std::uint16_t, kNodeKindCount> table{};
    for (const ClassRange& r : kClassRanges)
        for (int k = r.first; k <= r.last; ++k) table[k] = static_cast<std::uint16_t>(1u | (1u << r.cls));
    return table;
}

constexpr bool EveryKindHasOneClass(const std::array<std::uint16_t, kNodeKindCount>& table) {
    for (std::uint16_t mask : table) {
        std::uint16_t classes = mask & ~1u;
        // Clearing the lowest set bit must leave nothing: 256 & 255 is 0, so one class, while 24 &
        // 23 is 16, so two.
        if (!(mask & 1u) || !classes || (classes & (classes - 1))) return false;
    }
    return true;
}

constexpr std::uint8_t kKindBreak = 191;
constexpr std::uint8_t kKindContinue = 192;

bool IsBreakOrContinue(const Node* n) {
    // A node slot can also hold a symbol record, which must be ruled out before its kind is
    // compared with node kinds.
    return n && !IsSymbolLeaf(n) && (n->kind == kKindBreak || n->kind == kKindContinue);
}

// Turns the mask back into the class number, the position of its single class bit: 257 without bit
// 0 is 256, which gives 8.
int ClassOf(const Node* n) {
    std::uint16_t mask = nodeToClassSet[n->kind];
    std::uint16_t classes = mask & ~1u;
    if (!(mask & 1u) || !classes || (classes & (classes - 1))) InternalError("D", kDNodeRefClass);
    int cls = 0;
    while (!(classes & (1u << cls))) ++cls;
    return cls;
}

void VisitSlot(NodeRefVisitor* visitor, NodeRefStep step, Node** slot) {
    if (!*slot) return;
    // The list lives on the stack for this one step. That is enough because CollectRefs copies the
    // slots into elements of its own.
    NodeRefList one;
    InitNodeRefList(&one, slot);
    step(visitor, &one);
}

// Each statement of a list once, with every link that holds it; a replaced statement takes over
// the links of the one it replaced, so the list can still be followed.
void VisitStatementList(NodeRefVisitor* visitor, NodeRefStep step, Node* list) {
    Node* previous = nullptr;
    Node* statement = list->op1;
    while (statement) {
        // The successor is read before the step, which may replace the statement and with it the
        // op4 link.
        Node* following = IsSymbolLeaf(statement) ? nullptr : statement->op4;
        NodeRefList refs;
        // For statements A, B, C the lists are {list->op1, B->op3}, {A->op4, C->op3} and {B->op4,
        // list->op2}. A lone statement is held by op1 and op2 of the list. Leaving out a link
        // would keep the old statement reachable through it after a replacement.
        InitNodeRefList(&refs, previous ? &previous->op4 : &list->op1);
        if (!following) PushNodeRef(&refs, &list->op2);
        if (following) PushNodeRef(&refs, &following->op3);
        step(visitor, &refs);
        // The step writes replacements through the slots, so the current statement has to be read
        // back from there.
        Node* now = *refs.slot;
        if (now && now != statement && !IsSymbolLeaf(now) && (gNodeInfo[now->kind].flags & kKindStatement)) {
            now->op3 = previous;
            now->op4 = following;
        }
        previous = now && !IsSymbolLeaf(now) ? now : previous;
        statement = following;
    }
}

}  // namespace

const std::array<std::uint16_t, kNodeKindCount> nodeToClassSet = BuildClassSet();
// The table is built again for the check because nodeToClassSet is const but not constexpr, so its
// elements cannot be read in a constant expression.
static_assert(EveryKindHasOneClass(BuildClassSet()), "every node kind has one traversal class");

// ---- lists --------------------------------------------------------------------------------

void PushNodeRef(NodeRefList* list, Node** slot) {
    if (!list->slot) {
        list->slot = slot;
        return;
    }
    NodeRefList* element = NewNodeRef(slot);
    element->next = list->next;
    list->next = element;
}

// Compares slot addresses, not the nodes in them: two slots holding the same node are different
// references.
int NodeRefListContainsNodeRef(const NodeRefList* list, Node** slot) {
    for (const NodeRefList* e = list; e; e = e->next)
        if (e->slot == slot) return 1;
    return 0;
}

int PushNodeRefListUnique(NodeRefList* list, const NodeRefList* other) {
    int added = 0;
    for (const NodeRefList* e = other; e; e = e->next) {
        // The test runs against the growing list, so a slot occurring twice in other is added
        // once.
        if (!e->slot || NodeRefListContainsNodeRef(list, e->slot)) continue;
        PushNodeRef(list, e->slot);
        ++added;
    }
    return added;
}

// Other's elements are relinked, not copied: a, b merged with x, y gives a, x, y, b. Other's last
// element then runs on into list's old tail, so other must not be used as a separate list
// afterwards.
void PushNodeRefList(NodeRefList* list, const NodeRefList* other) {
    if (!other->slot) return;
    if (!list->slot) {
        *list = *other;
        return;
    }
    // The other list's first slot and then its further elements, right after the head.
    NodeRefList* first = NewNodeRef(other->slot);
    NodeRefList* tail = first;
    for (NodeRefList* e = other->next; e; e = e->next) tail = tail->next = e;
    tail->next = list->next;
    list->next = first;
}

int IsNodeRefListEmpty(const NodeRefList* list) {
    for (const NodeRefList* e = list; e; e = e->next)
        if (e->slot && *e->slot) return 0;
    return 1;
}

// ---- the visitor --------------------------------------------------------------------------

int DoNodeRefTransform(NodeRefVisitor* visitor, NodeRefList* refs) {
    Node* node = refs->slot ? *refs->slot : nullptr;
    if (!visitor->transform || !node) return 0;
    Node* replacement = nullptr;
    NodeRefMemo* memo = visitor->memo;
    while (memo && memo->node != node) memo = memo->next;
    if (memo) {
        replacement = memo->replacement;
    } else {
        replacement = visitor->transform(visitor->userData, node);
        // An unchanged node is not remembered, so the transform is called for it again at the next
        // meeting.
        if (replacement == node) return 0;
        auto* entry = static_cast<NodeRefMemo*>(ExprAllocAlignedZ(sizeof(NodeRefMemo)));
        entry->node = node;
        // A null replacement is remembered like any other and clears every slot in which the node
        // is met.
        entry->replacement = replacement;
        entry->next = visitor->memo;
        visitor->memo = entry;
    }
    // All slots are written without looking at their contents, so the list must hold only slots of
    // this one node.
    for (NodeRefList* e = refs; e; e = e->next)
        if (e->slot) *e->slot = replacement;
    return 1;
}

namespace {

// Adds the references of node to the collected list: after the last one already there for the
// node, or, for a new node, after the first run of references of one node.
void CollectRefs(NodeRefVisitor* visitor, NodeRefList* refs, Node* node) {
    NodeRefList* insertAfter = nullptr;
    for (NodeRefList* e = visitor->collected; e; e = e->next) {
        // Nodes are compared through the slots as they are now, so a group is found by the
        // replacement when the node has been transformed.
        if (*e->slot != node) continue;
        while (e->next && *e->next->slot == node) e = e->next;
        insertAfter = e;
        break;
    }
    // The first node's run stays in front and each new node goes directly behind it: nodes met as
    // A, B, C are collected as A, C, B.
    if (!insertAfter && visitor->collected) {
        NodeRefList* e = visitor->collected;
        Node* first = *e->slot;
        while (e->next && *e->next->slot == first) e = e->next;
        insertAfter = e;
    }
    for (NodeRefList* r = refs; r; r = r->next) {
        if (!r->slot) continue;
        NodeRefList* element = NewNodeRef(r->slot);
        if (!insertAfter) {
            element->next = visitor->collected;
            visitor->collected = element;
        } else {
            element->next = insertAfter->next;
            insertAfter->next = element;
        }
        // Moving the insertion point along keeps the slots in the order of refs.
        insertAfter = element;
    }
}

}  // namespace

void VisitNodeRefsVisitor(NodeRefVisitor* visitor, NodeRefList* refs) {
    Node* node = refs->slot ? *refs->slot : nullptr;
    if (!node) return;
    // Step 1: the loop link of a break or continue follows a rewritten loop but is not walked.
    if (visitor->skipNext) {
        // The flag covers a single node. Descending through the link would lead back into the loop
        // being walked and recurse without end. A replaced loop is already in the memo, because
        // step 4 comes before the descent of step 6.
        visitor->skipNext = 0;
        DoNodeRefTransform(visitor, refs);
        return;
    }
    // Step 2.
    int bits = visitor->predicate ? visitor->predicate(visitor->userData, node) : 0;
    if (IsBreakOrContinue(node)) visitor->skipNext = 1;
    // Step 3.
    if (bits & kRefFinalize) {
        // Wrapped before step 4, so finalize receives the node as it was met, not its replacement.
        Node* entry = MakeArgNode(node, nullptr);
        entry->type = VoidType();
        *visitor->finalizeTail = entry;
        visitor->finalizeTail = &entry->op2;
    }
    // Step 4.
    if (!(bits & kRefNoTransform) && DoNodeRefTransform(visitor, refs)) {
        // The replacement was written through the slots; a null one leaves nothing to collect or
        // walk.
        node = *refs->slot;
        if (!node) return;
        if (IsBreakOrContinue(node)) {
            // The predicate is not asked about a break or continue that came in as a replacement:
            // it is collected and, with kRefNoDescend absent, its children are visited.
            bits = kRefCollect | kRefNoTransform | kRefFinalize;
            visitor->skipNext = 1;
        } else {
            // The old answer belonged to the replaced node. The new one decides collecting and
            // descending, but the replacement is not transformed again.
            bits = visitor->predicate ? visitor->predicate(visitor->userData, node) : 0;
        }
    }
    // Step 5.
    if (bits & kRefCollect) CollectRefs(visitor, refs, node);
    // Step 6.
    if (!(bits & kRefNoDescend)) DispatchNodeRefVisitor(visitor, VisitNodeRefsVisitor, refs);
}

// The order of the visits below fixes the order in which nodes are met, and so the order of the
// finalize calls.
void DispatchNodeRefVisitor(NodeRefVisitor* visitor, NodeRefStep step, NodeRefList* refs) {
    Node* n = *refs->slot;
    if (!n) return;
    switch (ClassOf(n)) {
        case 1:
        case 2:
        case 13:
        case 14: return;
        case 3:
        case 6:
            VisitSlot(visitor, step, &n->op1);
            VisitSlot(visitor, step, &n->op2);
            return;
        case 4:
            // Field and indirection nodes keep their offset where other nodes keep operand 1: the
            // base is operand 2, an index the third operand.
            VisitSlot(visitor, step, &n->op2);
            if (n->kind == kNodeFieldLike || n->kind == kNodeElement) VisitSlot(visitor, step, &n->op3);
            return;
        case 5:
            // Here op1 and op2 are the first and last statement; visited as plain operands they
            // would miss the statements between.
            if (n->kind == kNodeStmtList) {
                VisitStatementList(visitor, step, n);
                return;
            }
            VisitSlot(visitor, step, &n->op1);
            VisitSlot(visitor, step, &n->op2);
            return;
        case 7:
            VisitSlot(visitor, step, &n->op1);
            VisitSlot(visitor, step, &n->op2);
            VisitSlot(visitor, step, &n->elsePart);
            return;
        case 8:
            VisitSlot(visitor, step, &n->op1);
            for (CaseBranch* b = n->cs.branches; b; b = b->next) VisitSlot(visitor, step, &b->stmt);
            VisitSlot(visitor, step, &n->op2);
            return;
        case 9:
            VisitSlot(visitor, step, &n->stepped.pre);
            VisitSlot(visitor, step, &n->stepped.step);
            VisitSlot(visitor, step, &n->op1);
            VisitSlot(visitor, step, &n->op2);
            return;
        case 10:
            VisitSlot(visitor, step, &n->fr.start);
            VisitSlot(visitor, step, &n->fr.end);
            VisitSlot(visitor, step, &n->op1);
            VisitSlot(visitor, step, &n->fr.incr);
            VisitSlot(visitor, step, &n->op2);
            // The control variable is a symbol record standing in a node slot.
            VisitSlot(visitor, step, reinterpret_cast<Node**>(&n->fr.controlVar));
            return;
        case 11:
            VisitSlot(visitor, step, &n->op1);
            VisitSlot(visitor, step, &n->op2);
            VisitSlot(visitor, step, &n->op3);
            return;
        case 12:
            VisitSlot(visitor, step, &n->op1);
            VisitSlot(visitor, step, &n->op2);
            VisitSlot(visitor, step, &n->elsePart);
            VisitSlot(visitor, step, &n->op3);
            return;
        default: InternalError("D", kDNodeRefClass);
    }
}

void VisitNodeRefs(void* userData, NodeRefPredicate predicate, NodeRefTransform transform, NodeRefCollect collect,
                   NodeRefFinalize finalize, NodeRefList* root) {
    NodeRefVisitor visitor{};
    visitor.predicate = predicate;
    visitor.userData = userData;
    visitor.transform = transform;
    // The tail points into this local, so the first entry becomes the head without a special case;
    // the visitor must not be copied during the walk.
    visitor.finalizeTail = &visitor.finalize;
    VisitNodeRefsVisitor(&visitor, root);
    // Collecting waits for the end of the walk, since a later part of the tree can still add slots
    // to a node's group.
    if (collect) {
        for (NodeRefList* e = visitor.collected; e;) {
            Node* node = *e->slot;
            NodeRefList group;
            InitNodeRefList(&group, e->slot);
            NodeRefList* tail = &group;
            // Moves e to the next group before collect runs, so the callback may rewrite its own
            // slots. With s1 and s2 holding A and s3 holding B, it gets {s1, s2}, then {s3}. The
            // group's head is a local, so a callback that keeps the list must copy the head.
            for (e = e->next; e && *e->slot == node; e = e->next) tail = tail->next = NewNodeRef(e->slot);
            collect(userData, &group);
        }
    }
    if (finalize)
        for (Node* entry = visitor.finalize; entry; entry = entry->op2) finalize(userData, entry->op1);
}
