// Leaf handlers of variables.

#include "variable_operands.h"

#include "code_emitters.h"
#include "codegen_state.h"
#include "fixups.h"
#include "helper_calls.h"
#include "locations.h"
#include "operand_encoding.h"
#include "outer_frames.h"
#include "package_exports.h"
#include "register_allocator.h"
#include "statement_start.h"
#include "symbol.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

// Settles where a variable, routine or VMT operand lives and records it as the node's location,
// emitting code when a pointer must be loaded first. The handlers for variables and parameters
// first deal with register variables, then let LocateVar compare the symbol's level with
// CurrentLevel. DerefToReg, LoadImportedVarAddr and GenOuterVar take registers from the allocator,
// which the node's new location then holds.
constexpr std::uint8_t kSymFlagInRegister = 0x08;
constexpr std::uint8_t kSymFlagGlobalTemp = 0x40;
constexpr std::uint8_t kFixupImportCell = 6;

bool InRegister(const Node* node) { return (NodeSym(const_cast<Node*>(node))->flags & kSymFlagInRegister) != 0; }

// A register variable is read where it lives; its register may be reused after its last use.
void ReadRegisterVar(Node* node, std::uint32_t regs, bool pairAllowed, bool checkHeld) {
    int loc = LocOf(node);
    if (!pairAllowed && IsPairLoc(loc)) CgInternal(kCgRegVarPair);
    // A register variable whose register counts as free may already have been overwritten, so this
    // stops the compile.
    if (checkHeld && regs != 0 && (locRegMask[static_cast<std::size_t>(loc)] & (cg.freeRegs | cg.scratchRegs)))
        CgInternal(kCgRegVarFree);
    UncountVarUse(loc);
}

// Prefers the wanted registers if one of them is free, and otherwise takes any the allocator can
// give.
int TakeReg(std::uint32_t regs) { return AllocReg((regs & cg.freeRegs & 0xFF) ? regs : cg.allRegs); }

bool IsOpenArrayValue(const Symbol* s) { return s->kind == kSymValParam && s->type && s->type->size < 0; }

void AbsoluteOrPic(Node* node) { SetLoc(node, cg.pic ? kLocPicAbs : kLocAbs); }

void GlobalData(Node* node, std::uint32_t regs) {
    if (IsPackageDataImport(NodeSym(node)))
        LoadImportedVarAddr(node, regs);
    else
        AbsoluteOrPic(node);
}

// Where a variable or parameter of any level lives.
void LocateVar(Node* node, std::uint32_t regs) {
    Symbol* s = NodeSym(node);
    int current = CurrentLevel();
    if (s->level == current) {
        if (s->level > 0) {
            SetLoc(node, cg.frameless ? kLocFrameless : kLocFrame);
            // The frame slot of an open array holds a pointer to the elements, so one more load is
            // needed.
            if (IsOpenArrayValue(s)) DerefToReg(node, regs);
        } else if (IsMainBlockFrameVar(s)) {
            SetLoc(node, kLocFrame);
        } else if (IsPackageDataImport(s)) {
            LoadImportedVarAddr(node, regs);
        } else {
            SetLoc(node, kLocAbs);
        }
    } else if (s->level <= 0) {
        if (IsPackageDataImport(s)) {
            LoadImportedVarAddr(node, regs);
        } else {
            // Use from another routine rules out a register as the variable's home; the flags
            // record that.
            s->flags |= kSymFlagFrameSlot | kSymFlagAddressTaken;
            SetLoc(node, kLocAbs);
        }
    } else {
        GenOuterVar(node, regs);
    }
    // Catches the branches above that chose an absolute place without looking at PIC.
    if (LocOf(node) == kLocAbs && cg.pic) SetPicAbs(node);
}

}  // namespace

bool IsMainBlockFrameVar(const Symbol* s) {
    const char* n = s->name;
    // A leading 01 byte is enough, but the dot must be the whole name: "." counts as nameless,
    // ".x" does not.
    bool nameless = n[0] == '\0' || n[0] == '\x01' || (n[0] == '.' && n[1] == '\0');
    return nameless && (s->flags & kSymFlagGlobalTemp) == 0;
}

void DerefToReg(Node* node, std::uint32_t regs) {
    // Freed before the new register is taken, so the load may reuse the old base, as in MOV EAX,
    // [EAX + 8].
    FreeLoc(LocOf(node));
    int r = TakeReg(regs);
    GenByte(0x8B);
    GenModRM(RegField(r), node);
    SetLoc(node, kLocInd + r);
}

void LoadImportedVarAddr(Node* node, std::uint32_t regs) {
    int r = TakeReg(regs);
    // PIC code addresses the cell as EBX + disp32; otherwise the address is absolute, with a
    // shorter opcode for EAX.
    if (cg.pic)
        Gen2Bytes(0x8B, static_cast<std::uint8_t>(0x80 | RegField(r) | HardwareReg(kEBX)));
    else if (r == kEAX)
        GenByte(0xA1);
    else
        Gen2Bytes(0x8B, static_cast<std::uint8_t>(0x05 | RegField(r)));
    // The fixup comes before the four bytes it applies to.
    GenFixup(kFixupImportCell, NodeSym(node));
    GenLong(0);
    SetLoc(node, kLocInd + r);
}

void GenOuterVar(Node* node, std::uint32_t regs) {
    Symbol* s = NodeSym(node);
    MakeVarAddressable(s);
    int r = LoadOuterFrame(s->level);
    SetLoc(node, kLocDisp + r);
    if (IsOpenArrayValue(s)) DerefToReg(node, regs);
}

void GenVar(Node* node, std::uint32_t regs) {
    if (InRegister(node)) {
        ReadRegisterVar(node, regs, true, true);
        return;
    }
    LocateVar(node, regs);
}

void GenVarPar(Node* node, std::uint32_t regs) {
    if (InRegister(node)) {
        ReadRegisterVar(node, regs, false, false);
        return;
    }
    // This yields the place of the pointer; the second step loads it, so the node becomes the
    // variable referred to.
    LocateVar(node, regs);
    DerefToReg(node, regs);
}

void GenAbsVar(Node* node, std::uint32_t) { SetLoc(node, kLocAbs); }

void GenThreadVar(Node* node, std::uint32_t) {
    constexpr std::uint32_t kCallClobbered = RegBit(kEAX) | RegBit(kEDX) | RegBit(kECX);
    // The call may change all three registers, and nothing here saves them.
    if ((cg.freeRegs & kCallClobbered) != kCallClobbered) CgInternal(kCgThreadVarRegs);
    CallSysInitHelper("@GetTls");
    // Claims EAX, where the helper returned the block's address, before anything else can take it.
    AllocReg(RegBit(kEAX));
    SetLoc(node, kLocIndex + kEAX);
}

void GenStaticVar(Node* node, std::uint32_t regs) {
    if (InRegister(node)) {
        ReadRegisterVar(node, regs, false, false);
        return;
    }
    GlobalData(node, regs);
}

void GenStrucConst(Node* node, std::uint32_t regs) { GenStaticVar(node, regs); }

void GenResString(Node* node, std::uint32_t regs) { GlobalData(node, regs); }

void GenProc(Node* node, std::uint32_t) {
    if (InRegister(node)) CgInternal(kCgRoutineInRegister);
    AbsoluteOrPic(node);
}

void GenVMT(Node* node, std::uint32_t) { AbsoluteOrPic(node); }

void GenNull(Node*, std::uint32_t) {}

}  // namespace x86
