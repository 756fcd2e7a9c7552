// Whether a statement never completes normally: it raises, jumps away or loops for ever, judged from
// the statement backwards through the statements before it.

#include "statement_sets.h"
#include "tree_nodes.h"

namespace {

constexpr std::uint16_t kJumpUnconditional = 16;

// Statements that neither raise nor jump: the answer lies with the statement before them.
bool PassesOn(std::uint8_t k) {
    // A kind outside this list that has no case of its own makes EndsInRaise answer false, which
    // means the end may be reached.
    return k == kNodeEmpty || (k >= 35 && k <= 41) || (k >= 52 && k <= 61) || k == 69 || (k >= 80 && k <= 91) ||
           k == kNodeCall || k == 175 || k == kNodeNop || k == kNodeSeq || k == kNodeGenericAssign || k == 223 ||
           (k >= 126 && k <= 172 && k != kNodeConvert) || k == 176 || k == 199 || k == 200;
}

bool IsStatement(const Node* s) { return s && !IsSymbolLeaf(s) && (gNodeInfo[s->kind].flags & kKindStatement) != 0; }

// The op3 link is followed only for statement kinds; for anything else the backward walk ends.
Node* Previous(const Node* s) { return IsStatement(s) ? s->op3 : nullptr; }

bool Has(const Node* s, std::uint8_t flag) {
    const Node* body = s->op2;
    return ((s->nodeFlags | (body && !IsSymbolLeaf(body) ? body->nodeFlags : 0)) & flag) != 0;
}

}  // namespace

// Nested parts are judged by recursion, earlier statements by moving s back. For "raise; x := 1"
// the assignment passes on and the raise before it gives true. Null or a symbol leaf gives false.
bool EndsInRaise(Node* s) {
    while (s && !IsSymbolLeaf(s)) {
        std::uint8_t k = s->kind;
        switch (k) {
            case kNodeStmtList: {
                // The op4 links lead forward to the last statement, from which the judging starts.
                // An empty list leaves last null, and the statement before the list decides.
                Node* last = s->op1;
                while (last && last->op4) last = last->op4;
                if (EndsInRaise(last)) return true;
                s = Previous(s);
                continue;
            }
            case kNodeIfElse:
                // Both arms must fail to complete; a missing else part ends the walk with false.
                if (!EndsInRaise(s->op2)) return false;
                s = s->elsePart;
                continue;
            case kNodeWhile:
                // A break, or a condition not constantly true, lets the loop end normally. For
                // repeat the constant must be false, since its condition ends the loop.
                if (Has(s, kNodeHasBreak) || CondConstant(s->op1) != 1) return false;
                if (EndsInRaise(s->op2)) return true;
                s = Previous(s);
                continue;
            case kNodeRepeat:
                if (Has(s, kNodeHasBreak) || CondConstant(s->op1) != 0) return false;
                if (EndsInRaise(s->op2)) return true;
                s = Previous(s);
                continue;
            case kNodeCase: {
                // Without an else part a value may match no branch, so the answer is false.
                if (!s->op2 || !EndsInRaise(s->op2)) return false;
                for (CaseBranch* b = s->cs.branches; b; b = b->next)
                    if (!EndsInRaise(b->stmt)) return false;
                return true;
            }
            case kNodeGoto:
            case kUdNodeBreak:
            case kUdNodeContinue:
            case kUdNodeExit:
            case kUdNodeRaise: return true;
            case kNodeTryFinally:
                // Either part is enough, because normal completion needs both to complete.
                if (EndsInRaise(s->op1) || EndsInRaise(s->op2)) return true;
                s = Previous(s);
                continue;
            case kUdNodeHandlerList:
                // The handlers are chained through op2, and one that can complete makes the whole
                // list complete.
                for (Node* h = s; h && !IsSymbolLeaf(h) && h->kind == kUdNodeHandlerList; h = h->op2)
                    if (!EndsInRaise(h->op1)) return false;
                return true;
            case kUdNodeAsmJump:
                // The low 16 bits hold the jump's code; any other jump may fall through.
                return (reinterpret_cast<std::uintptr_t>(s->stmtWord[0]) & 0xFFFF) == kJumpUnconditional;
            case kUdNodeLabel:
            default:
                if (!PassesOn(k)) return false;
                s = Previous(s);
                continue;
        }
    }
    return false;
}
