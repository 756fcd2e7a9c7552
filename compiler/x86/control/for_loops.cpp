// The for loop over a control variable of 1, 2 or 4 bytes, tested at the bottom: with a hidden
// counter the iteration count is computed once and counted down to zero; with a constant end the
// control variable is compared with the value after the end, or, when its value is not needed,
// serves as the counter itself.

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
#include "ordinal_operators.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "stack_operations.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

struct OrdinalLoop {
    ForFields fields;
    std::int32_t size;  // of the control variable
    bool isSigned;
    std::uint32_t cls;  // the registers a value of the size can live in
};

std::int32_t ForTruncated(std::int64_t v, std::int32_t size) {
    if (size == 1) return static_cast<std::int8_t>(v);
    if (size == 2) return static_cast<std::int16_t>(v);
    return static_cast<std::int32_t>(v);
}

// The guard's jump when the loop must not run: code for "below" going up, "above" going down.
int ForSkipCode(const OrdinalLoop& l, bool upward) {
    if (upward) return l.isSigned ? kCcL : kCcB;
    return l.isSigned ? kCcG : kCcA;
}

// DEC or INC of a variable at its own width: the one-byte form for a 4-byte register, FE or FF
// with /1 or /0 otherwise.
void ForStepVariable(Node* leaf, int delta, std::int32_t size) {
    int c = LocOf(leaf);
    int digit = delta < 0 ? 1 << 3 : 0;
    if (IsRegLoc(c)) {
        if (size == 4)
            GenByte(static_cast<std::uint8_t>((delta < 0 ? 0x48 : 0x40) + HardwareReg(c)));
        else
            GenOpRegDigit(0xFE, digit, c, size);
        return;
    }
    GenOpNode(0xFE, digit, leaf);
}

bool ForIsScratch(int r) { return (cg.scratchRegs & RegBit(r)) != 0; }

// The guard and the count for a loop with a hidden counter.
void ForCountedEntry(const OrdinalLoop& l, Label* skip) {
    const ForFields& p = l.fields;
    if (IsConstantBound(p.end)) CgInternal(kCgForCounterBound);
    Node* controlLeaf = p.control ? SymNode(p.control) : nullptr;
    Node* counterLeaf = SymNode(p.counter);
    bool up = p.dir > 0;
    bool constStart = IsConstantBound(p.start);
    std::int64_t c = constStart ? ConstValue(p.start) : 0;
    int e = -1;
    int t = -1;
    bool countReady = false;
    if (constStart && c == 0) {
        e = GenToReadReg(p.end, l.cls);
        GenOpRegRegSized(0x84, e, e, l.size);
        GenBcc(ForSkipCode(l, up), skip);
    } else if (constStart && c == 1 && up) {
        e = GenToReadReg(p.end, l.cls);
        GenOpRegRegSized(0x84, e, e, l.size);
        GenBcc(l.isSigned ? kCcLE : kCcBE, skip);
        countReady = true;
    } else if (constStart) {
        e = GenToReg(p.end, l.cls);
        SubImmOrTest(e, ForTruncated(c, l.size), l.size);
        GenBcc(ForSkipCode(l, up), skip);
    } else {
        std::uint32_t offer = l.cls;
        if (controlLeaf && IsRegVarLeaf(controlLeaf)) {
            GenNode(controlLeaf, 0);
            int home = LocOf(controlLeaf);
            if (IsRegLoc(home) && (cg.freeRegs & RegBit(home) & l.cls)) offer = RegBit(home);
        }
        t = GenToReg(p.start, offer);
        if (!NeedFits(NeedOf(p.end), cg.freeRegs & ~RegBit(t))) {
            PushReg(t);
            FreeLoc(t);
            e = GenToReg(p.end, l.cls);
            t = PopReg(l.cls & ~RegBit(e));
        } else {
            e = GenToReg(p.end, l.cls);
        }
        GenOpRegRegSized(0x2A, e, t, l.size);
        GenBcc(ForSkipCode(l, up), skip);
    }
    if (!countReady) {
        if (!ForIsScratch(e)) {
            int copy = AllocReg(l.cls);
            MoveReg(copy, e);
            e = copy;
        }
        GenByte(static_cast<std::uint8_t>((up ? 0x40 : 0x48) + HardwareReg(e)));
    }
    GenNode(counterLeaf, 0);
    int counterLoc = LocOf(counterLeaf);
    if (t >= 0 && counterLoc == t) {
        // The counter's register holds the start: they change places.
        SwapRegs(e, t);
        std::swap(e, t);
    } else {
        StoreReg(counterLeaf, e);
    }
    if (p.used) {
        GenNode(controlLeaf, 0);
        if (t >= 0)
            StoreReg(controlLeaf, t);
        else
            StoreConst(controlLeaf, ForTruncated(c, l.size));
        FreeLoc(LocOf(controlLeaf));
    }
    FreeLoc(counterLoc);
    FreeLoc(e);
    if (t >= 0) FreeLoc(t);
}

// The entry of a loop whose end is a constant.
void ForConstantEndEntry(Node* node, const OrdinalLoop& l, Label* skip) {
    const ForFields& p = l.fields;
    if (!IsConstantBound(p.end)) CgInternal(kCgForConstantEnd);
    Node* controlLeaf = SymNode(p.control);
    std::int64_t end = ConstValue(p.end);
    if (p.once && p.used) {
        GenStatement(node->op1);
        return;
    }
    if (p.once) {
        std::int64_t count = end + p.dir - ConstValue(p.start);
        GenNode(controlLeaf, 0);
        StoreConst(controlLeaf, ForTruncated(count, l.size));
        FreeLoc(LocOf(controlLeaf));
        return;
    }
    std::uint32_t offer = l.cls;
    if (IsRegVarLeaf(controlLeaf)) {
        GenNode(controlLeaf, 0);
        int home = LocOf(controlLeaf);
        if (IsRegLoc(home) && (cg.freeRegs & RegBit(home) & l.cls)) offer = RegBit(home);
    }
    int t = GenToReg(p.start, offer);
    GenOpRegImm(7 << 3, t, ForTruncated(end, l.size), l.size);
    GenBcc(ForSkipCode(l, p.dir < 0), skip);
    GenNode(controlLeaf, 0);
    StoreReg(controlLeaf, t);
    FreeLoc(LocOf(controlLeaf));
    FreeLoc(t);
}

// DEC or INC of the counter, or the control variable stepped and compared with the value after the
// end; the jump back on inequality.
void ForLoopEnd(const OrdinalLoop& l, Label* body) {
    const ForFields& p = l.fields;
    if (p.counter || (p.once && !p.used)) {
        if (p.counter && IsConstantBound(p.end)) CgInternal(kCgForCounterBound);
        Node* leaf = SymNode(p.counter ? p.counter : p.control);
        GenNode(leaf, 0);
        ForStepVariable(leaf, -p.dir, NodeSize(leaf));
        FreeLoc(LocOf(leaf));
        GenBcc(kCcNE, body);
        return;
    }
    if (!IsConstantBound(p.end)) CgInternal(kCgForConstantEnd);
    Node* leaf = SymNode(p.control);
    GenNode(leaf, 0);
    if (!p.used) ForStepVariable(leaf, p.dir, l.size);
    std::int32_t limit = ForTruncated(ConstValue(p.end) + p.dir, l.size);
    int cc = kCcNE;
    if (limit != 0) {
        GenOpNodeImm(7 << 3, leaf, limit);
        FreeLoc(LocOf(leaf));
    } else {
        cc = GenTestCC(leaf, kCcNE);
    }
    GenBcc(cc, body);
}

}  // namespace

void GenFor(Node* node, std::uint32_t regs) {
    ForFields fields = ReadForFields(node);
    if (fields.wide) {
        GenForInt64(node, regs);
        return;
    }
    ValidateForFields(node, fields);
    if (TempMark() != 0) CgInternal(kCgTempsInUse);
    OrdinalLoop l{fields, 4, false, cg.allRegs};
    if (fields.control && fields.control->type) {
        const TypeRecord* t = fields.control->type;
        l.size = t->size;
        l.isSigned = t->ord.low < 0;
    }
    if (l.size == 1) l.cls = kByteRegs;

    GenForLoop(
        node, fields, [&](Label* exit) { ForCountedEntry(l, exit); },
        [&](Label* exit) { ForConstantEndEntry(node, l, exit); }, [&](Label* body) { ForLoopEnd(l, body); });
}

}  // namespace x86
