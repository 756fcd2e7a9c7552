// Where a variable is first read: the line a warning about it points at.

#include "live_rules.h"
#include "live_variables.h"
#include "statement_sets.h"
#include "tree_nodes.h"

namespace {

// Finds the source line of a variable's first read by descending through statements in the order
// they run. The use sets, tested against the mask, pick the first reading statement of a chain,
// and LiveInStatement then narrows it to a condition or a nested chain. FindFirstUse reports 0 for
// no read, while FindFirstUseCond reports -1, which tells the if and while cases to go on to the
// body.
bool LiveReads(const Node* s, std::uint32_t mask) { return s && !IsSymbolLeaf(s) && (LiveSets(s).use & mask) != 0; }

std::int32_t LiveInStatement(Node* s, std::uint32_t mask) {
    switch (s->kind) {
        case kNodeStmtList: return FindFirstUse(s->op1, mask);
        case kNodeIf:
        case kNodeIfElse: {
            std::int32_t line = FindFirstUseCond(s->op1, mask);
            if (line != -1) return line;
            if (LiveReads(s->op2, mask)) return FindFirstUse(s->op2, mask);
            return s->kind == kNodeIfElse ? FindFirstUse(s->elsePart, mask) : 0;
        }
        case kNodeWhile: {
            std::int32_t line = FindFirstUseCond(s->op1, mask);
            return line != -1 ? line : FindFirstUse(s->op2, mask);
        }
        case kNodeRepeat:
            // The body runs before the condition, so it is searched first, the reverse of while.
            if (LiveReads(s->op2, mask)) return FindFirstUse(s->op2, mask);
            return FindFirstUseCond(s->op1, mask);
        case kNodeCase:
            if (LiveReads(s->op1, mask)) return s->op1->line;
            for (CaseBranch* b = s->cs.branches; b; b = b->next)
                if (LiveReads(b->stmt, mask)) return FindFirstUse(b->stmt, mask);
            return FindFirstUse(s->op2, mask);
        case kNodeFor:
            if (LiveReads(s->op1, mask)) return s->op1->line;
            return FindFirstUse(s->op2, mask);
        case kUdNodeTryExcept:
        case kNodeTryFinally:
            if (LiveReads(s->op1, mask)) return FindFirstUse(s->op1, mask);
            return FindFirstUse(s->op2, mask);
        default: return s->line;
    }
}

}  // namespace

std::int32_t FindFirstUse(Node* chain, std::uint32_t mask) {
    for (Node* s = chain; s && !IsSymbolLeaf(s); s = s->op4)
        if (LiveReads(s, mask)) return LiveInStatement(s, mask);
    return 0;
}

std::int32_t FindFirstUseCond(Node* c, std::uint32_t mask) {
    if (!c || IsSymbolLeaf(c)) return -1;
    if (c->kind == kLiveAndThen || c->kind == kLiveOrElse) {
        std::int32_t line = FindFirstUseCond(c->op1, mask);
        return line != -1 ? line : FindFirstUseCond(c->op2, mask);
    }
    return LiveReads(c, mask) ? c->line : -1;
}
