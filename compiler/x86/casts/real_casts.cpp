// Casts to real targets: integers loaded by FILD (a Cardinal as eight bytes with a zero high dword,
// bytes and large words widened first, UInt64 moved by 2^63 and back so that every value lands
// exactly), reals loaded and, for a narrower target, rounded through a temporary of its type,
// Variants through the run-time helpers, and the 6-byte real made from the x87 top by "@ext2real".

#include <cstring>

#include "casts.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "pooled_constants.h"
#include "real_operands.h"
#include "real_types.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "x87_operations.h"
#include "instruction_forms.h"

namespace x86 {

namespace {

constexpr std::uint8_t kFildWord = 0xDF;   // DF /0
constexpr std::uint8_t kFildDword = 0xDB;  // DB /0
constexpr int kFildQwordDigit = 5 << 3;    // DF /5

void OnTop(Node* node) {
    cg.fpuDepth += 1;
    if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = node;
    SetLoc(node, kLocFpuTop);
}

// The Double 2^63 in the routine's pool: what the biased UInt64 is moved back by.
std::int32_t TwoTo63Offset() {
    std::uint8_t ext[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x3E, 0x40};
    Node* c = MakeFloatConst(MakeRealTypeEx(kRealDouble, 0), ext);
    return BufferConst(c);
}

void FildFrame(std::int32_t size, std::int32_t temp) {
    if (size == 2)
        GenModRMFrame(kFildWord, 0, temp);
    else if (size == 4)
        GenModRMFrame(kFildDword, 0, temp);
    else
        GenModRMFrame(kFildWord, kFildQwordDigit, temp);
}

void FildMemory(std::int32_t size, Node* operand) {
    GenByte(size == 2 ? kFildWord : size == 4 ? kFildDword : kFildWord);
    GenModRM(size == 8 ? kFildQwordDigit : 0, operand);
}

// The pair's value as a qword in an 8-byte temporary, the UInt64 one biased by -2^63.
void StorePairAndLoad(int pair, bool unsignedValue) {
    std::int32_t t = AllocTemp(8);
    GenFrameStore(0x88, PairLow(pair), t, 4);
    int high = PairHigh(pair);
    if (unsignedValue) Gen2BytesLong(0x81, static_cast<std::uint8_t>(0xE8 + HardwareReg(high)), 0x80000000u);
    GenFrameStore(0x88, high, t + 4, 4);
    FreeLoc(pair);
    FildFrame(8, t);
    if (unsignedValue) {
        std::int32_t offset = TwoTo63Offset();
        Gen2Bytes(0xDC, 0x05);
        GenLabelAddr(offset, ConstPoolLabel());
    }
}

void IntegerOntoFpu(Node* node, Node* operand, TypeRecord* source) {
    std::int32_t ssize = source->form == kFormInt64 ? 8 : source->size;
    bool isSigned = IsSignedType(source);
    if (source->form == kFormInt64) {
        if (!isSigned) {
            StorePairAndLoad(GenToPair(operand, cg.allRegs), true);
        } else {
            GenNode(operand, cg.allRegs);
            int c = LocOf(operand);
            if (IsPairLoc(c))
                StorePairAndLoad(c, false);
            else if (c == kLocImm)
                StorePairAndLoad(GenToPair(operand, cg.allRegs), false);
            else {
                FildMemory(8, operand);
                FreeLoc(c);
            }
        }
        OnTop(node);
        return;
    }
    bool cardinal = ssize >= 3 && source->ord.high >= 0x80000000LL;
    bool widen = ssize == 1 || (ssize == 2 && source->ord.high > 32767);
    GenNode(operand, cg.allRegs);
    int c = LocOf(operand);
    if (!cardinal && !widen && !IsRegLoc(c) && c != kLocImm) {
        FildMemory(ssize, operand);
        FreeLoc(c);
        OnTop(node);
        return;
    }
    int r;
    if (widen) {
        r = AllocReg(cg.allRegs);
        LoadWidened(r, operand, isSigned);
        ssize = 4;
    } else if (IsRegLoc(c)) {
        r = c;
    } else {
        FreeLoc(c);
        r = AllocReg(cg.allRegs);
        LoadReg(r, operand);
    }
    std::int32_t t = AllocTemp(8);
    GenFrameStore(0x88, r, t, ssize == 3 ? 4 : ssize);
    if (cardinal) {
        int z = (cg.freeRegs & cg.allRegs) ? AllocReg(cg.allRegs) : r;
        GenOpRegReg(0x33, z, z);
        GenFrameStore(0x88, z, t + 4, 4);
        if (z != r) FreeLoc(z);
        ssize = 8;
    }
    FreeLoc(r);
    FildFrame(ssize == 3 ? 4 : ssize, t);
    OnTop(node);
}

}  // namespace

void CastToReal(Node* node, Node* operand, TypeRecord* target, TypeRecord* source) {
    bool real48 = target->real.subtype == kReal48;
    if (source->form == kFormReal) {
        FpuLoadValue(operand);
        if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = node;
        SetLoc(node, kLocFpuTop);
        if (!real48 && target->size < source->size) {
            // The narrower type rounds as its store does.
            InitTempNode(node, target);
            FpuStore(node, false);
            return;
        }
    } else if (source->form == kFormVariant) {
        GenAddrToReg(operand, RegBit(kEAX));
        CallCastHelper(IsCurrencyType(target) ? "@VarToCurrency" : "@VarToReal");
        FreeLoc(kEAX);
        OnTop(node);
    } else if (source->form >= kFormBoolean && source->form <= kFormInt64) {
        IntegerOntoFpu(node, operand, source);
    } else {
        CgInternal(kCgCastRealSource);
    }
    if (real48) {
        InitTempNode(node, target);
        int r = AllocReg(RegBit(kEAX));
        GenModRMFrame(0x8D, RegField(r), DispOf(node));
        CallHelper("@ext2real");
        cg.fpuDepth -= 1;
        FreeLoc(r);
    }
}

}  // namespace x86
