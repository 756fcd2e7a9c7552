// Stack arguments: each value pushed as the callee finds it in its slot, by value or as its address,
// copies of blocks highest address first, real constants in their machine form and method pointers.

#include <cstring>

#include "calls.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "fixups.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "real_formats.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "routine_flags.h"
#include "stack_operations.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

constexpr std::uint8_t kFixupAbs = 4;

std::int32_t RoundUp4(std::int32_t n) { return (n + 3) & ~3; }

// ADD ESP, -n.
void ReserveStack(std::int32_t n) {
    Gen3Bytes(0x83, 0xC4, static_cast<std::uint8_t>(-n));
    cg.stackAdjust -= n;
}

// The x87 top stored into the stack slot reserved for it, as its real kind's format.
std::int32_t PushFpuTop(TypeRecord* t) {
    int kind = t && t->form == kFormReal ? t->real.subtype : 3;
    std::int32_t n = RoundUp4(t ? t->size : 10);
    ReserveStack(n);
    static const std::uint8_t kStore[][2] = {{0, 0}, {0xD9, 0x1C}, {0xDD, 0x1C}, {0xDB, 0x3C}, {0xDF, 0x3C}};
    if (kind >= 1 && kind <= 4) {
        Gen3Bytes(kStore[kind][0], kStore[kind][1], 0x24);
        GenByte(0x9B);
    } else {
        // Real48: the helper converts the extended top into the six bytes at EAX.
        Gen2Bytes(0x8B, 0xC4);
        CallHelper("@ext2real");
    }
    cg.fpuDepth -= 1;
    return n;
}

// The tail bytes of a block (1 to 3) loaded into r from [base + disp] of the node.
void LoadTail(int r, Node* node, std::int32_t disp, std::int32_t tail) {
    if (tail == 3) {
        Gen2Bytes(0x0F, 0xB6);
        GenModRMDisp(RegField(r), disp + 2, node);
        ShlRegConst(r, 16);
        GenByte(0x66);
        GenByte(0x8B);
        GenModRMDisp(RegField(r), disp, node);
        return;
    }
    if (CgOptimizing()) {
        Gen2Bytes(0x0F, tail == 1 ? 0xB6 : 0xB7);
    } else {
        if (tail == 2) GenByte(0x66);
        GenByte(tail == 1 ? 0x8A : 0x8B);
    }
    GenModRMDisp(RegField(r), disp, node);
}

// The same from [a + disp] with a in a register.
void LoadTailFromReg(int r, int a, std::int32_t disp, std::int32_t tail) {
    if (tail == 3) {
        GenByte(0x0F);
        GenModRMBaseDisp(0xB6, RegField(r), a, disp + 2);
        ShlRegConst(r, 16);
        GenByte(0x66);
        GenModRMBaseDisp(0x8B, RegField(r), a, disp);
        return;
    }
    if (CgOptimizing()) {
        GenByte(0x0F);
        GenModRMBaseDisp(tail == 1 ? 0xB6 : 0xB7, RegField(r), a, disp);
    } else {
        if (tail == 2) GenByte(0x66);
        GenModRMBaseDisp(tail == 1 ? 0x8A : 0x8B, RegField(r), a, disp);
    }
}

std::uint32_t FreeByteRegs() { return cg.freeRegs & kByteRegs & cg.allRegs; }

// An address operand's pushed address; a value held in a register is stored into a temporary first.
std::int32_t PushAddressArg(Node* addr) {
    Node* target = addr->op1;
    if (!IsSymbolLeaf(target) && target->kind == kNodeAddressOf) {
        int r = GenToReadReg(target, cg.allRegs);
        PushReg(r);
        return 4;
    }
    GenNode(target, 0);
    int c = LocOf(target);
    if (IsRegLoc(c) || IsPairLoc(c)) {
        std::int32_t size = IsPairLoc(c) ? 8 : NodeSize(target);
        std::int32_t temp = AllocTemp(size);
        if (IsPairLoc(c)) {
            GenFrameStore(0x88, PairLow(c), temp, 4);
            GenFrameStore(0x88, PairHigh(c), temp + 4, 4);
        } else {
            GenFrameStore(0x88, c, temp, size == 3 ? 4 : size);
        }
        FreeLoc(c);
        int r = AllocReg(cg.allRegs);
        GenModRMFrame(0x8D, RegField(r), temp);
        PushReg(r);
        return 4;
    }
    PushAddr(target);
    return 4;
}

std::int32_t PushConstArg(Node* e, TypeRecord* t) {
    if (IsMethodPointerType(t) || (t && t->form == kFormProcedure && t->size == 8)) {
        PushImm(0);
        PushImm(0);
        return 8;
    }
    if (t && t->form == kFormInt64) {
        std::int64_t v = ConstValue(e);
        PushImm(static_cast<std::int32_t>(v >> 32));
        PushImm(static_cast<std::int32_t>(v));
        return 8;
    }
    if (t && t->form == kFormReal) return PushRealConst(e);
    if (t && t->form == kFormSet) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, IsConstNode(e) && t->size > 4 ? e->value : &e->ivalue, 4);
        GenByteLong(0x68, bits);
        cg.stackAdjust -= 4;
        return 4;
    }
    if (t && t->form == kFormArray && t->size == 3) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, e->value, 3);
        GenByteLong(0x68, bits);
        cg.stackAdjust -= 4;
        return 4;
    }
    CgInternal(kCgCallPushConst);
}

}  // namespace

std::int32_t PushArg(Node* arg) {
    Node* e = arg->kind == kNodeArg ? arg->op1 : arg;
    TypeRecord* t = arg->kind == kNodeArg && arg->type ? arg->type : NodeTypeOf(e);
    if (t) t = MakeTypeConcrete(t);
    if (!IsSymbolLeaf(e) && e->kind == kNodeAddressOf) return PushAddressArg(e);
    if (IsAddressValue(e)) {
        GenNode(e, 0);
        PushNode(e);
        return 4;
    }
    bool special = t && (t->form == kFormReal || t->form == kFormInt64 || IsMethodPointerType(t) ||
                         (t->size == 3 && t->form != kFormShortString));
    if (IsConstNode(e) && special) return PushConstArg(e, t);
    if (!special) {
        std::int32_t size = t ? t->size : 4;
        if (t && (t->form == kFormShortString || size > 4 || size < 1)) {
            GenNode(e, 0);
            PushAddr(e);
            return 4;
        }
        GenNode(e, 0);
        int c = LocOf(e);
        bool memory = !IsRegLoc(c) && c != kLocImm && !IsPairLoc(c);
        if (memory && size < 4 && FreeByteRegs() & ~locRegMask[c]) {
            FreeLoc(c);
            int r = AllocReg(FreeByteRegs());
            LoadReg(r, e);
            PushReg(r);
            return 4;
        }
        PushNode(e);
        return 4;
    }
    GenNode(e, 0);
    int c = LocOf(e);
    if (IsPairLoc(c)) {
        PushReg(PairHigh(c));
        PushReg(PairLow(c));
        return 8;
    }
    if (c == kLocFpuTop) return PushFpuTop(t);
    return PushBlock(e);
}

std::int32_t PushBlock(Node* node) {
    if (!IsSymbolLeaf(node) && node->kind == kNodeArg) node = node->op1;
    TypeRecord* t = NodeTypeOf(node);
    GenNode(node, 0);
    int c = LocOf(node);
    std::int32_t size = t ? t->size : 4;
    if (IsPairLoc(c)) {
        if (size < 5 || size > 8) CgInternal(kCgCallPairSize);
        PushReg(PairHigh(c));
        PushReg(PairLow(c));
        return 8;
    }
    if (c == kLocFpuTop) return PushFpuTop(t);
    std::int32_t n = size & ~3;
    std::int32_t tail = size & 3;
    if (n < 20 && (tail == 0 || FreeByteRegs() & ~locRegMask[c])) {
        if (tail) {
            int r = AllocReg(FreeByteRegs() & ~locRegMask[c]);
            LoadTail(r, node, n, tail);
            PushReg(r);
        }
        for (std::int32_t o = n - 4; o >= 0; o -= 4) {
            GenByte(0xFF);
            GenModRMDisp(0x30, o, node);
            cg.stackAdjust -= 4;
        }
        FreeLoc(c);
        return RoundUp4(size);
    }
    int a = LoadAddrToReg(node, cg.allRegs & ~RegBit(kESP) & ~RegBit(kEBP));
    if (tail) {
        int r = AllocReg(FreeByteRegs() ? FreeByteRegs() : cg.freeRegs);
        LoadTailFromReg(r, a, n, tail);
        PushReg(r);
    }
    if (n > 20) {
        int counter = AllocReg(cg.freeRegs & ~RegBit(kESP));
        GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(counter)), static_cast<std::uint32_t>(n / 4 - 1));
        // PUSH DWORD PTR [a + c*4]; DEC c; JNS back.
        Gen3Bytes(0xFF, 0x34, static_cast<std::uint8_t>(0x80 | (HardwareReg(counter) << 3) | HardwareReg(a)));
        GenByte(static_cast<std::uint8_t>(0x48 + HardwareReg(counter)));
        Gen2Bytes(0x79, 0xFA);
        cg.stackAdjust -= n;
        FreeLoc(counter);
    } else {
        for (std::int32_t o = n - 4; o >= 0; o -= 4) {
            GenModRMBaseDisp(0xFF, 0x30, a, o);
            cg.stackAdjust -= 4;
        }
    }
    FreeLoc(a);
    return RoundUp4(size);
}

std::int32_t PushRealConst(Node* node) {
    long double x = 0;
    std::memcpy(&x, node->value, 10);
    std::uint8_t out[12] = {};
    ConvertReal(node->type, x, out);
    std::int32_t n = RoundUp4(node->type->size);
    for (std::int32_t o = n - 4; o >= 0; o -= 4) {
        std::int32_t word = 0;
        std::memcpy(&word, out + o, 4);
        PushImm(word);
    }
    return n;
}

std::int32_t PushMethodPointer(Symbol* method, Node* instance) {
    int r = GenToReadReg(instance, cg.allRegs);
    GenByte(static_cast<std::uint8_t>(0x50 + HardwareReg(r)));
    cg.stackAdjust -= 4;
    if (method->kind > kSymExternalProc && (method->flags & 0xC0) == 0x80) {
        PushReg(LoadDynamicMethod(r, method));
        FreeLoc(r);
    } else if (method->kind > kSymExternalProc && (method->flags & 0x40)) {
        int code = LoadVirtualMethod(r, method, NodeTypeOf(instance));
        PushReg(code);
    } else {
        FreeLoc(r);
        GenByte(0x68);
        GenFixup(kFixupAbs, method);
        GenLong(0);
        cg.stackAdjust -= 4;
    }
    return 8;
}

}  // namespace x86
