// The cast node's handler by target form, the checked interface-to-class cast, the helpers the
// rules share, and their entries in the node-kind table.

#include <cstring>

#include "casts.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "real_operands.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"
#include "x87_operations.h"
#include "operand_encoding.h"

namespace x86 {

// Signedness comes from the lower bound of the range, not from the form: a subrange -1..5 is
// signed, 0..100 is not. A null type or any other form gives false.
bool IsSignedType(const TypeRecord* t) {
    bool ordinal = t && ((t->form >= kFormBoolean && t->form <= kFormInteger) || t->form == kFormInt64);
    return ordinal && t->ord.low < 0;
}

bool IsCurrencyType(const TypeRecord* t) {
    return t && t->form == kFormReal && (t->real.subtype == kRealCurrency || t->real.scale != 0);
}

void CallCastHelper(const char* name) {
    if (std::strncmp(name, "@Var", 4) == 0 || std::strncmp(name, "@OleVar", 7) == 0)
        CallVariantHelper(name);
    else
        CallHelper(name);
}

void ReserveEcx() {
    // When ECX is already taken nothing is allocated and the existing hold stands.
    if (cg.freeRegs & RegBit(kECX)) AllocReg(RegBit(kECX));
}

void FreeHelperArgRegs() {
    FreeLoc(kEAX);
    FreeLoc(kEDX);
    FreeLoc(kECX);
}

void ViewInPlace(Node* node, Node* from) {
    int c = LocOf(from);
    // None of these locations has an address a field node could be built on, so the node simply
    // shares the location.
    if (IsRegLoc(c) || IsPairLoc(c) || c == kLocFpuTop || c == kLocImm) {
        SetLoc(node, c);
        return;
    }
    // A field of offset 0 over the value: its operand chain gives the address, its own word the
    // displacement of a register-based location.
    std::int32_t disp = locBaseReg[static_cast<std::size_t>(c)] < 0 ? 0 : DispOf(from);
    int scale = ScaleOf(from);
    // The cast node itself is rewritten as a field node, so code that walks the tree afterwards
    // finds a field with from as its operand and no cast.
    node->kind = kNodeField;
    node->ivalue = disp;
    node->op2 = from;
    SetLoc(node, c);
    SetScale(node, scale);
}

Node* CastDestination(Node* node, TypeRecord* target) {
    // The given destination is generated where its address is loaded.
    if ((node->nodeFlags & kCastIntoDestination) && node->op2) return node->op2;
    return NewTempNode(target);
}

void LoadDestinationAndSource(Node* dest, Node* source) {
    // The source goes first; the use added on its register brackets the generation of the
    // destination's address, and is dropped once both arguments are in place.
    int r = LoadArgReg(source, RegBit(kEDX));
    AddLocUse(r);
    GenAddrToReg(dest, RegBit(kEAX));
    DropLocUse(r);
}

void FinishInDestination(Node* node, Node* dest) { ViewInPlace(node, dest); }

void LoadWidened(int r, Node* operand, bool isSigned) {
    GenNode(operand, cg.allRegs);
    WidenComputed(r, operand, isSigned, true);
}

// Three ways by operand: a register pair gives its low half, an immediate or a value of 3 bytes or
// more is loaded whole, and a 1- or 2-byte value is extended by one instruction. Only the last
// depends on isSigned.
void WidenComputed(int r, Node* operand, bool isSigned, bool freeOperand) {
    int c = LocOf(operand);
    std::int32_t size = NodeSize(operand);
    if (IsPairLoc(c)) {
        MoveReg(r, PairLow(c));
        if (freeOperand) FreeLoc(c);
        return;
    }
    if (size >= 3 || c == kLocImm) {
        // A value already in r needs no code, and its register is not freed because it now holds
        // the result.
        if (c != r) {
            if (freeOperand) FreeLoc(c);
            // A memory operand wider than 4 bytes is read by a plain 32-bit MOV, which takes the
            // low dword, the first in memory.
            if (size > 4 && !IsRegLoc(c) && c != kLocImm) {
                GenByte(0x8B);
                GenModRM(RegField(r), operand);
            } else {
                LoadReg(r, operand);
            }
        }
        return;
    }
    // Second opcode byte after 0F: B6 and B7 are MOVZX from byte and word, BE and BF the MOVSX
    // forms. A signed 2-byte operand gives BE + 1 = BF.
    std::uint8_t op = static_cast<std::uint8_t>((isSigned ? 0xBE : 0xB6) + (size == 2 ? 1 : 0));
    if (IsRegLoc(c)) {
        // Register-to-register ModRM: mode 11 is C0, plus destination and source. EDX from EAX
        // gives C0 + 10 + 0 = D0 in hex.
        Gen3Bytes(0x0F, op, static_cast<std::uint8_t>(0xC0 + RegField(r) + HardwareReg(c)));
    } else {
        Gen2Bytes(0x0F, op);
        GenModRM(RegField(r), operand);
    }
    // When the operand was in r itself, freeing it would release the result.
    if (c != r && freeOperand) FreeLoc(c);
}

void GenCast(Node* node, std::uint32_t regs) {
    TypeRecord* target = MakeTypeConcrete(node->type);
    Node* operand = node->op1;
    TypeRecord* source = MakeTypeConcrete(NodeTypeOf(operand));
    if (!target || !source) CgInternal(kCgCastTarget);
    // The target's form alone picks the rule; each rule then examines the source. Only the Boolean
    // and ordinal rules receive the register set the parent allows.
    switch (target->form) {
        case kFormBoolean: CastToBoolean(node, operand, target, source, regs); return;
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormPointer:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure: CastToOrdinal(node, operand, target, source, regs); return;
        case kFormDynArray: CastToDynArray(node, operand, target, source); return;
        case kFormInt64: CastToInt64(node, operand, target, source); return;
        case kFormReal: CastToReal(node, operand, target, source); return;
        case kFormSet: CastToSet(node, operand, target, source); return;
        case kFormShortString: CastToShortString(node, operand, target, source); return;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: CastToLongString(node, operand, target, source); return;
        case kFormInterface: CastToInterface(node, operand, target, source); return;
        case kFormVariant: CastToVariant(node, operand, target, source); return;
        default: CgInternal(kCgCastTarget);
    }
}

void GenCast2(Node* node, std::uint32_t) {
    LoadArgPair(node->op1, node->op2);
    CallHelper("@SafeIntfAsClass");
    // EAX stays held as the node's value; only the second argument's register is released.
    FreeLoc(kEDX);
    SetLoc(node, kEAX);
}

void CallRealHelper(const char* name, Node* operand, Node* node) {
    // No move follows the call, so a helper used here has to leave its result on the x87 top in
    // place of the operand.
    SetLoc(node, kLocFpuTop);
    FpuLoadValue(operand);
    CallHelper(name);
}

Node* MakeAddrNode(Node* node) {
    Node* n = MakeOp(kNodeAddressOf, StdType(kStdPointer), node, nullptr);
    // The address itself takes a general register, even where the operand needs none.
    SetNeed(n, TrsAtLeastOneGReg(NeedOf(node)));
    return n;
}

// Has to run before the first cast node is generated, since the handlers are reached through the
// table.
void InstallCasts() {
    SetGenProc(kNodeConvert, GenCast);
    SetGenProc(kNodeCast2, GenCast2);
}

}  // namespace x86
