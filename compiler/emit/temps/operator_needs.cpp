// Needs of operators: ordinal, Int64 and real arithmetic, comparisons, shifts, casts and the
// operations done by run-time calls.

#include "diagnostics.h"
#include "managed_types.h"
#include "symbol.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"
#include "type_records.h"

using namespace tempcalc;

namespace {

// Computes the register need of operator nodes, from ordinal arithmetic to casts and run-time
// calls. InstallOperatorNeeds binds the handlers to ranges of node kinds. The usual path is to
// walk the operands, join their needs, add a register for a value held while the other operand is
// evaluated, add the fixed registers or call mark of the operation, and store the result with
// TempStore. Some handlers also change shared state: TempCommutative can rewrite its node, and
// calls or casts with results to destroy flag the scope.
NeedWord ByteToo(NeedWord w, NeedWord from, bool byte) { return byte ? NeedJoin(w, NeedPlusB(from)) : w; }

// Add, multiply, and, or, xor and the comparisons: the larger operand goes first.
NeedWord TempCommutative(Node* n) {
    NeedWord a = TempWalk(n->op1);
    NeedWord b = TempWalk(n->op2);
    NeedWord w = NeedJoin(a, b);
    Node* first = n->op1;
    NeedWord second = b;
    // Whole packed words are compared, so any specific-register bit outweighs all the counts:
    // 0x0400 ranks above 0x03C0. A constant left operand always goes second.
    if (a < b || TempIsConst(n->op1)) {
        first = n->op2;
        second = a;
    }
    Node* other = first == n->op1 ? n->op2 : n->op1;
    // A mask of 0 to 255 keeps only the low eight bits, which the integer conversion does not
    // change, so the conversion is dropped from the tree. The need restarts from the word already
    // stored on the inner operand, and the constant ends up in op2 whichever side it came from.
    if (n->kind == kNodeAnd && TempIsConst(other) && other->ivalue >= 0 && other->ivalue <= 255 && first &&
        !IsSymbolLeaf(first) && first->kind == kNodeConvert && first->op1 && TempForm(first->op1) <= kFormInteger) {
        Node* inner = first->op1;
        n->op1 = inner;
        n->op2 = other;
        w = NodeTemps(inner);
        first = inner;
        second = 0;
    }
    if (n->kind == kNodeMul && (n->nodeFlags & kNodeOverflowCheck)) {
        TypeRecord* lt = TempType(n->op1);
        TypeRecord* rt = TempType(n->op2);
        bool lowOk = [](TypeRecord* t) { return t && (typeDesc[t->form] & kTdOrdinal) && t->ord.low >= 0; }(lt) &&
                     [](TypeRecord* t) { return t && (typeDesc[t->form] & kTdOrdinal) && t->ord.low >= 0; }(rt);
        // Operand types such as 0..10 and 0..255 both have non-negative low bounds, so the checked
        // product claims EAX and EDX, the fixed registers of the x86 unsigned multiply. One
        // negative low bound is enough to avoid this.
        if (lowOk) w = NeedJoin(w, kNeedEAX | kNeedEDX);
    }
    // The first result occupies a register while the second operand is evaluated: needs of 2 and 1
    // G give 2, but 2 and 2 give 3.
    w = NeedJoin(w, NeedPlusG(second));
    if (TempSize(first) == 1 || TempSize(n) == 1) w = NeedJoin(w, NeedPlusB(second));
    return TempStore(n, w);
}

NeedWord TempSubtract(Node* n) {
    NeedWord a = TempWalk(n->op1);
    NeedWord b = TempWalk(n->op2);
    NeedWord w = NeedJoin(a, b);
    bool byte = TempSize(n) == 1;
    // Subtraction cannot swap its operands, so a costlier right side requires two registers at
    // least. Needs of 0 and 1 G give 2 here, where TempCommutative gives 1.
    if (a < b) {
        w = NeedAtLeastG(NeedJoin(w, NeedPlusG(a)), 2);
        if (byte) w = NeedAtLeastB(NeedJoin(w, NeedPlusB(a)), 2);
    } else {
        w = ByteToo(NeedJoin(w, NeedPlusG(b)), b, byte);
    }
    return TempStore(n, w);
}

NeedWord TempDivMod(Node* n) {
    NeedWord w = TempWalk(n->op1);
    NeedWord c = TempWalk(n->op2);
    w = NeedJoin(w, c);
    w = ByteToo(NeedJoin(w, NeedPlusG(c)), c, TempSize(n) == 1);
    // x86 division works in EDX:EAX; a power-of-two constant divisor avoids it.
    if (!TempPowerOfTwoConst(n->op2)) w = NeedJoin(w, kNeedEAX | kNeedEDX);
    return TempStore(n, w);
}

NeedWord TempShift(Node* n) {
    NeedWord w = TempWalk(n->op1);
    NeedWord c = TempWalk(n->op2);
    w = NeedJoin(w, NeedPlusG(c));
    bool constCount = TempIsConst(n->op2);
    // x86 takes a variable shift count in CL, so ECX is claimed and the value needs a register
    // besides the count.
    if (!constCount) w = NeedAtLeastG(NeedJoin(w, kNeedECX), 2);
    TypeRecord* t = TempType(n);
    if (t && t->form != kFormUntyped && t->size < TempSize(n->op1)) InternalError("T", kTShiftNarrow);
    if (TempSize(n->op1) == 1) {
        w = NeedJoin(w, NeedPlusB(c));
        if (!constCount) w = NeedAtLeastB(w, 2);
    }
    return TempStore(n, w);
}

NeedWord TempUnary(Node* n) {
    NeedWord w = NeedAtLeastG(TempWalk(n->op1), 1);
    // Kind 67 gets a byte register whatever the size of its result.
    if (TempSize(n) == 1 || n->kind == 67) w = NeedAtLeastB(w, 1);
    return TempStore(n, w);
}

NeedWord TempInt64Binary(Node* n) {
    NeedWord w = NeedJoin(TempWalk(n->op1), TempWalk(n->op2));
    w = NeedJoin(w, kNeedEAX | kNeedEDX);
    // The 64-bit value takes the EDX:EAX pair; a further register is needed only when neither
    // operand is constant.
    if (!TempIsConst(n->op1) && !TempIsConst(n->op2)) w = NeedAtLeastG(w, 1);
    return TempStore(n, w);
}

NeedWord TempInt64Call(Node* n) {
    NeedWord w = NeedJoin(TempWalk(n->op1), TempWalk(n->op2));
    return TempStore(n, NeedWithCall(NeedJoin(w, kNeedEAX | kNeedEDX)));
}

NeedWord TempInt64Shift(Node* n) {
    NeedWord w = NeedJoin(TempWalk(n->op1), kNeedEAX | kNeedEDX);
    // A constant count is not walked at all. A variable one is, and it turns the shift into a
    // call.
    if (!TempIsConst(n->op2)) w = NeedWithCall(NeedJoin(w, TempWalk(n->op2)));
    return TempStore(n, w);
}

NeedWord TempInt64Unary(Node* n) {
    NeedWord w = NeedJoin(TempWalk(n->op1), kNeedEAX | kNeedEDX);
    if (n->nodeFlags & kNodeOverflowCheck) w = NeedPlusG(w);
    return TempStore(n, w);
}

NeedWord TempRealBinary(Node* n) {
    NeedWord a = TempWalk(n->op1);
    // The left value stays in its floating-point slot while the right is computed, so a right
    // operand needing one slot raises the need to two.
    return TempStore(n, NeedJoin(a, NeedPlusF(TempWalk(n->op2))));
}

NeedWord TempRealUnary(Node* n) { return TempStore(n, NeedAtLeastF(TempWalk(n->op1), 1)); }

NeedWord TempShortCircuit(Node* n) {
    NeedWord w = NeedJoin(TempWalk(n->op1), TempWalk(n->op2));
    return TempStore(n, NeedAtLeastB(NeedAtLeastG(w, 1), 1));
}

NeedWord TempRealCompare(Node* n) {
    NeedWord a = TempWalk(n->op1);
    NeedWord b = TempWalk(n->op2);
    // Only the smaller need grows, unlike in TempRealBinary: with plain counts, F needs of 1 and 2
    // give 2 here and 3 there.
    NeedWord w = NeedJoin(NeedJoin(a, b), NeedPlusF(NeedMeet(a, b)));
    return TempStore(n, NeedJoin(NeedAtLeastB(NeedAtLeastG(w, 1), 1), kNeedEAX));
}

bool UnsafeInterfaceResultOf(Node* n) {
    if (TempForm(n) != kFormInterface || !n->op1) return false;
    return TempUnsafeResult(TempRoutineType(n->op1));
}

NeedWord TempRuntimeBinary(Node* n) {
    NeedWord w = NeedWithCall(NeedJoin(TempWalk(n->op1), TempWalk(n->op2)));
    TypeRecord* t = TempType(n);
    // A result that must be destroyed makes the scope need a finalisation frame, except when it is
    // built in place or is an interface result that TempUnsafeResult reports.
    if (t && MustDestroy(t) && !(n->nodeFlags & kExtraInPlace) && !UnsafeInterfaceResultOf(n))
        TempScopeFlag(kScopeFinalisationFrame);
    return TempStore(n, w);
}

NeedWord TempSetMember(Node* n) {
    NeedWord a = TempWalk(n->op1);
    NeedWord b = TempWalk(n->op2);
    NeedWord smaller = a < b ? a : b;
    NeedWord w = NeedJoin(NeedJoin(a, b), NeedPlusB(NeedPlusG(smaller)));
    w = NeedAtLeastB(NeedAtLeastG(w, 2), 2);
    std::int32_t setSize = TempSize(n->op2);
    // Sets of 1, 2 or 4 bytes fit a register and stay at two G; a 3-byte or 32-byte set needs a
    // third.
    if (setSize == 3 || setSize > 4) w = NeedAtLeastG(w, 3);
    return TempStore(n, w);
}

NeedWord TempRuntimeUnary(Node* n) {
    NeedWord w = NeedWithCall(TempWalk(n->op1));
    TypeRecord* t = n->type;
    // An untyped node over a statement takes over that statement's variable sets, so a reader of
    // this node finds the same uses and definitions.
    if ((!t || t->form == kFormUntyped) && n->op1 && !IsSymbolLeaf(n->op1) &&
        (gNodeInfo[n->op1->kind].flags & kKindStatement))
        StmtSetsOf(n) = StmtSetsOf(n->op1);
    return TempStore(n, w);
}

NeedWord TempCast(Node* n) {
    NeedWord w = TempWalk(n->op1);
    TypeRecord* to = TempType(n);
    TypeRecord* from = TempType(n->op1);
    std::uint8_t ft = to ? to->form : 0;
    std::uint8_t ff = from ? from->form : 0;
    if (ft == kFormInt64 || ff == kFormInt64) w = NeedJoin(w, kNeedEAX | kNeedEDX);
    // A missing type counts as form 0 and so passes this test. The branch covers casts with both
    // sides up to Int64; Int64 has already added EAX and EDX above.
    if (ft <= kFormInt64 && ff <= kFormInt64) {
        w = NeedAtLeastG(w, 1);
        if (to && to->size == 1) w = NeedAtLeastB(w, 1);
    } else if (ft > kFormReal || ff > kFormReal) {
        w = NeedWithCall(NeedAtLeastG(w, 1));
        // A source of negative size has its length in a variable, which must be recorded as used
        // because no operand of the cast names it.
        if (from && from->size < 0)
            if (Symbol* length = TempLengthVar(from)) TempUse(length);
    } else {
        w = NeedAtLeastF(w, 1);
        bool toReal48 = ft == kFormReal && to->real.subtype == kReal48;
        bool fromReal48 = ff == kFormReal && from->real.subtype == kReal48;
        // Integer to an ordinary real needs one F slot and no call; Real48 on either side, or real
        // to a non-real form, goes through a call.
        if (toReal48 || fromReal48 || (ff == kFormReal && ft != kFormReal))
            w = NeedWithCall(NeedAtLeastF(NeedAtLeastG(w, 1), 1));
    }
    if (to && MustDestroy(to) && !(n->nodeFlags & kExtraInPlace)) TempScopeFlag(kScopeFinalisationFrame);
    return TempStore(n, w);
}

NeedWord TempRangeCheck(Node* n) {
    NeedWord w = NeedAtLeastG(TempWalk(n->op1), 1);
    if (TempSize(n) == 1) w = NeedAtLeastB(w, 1);
    if (Symbol* bound = TempRangeBoundVar(n->type)) {
        // A bound held in a variable is walked like an operand. If reaching it takes a register,
        // the checked value needs another beside it.
        if (NeedGCount(TempWalk(SymNode(bound))) > 0) w = NeedAtLeastG(w, 2);
    }
    if (TempIsInt64(n) || TempIsInt64(n->op1)) w = NeedJoin(w, kNeedEAX | kNeedEDX);
    return TempStore(n, w);
}

NeedWord TempPassThrough(Node* n) { return TempStore(n, TempWalk(n->op1)); }
NeedWord TempBox(Node* n) { return TempStore(n, NeedAtLeastG(TempWalk(n->op1), 1)); }
NeedWord TempTwoOperandCast(Node* n) {
    NeedWord w = NeedJoin(TempWalk(n->op1), TempWalk(n->op2));
    return TempStore(n, NeedAtLeastG(NeedWithCall(w), 1));
}

}  // namespace

// Both ends of a range are included, so a single kind is passed twice. Kinds 114 to 119 are also
// tested by CompareKind in the statement handlers, and the two ranges must change together.
void InstallOperatorNeeds() {
    for (int k : {42, 44, 47, 48, 49}) TempSetHandlers(k, k, TempCommutative);
    TempSetHandlers(114, 119, TempCommutative);
    TempSetHandlers(43, 43, TempSubtract);
    TempSetHandlers(45, 46, TempDivMod);
    TempSetHandlers(50, 51, TempShift);
    TempSetHandlers(64, 68, TempUnary);
    TempSetHandlers(113, 113, TempUnary);
    TempSetHandlers(70, 71, TempInt64Binary);
    TempSetHandlers(75, 77, TempInt64Binary);
    TempSetHandlers(94, 99, TempInt64Binary);
    TempSetHandlers(72, 74, TempInt64Call);
    TempSetHandlers(78, 79, TempInt64Shift);
    TempSetHandlers(92, 93, TempInt64Unary);
    TempSetHandlers(100, 103, TempRealBinary);
    TempSetHandlers(104, 104, TempRealUnary);
    TempSetHandlers(111, 112, TempShortCircuit);
    TempSetHandlers(120, 125, TempRealCompare);
    TempSetHandlers(126, 141, TempRuntimeBinary);
    TempSetHandlers(143, 145, TempRuntimeBinary);
    TempSetHandlers(147, 160, TempRuntimeBinary);
    TempSetHandlers(163, 169, TempRuntimeBinary);
    TempSetHandlers(199, 200, TempRuntimeBinary);
    TempSetHandlers(142, 142, TempSetMember);
    for (int k : {146, 161, 162, 176}) TempSetHandlers(k, k, TempRuntimeUnary);
    TempSetHandlers(174, 174, TempCast);
    TempSetHandlers(188, 188, TempRangeCheck);
    TempSetHandlers(209, 209, TempPassThrough);
    TempSetHandlers(210, 211, TempBox);
    TempSetHandlers(218, 218, TempTwoOperandCast);
}
