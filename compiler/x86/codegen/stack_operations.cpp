// Stack operations.

#include "stack_operations.h"

#include "code_emitters.h"
#include "codegen_state.h"
#include "constant_values.h"
#include "instruction_forms.h"
#include "locations.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "tree_nodes.h"
#include "type_records.h"

// Emits pushes and pops and keeps cg.stackAdjust in step, which LoadAddr subtracts when it forms
// an ESP-based address. PushNode and PushAddr choose the encoding from the node's location, so the
// node must have been given one first. They release the operand's registers through FreeLoc,
// whereas PushRegs and PopRegs save and restore a set without touching the free registers.
void PushReg(int reg) {
    GenByte(static_cast<std::uint8_t>(0x50 + HardwareReg(reg)));
    cg.stackAdjust -= 4;
    FreeLoc(reg);
}

int PopReg(std::uint32_t regs) {
    // Falls back to allRegs when no register of regs is free, so the result may lie outside regs.
    std::uint32_t set = regs & cg.freeRegs & 0xFF ? regs : cg.allRegs;
    int r = AllocReg(set);
    GenByte(static_cast<std::uint8_t>(0x58 + HardwareReg(r)));
    cg.stackAdjust += 4;
    return r;
}

void PushRegs(std::uint32_t set) {
    for (int r = 0; r < 8; ++r)
        if (set & RegBit(r)) {
            GenByte(static_cast<std::uint8_t>(0x50 + HardwareReg(r)));
            cg.stackAdjust -= 4;
        }
}

void PopRegs(std::uint32_t set) {
    // Runs in reverse of PushRegs: set 0x05 is pushed as 0, 2 and popped as 2, 0.
    for (int r = 7; r >= 0; --r) {
        if (r == kESP || !(set & RegBit(r))) continue;
        GenByte(static_cast<std::uint8_t>(0x58 + HardwareReg(r)));
        cg.stackAdjust += 4;
    }
}

void PushImm(std::int32_t value) {
    if (FitsByte(value))
        Gen2Bytes(0x6A, static_cast<std::uint8_t>(value));
    else
        GenByteLong(0x68, static_cast<std::uint32_t>(value));
    cg.stackAdjust -= 4;
}

namespace {

// Writes empty only when it returns true.
bool IsStringConst(const Node* n, bool* empty) {
    const TypeRecord* t = NodeTypeOf(const_cast<Node*>(n));
    if (!IsConstNode(n) || !t) return false;
    if (t->form == kFormAnsiString || t->form == kFormUnicodeString) {
        *empty = !n->value || static_cast<const AnsiStringVal*>(n->value)->length == 0;
        return true;
    }
    if (t->form == kFormWideString) {
        *empty = !n->value || static_cast<const WideStringVal*>(n->value)->length == 0;
        return true;
    }
    return false;
}

void PushSmallMemory(Node* node, std::int32_t size) {
    int c = LocOf(node);
    std::uint32_t address = locRegMask[c];
    std::uint32_t wanted = size == 1 ? kByteRegs : 0xFFu;
    // Takes a register the routine already uses; the address's own scratch registers qualify
    // because the load reads the address before it overwrites them.
    std::uint32_t usable = (cg.freeRegs | (address & cg.scratchRegs)) & cg.usedRegs & wanted & cg.allRegs;
    usable &= ~RegBit(kESP);
    if (usable) {
        int r = LowestReg(usable);
        if (CgOptimizing()) {
            Gen2Bytes(0x0F, size == 1 ? 0xB6 : 0xB7);
            GenModRM(RegField(r), node);
        } else {
            GenOpRegNodeSized(0x8A, r, node, size);
        }
        GenByte(static_cast<std::uint8_t>(0x50 + HardwareReg(r)));
        cg.stackAdjust -= 4;
        cg.usedRegs |= RegBit(r);
        return;
    }
    // Save a register, load the value into it and exchange it with the stack top.
    int r = LowestReg(wanted & ~address & ~RegBit(kESP) & ~RegBit(kEBP));
    GenByte(static_cast<std::uint8_t>(0x50 + HardwareReg(r)));
    // Counted before the load is encoded, since ESP has already moved when the operand is read.
    cg.stackAdjust -= 4;
    if (CgOptimizing()) {
        Gen2Bytes(0x0F, size == 1 ? 0xB6 : 0xB7);
        GenModRM(RegField(r), node);
    } else {
        GenOpRegNodeSized(0x8A, r, node, size);
    }
    // XCHG with [ESP] leaves the value on the stack and gives the register its old contents back.
    Gen3Bytes(0x87, static_cast<std::uint8_t>(0x04 + RegField(r)), 0x24);
    cg.usedRegs |= RegBit(r);
}

}  // namespace

void PushNode(Node* node) {
    int c = LocOf(node);
    if (IsRegLoc(c)) {
        PushReg(c);
        return;
    }
    if (c == kLocImm) {
        Node* n = SkipZeroFields(node);
        bool empty = false;
        bool str = IsStringConst(n, &empty);
        if (str && empty) {
            PushImm(0);
        } else if (str || !(IsConstNode(n) || (IsSymbolLeaf(n) && n->kind == kSymConst))) {
            GenByte(0x68);
            GenNodeImm(node);
            // ADD [ESP], EBX turns the pushed offset into an address in position-independent code.
            if (cg.pic) Gen3Bytes(0x01, 0x1C, 0x24);
            cg.stackAdjust -= 4;
        } else {
            PushImm(static_cast<std::int32_t>(ConstValue(n)));
        }
        return;
    }
    std::int32_t size = NodeSize(node);
    if (size == 4) {
        GenByte(0xFF);
        GenModRM(0x30, node);
        // Adjusted after the operand is encoded: PUSH computes an ESP-based address before it
        // lowers ESP.
        cg.stackAdjust -= 4;
    } else {
        PushSmallMemory(node, size);
    }
    FreeLoc(c);
}

void PushAddr(Node* node) {
    int c = LocOf(node);
    if (c == kLocAbs) {
        GenByte(0x68);
        GenAbsAddr(node);
        if (cg.pic) Gen3Bytes(0x01, 0x1C, 0x24);
        cg.stackAdjust -= 4;
        return;
    }
    // The register already equals the address. ESP is excluded because its displacement still
    // needs the stackAdjust correction made in LoadAddr.
    if ((c >= kLocInd && c < kLocDisp) || (c >= kLocDisp && c < kLocIndex && DispOf(node) == 0 && (c & 7) != kESP)) {
        PushReg(c & 7);
        return;
    }
    PushReg(LoadAddrToReg(node, cg.allRegs));
}
