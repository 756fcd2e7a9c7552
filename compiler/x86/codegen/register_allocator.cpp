// The register allocator.

#include "register_allocator.h"

#include "codegen_state.h"
#include "locations.h"
#include "register_moves.h"
#include "register_needs.h"
#include "tree_nodes.h"

// Hands out registers as bits of cg.freeRegs, taking the lowest free one the caller's set allows,
// and takes them back through FreeLoc. A taken register also enters cg.usedRegs, which nothing
// here clears. cg.scratchRegs limits what FreeLoc gives back, and the use counts widen it when a
// register's last use ends.
int AllocReg(std::uint32_t regs) {
    std::uint32_t avail = regs & cg.freeRegs;
    if ((avail & 0xFF) == 0) CgInternal(kCgNoFreeReg);
    int r = LowestReg(avail);
    cg.freeRegs &= ~RegBit(r);
    cg.usedRegs |= RegBit(r);
    return r;
}

int AllocPair(std::uint32_t regs) {
    constexpr std::uint32_t kPairs[] = {0x03, 0x0C, 0x30};
    bool anyPair = false;
    for (std::uint32_t p : kPairs) anyPair = anyPair || (regs & p) == p;
    if (!anyPair) CgInternal(kCgNoPairInSet);
    std::uint32_t avail = regs & cg.freeRegs;
    for (int i = 0; i < 3; ++i) {
        if ((avail & kPairs[i]) != kPairs[i]) continue;
        cg.freeRegs &= ~kPairs[i];
        cg.usedRegs |= kPairs[i];
        return kLocPair + i;
    }
    CgInternal(kCgNoFreePair);
}

void FreeLoc(int loc) {
    // Registers outside scratchRegs stay reserved even when their location is released.
    if (loc >= 0 && loc < kLocCount) cg.freeRegs |= locRegMask[static_cast<std::size_t>(loc)] & cg.scratchRegs;
}

namespace {

void ChangeUse(int r, int delta) {
    std::int32_t& count = cg.regUseCount[static_cast<std::size_t>(r)];
    count += delta;
    if (delta < 0 && count == 0) cg.scratchRegs |= RegBit(r);
}

void ChangeLocUse(int loc, int delta) {
    if (loc >= 0 && loc < 104) {
        ChangeUse(loc & 7, delta);
        // Codes from 40 pack base plus 8 times index: 59 gives base 3 and index 2.
        if (loc >= 40) ChangeUse((loc - 40) >> 3, delta);
    } else if (IsPairLoc(loc)) {
        ChangeUse(PairLow(loc), delta);
        ChangeUse(PairHigh(loc), delta);
    }
}

}  // namespace

void AddLocUse(int loc) { ChangeLocUse(loc, 1); }
void DropLocUse(int loc) { ChangeLocUse(loc, -1); }

std::uint32_t RegsForNeed(std::uint16_t need) {
    if (cg.pic) need = static_cast<std::uint16_t>(need | (RegBit(kEBX) << kNeedMShift));
    if (need == 0) return cg.allRegs;
    std::uint32_t fixed = NeedFixed(need);
    // Strict: the need must leave one free register over, while NeedFits accepts an exact count.
    if (BitCount(cg.freeRegs) <= NeedG(need)) return 0;
    std::uint32_t m = ~fixed & 0xFF;
    if ((m & cg.freeRegs) == 0) return 0;
    if (NeedB(need) != 0 && NeedB(need) >= BitCount(cg.freeRegs & kByteRegs)) return m & cg.allRegs & ~kByteRegs;
    return m & cg.allRegs;
}

bool NeedFits(std::uint16_t need, std::uint32_t regs) {
    return BitCount(regs) >= NeedG(need) && BitCount(regs & kByteRegs) >= NeedB(need) && (NeedFixed(need) & ~regs) == 0;
}

int MoveToNewReg(int r, std::uint32_t regs) {
    // Freed first, so AllocReg may return r itself and MoveReg then emits nothing.
    FreeLoc(r);
    int p = AllocReg(regs);
    MoveReg(p, r);
    return p;
}

void MoveOutOf(std::uint32_t regs, Node* node) {
    int loc = LocOf(node);
    FreeLoc(loc);
    // t only reserves a register of regs so that p lands elsewhere: with registers 0 and 2 free
    // and regs 0x04, t is 2 and p is 0.
    int t = AllocReg(regs);
    int p = AllocReg(cg.allRegs);
    FreeLoc(t);
    if (IsRegLoc(loc)) {
        MoveReg(p, loc);
        SetLoc(node, p);
    } else {
        LoadAddr(p, node);
        SetLoc(node, kLocInd + p);
    }
}
