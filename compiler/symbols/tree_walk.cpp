// Walking, copying and the side-effect test of expression and statement trees. Both the walker
// and the copier loop on the last child of a node instead of recursing, so long right-leaning
// chains (sums, argument lists) cost no stack.

#include <cstring>

#include "constant_values.h"
#include "diagnostics.h"
#include "expression_services.h"
#include "memory.h"
#include "tree_nodes.h"

// ---- walking ------------------------------------------------------------------------------

void InitIterateNodeContext(IterateNodeContext* context, NodeVisitor visitor, void* userData) {
    context->visitor = visitor;
    context->userData = userData;
}

void FinalizeIterateNodeContext(IterateNodeContext* context) {
    context->visitor = nullptr;
    context->userData = nullptr;
}

// Visits a node before its children and returns 1 when the walk completes, or 0 as soon as a
// visitor returns 0. Symbol leaves are passed to the visitor too, so it must check the kind before
// using node fields.
int IterateNodeRecursive(IterateNodeContext* context, Node* node) {
    for (;;) {
        if (!node) return 1;
        if (!context->visitor(context, node, context->userData)) return 0;
        // The layout is read after the visit, so a visitor that changes the node's kind or
        // children steers the rest of the walk.
        switch (gNodeInfo[node->kind].layout) {
            case 0:
            case 1:
            case 2:
            case 21:
            case 22:
            case 23:
            case 26:
            case 27:
            case 28:
            case 29:
            case 30:
            case 35:
            // These layouts end the branch. Some still have filled slots, such as the text in op2
            // of layout 35, which must not be followed as a node.
            case 36: return 1;
            case 3:
            case 12:
            case 13: node = node->op1; break;
            case 4:
            case 5:
            case 6:
            case 7:
            case 10:
            case 11:
            case 14:
            case 15:
            case 17:
            case 24:
            case 31:
            case 32:
                if (!IterateNodeRecursive(context, node->op1)) return 0;
                node = node->op2;
                break;
            // Layouts 8 and 9 do not use op1 as a child; their children start at op2.
            case 8: node = node->op2; break;
            case 9:
                if (!IterateNodeRecursive(context, node->op2)) return 0;
                node = node->op3;
                break;
            case 16:
                // List members are chained through op4, and the link is read after the member's
                // walk, so a visitor must leave op4 intact.
                for (Node* member = node->op1; member; member = member->op4)
                    if (!IterateNodeRecursive(context, member)) return 0;
                return 1;
            case 18:
            case 33:
                if (!IterateNodeRecursive(context, node->op1)) return 0;
                // Branches are a separate list of plain records: the visitor sees their statements
                // but not the records. op2 comes last.
                for (CaseBranch* b = node->cs.branches; b; b = b->next)
                    if (!IterateNodeRecursive(context, b->stmt)) return 0;
                node = node->op2;
                break;
            case 19:
                if (!IterateNodeRecursive(context, node->op1)) return 0;
                // The increment and the further part are visited before op2. The start, end,
                // control variable and end temporary in the tail are not visited.
                if (!IterateNodeRecursive(context, node->fr.incr)) return 0;
                if (!IterateNodeRecursive(context, node->fr.further)) return 0;
                node = node->op2;
                break;
            case 20:
                // The tail's pre part comes before op1 and its step before op2.
                if (!IterateNodeRecursive(context, node->stepped.pre)) return 0;
                if (!IterateNodeRecursive(context, node->op1)) return 0;
                if (!IterateNodeRecursive(context, node->stepped.step)) return 0;
                node = node->op2;
                break;
            case 25:
                if (!IterateNodeRecursive(context, node->op1)) return 0;
                if (!IterateNodeRecursive(context, node->op2)) return 0;
                node = node->elsePart;
                break;
            default: InternalError("NC", kNcWalkLayout);
        }
    }
}

int IterateNode(Node* tree, NodeVisitor visitor, void* userData) {
    IterateNodeContext context;
    InitIterateNodeContext(&context, visitor, userData);
    int result = IterateNodeRecursive(&context, tree);
    FinalizeIterateNodeContext(&context);
    return result;
}

// ---- copying ------------------------------------------------------------------------------

struct CloneMemo {
    CloneMemo* next;
    // Maps a shared subtree to its single copy. The source pointer is the key, so nodes with equal
    // content but different addresses get separate entries.
    Node* source;
    Node* copy;
};

namespace {

// A slot whose copied node the finishing hook still has to see; newest first.
struct FinishSlot {
    FinishSlot* next;
    // The address of the slot is kept rather than the node, so the hook's result can be stored
    // where the parent, or the root variable, looks for it.
    Node** slot;
};

// Replaces the node in the slot with a copy and then works on the copy's own child slots. The
// source tree is read but not written, and only the last child is handled by looping.
void CloneExprLessRecursive(CloneExprContext* context, Node** slot, FinishSlot** finishList) {
    for (;;) {
        Node* node = *slot;
        if (!node) return;
        if (context->replace) {
            Node* replacement = context->replace(context, node);
            if (replacement != node) {
                *slot = replacement;
                // A replacement is taken as it is: it is neither copied nor descended into, nor
                // queued for the finishing hook.
                return;
            }
        }
        if (IsSymbolLeaf(node)) return;  // symbols are shared, never copied
        // The copy is shallow, so its child slots still point to the source's children until each
        // slot is processed below.
        Node* copy = CloneNodeMem(context->allocator, node);
        *slot = copy;
        if (context->finish) {
            FinishSlot* entry = static_cast<FinishSlot*>(HZAllocAligned(heapZone, sizeof(FinishSlot)));
            entry->slot = slot;
            // Parents are queued before their children, so the newest-first list finishes children
            // first and a parent's hook sees finished operands.
            entry->next = *finishList;
            *finishList = entry;
        }
        switch (gNodeInfo[copy->kind].layout) {
            case 1: return;
            // The shallow copy still shares the source's value, so the value is cloned by type to
            // separate the two constants.
            case 2: CloneConstValue(&copy->value, node->value, node->type, context->allocator); return;
            case 3:
            case 12:
            case 13: slot = &copy->op1; break;
            case 4:
            case 6:
            case 7:
            case 10:
            case 11:
            case 14:
            case 15:
                CloneExprLessRecursive(context, &copy->op1, finishList);
                slot = &copy->op2;
                break;
            case 5:
                CloneExprLessRecursive(context, &copy->op1, finishList);
                // op2 of a common subexpression is shared by several nodes. Going through the memo
                // keeps it shared: two nodes with the same op2 get copies that again point to one
                // subtree.
                copy->op2 = CloneExprMpx(context, node->op2);
                return;
            case 8: slot = &copy->op2; break;
            case 9:
                CloneExprLessRecursive(context, &copy->op2, finishList);
                slot = &copy->op3;
                break;
            case 35: {
                // op2 is text here, so it is duplicated with its terminator instead of being
                // copied as a tree.
                const char* text = reinterpret_cast<const char*>(node->op2);
                if (text) {
                    std::int32_t length = static_cast<std::int32_t>(std::strlen(text)) + 1;
                    void* p = context->allocator->alloc(context->allocator, length);
                    std::memcpy(p, text, static_cast<std::size_t>(length));
                    copy->op2 = static_cast<Node*>(p);
                }
                return;
            }
            // Statement layouts such as lists, ifs and loops have no case, so a tree handed to the
            // copier must not contain them.
            default: InternalError("NC", kNcCopyLayout);
        }
    }
}

}  // namespace

void InitCloneExprContext(CloneExprContext* context, const AllocatorTable* allocator) {
    std::memset(context, 0, sizeof(*context));
    // The mark is taken before any scratch is allocated, so that finalizing can release the finish
    // slots and memo entries together.
    context->heapMark = HZSize(heapZone);
    context->allocator = allocator ? allocator : &ExprAllocator;
    context->releaseScratch = 1;
}

std::int32_t FinalizeCloneExprContext(CloneExprContext* context) {
    // A caller that clears releaseScratch keeps the scratch and the memo, and gets 0 back.
    if (!context->releaseScratch) return 0;
    // Everything allocated in the zone since the mark goes away, so nested contexts must be
    // finalized in reverse order. The memo pointers are cleared because they would dangle.
    HZShrink(heapZone, context->heapMark);
    context->memoHead = context->memoTail = nullptr;
    return 1;
}

Node* CloneExprEx(CloneExprContext* context, Node* tree) {
    // The root sits in a local slot like any child, so both hooks can replace the top node as
    // well.
    Node* root = tree;
    FinishSlot* finishList = nullptr;
    CloneExprLessRecursive(context, &root, &finishList);
    for (FinishSlot* f = finishList; f; f = f->next) *f->slot = context->finish(context, *f->slot);
    return root;
}

Node* CloneExpr(Node* tree, const AllocatorTable* allocator) {
    CloneExprContext context;
    InitCloneExprContext(&context, allocator);
    Node* copy = CloneExprEx(&context, tree);
    FinalizeCloneExprContext(&context);
    return copy;
}

Node* CloneExprMpx(CloneExprContext* context, Node* node) {
    // The memo belongs to the context, so sharing is also kept across several trees copied with
    // the same context before it is finalized.
    for (CloneMemo* m = context->memoHead; m; m = m->next)
        if (m->source == node) return m->copy;
    CloneMemo* memo = static_cast<CloneMemo*>(HZAllocAlignedZ(heapZone, sizeof(CloneMemo)));
    memo->source = node;
    if (context->memoTail)
        context->memoTail->next = memo;
    else
        context->memoHead = memo;
    context->memoTail = memo;
    // The shared subtree is copied with its own finish list, so its nodes pass through the
    // finishing hook once, however many nodes refer to it.
    memo->copy = CloneExprEx(context, node);
    return memo->copy;
}

Node* CloneNodeMem(const AllocatorTable* allocator, const Node* node) {
    // The node must not be a symbol leaf, whose table size is 0. Copying just the kind's size
    // matters because the rest of Node was not allocated. The copy fills the whole record, so
    // memory from another allocator needs no clearing.
    std::int32_t size = NodeSizeOf(node->kind);
    void* p = (!allocator || allocator == &ExprAllocator) ? ExprAllocAlignedZ(size) : allocator->alloc(allocator, size);
    std::memcpy(p, node, static_cast<std::size_t>(size));
    return static_cast<Node*>(p);
}

// ---- side effects -------------------------------------------------------------------------

namespace {

int HasSideEffectNodeCallBack(IterateNodeContext*, Node* node, void* userData) {
    int* result = static_cast<int*>(userData);
    bool checked = (node->nodeFlags & kNodeOverflowCheck) != 0;
    bool effect = false;
    switch (gNodeInfo[node->kind].layout) {
        // Negation counts only for the two integer kinds and only with overflow checking on,
        // because then it can raise an error.
        case 3: effect = checked && (node->kind == kNodeNeg || node->kind == kNodeNeg64); break;
        case 4:
            // With checking on, this covers kinds 42 to 46 and 70 to 74. A checked comparison or
            // set operation of the same layout does not count.
            effect = checked && ((node->kind >= kNodeAdd && node->kind <= kNodeAdd + 4) ||
                                 (node->kind >= kNodeAdd64 && node->kind <= kNodeAdd64 + 4));
            break;
        case 6:
        case 10:
        case 13:
        case 15:
        case 23:
        case 27:
        case 28:
        case 29:
        case 30: effect = true; break;
        case 11:
            // The service judges each standard routine; without it, every such call is assumed to
            // have an effect.
            effect = expressionServices.isSideEffectStdProcCall ? expressionServices.isSideEffectStdProcCall(node) != 0
                                                                : true;
            break;
        default: break;
    }
    if (!effect) return 1;
    *result = 1;
    // Returning 0 ends the whole walk, since one effect settles the answer.
    return 0;
}

}  // namespace

int HasSideEffectNode(Node* tree) {
    int result = 0;
    // The answer is taken from result, not from the walk's return value. A null tree is never
    // visited and gives 0.
    IterateNode(tree, HasSideEffectNodeCallBack, &result);
    return result;
}
