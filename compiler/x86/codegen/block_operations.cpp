// Block operations.

#include "block_operations.h"

#include "code_emitters.h"
#include "codegen_state.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "open_parameters.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "stack_operations.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

bool IsFree(int r) { return (cg.freeRegs & RegBit(r)) != 0; }

// Saving pushes and pops: the register keeps its content and stays taken.
void SavePush(int r) {
    GenByte(static_cast<std::uint8_t>(0x50 + HardwareReg(r)));
    cg.stackAdjust -= 4;
}
void SavePop(int r) {
    GenByte(static_cast<std::uint8_t>(0x58 + HardwareReg(r)));
    cg.stackAdjust += 4;
}

void MoveOrExchange(int dst, int src) {
    if (dst == kEAX || src == kEAX)
        SwapRegs(dst, src);
    else
        MoveReg(dst, src);
}

}  // namespace

void BlockMove(std::int32_t n, int dst, int src) {
    bool saveEsi = !IsFree(kESI), saveEdi = !IsFree(kEDI);
    if (saveEsi) SavePush(kESI);
    if (saveEdi) SavePush(kEDI);
    MoveReg(kESI, src);
    MoveReg(kEDI, dst);
    if (n > 20) {
        bool saveEcx = !IsFree(kECX);
        if (saveEcx) SavePush(kECX);
        GenByteLong(0xB9, static_cast<std::uint32_t>(n / 4));
        Gen2Bytes(0xF3, 0xA5);
        if (saveEcx) SavePop(kECX);
    } else {
        for (std::int32_t i = 0; i < n / 4; ++i) GenByte(0xA5);
    }
    if (n & 2) Gen2Bytes(0x66, 0xA5);
    if (n & 1) GenByte(0xA4);
    if (saveEdi) SavePop(kEDI);
    if (saveEsi) SavePop(kESI);
    cg.usedRegs |= RegBit(kESI) | RegBit(kEDI);
}

int ClaimReg(int* save, std::uint32_t candidates, std::uint32_t want) {
    std::uint32_t freeWanted = want & cg.freeRegs & 0xFF;
    if (freeWanted) {
        int r = LowestReg(freeWanted);
        *save = kClaimNone;
        cg.usedRegs |= RegBit(r);
        return r;
    }
    int r = LowestReg(want);
    std::uint32_t spare = candidates & cg.freeRegs & ~RegBit(r) & 0xFF;
    if (spare) {
        int s = LowestReg(spare);
        MoveOrExchange(s, r);
        *save = s;
        cg.usedRegs |= RegBit(s);
    } else {
        SavePush(r);
        *save = kClaimPushed;
    }
    cg.usedRegs |= RegBit(r);
    return r;
}

void RestoreClaimedReg(int save, int reg) {
    if (save == kClaimNone) return;
    if (save == kClaimPushed) {
        SavePop(reg);
        return;
    }
    MoveOrExchange(reg, save);
}

void BlockFill(std::int32_t n, int reg) {
    std::uint32_t others = cg.allRegs & ~RegBit(reg);
    if (n < 12) {
        int save;
        int z = ClaimReg(&save, others, ((n & 1) ? kByteRegs : cg.allRegs) & ~RegBit(reg));
        GenOpRegReg(0x33, z, z);
        std::int32_t k = 0;
        auto store = [&](std::int32_t width) {
            if (width == 2) GenByte(0x66);
            GenByte(width == 1 ? 0x88 : 0x89);
            int mod = k == 0 && reg != kEBP ? 0 : (FitsByte(k) ? 0x40 : 0x80);
            std::uint8_t modrm = static_cast<std::uint8_t>(mod + RegField(z) + HardwareReg(reg));
            if (reg == kESP)
                Gen2Bytes(modrm, 0x24);
            else
                GenByte(modrm);
            if (mod == 0x40)
                GenByte(static_cast<std::uint8_t>(k));
            else if (mod == 0x80)
                GenLong(static_cast<std::uint32_t>(k));
            k += width;
        };
        for (std::int32_t i = 0; i < n / 4; ++i) store(4);
        if (n & 2) store(2);
        if (n & 1) store(1);
        RestoreClaimedReg(save, z);
        FreeLoc(reg);
        return;
    }
    int saveEdi;
    std::uint32_t candidates = cg.allRegs & ~RegBit(kEAX) & ~RegBit(kEDI) & ~(n > 20 ? RegBit(kECX) : 0u);
    int edi = ClaimReg(&saveEdi, candidates, RegBit(kEDI));
    // The address may have been the register that EDI's old content moved to.
    MoveReg(edi, reg == kEDI && saveEdi >= 0 ? saveEdi : reg);
    FreeLoc(reg);
    int saveEax;
    int eax = ClaimReg(&saveEax, candidates, RegBit(kEAX));
    GenOpRegReg(0x33, eax, eax);
    if (n > 20) {
        int saveEcx;
        int ecx = ClaimReg(&saveEcx, candidates, RegBit(kECX));
        GenByteLong(0xB9, static_cast<std::uint32_t>(n / 4));
        Gen2Bytes(0xF3, 0xAB);
        RestoreClaimedReg(saveEcx, ecx);
    } else {
        for (std::int32_t i = 0; i < n / 4; ++i) GenByte(0xAB);
    }
    if (n & 2) Gen2Bytes(0x66, 0xAB);
    if (n & 1) GenByte(0xAA);
    RestoreClaimedReg(saveEax, eax);
    RestoreClaimedReg(saveEdi, edi);
}

void GenZeroFill(std::int32_t n, Node* node) {
    if (!IsFree(kEAX)) CgInternal(kCgZeroFillEax);
    cg.freeRegs &= ~RegBit(kEAX);
    GenNode(node, 0);
    cg.freeRegs |= RegBit(kEAX);
    if (n < 1) return;
    if (n == 1) {
        GenByte(0xC6);
        GenModRMDisp(0, 0, node);
        GenByte(0);
        return;
    }
    if (n > 12) {
        int c = LocOf(node);
        FreeLoc(c);
        cg.freeRegs &= ~RegBit(kEAX);
        cg.usedRegs |= RegBit(kEAX);
        LoadAddr(kEAX, node);
        BlockFill(n, kEAX);
        return;
    }
    GenOpRegReg(0x33, kEAX, kEAX);
    std::int32_t k = 0;
    for (; k + 4 <= n; k += 4) GenOpModRMDisp(0x88, kEAX, 4, node, k);
    if (n - k >= 2) {
        GenOpModRMDisp(0x88, kEAX, 2, node, k);
        k += 2;
    }
    if (n - k >= 1) GenOpModRMDisp(0x88, kEAX, 1, node, k);
    cg.usedRegs |= RegBit(kEAX);
    FreeLoc(LocOf(node));
}

std::uint32_t SetupBlockMove(Node* src, Node* dst) {
    bool srcFirst = TrsCompare(NeedOf(src), NeedOf(dst)) >= 0;
    Node* first = srcFirst ? src : dst;
    Node* second = srcFirst ? dst : src;
    GenWithin(first, RegBit(srcFirst ? kESI : kEDI));
    if (NeedFits(NeedOf(second), cg.freeRegs)) {
        int held = LocOf(first);
        AddLocUse(held);
        GenWithin(second, RegBit(srcFirst ? kEDI : kESI));
        DropLocUse(held);
    } else {
        PushAddr(first);
        GenWithin(second, RegBit(srcFirst ? kEDI : kESI));
        SetLoc(first, kLocInd + PopReg(cg.allRegs));
    }
    int s = LocOf(src), d = LocOf(dst);
    std::uint32_t operands = locRegMask[static_cast<std::size_t>(s)] | locRegMask[static_cast<std::size_t>(d)];
    std::uint32_t pair = RegBit(kESI) | RegBit(kEDI);
    // An operand's register is the move's to use only when the operand gives it up: a register
    // variable (an address held in ESI, not scratch before its last use) keeps its value.
    std::uint32_t saved = pair & ~cg.freeRegs & ~(operands & cg.scratchRegs) & 0xFF;
    PushRegs(saved);
    FreeLoc(s);
    FreeLoc(d);
    bool crossed = (locRegMask[static_cast<std::size_t>(s)] & RegBit(kEDI)) != 0 &&
                   (locRegMask[static_cast<std::size_t>(d)] & RegBit(kESI)) != 0;
    if (crossed) {
        // Each address sits in the other's register: the source's goes by way of the stack.
        std::uint32_t keep = locRegMask[static_cast<std::size_t>(d)] & cg.freeRegs;
        cg.freeRegs &= ~keep;
        PushAddr(src);
        cg.freeRegs |= keep;
        LoadAddr(kEDI, dst);
        SavePop(kESI);
    } else if (locRegMask[static_cast<std::size_t>(d)] & RegBit(kESI)) {
        LoadAddr(kEDI, dst);
        LoadAddr(kESI, src);
    } else {
        LoadAddr(kESI, src);
        LoadAddr(kEDI, dst);
    }
    cg.freeRegs &= ~pair;
    cg.usedRegs |= pair;
    return saved;
}

int LoadMaxLen(Node* node) {
    if (Symbol* high = OpenHighBoundOf(NodeTypeOf(node))) return GenToReg(SymNode(high), RegBit(kECX));
    int r = AllocReg(RegBit(kECX));
    Gen2Bytes(0xB1, static_cast<std::uint8_t>(NodeTypeOf(node)->size - 1));
    return r;
}
