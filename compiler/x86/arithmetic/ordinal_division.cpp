// Division and modulo and their assignment forms: shifts and masks with a sign correction for
// powers of two, DIV or IDIV with the dividend in EAX and its extension in EDX (AH for bytes)
// otherwise.

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "ordinal_operators.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "stack_operations.h"
#include "statement_start.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

// Emits division and modulo by one of two routes, chosen by the divisor. DivisorLog2 picks out
// constant powers of two, which GenDivModPow2 handles with shifts or masks in one register. Other
// divisors pass through GenDividendExtension, a DIV or IDIV, and TakeDivResult, with EAX and EDX
// claimed. Both handlers keep cg.freeRegs in step with the emitted code, so the claiming, loading
// and freeing must stay in this order.
constexpr int kDivCondNS = 9;

// The power-of-two divisor's exponent, or -1.
int DivisorLog2(Node* divisor) {
    if (!IsOrdConst(divisor)) return -1;
    std::int64_t c = ConstValue(SkipZeroFields(divisor));
    // Refusing zero here also guarantees the loop below a set bit to stop at. 1 gives 0 and 8
    // gives 3.
    if (c <= 0 || (c & (c - 1)) != 0) return -1;
    int g = 0;
    while (!(c & 1)) {
        c >>= 1;
        ++g;
    }
    return g;
}

// r div 2^g or r mod 2^g in place, r holding a value of the given size.
void GenDivModPow2(int r, int g, bool isDiv, bool isSigned, std::int32_t size) {
    int n = 8 * size;
    std::int32_t c = static_cast<std::int32_t>(std::int64_t{1} << g);
    if (isDiv && !isSigned) {
        ShrRegConst(r, g, size, false);
    } else if (isDiv && g == 1) {
        // SAR by 1 rounds down and leaves the lost bit in the carry, which ADC r,0 adds back to
        // negative results: -3 becomes -2 with carry 1, then -1; -4 becomes -2 with carry 0 and
        // stays.
        Label* done = NewLabel();
        ShrRegConst(r, 1, size, true);
        GenBcc(kDivCondNS, done);
        GenOpRegImm(2 << 3, r, 0, size);
        SetLabel(done);
    } else if (isDiv) {
        if (g == 0) return;
        Label* skip = NewLabel();
        // Negative dividends first get 2^g - 1 added so that the shift rounds toward zero: -7 div
        // 4 is -7 + 3 = -4, shifted to -1. The bare shift would give -2.
        GenOpRegRegSized(0x84, r, r, size);
        GenBcc(kDivCondNS, skip);
        AddRegConstSized(r, c - 1, size);
        SetLabel(skip);
        // An arithmetic shift even for g = n - 1: the most negative dividend gives -1 there.
        ShrRegConst(r, g, size, true);
    } else if (!isSigned) {
        GenOpRegImm(4 << 3, r, c - 1, size);
    } else {
        Label* done = NewLabel();
        // The mask keeps the sign bit, so the AND itself tells whether a correction is needed. For
        // -7 mod 4, 0xFFFFFFF9 becomes 0x80000001, and DEC, OR -4 and INC give -3. The DEC and INC
        // around the OR make an exact multiple such as -8 end at 0 instead of -4.
        std::uint32_t sign = std::uint32_t{1} << (n - 1);
        GenOpRegImm(4 << 3, r, static_cast<std::int32_t>(static_cast<std::uint32_t>(c - 1) | sign), size);
        GenBcc(kDivCondNS, done);
        GenByte(static_cast<std::uint8_t>(0x48 + HardwareReg(r)));
        GenOpRegImm(1 << 3, r, -c, size);
        GenByte(static_cast<std::uint8_t>(0x40 + HardwareReg(r)));
        SetLabel(done);
    }
}

// EAX (AL) extended into EDX (AH) for the division.
void GenDividendExtension(std::int32_t size, bool isSigned) {
    // A byte division takes its dividend from AX, so EDX is not written here.
    if (size == 1) {
        if (CgOptimizing())
            Gen3Bytes(0x0F, isSigned ? 0xBE : 0xB6, 0xC0);
        else if (isSigned)
            Gen2Bytes(0x66, 0x98);
        else
            Gen2Bytes(0xB4, 0x00);
        return;
    }
    if (isSigned) {
        if (size == 2) GenByte(0x66);
        GenByte(0x99);
    } else {
        Gen2Bytes(0x33, 0xD2);
    }
}

// After F6/F7: the quotient or the remainder register; EDX or EAX released.
int TakeDivResult(bool isDiv, std::int32_t size) {
    if (isDiv) {
        FreeLoc(kEDX);
        return kEAX;
    }
    // The byte remainder is in AH and is moved to AL, where a byte result is expected.
    if (size == 1) {
        Gen2Bytes(0x8A, 0xC4);
        FreeLoc(kEDX);
        return kEAX;
    }
    FreeLoc(kEAX);
    return kEDX;
}

}  // namespace

void GenDivModOrd(Node* node, std::uint32_t regs) {
    regs = regs ? regs : cg.allRegs;
    Node* x = node->op1;
    Node* y = node->op2;
    std::int32_t size = NodeSize(node);
    bool isDiv = node->kind == kNodeDiv;
    int g = DivisorLog2(y);
    if (g >= 0) {
        if (size == 1) regs = (regs & kByteRegs & cg.freeRegs) ? regs & kByteRegs : kByteRegs;
        int r = GenToReg(x, regs);
        SetLoc(node, r);
        GenDivModPow2(r, g, isDiv, IsSignedOrd(x), size);
        return;
    }
    GenLeftToReg(x, y, RegBit(kEAX));
    int yc = LocOf(y);
    int yr = -1;
    bool pushedEcx = false;
    // DIV takes no immediate, and EDX must be free for the extension. A divisor that fails either
    // test is loaded into another register below.
    if (yc != kLocImm && (cg.freeRegs & RegBit(kEDX))) {
        AllocReg(RegBit(kEDX));
        if (IsRegLoc(yc)) yr = yc;
    } else {
        // Freeing the divisor first releases EDX if the divisor was what held it. Its value is
        // still intact for LoadReg, since EDX is overwritten only by the later extension.
        FreeLoc(yc);
        if (!(cg.freeRegs & RegBit(kEDX))) CgInternal(kCgDivEdxTaken);
        AllocReg(RegBit(kEDX));
        std::uint32_t cand = (NodeSize(y) == 1 ? kByteRegs : cg.allRegs) & cg.freeRegs;
        if (cand) {
            yr = AllocReg(cand);
        } else {
            // With no register left, ECX is borrowed and its old value waits on the stack.
            PushReg(kECX);
            cg.freeRegs &= ~RegBit(kECX);
            yr = kECX;
            pushedEcx = true;
        }
        LoadReg(yr, y);
    }
    bool isSigned = IsSignedOrd(x) || IsSignedOrd(y);
    GenDividendExtension(size, isSigned);
    int digit = isSigned ? 7 << 3 : 6 << 3;
    if (yr >= 0)
        GenOpRegDigit(0xF6, digit, yr, NodeSize(y));
    else
        GenOpNode(0xF6, digit, y);
    if (!pushedEcx) FreeLoc(yr >= 0 ? yr : yc);
    SetLoc(node, TakeDivResult(isDiv, size));
    // The POP is emitted as a raw byte, so the stack count is corrected by hand, and ECX stays
    // marked busy for its earlier holder.
    if (pushedEcx) {
        GenByte(0x59);
        cg.freeRegs &= ~RegBit(kECX);
        cg.stackAdjust += 4;
    }
}

void GenAsgDivModOrd(Node* node, std::uint32_t) {
    BeginStatement(node);
    Node* d = node->op1;
    Node* y = node->op2;
    std::int32_t size = NodeSize(d);
    bool isDiv = node->kind == kNodeDivTo;
    bool isSigned = IsSignedOrd(d);
    int g = DivisorLog2(y);
    if (g >= 0) {
        GenNode(d, 0);
        int dc = LocOf(d);
        // The signed sequences need a register, so a destination in memory is loaded, changed and
        // stored back; the unsigned forms work on it directly.
        if (isSigned) {
            if (IsRegLoc(dc)) {
                GenDivModPow2(dc, g, isDiv, true, size);
            } else {
                int r = AllocReg(size == 1 ? kByteRegs : cg.allRegs);
                LoadReg(r, d);
                GenDivModPow2(r, g, isDiv, true, size);
                StoreReg(d, r);
                FreeLoc(r);
            }
        } else if (isDiv) {
            if (g > 0) ShrNodeConst(d, g, size, false);
        } else {
            GenOpNodeImm(4 << 3, d, static_cast<std::int32_t>((std::int64_t{1} << g) - 1));
        }
        FreeLoc(dc);
        return;
    }
    std::uint32_t avoid = RegBit(kEAX) | RegBit(kEDX);
    int r = GenRightToReadReg(d, y, (NodeSize(y) == 1 ? kByteRegs : cg.allRegs) & ~avoid);
    bool pushedAddr = false;
    // EAX or EDX still being busy here means that the destination must be readdressed through a
    // single register.
    if ((cg.freeRegs & avoid) != avoid) {
        // The destination's address into a register of its own; kept on the stack when that
        // register is EAX or EDX, which the division overwrites.
        std::uint32_t others = cg.allRegs & ~RegBit(r) & ~avoid;
        int a = LoadAddrToReg(d, (others & cg.freeRegs) ? others : (cg.allRegs & ~RegBit(r)));
        SetLoc(d, kLocInd + a);
        if (RegBit(a) & avoid) {
            PushReg(a);
            pushedAddr = true;
        }
    }
    AllocReg(RegBit(kEAX));
    // This load may go through an address held in EAX or EDX, so it must come before the extension
    // overwrites them.
    LoadReg(kEAX, d);
    if (!(cg.freeRegs & RegBit(kEDX))) CgInternal(kCgDivEdxTaken);
    AllocReg(RegBit(kEDX));
    GenDividendExtension(size, isSigned);
    GenOpRegDigit(0xF6, isSigned ? 7 << 3 : 6 << 3, r, NodeSize(y));
    FreeLoc(r);
    int res = TakeDivResult(isDiv, size);
    if (pushedAddr) {
        // The saved address must not return to the register that holds the result.
        int p = PopReg(cg.allRegs & ~RegBit(res));
        SetLoc(d, kLocInd + p);
    }
    StoreReg(d, res);
    FreeLoc(LocOf(d));
    FreeLoc(res);
}

}  // namespace x86
