// The two-operand orderings: the operand with the larger need goes first, a value is held in a
// register the other operand's evaluation leaves alone, and when registers run out it is pushed
// and popped around the other operand.

#include "codegen_state.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "stack_operations.h"
#include "tree_nodes.h"

namespace {

bool AnyFree(std::uint32_t regs) { return (regs & cg.freeRegs & 0xFF) != 0; }

bool IsRegVarIn(Node* n, std::uint32_t regs) {
    if (!IsSymbolLeaf(n) || n->kind > kSymValParam) return false;
    int c = LocOf(n);
    return VarIndexOf(NodeSym(n)) != 0x80 && IsRegLoc(c) && (RegBit(c) & regs);
}

// The end of the left-first orders: the register holding the left value, moved into regs.
int IntoSet(int r, Node* right, std::uint32_t regs) {
    if (RegBit(r) & regs) return r;
    if (!AnyFree(regs)) {
        if (NodeSize(right) > 1) {
            FreeLoc(LocOf(right));
            int p = AllocReg(regs);
            LoadReg(p, right);
            SwapRegs(p, r);
            SetLoc(right, r);
            return p;
        }
        MoveOutOf(regs, right);
    }
    return MoveToNewReg(r, regs);
}

enum class RightForm { Read, Write, Avoid };

int RightToReg(Node* left, Node* right, std::uint32_t regs, RightForm form) {
    std::uint16_t nL = NeedOf(left), nR = NeedOf(right);
    auto evalRight = [&](std::uint32_t set) {
        return form == RightForm::Write ? GenToReg(right, set) : GenToReadReg(right, set);
    };
    auto evalLeft = [&] {
        if (form == RightForm::Write)
            GenWithin(left, cg.allRegs & ~RegBit(LowestReg(regs)));
        else if (form == RightForm::Avoid)
            GenWithin(left, cg.allRegs & ~regs & ~(NodeSize(left) >= 2 ? RegBit(kEDX) : 0u));
        else
            GenNode(left, 0);
    };
    if (TrsCompare(nR, nL) < 0) {
        evalLeft();
        if (NeedFits(nR, cg.freeRegs)) {
            bool keep =
                IsRegVarIn(right, regs) && (form != RightForm::Write || (RegBit(LocOf(right)) & cg.scratchRegs));
            if (!keep && !AnyFree(regs)) MoveOutOf(regs, left);
            int l = LocOf(left);
            AddLocUse(l);
            int r = evalRight(regs);
            DropLocUse(l);
            return r;
        }
        PushAddr(left);
        int r = evalRight(regs);
        SetLoc(left, kLocInd + PopReg(cg.allRegs));
        return r;
    }
    std::uint32_t d = regs & RegsForNeed(nL);
    if (NodeSize(right) == 1) d &= kByteRegs;
    if (AnyFree(d)) {
        int r = evalRight(d);
        AddLocUse(r);
        evalLeft();
        DropLocUse(r);
        return r;
    }
    GenNode(right, cg.allRegs);
    int v = LocOf(right);
    if (!NeedFits(nL, cg.freeRegs)) {
        if (locRegMask[v] & ~cg.scratchRegs) CgInternal(kCgNotScratch);
        PushNode(right);
        evalLeft();
        if (!AnyFree(regs)) MoveOutOf(regs, left);
        return PopReg(regs);
    }
    AddLocUse(v);
    evalLeft();
    if (IsRegLoc(v) && (RegBit(v) & regs) && (form != RightForm::Write || (RegBit(v) & cg.scratchRegs))) {
        DropLocUse(v);
        return v;
    }
    int l = LocOf(left);
    AddLocUse(l);
    DropLocUse(v);
    if (!AnyFree(regs) && !(locRegMask[v] & cg.scratchRegs & regs)) MoveOutOf(regs, left);
    FreeLoc(v);
    int r = AllocReg(regs);
    DropLocUse(l);
    LoadReg(r, right);
    return r;
}

}  // namespace

int GenLeftToReg(Node* left, Node* right, std::uint32_t regs) {
    std::uint16_t nL = NeedOf(left), nR = NeedOf(right);
    if (NodeSize(left) == 1) regs &= kByteRegs;
    if (TrsCompare(nR, nL) > 0) {
        GenNode(right, cg.allRegs);
        int r;
        if (NeedFits(nL, cg.freeRegs) && AnyFree(regs)) {
            AddLocUse(LocOf(right));
            r = GenToReg(left, regs);
            DropLocUse(LocOf(right));
        } else {
            PushNode(right);
            r = GenToReg(left, regs);
            SetLoc(right, PopReg(cg.allRegs));
        }
        return r;
    }
    std::uint32_t e = RegsForNeed(nR);
    int r;
    if (AnyFree(regs & e)) {
        r = GenToReg(left, regs & e);
        AddLocUse(r);
        GenNode(right, cg.allRegs);
        DropLocUse(r);
    } else {
        r = GenToReg(left, cg.allRegs);
        if (NeedFits(nR, cg.freeRegs)) {
            AddLocUse(r);
            GenNode(right, cg.allRegs);
            DropLocUse(r);
        } else {
            PushReg(r);
            GenNode(right, cg.allRegs);
            if (!AnyFree(regs)) MoveOutOf(regs, right);
            r = PopReg(regs);
        }
    }
    return IntoSet(r, right, regs);
}

int GenRightToReadReg(Node* left, Node* right, std::uint32_t regs) {
    return RightToReg(left, right, regs, RightForm::Read);
}
int GenRightToReg(Node* left, Node* right, std::uint32_t regs) {
    return RightToReg(left, right, regs, RightForm::Write);
}
int GenRightToRegAvoid(Node* left, Node* right, std::uint32_t regs) {
    return RightToReg(left, right, regs, RightForm::Avoid);
}
