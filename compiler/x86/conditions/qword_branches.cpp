// A 64-bit value compared with a constant or another 64-bit value, and a jump when the condition
// holds: the high halves decide unless they are equal, then the low halves compared unsigned.

#include <functional>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "instruction_forms.h"
#include "locations.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

// Emits the jump for a 64-bit comparison on a 32-bit machine. The Branch functions look at where
// the operands are and build a small callback that compares one half, 0 for the low and 4 for the
// high. That number is also the byte offset of the half in memory. BranchOnHalves calls it and
// places the jumps; comparisons with a constant pass through BranchAgainstConst first, which looks
// for shorter code. The value's type is checked with RequireQWordNode wherever a node is given.
struct HalfCodes {
    int high;
    int low;
};

// The high half gets the strict form of the condition, since equal high halves decide nothing yet,
// and the low half is always unsigned: kCcLE becomes kCcL on the high half and kCcBE on the low.
// kCcNE never comes here from BranchOnHalves.
HalfCodes QWordHalfCodes(int cc) {
    switch (cc) {
        case kCcB: return {kCcB, kCcB};
        case kCcAE: return {kCcA, kCcAE};
        case kCcBE: return {kCcB, kCcBE};
        case kCcA: return {kCcA, kCcA};
        case kCcL: return {kCcL, kCcB};
        case kCcGE: return {kCcG, kCcAE};
        case kCcLE: return {kCcL, kCcBE};
        case kCcG: return {kCcG, kCcA};
        default: CgInternal(kCgQWordCode);
    }
}

void RequireQWordNode(Node* node) {
    const TypeRecord* t = NodeTypeOf(node);
    if (!t || t->form != kFormInt64) CgInternal(kCgQWordNode);
}

using HalfCompare = std::function<void(int half)>;

// The general sequence; compare(half) sets the flags of that half of the first operand against the
// second's.
void BranchOnHalves(int cc, const HalfCompare& compare, Label* label) {
    // A difference in either half settles inequality, so no exit label is needed.
    if (cc == kCcNE) {
        compare(0);
        GenBcc(kCcNE, label);
        compare(4);
        GenBcc(kCcNE, label);
        return;
    }
    HalfCodes codes = QWordHalfCodes(cc);
    Label* out = NewLabel();
    compare(4);
    GenBcc(codes.high, label);
    // Both jumps use the flags of one compare, so nothing may be emitted between them that alters
    // flags. For 0x100000000 <= 0xFFFFFFFF the high halves are 1 and 0: kCcL fails, the mirrored
    // code leaves, and the low halves are never consulted.
    GenBcc(swappedCC[static_cast<std::size_t>(codes.high)], out);
    compare(0);
    GenBcc(codes.low, label);
    SetLabel(out);
}

// The comparisons with a constant that never or always hold; true when one was settled.
bool SettledAgainst(int cc, std::int32_t low, std::int32_t high, Label* label) {
    // Low goes through uint32_t so that it is not sign-extended: low -1 with high 0 must give
    // 0x00000000FFFFFFFF.
    std::uint64_t v =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | static_cast<std::uint32_t>(low);
    constexpr std::uint64_t kOnes = ~std::uint64_t{0};
    constexpr std::uint64_t kMin = std::uint64_t{1} << 63;
    constexpr std::uint64_t kMax = kMin - 1;
    bool never =
        (cc == kCcB && v == 0) || (cc == kCcA && v == kOnes) || (cc == kCcL && v == kMin) || (cc == kCcG && v == kMax);
    bool always = (cc == kCcAE && v == 0) || (cc == kCcBE && v == kOnes) || (cc == kCcGE && v == kMin) ||
                  (cc == kCcLE && v == kMax);
    // A condition that never holds emits nothing and still answers true, so the caller stops and
    // control falls through.
    if (always) GenBra(label);
    return never || always;
}

// Against zero: the shapes that need the high half alone or the low half once.
bool BranchedAgainstZero(int cc, const HalfCompare& test, Label* label) {
    switch (cc) {
        case kCcA:
            // Comparing with zero leaves the carry clear, so kCcA here means nonzero.
            test(4);
            GenBcc(kCcA, label);
            test(0);
            GenBcc(kCcA, label);
            return true;
        case kCcL:
        case kCcGE:
            // The sign bit alone decides, so the low half is not read.
            test(4);
            GenBcc(cc, label);
            return true;
        case kCcLE:
        case kCcG: {
            Label* out = NewLabel();
            test(4);
            GenBcc(cc == kCcLE ? kCcL : kCcG, label);
            // The sign was tested just above, so a nonzero high half here has the sign that fails
            // the condition; only a zero high half goes on to the low one.
            GenBcc(kCcNE, out);
            test(0);
            GenBcc(cc == kCcLE ? kCcE : kCcNE, label);
            SetLabel(out);
            return true;
        }
        default: return false;
    }
}

void BranchAgainstConst(int cc, const HalfCompare& compare, Label* label, std::int32_t low, std::int32_t high) {
    // This goes first: unsigned below and above-or-equal against 0 are settled here, so
    // BranchedAgainstZero has no case for them.
    if (SettledAgainst(cc, low, high, label)) return;
    if (low == 0 && high == 0 && BranchedAgainstZero(cc, compare, label)) return;
    BranchOnHalves(cc, compare, label);
}

}  // namespace

void CmpQWordHalfImm(int opField, Node* node, int half, std::int32_t imm) {
    RequireQWordNode(node);
    int c = LocOf(node);
    if (IsPairLoc(c)) {
        GenOpRegImm(opField, half ? PairHigh(c) : PairLow(c), imm, 4);
        return;
    }
    // Opcode 0x83 takes one sign-extended byte, 0x81 four; the immediate must follow the address
    // bytes.
    GenByte(FitsByte(imm) ? 0x83 : 0x81);
    GenModRMDisp(opField, half, node);
    if (FitsByte(imm))
        GenByte(static_cast<std::uint8_t>(imm));
    else
        GenLong(static_cast<std::uint32_t>(imm));
}

void BranchQWordRegImm(int cc, int pair, Label* label, std::int32_t low, std::int32_t high) {
    auto compare = [&](int half) {
        int r = half ? PairHigh(pair) : PairLow(pair);
        std::int32_t imm = half ? high : low;
        // TEST of a register with itself sets the flags the jumps read just as CMP with 0 does,
        // without an immediate.
        if (imm == 0)
            GenOpRegReg(0x85, r, r);
        else
            GenOpRegImm(7 << 3, r, imm, 4);
    };
    BranchAgainstConst(cc, compare, label, low, high);
}

void BranchQWordImm(int cc, Node* node, Label* label, std::int32_t low, std::int32_t high) {
    RequireQWordNode(node);
    int c = LocOf(node);
    if (IsPairLoc(c)) {
        BranchQWordRegImm(cc, c, label, low, high);
        return;
    }
    auto compare = [&](int half) { CmpQWordHalfImm(7 << 3, node, half, half ? high : low); };
    BranchAgainstConst(cc, compare, label, low, high);
}

void BranchQWordNonZero(int cc, Node* node, Label* label) {
    RequireQWordNode(node);
    // With no register free to combine the halves in, they are tested one after the other.
    if (!(cg.freeRegs & cg.allRegs)) {
        BranchQWordImm(cc, node, label, 0, 0);
        return;
    }
    int c = LocOf(node);
    int r = AllocReg(cg.allRegs);
    if (IsPairLoc(c)) {
        GenOpRegReg(0x8B, r, PairLow(c));
        GenOpRegReg(0x0B, r, PairHigh(c));
    } else {
        GenByte(0x8B);
        GenModRMDisp(RegField(r), 0, node);
        GenByte(0x0B);
        GenModRMDisp(RegField(r), 4, node);
    }
    // The OR has left the zero flag set only if both halves are zero; the jump needs just the
    // flags, so the register can go back first.
    FreeLoc(r);
    GenBcc(cc, label);
}

void BranchQWordRegReg(int cc, int pairA, int pairB, Label* label) {
    auto compare = [&](int half) {
        GenOpRegReg(0x3B, half ? PairHigh(pairA) : PairLow(pairA), half ? PairHigh(pairB) : PairLow(pairB));
    };
    BranchOnHalves(cc, compare, label);
}

void BranchQWordRegMem(int cc, int pair, Node* node, Label* label) {
    RequireQWordNode(node);
    auto compare = [&](int half) {
        GenByte(0x3B);
        GenModRMDisp(RegField(half ? PairHigh(pair) : PairLow(pair)), half, node);
    };
    BranchOnHalves(cc, compare, label);
}

void BranchQWordMemReg(int cc, Node* node, int pair, Label* label) {
    RequireQWordNode(node);
    auto compare = [&](int half) {
        // Opcode 0x39 has memory as its first operand, where 0x3B has the register, so cc need not
        // be mirrored.
        GenByte(0x39);
        GenModRMDisp(RegField(half ? PairHigh(pair) : PairLow(pair)), half, node);
    };
    BranchOnHalves(cc, compare, label);
}

void BranchQWordNodes(int cc, Node* a, Node* b, Label* label, int scratchReg) {
    RequireQWordNode(a);
    RequireQWordNode(b);
    int ca = LocOf(a), cb = LocOf(b);
    if (IsPairLoc(ca) && IsPairLoc(cb)) {
        BranchQWordRegReg(cc, ca, cb, label);
    } else if (IsPairLoc(ca)) {
        BranchQWordRegMem(cc, ca, b, label);
    } else if (IsPairLoc(cb)) {
        BranchQWordMemReg(cc, a, cb, label);
    } else {
        auto compare = [&](int half) {
            // The scratch register is neither allocated nor saved here, so the caller must pass
            // one that is free and that neither operand's address uses: it is overwritten before b
            // is addressed, and a is addressed again for the other half.
            GenByte(0x8B);
            GenModRMDisp(RegField(scratchReg), half, a);
            GenByte(0x3B);
            GenModRMDisp(RegField(scratchReg), half, b);
        };
        BranchOnHalves(cc, compare, label);
    }
}

}  // namespace x86
