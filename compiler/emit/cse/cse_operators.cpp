// The common-subexpression walk over operators, conversions, range checks, field accesses,
// dereferences, indexes and calls: a node whose operands carry the numbers of an entry's operands
// takes that entry's number.

#include <algorithm>

#include "cse_walk.h"
#include "diagnostics.h"
#include "induction_variables.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"
#include "lowering/type_intrinsics.h"
#include "type_records.h"
#include "value_table.h"
#include "standard_routine_ids.h"

namespace {

// Gives expression nodes value numbers, where a number is the index of an entry in gCse and -1
// means the node cannot be shared. Each procedure in cseProcTab first walks its operands through
// Cse, then looks for an entry of the same kind whose operands carry the same numbers, and ends in
// OpConclude on success or OpGiveUp when an operand has no number. The flag tells whether a node
// is used as a whole (0) or as an operand of its parent (1), which then decides about sharing it.
// Calls and short-circuit operators also remove entries, so operands are walked in evaluation
// order.
constexpr std::uint8_t kOpNodeStdCall = 172;
constexpr std::uint8_t kOpNodeAndThen = 111;
constexpr std::uint8_t kOpNodeOrElse = 112;
constexpr std::uint8_t kOpShortCircuitToBitwise = 64;

// Returning the number lets a procedure end in one step, and its parent gets the same number that
// the node carries.
int OpStore(Node* n, int number) {
    SetValNum(n, number);
    return number;
}

// Relies on the location kinds being numbered without gaps from kNodeField to kNodeElement.
bool OpIsLocationKind(const Node* n) { return n->kind >= kNodeField && n->kind <= kNodeElement; }

// The callee of a standard call: System's symbol, or (where System declares none) the routine's id
// standing in its place, which is no node.
Node* OpCallee(Node* n) { return reinterpret_cast<std::uintptr_t>(n->op1) > 0xFFFF ? n->op1 : nullptr; }

// Searches upwards from the given index and returns the first entry that matches, or -1. Entries
// without a node are skipped, and so are symbols, since their kind is a symbol kind that could
// equal a node kind by number.
template <typename Match>
int OpFindEntry(int from, std::uint8_t kind, Match match) {
    for (int i = from; i < gCse.count; ++i) {
        Node* e = gCse.entries[static_cast<std::size_t>(i)].node;
        if (!e) continue;
        Node* v = CseValue(e);
        if (!IsSymbolLeaf(v) && v->kind == kind && match(v)) return i;
    }
    return -1;
}

// A match becomes the node's number (a temporary at once when used as a whole); otherwise the
// operands are shared where they repeat and the node is entered.
int OpConclude(Node* n, int flag, int found, int first, Node* a, Node* b) {
    // With flag 1 the use is left to the parent. When a + b + c repeats, the inner a + b is found
    // but not used, and if the whole sum is found too, one temporary for the sum is enough.
    if (found >= 0) {
        OpStore(n, found);
        if (flag == 0) UseCse(n);
        return found;
    }
    UseCse(a);
    UseCse(b);
    return CseEnter(n, first);
}

// An operand without a number makes the node unmatchable, and the -1 passes up to its parents in
// the same way. The operands that do have a number are still shared.
int OpGiveUp(Node* n, Node* a, Node* b) {
    UseCse(a);
    UseCse(b);
    return OpStore(n, -1);
}

// An entry is looked for above both operands' numbers: with 3 and 5 the search starts at 6.
// Operands are compared in order, so b + a does not match an entry for a + b.
int OpCseBinary(Node* n, int flag) {
    int l = Cse(n->op1, 1);
    int r = Cse(n->op2, 1);
    if (l < 0 || r < 0) return OpGiveUp(n, n->op1, n->op2);
    int found = OpFindEntry(std::max(l, r) + 1, n->kind,
                            [&](Node* v) { return v->op1 && v->op2 && ValNum(v->op1) == l && ValNum(v->op2) == r; });
    return OpConclude(n, flag, found, std::max(l, r) + 1, n->op1, n->op2);
}

int OpCseUnary(Node* n, int flag) {
    int o = Cse(n->op1, 1);
    if (o < 0) return OpGiveUp(n, n->op1, nullptr);
    int found = OpFindEntry(o + 1, n->kind, [&](Node* v) { return v->op1 && ValNum(v->op1) == o; });
    return OpConclude(n, flag, found, o + 1, n->op1, nullptr);
}

// Two separate type records count as equal when they are ordinals up to kFormInteger with the same
// form, size and bounds; other types have to be the same record.
bool OpSameOrdinalShape(TypeRecord* a, TypeRecord* b) {
    if (a == b) return true;
    if (!a || !b || a->form != b->form || a->form > kFormInteger || a->size != b->size) return false;
    return a->ord.low == b->ord.low && a->ord.high == b->ord.high;
}

// A type with a negative size may have its length in a variable; handling the value reads that
// variable, so it is weighed as a use.
void OpWeighLengthOf(TypeRecord* t) {
    if (t && t->size < 0)
        if (Symbol* length = TempLengthVar(t)) WeighVar(length);
}

// The target type takes part in the match, because one operand converted to two types of different
// bounds gives two values.
int OpCseCast(Node* n, int flag) {
    if (n->op2) InternalError("X", kXCastOperands);
    OpWeighLengthOf(n->op1 ? NodeTypeOf(n->op1) : nullptr);
    int o = Cse(n->op1, 1);
    if (o < 0) return OpGiveUp(n, n->op1, nullptr);
    int found = OpFindEntry(
        o + 1, n->kind, [&](Node* v) { return v->op1 && ValNum(v->op1) == o && OpSameOrdinalShape(v->type, n->type); });
    return OpConclude(n, flag, found, o + 1, n->op1, nullptr);
}

// An empty range, such as 0..-1, says nothing by its bounds alone. Two such records are equal only
// if both name the same variable for the bound.
bool OpSameRange(TypeRecord* a, TypeRecord* b) {
    if (a == b) return true;
    if (!a || !b || a->form != b->form || a->size != b->size) return false;
    if (a->ord.low != b->ord.low || a->ord.high != b->ord.high) return false;
    Symbol* bound = TempRangeBoundVar(a);
    if (bound != TempRangeBoundVar(b)) return false;
    return a->ord.high >= a->ord.low || bound;
}

// The node's flags have to agree besides operand and range. The bound's variable is weighed on
// every check, even one that is found again, since this happens before the search.
int OpCseRangeCheck(Node* n, int flag) {
    if (Symbol* bound = TempRangeBoundVar(n->type)) WeighVar(bound);
    int o = Cse(n->op1, 1);
    if (o < 0) return OpGiveUp(n, n->op1, nullptr);
    int found = OpFindEntry(o + 1, n->kind, [&](Node* v) {
        return v->op1 && ValNum(v->op1) == o && v->nodeFlags == n->nodeFlags && OpSameRange(v->type, n->type);
    });
    return OpConclude(n, flag, found, o + 1, n->op1, nullptr);
}

// Looser than OpSameOrdinalShape: bounds do not matter, because form and size settle how the same
// memory is read.
bool OpSameLocationType(TypeRecord* a, TypeRecord* b) {
    return a == b || (a && b && a->form == b->form && a->size == b->size);
}

int OpCseIndexWhole(Node* n);

// The first node under a chain of field accesses, processed as a whole.
void OpFieldChainWhole(Node* n) {
    // The fields passed on the way down get -1, so none of them is entered as a value; just the
    // node at the bottom is walked.
    while (n && !IsSymbolLeaf(n) && n->kind == kNodeField) {
        SetValNum(n, -1);
        n = n->op2;
    }
    if (!n) return;
    if (!IsSymbolLeaf(n) && (n->kind == kNodeElement || n->kind == kNodeFieldLike) && n->op3) {
        InductExpr(n);
        // InductExpr may have turned the element into an indirection, which goes through Cse
        // below. An element that stayed one is walked by its parts, as OpCseIndex would call
        // InductExpr a second time and give it a number.
        if (n->kind != kNodeIndir) {
            OpCseIndexWhole(n);
            return;
        }
    }
    Cse(n, 0);
}

// Base and index are each used as a whole here, so they can be shared although the element itself
// is not.
int OpCseIndexWhole(Node* n) {
    Cse(n->op2, 0);
    Cse(n->op3, 0);
    return OpStore(n, -1);
}

int OpCseAccess(Node* n, int flag) {
    Node* base = n->op2;
    // A field used as an operand, with something other than a symbol under it, gets no number; its
    // parent gives up too, and sharing happens below the chain of fields.
    if (n->kind == kNodeField && flag == 1 && base && !IsSymbolLeaf(base)) {
        SetValNum(n, -1);
        OpFieldChainWhole(base);
        return -1;
    }
    int o = Cse(base, 1);
    if (o < 0) return OpGiveUp(n, base, nullptr);
    // The base is in op2 for locations, not in op1. Accesses on one base with different ivalue are
    // different places and stay apart.
    int found = OpFindEntry(o + 1, n->kind, [&](Node* v) {
        return v->op2 && ValNum(v->op2) == o &&
               static_cast<std::int32_t>(v->ivalue) == static_cast<std::int32_t>(n->ivalue) && v->ivalue == n->ivalue &&
               OpSameLocationType(v->type, n->type);
    });
    return OpConclude(n, flag, found, o + 1, base, nullptr);
}

// Tells whether a repeated element is worth a temporary of its own; for other types, or no type,
// OpCseIndex shares the base and the index instead.
bool OpSharesAsWhole(TypeRecord* element) {
    if (!element) return false;
    if (element->form <= kFormInt64) return true;
    return element->form == kFormReal && element->real.subtype == 3;
}

int OpCseIndex(Node* n, int flag) {
    if (n->op3) InductExpr(n);
    // InductExpr may rewrite the node in place, so kind and index are looked at again before it is
    // treated as an element.
    if (n->kind == kNodeIndir || !n->op3) return OpCseAccess(n, flag);
    if (n->op2 && !IsSymbolLeaf(n->op2) && (n->op2->kind == kNodeElement || n->op2->kind == kNodeFieldLike))
        OptimizeDiagonalIndices(n);
    // OptimizeDiagonalIndices may take the index away as well, which leaves a plain access.
    if (!n->op3) return OpCseAccess(n, flag);
    int a = Cse(n->op2, 1);
    int x = Cse(n->op3, 1);
    if (a < 0 || x < 0) return OpGiveUp(n, n->op2, n->op3);
    // Stricter than OpCseAccess: op4 has to agree and the type has to be the same record, not just
    // one of equal form and size.
    int found = OpFindEntry(std::max(a, x) + 1, n->kind, [&](Node* v) {
        return v->op2 && v->op3 && ValNum(v->op2) == a && ValNum(v->op3) == x && v->ivalue == n->ivalue &&
               v->op4 == n->op4 && v->type == n->type;
    });
    if (found >= 0) {
        OpStore(n, found);
        if (flag == 0) {
            if (OpSharesAsWhole(n->type)) {
                UseCse(n);
            } else {
                UseCse(n->op2);
                UseCse(n->op3);
            }
        }
        return found;
    }
    UseCse(n->op2);
    UseCse(n->op3);
    return CseEnter(n, std::max(a, x) + 1);
}

// The address of a symbol can be numbered like any unary operator. For other locations only the
// base and index are walked, because the address is needed and not the content, and the node gets
// -1.
int OpCseAddressOf(Node* n, int flag) {
    Node* location = n->op1;
    if (location && IsSymbolLeaf(location)) return OpCseUnary(n, flag);
    if (location && !IsSymbolLeaf(location) && OpIsLocationKind(location)) {
        if ((location->kind == kNodeElement || location->kind == kNodeFieldLike) && location->op3) InductExpr(location);
        Cse(location->op2, 0);
        if (location->kind >= kNodeFieldLike) Cse(location->op3, 0);
    } else {
        Cse(location, 0);
    }
    return OpStore(n, -1);
}

int OpCseCall(Node* n, int) {
    if (n->kind != kOpNodeStdCall || OpCallee(n)) Cse(n->op1, 0);
    // Arguments hang on a chain of kNodeArg cells linked by op2. The chain may end in a bare
    // argument without a cell, which is walked and ends the loop.
    for (Node* cell = n->op2; cell; cell = !IsSymbolLeaf(cell) && cell->kind == kNodeArg ? cell->op2 : nullptr) {
        if (IsSymbolLeaf(cell) || cell->kind != kNodeArg) {
            Cse(cell, 0);
            break;
        }
        Cse(cell->op1, 0);
        SetValNum(cell, -1);
    }
    // The callee may write to memory, so what depends on it goes once the arguments, which are
    // evaluated before the call, have been walked.
    KillMemory();
    return OpStore(n, -1);
}

// A small number in op1 is the id itself; otherwise the symbol's value holds it. A callee that is
// not a symbol gives -1.
std::int32_t OpStdId(Node* n) {
    Node* routine = OpCallee(n);
    if (!routine) return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(n->op1));
    return IsSymbolLeaf(routine) ? static_cast<std::int32_t>(NodeSym(routine)->value) : -1;
}

// These go through OpCseCall, so memory is killed after them even when they return a value.
bool OpCallsLikeARoutine(std::int32_t id) {
    switch (id) {
        case kStdRoutineSetLength:
        case kStdRoutineReturnAddress:
        case kStdRoutineAddressOfReturnAddress:
        case kStdRoutineAtomicCmpExchange:
        case kStdRoutineAtomicExchange:
        case kStdRoutineAtomicIncrement:
        case kStdRoutineAtomicDecrement:
        case kStdRoutineMemoryBarrier: return true;
        default: return false;
    }
}

int OpCseStdCall(Node* n, int flag) {
    std::int32_t id = OpStdId(n);
    if (id == kStdRoutineIsConstValue) {
        Node* arg = n->op2 && !IsSymbolLeaf(n->op2) && n->op2->kind == kNodeArg ? n->op2->op1 : n->op2;
        Node* answer = MakeIsConstValueNode(arg, LeafSym(OpCallee(n)));
        if (answer && !IsSymbolLeaf(answer) && answer->kind == kNodeConst) {
            // The answer is copied into the existing node, because the parent already points to
            // it; the Cse call below then treats it as the constant it has become.
            n->kind = answer->kind;
            n->valueFlags = answer->valueFlags;
            n->nodeFlags = answer->nodeFlags;
            n->type = answer->type;
            n->value = answer->value;
        } else if (answer && !IsSymbolLeaf(answer) && answer->kind == kOpNodeStdCall) {
            // A question that is still open at this point is answered with 0, that is False.
            n->kind = kNodeConst;
            n->valueFlags = kValConstant;
            n->nodeFlags = 0;
            n->ivalue = 0;
        } else {
            InternalError("X", kXIsConstValue);
        }
        return Cse(n, flag);
    }
    // A standard routine without a value is there for what it does, which a store may be.
    TypeRecord* t = n->type;
    if (OpCallsLikeARoutine(id) || !t || t->form == kFormUntyped) return OpCseCall(n, flag);
    // The remaining routines return a value and leave the table as it is. With flag 1 their
    // operands are numbered, but a repeated one is not made a temporary here.
    Cse(OpCallee(n), 1);
    Cse(n->op2, 1);
    return OpStore(n, -1);
}

// A bitwise operator gives the logical result only for values 0 and 1: with 1 and 2 both operands
// are true, yet 1 and 2 is 0.
bool OpZeroOrOne(Node* n) {
    TypeRecord* t = n ? NodeTypeOf(n) : nullptr;
    return t && t->form == kFormBoolean && t->ord.low == 0 && t->ord.high == 1;
}

int OpCseShortCircuit(Node* n, int flag) {
    Node* right = n->op2;
    Node* left = n->op1;
    bool leftLogical = left && !IsSymbolLeaf(left) && (left->kind == kOpNodeAndThen || left->kind == kOpNodeOrElse);
    if (right && IsSymbolLeaf(right) && (right->kind == kSymVar || right->kind == kSymValParam) &&
        (NodeSym(right)->level == decLevel || NodeSym(right)->level == 0) && !leftLogical && OpZeroOrOne(left) &&
        OpZeroOrOne(right)) {
        // Reading a plain variable on the right cannot fail or change anything, so evaluating it
        // every time is harmless. Taking off 64 turns 111 into 47 and 112 into 48, both handled by
        // OpCseBinary.
        n->kind = static_cast<std::uint8_t>(n->kind - kOpShortCircuitToBitwise);
        return OpCseBinary(n, flag);
    }
    KillAll();
    Cse(left, 0);
    CseTable copy;
    SaveCseTable(copy);
    Cse(right, 0);
    // The right side may be skipped, so the table keeps only what holds both after the left side
    // alone and after both sides.
    MergeCse(copy, gCse);
    return OpStore(n, -1);
}

void OpSet(int first, int last, CseProc p) {
    for (int k = first; k <= last; ++k) cseProcTab[static_cast<std::size_t>(k)] = p;
}

}  // namespace

// Handles kinds without a procedure of their own: the layout tells which slots hold nodes, and
// each is walked as a whole. Layouts not listed have no parts walked, and the node itself gets no
// number.
int CseWholeParts(Node* n, int) {
    switch (gNodeInfo[n->kind].layout) {
        case 3:
        case 12:
        case 13: Cse(n->op1, 0); break;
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
            Cse(n->op1, 0);
            Cse(n->op2, 0);
            break;
        case 8: Cse(n->op2, 0); break;
        case 9:
            Cse(n->op2, 0);
            Cse(n->op3, 0);
            break;
        case 16:
            for (Node* member = n->op1; member; member = member->op4) Cse(member, 0);
            break;
        default: break;
    }
    return OpStore(n, -1);
}

void InstallCseOperators() {
    // Only empty slots are filled, so procedures that were installed earlier for assignments and
    // statements stay in place.
    for (int k = 27; k < kCseProcCount; ++k)
        if (!cseProcTab[static_cast<std::size_t>(k)]) cseProcTab[static_cast<std::size_t>(k)] = CseWholeParts;
    OpSet(42, 51, OpCseBinary);
    OpSet(70, 79, OpCseBinary);
    OpSet(100, 103, OpCseBinary);
    OpSet(120, 145, OpCseBinary);
    OpSet(147, 160, OpCseBinary);
    OpSet(163, 169, OpCseBinary);
    OpSet(199, 200, OpCseBinary);
    OpSet(64, 68, OpCseUnary);
    OpSet(92, 93, OpCseUnary);
    for (int k : {104, 113, 146, 161, 162, 176, 216, 217}) cseProcTab[static_cast<std::size_t>(k)] = OpCseUnary;
    OpSet(209, 211, OpCseUnary);
    // Kinds with special rules are set after the ranges, so they win where a range covers them
    // too.
    cseProcTab[kNodeConvert] = OpCseCast;
    cseProcTab[kNodeRangeCheck] = OpCseRangeCheck;
    OpSet(kNodeField, kNodeIndir, OpCseAccess);
    cseProcTab[kNodeFieldLike] = OpCseIndex;
    cseProcTab[kNodeElement] = OpCseIndex;
    cseProcTab[kNodeAddressOf] = OpCseAddressOf;
    cseProcTab[kNodeCall] = OpCseCall;
    cseProcTab[kOpNodeStdCall] = OpCseStdCall;
    OpSet(kOpNodeAndThen, kOpNodeOrElse, OpCseShortCircuit);
}
