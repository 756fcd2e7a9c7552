// The for loop over an Int64 control variable: the ordinal loop's plan on register pairs and
// memory halves. A counter computed at run time is 64 bits wide; a count known at compile time
// keeps a 32-bit counter in the control variable's low half unless it needs more.

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "condition_codes.h"
#include "conditions.h"
#include "control_flow.h"
#include "for_loop_fields.h"
#include "frame_temporaries.h"
#include "instruction_forms.h"
#include "locations.h"
#include "loop_records.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

// Emits the entry and the bottom test of an Int64 for loop, as callbacks that GenForInt64 hands to
// GenForLoop. The loop runs against a hidden counter, counts passes in the control variable
// itself, or compares that variable with the value after a constant end. The entry code and
// QLoopEnd each choose among these from the same ForFields, so a condition or formula changed in
// one must change in the other. The bottom test is for equality or zero, not order, so a step past
// the type's last value may wrap.
struct QWordLoop {
    ForFields fields;
    bool isSigned;
};

std::int32_t QLoopLow(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
std::int32_t QLoopHigh(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v >> 32)); }
std::uint64_t QLoopValue(Node* n) { return static_cast<std::uint64_t>(ConstValue(SkipZeroFields(n))); }

int QLoopBelow(const QWordLoop& l) { return l.isSigned ? kCcL : kCcB; }
int QLoopAbove(const QWordLoop& l) { return l.isSigned ? kCcG : kCcA; }

// Jumps when the pair compared with the node (a constant, a pair or memory) meets cc.
void QLoopBranchPairNode(int cc, int pair, Node* other, Label* label) {
    if (IsConstNode(SkipZeroFields(other))) {
        std::uint64_t v = QLoopValue(other);
        BranchQWordRegImm(cc, pair, label, QLoopLow(v), QLoopHigh(v));
        return;
    }
    GenNode(other, cg.allRegs & ~locRegMask[static_cast<std::size_t>(pair)]);
    int c = LocOf(other);
    if (IsPairLoc(c))
        BranchQWordRegReg(cc, pair, c, label);
    else
        BranchQWordRegMem(cc, pair, other, label);
    FreeLoc(c);
}

// pair -= node with SUB on the low halves and SBB on the high halves.
void QLoopSubPairNode(int pair, Node* other) {
    int low = PairLow(pair), high = PairHigh(pair);
    if (IsConstNode(SkipZeroFields(other))) {
        std::uint64_t v = QLoopValue(other);
        // The low halves go first because SBB takes the borrow SUB leaves in the carry flag;
        // nothing that changes flags may come between them. The carry, sign and overflow flags
        // then order the whole 64-bit values, which QLoopCountedEntry branches on.
        GenOpRegImm(5 << 3, low, QLoopLow(v), 4);
        GenOpRegImm(3 << 3, high, QLoopHigh(v), 4);
        return;
    }
    GenNode(other, cg.allRegs & ~locRegMask[static_cast<std::size_t>(pair)]);
    int c = LocOf(other);
    if (IsPairLoc(c)) {
        GenOpRegReg(0x2B, low, PairLow(c));
        GenOpRegReg(0x1B, high, PairHigh(c));
    } else {
        GenByte(0x2B);
        GenModRMDisp(RegField(low), 0, other);
        GenByte(0x1B);
        GenModRMDisp(RegField(high), 4, other);
    }
    FreeLoc(c);
}

void QLoopAddDir(int pair, int dir) { AddPairConst(pair, dir, dir < 0 ? -1 : 0); }

// The low half of the variable: a 32-bit store, DEC or INC.
void QLoopStoreLowHalf(Node* leaf, std::int32_t value) {
    // The high half stays unwritten, which works because the narrow path in QLoopEnd steps and
    // tests the low half alone.
    int c = LocOf(leaf);
    if (IsPairLoc(c)) {
        GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(PairLow(c))), static_cast<std::uint32_t>(value));
        return;
    }
    GenByte(0xC7);
    GenModRMDisp(0, 0, leaf);
    GenLong(static_cast<std::uint32_t>(value));
}

void QLoopStepLowHalf(Node* leaf, int delta) {
    int c = LocOf(leaf);
    if (IsPairLoc(c)) {
        GenByte(static_cast<std::uint8_t>((delta < 0 ? 0x48 : 0x40) + HardwareReg(PairLow(c))));
        return;
    }
    GenByte(0xFF);
    GenModRMDisp(delta < 0 ? 1 << 3 : 0, 0, leaf);
}

// Whether a count known at compile time needs the whole 64-bit counter.
bool QLoopNeedsWideCount(std::uint64_t count, int dir) {
    // A downward count is negative and is negated first: 10 downto 1 gives 1 - 1 - 10 = -10,
    // magnitude 10. A count of exactly 2^32 still fits in 32 bits: it is stored as 0, the first
    // DEC wraps to 2^32 - 1, and zero comes back after 2^32 passes.
    std::uint64_t magnitude = dir > 0 ? count : std::uint64_t{0} - count;
    return magnitude > (std::uint64_t{1} << 32);
}

void QLoopCountedEntry(const QWordLoop& l, Label* skip) {
    const ForFields& p = l.fields;
    if (IsConstantBound(p.end)) CgInternal(kCgForCounterBound);
    Node* counterLeaf = SymNode(p.counter);
    bool up = p.dir > 0;
    // When the control variable's value is needed, the counter holds the value after the end, not
    // a count: 5 to 7 stores 8, and QLoopEnd repeats the body until the variable equals it.
    if (p.used) {
        Node* controlLeaf = SymNode(p.control);
        int s = GenToPair(p.start, cg.allRegs);
        GenNode(controlLeaf, 0);
        StoreReg(controlLeaf, s);
        FreeLoc(s);
        int e = GenToPair(p.end, cg.allRegs);
        GenNode(controlLeaf, 0);
        BranchQWordRegMem(up ? QLoopBelow(l) : QLoopAbove(l), e, controlLeaf, skip);
        QLoopAddDir(e, p.dir);
        GenNode(counterLeaf, 0);
        StoreReg(counterLeaf, e);
        FreeLoc(e);
        return;
    }
    int e = GenToPair(p.end, cg.allRegs);
    // A downward loop is empty when end is above start. That condition also needs the zero flag,
    // which after SUB and SBB covers the high half only, so it takes its own compare before the
    // subtraction.
    if (!up) QLoopBranchPairNode(QLoopAbove(l), e, p.start, skip);
    QLoopSubPairNode(e, p.start);
    if (up) GenBcc(QLoopBelow(l), skip);
    // The counter becomes end - start + dir: -1 to 1 gives 3 and is counted down, 3 downto -3
    // gives -7 and is counted up, both to zero.
    QLoopAddDir(e, p.dir);
    GenNode(counterLeaf, 0);
    StoreReg(counterLeaf, e);
    FreeLoc(e);
}

void QLoopConstantEndEntry(Node* node, const QWordLoop& l, Label* skip) {
    const ForFields& p = l.fields;
    if (!IsConstantBound(p.end)) CgInternal(kCgForConstantEnd);
    Node* controlLeaf = SymNode(p.control);
    std::uint64_t end = QLoopValue(p.end);
    if (p.once && !p.used) {
        std::uint64_t count = end + static_cast<std::uint64_t>(static_cast<std::int64_t>(p.dir)) - QLoopValue(p.start);
        GenNode(controlLeaf, 0);
        if (QLoopNeedsWideCount(count, p.dir))
            StoreInt64Const(controlLeaf, QLoopLow(count), QLoopHigh(count));
        else
            QLoopStoreLowHalf(controlLeaf, QLoopLow(count));
        return;
    }
    if (p.once) {
        GenStatement(node->op1);
        return;
    }
    int s = GenToPair(p.start, cg.allRegs);
    // The branch comes before the store, so a loop that does not run leaves the control variable
    // as it was.
    BranchQWordRegImm(p.dir > 0 ? QLoopAbove(l) : QLoopBelow(l), s, skip, QLoopLow(end), QLoopHigh(end));
    GenNode(controlLeaf, 0);
    StoreReg(controlLeaf, s);
    FreeLoc(s);
}

void QLoopEnd(const QWordLoop& l, Label* body) {
    const ForFields& p = l.fields;
    Node* controlLeaf = p.control ? SymNode(p.control) : nullptr;
    if (p.counter) {
        Node* counterLeaf = SymNode(p.counter);
        GenNode(counterLeaf, 0);
        if (p.used) {
            GenNode(controlLeaf, 0);
            int scratch = AllocReg(cg.allRegs);
            BranchQWordNodes(kCcNE, controlLeaf, counterLeaf, body, scratch);
            FreeLoc(scratch);
            return;
        }
        // Stepping against dir moves the count towards zero. Both halves are then tested together,
        // since the zero flag of a two-part step reflects only the high half.
        AddInt64Const(counterLeaf, -p.dir, -p.dir < 0 ? -1 : 0);
        BranchQWordNonZero(kCcNE, counterLeaf, body);
        return;
    }
    std::uint64_t end = QLoopValue(p.end);
    GenNode(controlLeaf, 0);
    if (p.once && !p.used) {
        // This must stay the formula of QLoopConstantEndEntry: a different width here would step a
        // high half that was not set.
        std::uint64_t count = end + static_cast<std::uint64_t>(static_cast<std::int64_t>(p.dir)) - QLoopValue(p.start);
        if (QLoopNeedsWideCount(count, p.dir)) {
            AddInt64Const(controlLeaf, -p.dir, -p.dir < 0 ? -1 : 0);
            BranchQWordNonZero(kCcNE, controlLeaf, body);
        } else {
            QLoopStepLowHalf(controlLeaf, -p.dir);
            GenBcc(kCcNE, body);
        }
        return;
    }
    // Only an unused variable is stepped here; a used one must already hold its next value when
    // this code runs.
    if (!p.used) AddInt64Const(controlLeaf, p.dir, p.dir < 0 ? -1 : 0);
    // A constant end of 1 going down gives limit 0 and the plain zero test; 4294967296 going up
    // gives 4294967297, the halves 1 and 1.
    std::uint64_t limit = end + static_cast<std::uint64_t>(static_cast<std::int64_t>(p.dir));
    if (limit == 0)
        BranchQWordNonZero(kCcNE, controlLeaf, body);
    else
        BranchQWordImm(kCcNE, controlLeaf, body, QLoopLow(limit), QLoopHigh(limit));
}

}  // namespace

void GenForInt64(Node* node, std::uint32_t) {
    ForFields fields = ReadForFields(node);
    ValidateForFields(node, fields);
    if (!fields.control) CgInternal(kCgForNoControl);
    if (TempMark() != 0) CgInternal(kCgTempsInUse);
    // Signedness comes from the type's lower bound, and a control variable without a type counts
    // as unsigned. The callbacks hold l by reference, so it has to outlive the GenForLoop call.
    QWordLoop l{fields, fields.control->type && fields.control->type->ord.low < 0};

    GenForLoop(
        node, fields, [&](Label* exit) { QLoopCountedEntry(l, exit); },
        [&](Label* exit) { QLoopConstantEndEntry(node, l, exit); }, [&](Label* body) { QLoopEnd(l, body); });
}

}  // namespace x86
