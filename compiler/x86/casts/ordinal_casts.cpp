// Casts to ordinal, Boolean and Int64 targets: re-typed in place or widened into a register,
// Booleans normalised to 0/1 or 0/-1, pointers to characters taken from long strings, and Int64
// values made by CDQ or a zero high half, or by the run-time helpers from reals and Variants.

#include "casts.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "real_operands.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

constexpr std::uint32_t kMethodPointerFlag = 0x10;

// ByteBool, WordBool and LongBool: any non-zero value is true (the range of a 32-bit integer).
bool IsLongBool(const TypeRecord* t) { return t->form == kFormBoolean && t->ord.low == -2147483648LL; }

// Sources whose value is an ordinal, a pointer-sized value or an Int64.
bool IsOrdinalSource(const TypeRecord* s) { return s->form >= kFormBoolean && s->form <= kFormInt64; }

bool IsMethodPointer(const TypeRecord* t) {
    return t->form == kFormProcedure && (t->proc.routineFlags & kMethodPointerFlag) != 0;
}

std::uint32_t WantRegs(std::int32_t size, std::uint32_t regs) {
    std::uint32_t want = size == 1 ? (regs & kByteRegs) : regs;
    if (want & cg.freeRegs) return want;
    if (size == 1 && (kByteRegs & cg.freeRegs)) return kByteRegs;
    return cg.allRegs;
}

// An immediate operand is loaded first: the cast node has no constant of its own.
int InRegisterOrMemory(Node* operand, std::uint32_t regs) {
    GenNode(operand, regs);
    int c = LocOf(operand);
    if (c == kLocImm) {
        c = AllocReg(WantRegs(NodeSize(operand), regs));
        LoadReg(c, operand);
        SetLoc(operand, c);
    }
    return c;
}

// The ordinal re-typed: widened into a register when the target is wider, the low register of a
// pair, else the same bytes read in place.
void Retype(Node* node, Node* operand, TypeRecord* target, TypeRecord* source, std::uint32_t regs) {
    std::int32_t tsize = target->size;
    std::int32_t ssize = source->form == kFormInt64 ? 8 : source->size;
    if (tsize > ssize) {
        int r = AllocReg(WantRegs(tsize, regs ? regs : cg.allRegs));
        LoadWidened(r, operand, IsSignedType(source));
        SetLoc(node, r);
        return;
    }
    int c = InRegisterOrMemory(operand, regs ? regs : cg.allRegs);
    if (IsPairLoc(c)) {
        int low = PairLow(c), high = PairHigh(c);
        cg.freeRegs |= RegBit(high) & cg.scratchRegs;
        if (tsize == 1 && !(RegBit(low) & kByteRegs)) {
            int r = AllocReg(WantRegs(1, regs ? regs : cg.allRegs));
            MoveReg(r, low);
            FreeLoc(low);
            low = r;
        }
        SetLoc(node, low);
        return;
    }
    if (IsRegLoc(c) && tsize == 1 && !(RegBit(c) & kByteRegs)) {
        int r = AllocReg(WantRegs(1, regs ? regs : cg.allRegs));
        MoveReg(r, c);
        FreeLoc(c);
        SetLoc(node, r);
        return;
    }
    ViewInPlace(node, operand);
}

int FreshReg(std::int32_t size, std::uint32_t regs) { return AllocReg(WantRegs(size, regs ? regs : cg.allRegs)); }

}  // namespace

void CastToBoolean(Node* node, Node* operand, TypeRecord* target, TypeRecord* source, std::uint32_t regs) {
    std::int32_t tsize = target->size;
    if (source->form == kFormVariant) {
        GenAddrToReg(operand, RegBit(kEAX));
        CallCastHelper("@VarToBool");
        SetLoc(node, kEAX);
        return;
    }
    if (IsLongBool(target) && source->form == kFormBoolean && !IsLongBool(source)) {
        GenNode(operand, regs);
        int c = LocOf(operand);
        std::int32_t ssize = NodeSize(operand);
        // A register of its own (a register variable is only read).
        if (IsRegLoc(c) && (cg.scratchRegs & RegBit(c))) {
            // NEG src sets the carry for any non-zero value; SBB r, r spreads it.
            GenOpRegDigit(0xF6, 3 << 3, c, ssize);
            GenOpRegReg(0x1B, c, c);
            SetLoc(node, c);
            return;
        }
        if (c == kLocImm) {
            c = FreshReg(ssize, regs);
            LoadReg(c, operand);
            SetLoc(operand, c);
        }
        // CMP src, 1 borrows for zero only; CMC turns that round.
        if (IsRegLoc(c))
            GenOpRegImm(7 << 3, c, 1, ssize);
        else
            GenOpNodeImm(7 << 3, operand, 1);
        FreeLoc(c);
        GenByte(0xF5);
        int r = FreshReg(4, regs);
        GenOpRegReg(0x1B, r, r);
        SetLoc(node, r);
        return;
    }
    if (!IsLongBool(target) && IsLongBool(source)) {
        int c = InRegisterOrMemory(operand, regs);
        if (IsRegLoc(c))
            GenOpRegImm(7 << 3, c, 1, NodeSize(operand));
        else
            GenOpNodeImm(7 << 3, operand, 1);
        FreeLoc(c);
        int r = FreshReg(tsize, regs);
        GenOpRegReg(0x1B, r, r);
        GenByte(static_cast<std::uint8_t>(0x40 + HardwareReg(r)));
        SetLoc(node, r);
        return;
    }
    if (!IsOrdinalSource(source)) CgInternal(kCgCastOrdinalSource);
    Retype(node, operand, target, source, regs);
}

void CastToOrdinal(Node* node, Node* operand, TypeRecord* target, TypeRecord* source, std::uint32_t regs) {
    switch (source->form) {
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            LoadArgReg(operand, RegBit(kEAX));
            CallCastHelper(source->form == kFormAnsiString   ? "@LStrToPChar"
                           : source->form == kFormWideString ? "@WStrToPWChar"
                                                             : "@UStrToPWChar");
            SetLoc(node, kEAX);
            return;
        }
        case kFormVariant:
            GenAddrToReg(operand, RegBit(kEAX));
            CallCastHelper("@VarToInteger");
            SetLoc(node, kEAX);
            return;
        case kFormInterface: CgInternal(kCgCastInterfaceSource);
        default: break;
    }
    if (IsMethodPointer(target) && IsMethodPointer(source)) {
        GenNode(operand, regs);
        ViewInPlace(node, operand);
        return;
    }
    if (!IsOrdinalSource(source)) CgInternal(kCgCastOrdinalSource);
    Retype(node, operand, target, source, regs);
}

void CastToInt64(Node* node, Node* operand, TypeRecord* target, TypeRecord* source) {
    bool signedTarget = IsSignedType(target);
    switch (source->form) {
        case kFormInt64:
            GenNode(operand, cg.allRegs);
            ViewInPlace(node, operand);
            return;
        case kFormReal:
            FpuLoadValue(operand);
            CallHelper(signedTarget ? "__ftol" : "__ftoul");
            cg.fpuDepth -= 1;
            AllocReg(RegBit(kEAX));
            AllocReg(RegBit(kEDX));
            SetLoc(node, kLocPairEdxEax);
            return;
        case kFormVariant:
            GenAddrToReg(operand, RegBit(kEAX));
            CallCastHelper(signedTarget ? "@VarToInt64" : "@VarToUInt64");
            AllocReg(RegBit(kEDX));
            SetLoc(node, kLocPairEdxEax);
            return;
        default: break;
    }
    if (!IsOrdinalSource(source)) CgInternal(kCgCastOrdinalSource);
    // The operand is computed before EAX is taken: a call in it needs EAX for its own arguments and
    // a temporary it fills needs EAX free. When the operand's value or address then holds EAX, its
    // registers are released first and the widening load reads it as it writes EAX.
    GenNode(operand, RegBit(kEAX));
    bool holdsEax = !(cg.freeRegs & RegBit(kEAX));
    if (holdsEax) FreeLoc(LocOf(operand));
    int r = AllocReg(RegBit(kEAX));
    WidenComputed(r, operand, IsSignedType(source), !holdsEax);
    AllocReg(RegBit(kEDX));
    if (IsSignedType(source))
        GenByte(0x99);
    else
        GenOpRegReg(0x33, kEDX, kEDX);
    SetLoc(node, kLocPairEdxEax);
}

}  // namespace x86
