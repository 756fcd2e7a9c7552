// The atomic routines as LOCK-prefixed CMPXCHG, CMPXCHG8B, XCHG and XADD on their target in
// memory, and the memory barrier as a locked exchange with the top of the stack.

#include "intrinsics.h"

#include <vector>

#include "code_emitters.h"
#include "codegen_state.h"
#include "emission_buffer.h"
#include "field_access.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "stack_operations.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

constexpr std::uint32_t kAtomicEdxEax = RegBit(kEAX) | RegBit(kEDX);
constexpr std::uint32_t kAtomicEcxEbx = RegBit(kECX) | RegBit(kEBX);
constexpr std::uint32_t kAtomicEsiEdi = RegBit(kESI) | RegBit(kEDI);

std::int32_t AtomicTargetSize(Node* node) { return node->type ? node->type->size : 4; }

// 66 for a word, then LOCK.
void AtomicLockPrefix(std::int32_t size) {
    if (size == 2) GenByte(0x66);
    GenByte(0xF0);
}

std::uint32_t AtomicValueRegs(std::int32_t size) { return size == 1 ? cg.allRegs & kByteRegs : cg.allRegs; }

// One operand of AtomicCmpExchange: where it must end and how it stands while the others are
// evaluated.
struct AtomicPiece {
    Node* node = nullptr;
    enum Role { kTarget, kPair, kReg } role = kTarget;
    std::uint32_t regs = 0;  // the registers it may (kTarget: its address may) come from
    bool pushed = false;
    int loc = -1;  // where it stands once evaluated
};

void EvaluatePiece(AtomicPiece& p) {
    switch (p.role) {
        case AtomicPiece::kTarget:
            GenWithin(p.node, p.regs);
            p.loc = LocOf(p.node);
            break;
        case AtomicPiece::kPair: p.loc = GenToPair(p.node, p.regs); break;
        case AtomicPiece::kReg: p.loc = GenToReg(p.node, p.regs); break;
    }
}

// Pushes an evaluated piece that holds registers, freeing them for the next evaluation.
void SpillPiece(AtomicPiece& p, std::vector<AtomicPiece*>& stack) {
    if (p.pushed || !(locRegMask[p.loc] & 0xFF)) return;
    if (p.role == AtomicPiece::kTarget) {
        PushAddr(p.node);
    } else if (IsPairLoc(p.loc)) {
        PushReg(PairHigh(p.loc));
        PushReg(PairLow(p.loc));
    } else {
        PushReg(p.loc);
    }
    FreeLoc(p.loc);
    p.pushed = true;
    stack.push_back(&p);
}

void UnspillPiece(AtomicPiece& p) {
    if (p.role == AtomicPiece::kTarget) {
        p.loc = kLocInd + PopReg(p.regs);
        SetLoc(p.node, p.loc);
    } else if (IsPairLoc(p.loc)) {
        PopReg(RegBit(PairLow(p.loc)));
        PopReg(RegBit(PairHigh(p.loc)));
    } else {
        p.loc = PopReg(p.regs);
    }
    p.pushed = false;
}

// The pieces evaluated largest need first; a piece whose need does not fit the free registers
// gets them by pushing the ones evaluated before it, popped back once all are evaluated.
void EvaluatePiecesInNeedOrder(std::vector<AtomicPiece>& pieces) {
    std::vector<AtomicPiece*> order;
    for (AtomicPiece& p : pieces) order.push_back(&p);
    for (std::size_t i = 1; i < order.size(); ++i)
        for (std::size_t j = i; j > 0 && TrsCompare(NeedOf(order[j]->node), NeedOf(order[j - 1]->node)) > 0; --j)
            std::swap(order[j], order[j - 1]);
    std::vector<AtomicPiece*> stack;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!NeedFits(NeedOf(order[i]->node), cg.freeRegs))
            for (std::size_t k = 0; k < i; ++k) SpillPiece(*order[k], stack);
        EvaluatePiece(*order[i]);
    }
    while (!stack.empty()) {
        UnspillPiece(*stack.back());
        stack.pop_back();
    }
}

// While CMPXCHG8B runs under position-independent code EDI holds the base EBX holds otherwise: the
// operand just emitted is rewritten from EBX to EDI.
void RebaseOperandOnEdi(std::int32_t at) {
    std::uint8_t* code = objOutState.tabs[kTabCode].base + at;
    int mod = code[0] >> 6, rm = code[0] & 7;
    if (mod == 3) return;
    if (rm == 3) code[0] = static_cast<std::uint8_t>(code[0] | 7);
    if (rm != 4) return;
    std::uint8_t sib = code[1];
    if ((sib & 7) == 3) sib = static_cast<std::uint8_t>(sib | 7);
    if (((sib >> 3) & 7) == 3) sib = static_cast<std::uint8_t>(sib | (7 << 3));
    code[1] = sib;
}

}  // namespace

Node* AtomicTarget(Node* arg, TypeRecord* type) {
    if (!IsSymbolLeaf(arg) && arg->kind == kNodeAddressOf) return arg->op1;
    Node* target = MakeIndir(arg, 0, type);
    SetNeed(target, TrsAtLeastOneGReg(NeedOf(arg)));
    return target;
}

void GenAtomicCmpExchange(Node* node, Node* args) {
    std::int32_t size = AtomicTargetSize(node);
    Node* target = AtomicTarget(StdCallArg(args, 0), node->type);
    Node* newValue = StdCallArg(args, 1);
    Node* comparand = StdCallArg(args, 2);
    Node* flagArg = StdCallArg(args, 3);
    bool wide = size == 8;
    bool pic = wide && cg.pic;
    if (pic && (cg.freeRegs & (RegBit(kECX) | kAtomicEsiEdi)) != (RegBit(kECX) | kAtomicEsiEdi))
        CgInternal(kCgStdCallPicRegsBusy);
    if (size > 4 && !wide) CgInternal(kCgStdCallAtomicSize);
    // The registers the exchange takes stay out of the memory operands' addresses.
    std::uint32_t fixed = wide ? (kAtomicEdxEax | RegBit(kECX) | (pic ? kAtomicEsiEdi : RegBit(kEBX))) : RegBit(kEAX);
    std::uint32_t addressRegs = cg.allRegs & ~fixed;
    Node* flag = nullptr;
    if (flagArg) {
        TypeRecord* boolean = StdType(kStdBoolean);
        flag = AtomicTarget(flagArg, boolean);
        GenWithin(flag, addressRegs);
    }
    std::vector<AtomicPiece> pieces(3);
    pieces[0] = {target, AtomicPiece::kTarget, addressRegs};
    if (wide) {
        pieces[1] = {newValue, AtomicPiece::kPair, pic ? kAtomicEsiEdi : kAtomicEcxEbx};
        pieces[2] = {comparand, AtomicPiece::kPair, kAtomicEdxEax};
    } else {
        pieces[1] = {newValue, AtomicPiece::kReg, AtomicValueRegs(size) & ~RegBit(kEAX)};
        pieces[2] = {comparand, AtomicPiece::kReg, RegBit(kEAX)};
    }
    EvaluatePiecesInNeedOrder(pieces);
    if (!wide) {
        AtomicLockPrefix(size);
        Gen2Bytes(0x0F, size == 1 ? 0xB0 : 0xB1);
        GenModRM(RegField(pieces[1].loc), target);
    } else if (!pic) {
        Gen3Bytes(0xF0, 0x0F, 0xC7);
        GenModRM(1 << 3, target);
    } else {
        // ECX:EBX takes the new value from ESI:EDI for the one instruction; EBX comes back after it.
        GenOpRegReg(0x87, kECX, kESI);
        GenOpRegReg(0x87, kEBX, kEDI);
        Gen3Bytes(0xF0, 0x0F, 0xC7);
        std::int32_t at = CodeOffset();
        GenModRM(1 << 3, target);
        RebaseOperandOnEdi(at);
        GenOpRegReg(0x87, kEBX, kEDI);
        GenOpRegReg(0x87, kECX, kESI);
    }
    FreeLoc(pieces[1].loc);
    FreeLoc(pieces[0].loc);
    if (flag) {
        Gen2Bytes(0x0F, 0x94);  // sete: the exchange took place
        GenModRM(0, flag);
        FreeLoc(LocOf(flag));
    }
    SetLoc(node, wide ? kLocPairEdxEax : kEAX);
}

void GenAtomicExchange(Node* node, Node* args, std::uint32_t) {
    std::int32_t size = AtomicTargetSize(node);
    if (size > 4) CgInternal(kCgStdCallAtomicSize);
    Node* target = AtomicTarget(StdCallArg(args, 0), node->type);
    int r = GenRightToReg(target, StdCallArg(args, 1), AtomicValueRegs(size));
    AtomicLockPrefix(size);
    GenByte(size == 1 ? 0x86 : 0x87);
    GenModRM(RegField(r), target);
    FreeLoc(LocOf(target));
    SetLoc(node, r);
}

void GenAtomicAdd(Node* node, Node* args, std::uint32_t) {
    std::int32_t size = AtomicTargetSize(node);
    if (size > 4) CgInternal(kCgStdCallAtomicSize);
    Node* target = AtomicTarget(StdCallArg(args, 0), node->type);
    Node* amount = StdCallArg(args, 1);
    std::uint32_t regs = AtomicValueRegs(size);
    int r = GenRightToReg(target, amount, regs);
    bool constant = IsConstNode(amount);
    int home = LocOf(amount);
    // XADD leaves the old value in r, so the amount is added once more from a copy, unless it is
    // a constant or stays in a register of its own. An amount read from memory is copied too: the
    // exchange may have changed it, and its address registers were given up to r.
    bool ownRegister = IsRegLoc(home) && home != r;
    int copy = -1;
    bool pushed = false;
    if (!constant && !ownRegister) {
        if (cg.freeRegs & regs & 0xFF) {
            copy = AllocReg(regs);
            MoveReg(copy, r);
        } else {
            PushReg(r);
            pushed = true;
        }
    }
    AtomicLockPrefix(size);
    Gen2Bytes(0x0F, size == 1 ? 0xC0 : 0xC1);
    GenModRM(RegField(r), target);
    FreeLoc(LocOf(target));
    if (constant) {
        GenOpRegImm(0, r, static_cast<std::int32_t>(ConstValue(amount)), size);
    } else if (copy >= 0) {
        GenOpRegRegSized(0x02, r, copy, size);
        FreeLoc(copy);
    } else if (pushed) {
        if (size == 2) GenByte(0x66);
        Gen3Bytes(size == 1 ? 0x02 : 0x03, static_cast<std::uint8_t>(0x04 + RegField(r)), 0x24);
        AddRegConst(kESP, 4);
        cg.stackAdjust += 4;
    } else {
        GenOpRegNodeSized(0x02, r, amount, size);
    }
    SetLoc(node, r);
}

void GenMemoryBarrier(Node*) {
    std::uint32_t free = cg.freeRegs & cg.allRegs & 0xFF;
    int r = free ? LowestReg(free) : kEAX;
    int hw = HardwareReg(r);
    // XCHG with memory locks the bus: every earlier load and store is done before it ends.
    GenByte(static_cast<std::uint8_t>(0x50 + hw));
    Gen3Bytes(0x87, static_cast<std::uint8_t>(0x04 + (hw << 3)), 0x24);
    GenByte(static_cast<std::uint8_t>(0x58 + hw));
}

}  // namespace x86
