// Multiplication and its assignment form: LEA, shift, add and subtract sequences for constant
// factors, IMUL in its three forms, and the unsigned MUL in EAX that the overflow check of
// unsigned operands needs.

#include <utility>
#include <vector>

#include "code_emitters.h"
#include "codegen_state.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "ordinal_operators.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "statement_start.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

// Emits multiplication, trying the cheapest form first. GenMulOrd and GenAsgMulOrd place the
// operands; constant factors go to MulConstTo, which asks MulConstSeq for a short shift, add and
// LEA sequence and falls back to IMUL when it returns false. Unsigned operands with an overflow
// check take a separate path through MUL in EAX and EDX. The check reads the flags of the
// multiplication, so only instructions that keep flags may come between the two.
bool IsPowerOf2(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }
// Holds for 2, 3, 5, 9, 17 and so on; n > 1 keeps n - 1 from being zero or wrapping.
bool IsPowerOf2Plus1(std::uint64_t n) { return n > 1 && IsPowerOf2(n - 1); }
// The 64-bit argument matters for 0xFFFFFFFF, where n + 1 is 2^32 and not a wrapped 0.
bool IsPowerOf2Minus1(std::uint64_t n) { return IsPowerOf2(n + 1); }

// n must not be zero, or the loop finds no set bit to stop at.
int MulTrailingZeros(std::uint64_t n) {
    int k = 0;
    while (!(n & 1)) {
        n >>= 1;
        ++k;
    }
    return k;
}

enum class MulStepKind { Add, Sub, Shift };
// One step of a constant multiplication. Add and Sub apply the original operand to the running
// value and leave shift at 0.
struct MulStep {
    MulStepKind kind;
    int shift;
};

// The operand's value as a read-only register; a memory operand is loaded into dst.
int MulSourceReg(Node* operand, int dst) {
    int c = LocOf(operand);
    if (IsRegLoc(c)) return c;
    LoadReg(dst, operand);
    return dst;
}

// IMUL dst, r/m, imm in the operand's size.
void GenImulImm(int dst, Node* operand, std::int32_t v, std::int32_t size) {
    if (size == 2) GenByte(0x66);
    // 6B carries one sign-extended immediate byte and 69 a full one, so a factor of 100 takes the
    // short form and 300 the long one. The immediate has to follow the ModRM bytes.
    GenByte(FitsByte(v) ? 0x6B : 0x69);
    GenModRM(RegField(dst), operand);
    if (FitsByte(v))
        GenByte(static_cast<std::uint8_t>(v));
    else
        GenImm(v, size == 2 ? 2 : 4);
}

// Such products need MUL, whose carry flag reports a nonzero upper half; the flags of IMUL
// describe signed overflow only.
bool IsUnsignedCheckedMul(Node* node) {
    return (node->nodeFlags & kNodeOverflowCheck) && !IsSignedOrd(node->op1) && !IsSignedOrd(node->op2);
}

}  // namespace

bool MulConstSeq(Node* node, Node* operand, std::uint32_t value, int dst) {
    // This comes before the overflow-flag test because XOR clears both carry and overflow, so a
    // check emitted afterwards finds nothing to report.
    if (value == 0) {
        GenOpRegReg(0x33, dst, dst);
        return true;
    }
    // LEA sets no flags, and the flags of a final shift or add would describe that step alone, not
    // the whole product.
    if (node->nodeFlags & kNodeOverflowCheck) return false;
    std::uint64_t n = value;
    std::vector<int> factors;
    // Factors of 9, 5 and 3 are split off because one LEA handles each: 45 gives 9 and 5 and
    // leaves 1. The loop stops early at a value above 9 next to a power of two, so 33 stays whole
    // as 32 + 1.
    while (n <= 9 || !(IsPowerOf2Plus1(n) || IsPowerOf2Minus1(n))) {
        int f = n % 9 == 0 ? 9 : (n % 5 == 0 ? 5 : (n % 3 == 0 ? 3 : 0));
        if (f == 0) break;
        factors.push_back(f);
        n /= static_cast<std::uint64_t>(f);
    }
    // If the remaining value is not near a power of two, the split did not help and the whole
    // value is decomposed instead. 66 gives 3 and 22, so it goes back to 66.
    if (!IsPowerOf2(n) && !IsPowerOf2Plus1(n) && !IsPowerOf2Minus1(n)) {
        factors.clear();
        n = value;
    }
    bool pow2 = IsPowerOf2(n);
    std::vector<MulStep> steps;
    // Takes the value apart from its low end down to 0, so the steps are recorded in reverse order
    // of execution. 7 gives Sub (to 8), Shift 3 (to 1) and Add (to 0), which replays as 8x - x.
    for (std::uint64_t m = n; m != 0;) {
        if (!(m & 1)) {
            int k = MulTrailingZeros(m);
            steps.push_back({MulStepKind::Shift, k});
            m >>= k;
        }
        if (m % 8 == 7 || m % 32 == 27) {
            steps.push_back({MulStepKind::Sub, 0});
            m += 1;
        } else {
            steps.push_back({MulStepKind::Add, 0});
            m -= 1;
        }
    }
    // The count includes the starting Add, which costs no instruction. 45 has two factors and one
    // step and passes; 66 needs Shift 1, Add, Shift 5, Add and is left to IMUL.
    if (factors.size() + steps.size() >= 4) return false;
    // The processor masks shift counts to five bits, so a shift by 32 would do nothing. The factor
    // 0xFFFFFFFF is turned away here, as 2^32 - 1.
    for (const MulStep& s : steps)
        if (s.kind == MulStepKind::Shift && s.shift >= 32) return false;
    int opLoc = LocOf(operand);
    int t = -1;
    bool ownT = false;
    std::uint32_t spare = 0;
    // Add and Sub steps read the original operand again after dst has changed, so it needs a copy
    // if it is in memory or already in dst. The exits up to this point come before any code is
    // emitted, so the caller can still use IMUL.
    if (!pow2 && (!IsRegLoc(opLoc) || opLoc == dst)) {
        spare = cg.allRegs & cg.freeRegs & cg.scratchRegs & ~RegBit(dst);
        if (!spare) return false;
    }
    int cur = MulSourceReg(operand, dst);
    if (spare) {
        t = AllocReg(spare);
        ownT = true;
        MoveReg(t, cur);
    } else {
        t = cur;
    }
    // steps.back() is the add of 1 that starts from the operand itself.
    for (int i = static_cast<int>(steps.size()) - 2; i >= 0; --i) {
        const MulStep& s = steps[static_cast<std::size_t>(i)];
        if (s.kind == MulStepKind::Shift && s.shift <= 3 && i > 0 &&
            steps[static_cast<std::size_t>(i - 1)].kind == MulStepKind::Add) {
            GenLea(dst, t, cur, s.shift, 0);
            cur = dst;
            --i;
            continue;
        }
        if (cur != dst) MoveReg(dst, cur);
        cur = dst;
        if (s.kind == MulStepKind::Add)
            GenOpRegReg(0x03, dst, t);
        else if (s.kind == MulStepKind::Sub)
            GenOpRegReg(0x2B, dst, t);
        else
            ShlRegConst(dst, s.shift);
    }
    // LEA dst,[cur + cur*2^s] multiplies by 9, 5 or 3 for s of 3, 2 or 1. For 10, the steps first
    // double the value and one LEA then multiplies it by 5.
    for (auto f = factors.rbegin(); f != factors.rend(); ++f) {
        GenLea(dst, cur, cur, *f == 9 ? 3 : (*f == 5 ? 2 : 1), 0);
        cur = dst;
    }
    if (cur != dst) MoveReg(dst, cur);
    if (ownT) FreeLoc(t);
    return true;
}

void MulConstTo(Node* node, Node* operand, Node* constNode, int dst) {
    std::int32_t v = static_cast<std::int32_t>(ConstValue(SkipZeroFields(constNode)));
    if (MulConstSeq(node, operand, static_cast<std::uint32_t>(v), dst)) return;
    std::int32_t size = NodeSize(operand);
    // IMUL with an immediate has no byte form. The 32-bit form serves because the low byte of a
    // product depends only on the low bytes of its operands.
    if (size == 1) {
        LoadReg(dst, operand);
        Gen3Bytes(0x6B, static_cast<std::uint8_t>(0xC0 + RegField(dst) + HardwareReg(dst)),
                  static_cast<std::uint8_t>(v));
        return;
    }
    GenImulImm(dst, operand, v, size);
}

void MulRegConst(int dst, int src, std::int32_t c) {
    // The c > 0 test sends zero and negative factors to IMUL. 8 becomes a shift by 3, and 12 takes
    // the one-byte immediate.
    if (c > 0 && IsPowerOf2(static_cast<std::uint32_t>(c))) {
        if (dst != src) MoveReg(dst, src);
        ShlRegConst(dst, MulTrailingZeros(static_cast<std::uint32_t>(c)));
        return;
    }
    Gen2Bytes(FitsByte(c) ? 0x6B : 0x69, static_cast<std::uint8_t>(0xC0 + RegField(dst) + HardwareReg(src)));
    if (FitsByte(c))
        GenByte(static_cast<std::uint8_t>(c));
    else
        GenLong(static_cast<std::uint32_t>(c));
}

void GenMulOrd(Node* node, std::uint32_t regs) {
    regs = regs ? regs : cg.allRegs;
    std::int32_t size = NodeSize(node);
    if (size == 1) regs = (regs & kByteRegs & cg.freeRegs) ? regs & kByteRegs : kByteRegs;
    Node* q = node->op1;
    Node* r = node->op2;
    // A constant is moved to the right, where the immediate forms expect it. Otherwise the operand
    // with the greater register need is evaluated first.
    if (IsOrdConst(q) && !IsOrdConst(r))
        std::swap(q, r);
    else if (!IsOrdConst(r) && TrsCompare(NeedOf(r), NeedOf(q)) > 0)
        std::swap(q, r);
    bool check = node->nodeFlags & kNodeOverflowCheck;
    if (!IsUnsignedCheckedMul(node)) {
        if (IsOrdConst(r)) {
            GenNode(q, regs);
            // The three-operand IMUL takes its source from a register or memory, so an immediate
            // left operand is loaded first.
            if (LocOf(q) == kLocImm) {
                if (IsSymbolLeaf(q)) CgInternal(kCgMulConstPair);
                int t = AllocReg(regs);
                LoadReg(t, q);
                SetLoc(q, t);
            }
            // Releasing the operand before choosing dst lets the product reuse its register, a
            // case MulConstSeq allows for.
            FreeLoc(LocOf(q));
            int dst = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
            SetLoc(node, dst);
            MulConstTo(node, q, r, dst);
        } else {
            int dst = GenLeftToReg(q, r, regs);
            SetLoc(node, dst);
            int c = LocOf(r);
            FreeLoc(c);
            // An immediate that is not an ordinal constant in the tree is written at full width,
            // without trying the one-byte form.
            if (c == kLocImm) {
                if (size == 2) GenByte(0x66);
                GenByte(0x69);
                GenByte(static_cast<std::uint8_t>(0xC0 + RegField(dst) + HardwareReg(dst)));
                GenNodeImm(r);
            } else if (dst == kEAX && (cg.freeRegs & RegBit(kEDX))) {
                // The one-operand IMUL also writes the upper half to EDX, which is never allocated
                // here and so has to be recorded as used.
                cg.usedRegs |= RegBit(kEDX);
                GenOpNode(0xF6, 5 << 3, r);
            } else {
                // The two-operand IMUL has no byte form and would read beyond a byte in memory, so
                // the byte is loaded into a register first.
                if (NodeSize(r) == 1 && !IsRegLoc(c)) {
                    int t = AllocReg(cg.allRegs & ~RegBit(dst));
                    LoadReg(t, r);
                    FreeLoc(t);
                    c = t;
                }
                if (size == 2) GenByte(0x66);
                GenByte(0x0F);
                if (IsRegLoc(c)) {
                    Gen2Bytes(0xAF, static_cast<std::uint8_t>(0xC0 + RegField(dst) + HardwareReg(c)));
                } else {
                    GenByte(0xAF);
                    GenModRM(RegField(dst), r);
                }
            }
        }
    } else {
        int eax;
        // A register variable outside EAX and EDX can be the MUL operand where it stands, so the
        // other operand goes to EAX.
        if (IsRegVarLeaf(q) && IsRegLoc(LocOf(q)) && LocOf(q) != kEAX && LocOf(q) != kEDX) {
            eax = GenToReadReg(r, RegBit(kEAX));
            GenNode(q, 0);
            if (size > 1 && !(cg.freeRegs & RegBit(kEDX))) CgInternal(kCgMulEdxTaken);
            cg.usedRegs |= RegBit(kEDX);
            GenOpRegDigit(0xF6, 4 << 3, LocOf(q), size);
            FreeLoc(LocOf(q));
        } else {
            eax = GenLeftToReg(q, r, RegBit(kEAX));
            int c = LocOf(r);
            FreeLoc(c);
            if (size > 1 && !(cg.freeRegs & RegBit(kEDX))) CgInternal(kCgMulEdxTaken);
            // MUL takes no immediate, so the constant is loaded into EDX, which MUL reads before
            // overwriting it with the upper half.
            if (c == kLocImm) {
                int edx = AllocReg(RegBit(kEDX));
                LoadReg(edx, r);
                GenOpRegDigit(0xF6, 4 << 3, edx, size);
                FreeLoc(edx);
            } else {
                cg.usedRegs |= RegBit(kEDX);
                GenOpNode(0xF6, 4 << 3, r);
            }
        }
        if (eax != kEAX) CgInternal(kCgMulNotEax);
        int res = kEAX;
        // The product leaves EAX when the caller's set or the scratch set excludes that register.
        if (!(regs & cg.scratchRegs & RegBit(kEAX))) res = MoveToNewReg(kEAX, regs);
        SetLoc(node, res);
    }
    if (check) GenOverflowCheck(node->type);
}

void GenAsgMulOrd(Node* node, std::uint32_t regs) {
    BeginStatement(node);
    Node* d = node->op1;
    Node* s = node->op2;
    std::int32_t size = NodeSize(d);
    regs = regs ? regs : cg.allRegs;
    if (size == 1) regs = (regs & kByteRegs & cg.freeRegs) ? regs & kByteRegs : kByteRegs;
    bool check = node->nodeFlags & kNodeOverflowCheck;
    int product;
    if (IsUnsignedCheckedMul(node)) {
        if (IsRegVarLeaf(d)) {
            GenToReadReg(s, RegBit(kEAX));
            GenNode(d, 0);
            if (size > 1 && !(cg.freeRegs & RegBit(kEDX))) CgInternal(kCgMulEdxTaken);
            GenOpRegDigit(0xF6, 4 << 3, LocOf(d), size);
        } else {
            int a = GenRightToRegAvoid(d, s, RegBit(kEAX));
            if (a != kEAX) CgInternal(kCgMulNotEax);
            if (size > 1) {
                // EDX may hold part of the destination's address, which MUL needs to read and
                // would then destroy.
                if (!(cg.freeRegs & RegBit(kEDX))) MoveOutOf(RegBit(kEDX), d);
                if (!(cg.freeRegs & RegBit(kEDX))) CgInternal(kCgMulEdxTaken);
            }
            GenOpNode(0xF6, 4 << 3, d);
        }
        cg.usedRegs |= RegBit(kEDX);
        product = MoveToNewReg(kEAX, regs);
    } else if (IsOrdConst(s)) {
        GenNode(d, 0);
        // A register variable is multiplied in place, and its register is marked busy so that
        // nothing is allocated over it.
        if (IsRegVarLeaf(d) && IsRegLoc(LocOf(d))) {
            product = LocOf(d);
            cg.freeRegs &= ~RegBit(product);
        } else {
            product = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
        }
        MulConstTo(node, d, s, product);
    } else if (IsRegVarLeaf(d)) {
        GenNode(d, 0);
        product = LocOf(d);
        cg.freeRegs &= ~RegBit(product);
        GenNode(s, cg.allRegs);
        if (size == 2) GenByte(0x66);
        GenByte(0x0F);
        GenByte(0xAF);
        GenModRM(RegField(product), s);
        FreeLoc(LocOf(s));
    } else {
        product = GenRightToReadReg(d, s, regs);
        // The right operand may sit in a register that is not scratch, which the multiplication
        // must not overwrite.
        if (!(RegBit(product) & cg.scratchRegs)) product = MoveToNewReg(product, regs);
        if (size == 2) GenByte(0x66);
        GenByte(0x0F);
        GenByte(0xAF);
        GenModRM(RegField(product), d);
    }
    // The product is stored before the check, so the variable already holds the wrapped value when
    // an overflow is reported.
    StoreReg(d, product);
    if (check) GenOverflowCheck(NodeTypeOf(d));
    SetLoc(node, product);
    FreeLoc(LocOf(d));
    FreeLoc(product);
}

}  // namespace x86
