// The entry code built behind the body.

#include "routine_prologue.h"

#include "attributes.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "locations.h"
#include "symbol.h"
#include "temporaries.h"
#include "type_records.h"
#include "variable_operands.h"

namespace x86 {

namespace {

constexpr std::int32_t kPage = 4096;
// The widest frame whose stores beat a loop of pushes.
constexpr std::int32_t kMaxZeroStores = 40;

void Push(int reg) { GenByte(static_cast<std::uint8_t>(0x50 + HardwareReg(reg))); }

void PushEach(std::uint32_t set) {
    for (int r = kEAX; r <= kEBP; ++r)
        if (set & RegBit(r)) Push(r);
}

void StoreZero(std::int32_t offset, int reg) {
    std::uint8_t field = static_cast<std::uint8_t>(RegField(reg));
    if (offset >= -128 && offset <= 127) {
        Gen3Bytes(0x89, static_cast<std::uint8_t>(0x45 | field), static_cast<std::uint8_t>(offset));
    } else {
        Gen2Bytes(0x89, static_cast<std::uint8_t>(0x85 | field));
        GenLong(static_cast<std::uint32_t>(offset));
    }
}

void StoreZeros(std::int32_t offset, std::int32_t size, int reg) {
    for (std::int32_t at = 0; at < size; at += 4) StoreZero(offset + at, reg);
}

// The whole frame as pushed zeros; ECX, when it brings a parameter, is saved in the first slot
// and fetched back from there (the exchange leaves that slot zero too).
void PushZeroFrame(std::int32_t dwords, std::uint32_t paramRegs, bool frameless) {
    bool ecxParam = (paramRegs & RegBit(kECX)) != 0;
    if (dwords <= 8) {
        if (dwords >= 4 && !ecxParam) {
            Gen2Bytes(0x33, 0xC9);  // XOR ECX, ECX
            for (std::int32_t i = 0; i < dwords; ++i) GenByte(0x51);
        } else {
            for (std::int32_t i = 0; i < dwords; ++i) Gen2Bytes(0x6A, 0x00);
        }
        return;
    }
    if (frameless) CgInternal(kCgFramelessZeroLoop);
    std::int32_t k = dwords;
    if (ecxParam) {
        GenByte(0x51);
        --k;
    }
    GenByteLong(0xB9, static_cast<std::uint32_t>(k / 2));
    const std::uint8_t loop[] = {0x6A, 0x00, 0x6A, 0x00, 0x49, 0x75, 0xF9};
    GenBlock(loop, static_cast<std::int32_t>(sizeof loop));
    if (k % 2) GenByte(0x51);                   // ECX is zero here
    if (ecxParam) Gen3Bytes(0x87, 0x4D, 0xFC);  // XCHG ECX, [EBP-4]
}

void SubEsp(std::int32_t bytes) {
    if (bytes <= 127) {
        Gen3Bytes(0x83, 0xEC, static_cast<std::uint8_t>(bytes));
    } else {
        Gen2BytesLong(0x81, 0xEC, static_cast<std::uint32_t>(bytes));
    }
}

// Each new page is touched by a push before the next one is reached, as Windows grows the
// stack only through its guard page.
void ProbeAndAllocate(std::int32_t g, bool frameless) {
    std::int32_t extra = 0;
    if (g <= -kPage) {
        std::int32_t pages = -g / kPage;
        if (pages > 1) {
            GenByte(0x50);
            GenByteLong(0xB8, static_cast<std::uint32_t>(pages));
        }
        Gen2BytesLong(0x81, 0xC4, static_cast<std::uint32_t>(-(kPage - 4)));
        GenByte(0x50);
        if (pages > 1) {
            Gen3Bytes(0x48, 0x75, 0xF6);
            if (frameless) {
                Gen3Bytes(0x8B, 0x84, 0x24);
                GenLong(static_cast<std::uint32_t>(pages * kPage));
            } else {
                Gen3Bytes(0x8B, 0x45, 0xFC);
            }
            extra = 4;
        }
        g += pages * kPage;
    }
    g += extra;
    if (g < 0)
        SubEsp(-g);
    else if (g > 0)
        Gen3Bytes(0x83, 0xC4, static_cast<std::uint8_t>(g));
}

}  // namespace

bool IsZeroedLocal(const Symbol* local) {
    if (local->kind != 0 || !local->type) return false;
    // A main block's variables are the program's globals, zeroed in their section; only its
    // nameless temporaries live in its frame.
    if (local->level <= 0 && !IsMainBlockFrameVar(local)) return false;
    if ((local->flags & (kSymFlagRegVar | kSymFlagFrameSlot)) == 0 || (local->flags & kSymFlagUsedLocal) == 0)
        return false;
    switch (local->type->form) {
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormVariant:
        case kFormDynArray: return true;
        case kFormInterface: return (GetSymFlagsEx(local) & kSymExWeak) == 0;
        default: return false;
    }
}

std::int32_t ZeroedBytes(Symbol* locals) {
    std::int32_t z = 0;
    for (TempSlot* t = AllTemps(); t; t = t->madeNext)
        if (t->kind & kTempManaged) z += t->size;
    for (Symbol* s = locals; s; s = s->next)
        if (IsZeroedLocal(s)) z += static_cast<std::int32_t>(s->type->size);
    return z;
}

void EmitPrologue(const PrologueFacts& f, Symbol* locals) {
    std::int32_t z = f.zeroBytes;
    std::int32_t g = f.frameSize;
    if (f.frameFlags) Gen3Bytes(0x55, 0x8B, 0xEC);  // PUSH EBP; MOV EBP, ESP
    if (f.frameless) PushEach(f.saved);
    if (g == -4) {
        if (z > 0) {
            Gen2Bytes(0x6A, 0x00);
            z -= 4;
            if (z != 0) CgInternal(kCgOneDwordZero);
        } else {
            GenByte(0x51);
        }
    } else if (g != 0 && (z > kMaxZeroStores || 2 * z > -g)) {
        PushZeroFrame(-g / 4, f.paramRegs, f.frameless);
        z = 0;
    } else if (g != 0) {
        ProbeAndAllocate(g, f.frameless);
    }
    if (!f.frameless) PushEach(f.saved);
    if (z <= 0) return;
    if (TempMark() != 0) CgInternal(kCgZeroTempsInUse);
    if (z > kMaxZeroStores) CgInternal(kCgZeroStoresTooMany);
    int r = f.zeroReg;
    Gen2Bytes(0x33, static_cast<std::uint8_t>(0xC0 | (HardwareReg(r) << 3) | HardwareReg(r)));
    for (TempSlot* t = AllTemps(); t; t = t->madeNext)
        if (t->kind & kTempManaged) StoreZeros(t->offset, t->size, r);
    for (Symbol* s = locals; s; s = s->next)
        if (IsZeroedLocal(s))
            StoreZeros(static_cast<std::int32_t>(static_cast<std::int64_t>(s->value)),
                       static_cast<std::int32_t>(s->type->size), r);
}

}  // namespace x86
