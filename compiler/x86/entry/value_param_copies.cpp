// The callee's copies of value parameters passed by reference and of value open arrays.

#include "block_operations.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "instruction_forms.h"
#include "locations.h"
#include "operand_encoding.h"
#include "param_entry.h"
#include "proc_state.h"
#include "register_allocator.h"
#include "routine_prologue.h"
#include "symbol.h"
#include "temporaries.h"
#include "type_records.h"

namespace x86 {

namespace {

bool IsFreeReg(int r) { return (cg.freeRegs & RegBit(r)) != 0; }

void FreeReg(int r) {
    cg.freeRegs |= RegBit(r);
    cg.scratchRegs |= RegBit(r);
}

// The bytes of a register-to-register or frame move with an explicit ModR/M.
void MovRegReg(int dst, int src) {
    Gen2Bytes(0x8B, static_cast<std::uint8_t>(0xC0 | RegField(dst) | HardwareReg(src)));
}

void LoadFromSlot(int reg, const ParamSlot* slot) {
    if (IsRegLoc(slot->loc))
        MovRegReg(reg, slot->loc);
    else
        GenModRMFrame(0x8B, RegField(reg), slot->offset);
}

// The string's length byte clamped to the declared maximum, then the length and characters.
void CopyShortString(std::int32_t declaredSize) {
    bool saveEcx = !IsFreeReg(kECX);
    if (saveEcx) GenByte(0x51);
    if (CgOptimizing()) {
        Gen3Bytes(0x0F, 0xB6, 0x0E);  // MOVZX ECX, byte [ESI]
    } else {
        Gen2Bytes(0x33, 0xC9);  // XOR ECX, ECX
        Gen2Bytes(0x8A, 0x0E);  // MOV CL, [ESI]
    }
    if (declaredSize == 256) {
        GenByte(0x41);  // INC ECX: the length byte goes with the characters
    } else {
        auto m = static_cast<std::uint8_t>(declaredSize - 1);
        Gen3Bytes(0x80, 0xF9, m);  // CMP CL, m
        Gen2Bytes(0x72, 0x02);     // JB +2
        Gen2Bytes(0xB1, m);        // MOV CL, m
        Gen2Bytes(0x88, 0x0F);     // MOV [EDI], CL
        Gen2Bytes(0x46, 0x47);     // INC ESI; INC EDI
    }
    Gen2Bytes(0xF3, 0xA4);  // REP MOVSB
    if (saveEcx) GenByte(0x59);
}

bool HasCopyHome(const Symbol* s) { return (s->flags & (kSymFlagRegVar | kSymFlagFrameSlot)) != 0; }

}  // namespace

void CopyValueParam(ParamSlot* highSlot, ParamSlot* slot) {
    Symbol* s = slot->symbol;
    if (!HasCopyHome(s)) {
        if (IsRegLoc(slot->loc)) FreeReg(slot->loc);
        return;
    }
    if (slot->passing == kPassOpenArray) {
        CopyOpenArrayParam(highSlot, slot);
        return;
    }
    if (!IsFreeReg(kESI) || !IsFreeReg(kEDI)) CgInternal(kCgCopyRegsBusy);
    cg.usedRegs |= RegBit(kESI) | RegBit(kEDI);
    LoadFromSlot(kESI, slot);
    if (IsRegLoc(slot->loc)) FreeReg(slot->loc);
    GenModRMFrame(0x8D, RegField(kEDI), static_cast<std::int32_t>(static_cast<std::int64_t>(s->value)));
    if (s->type && s->type->form == kFormShortString)
        CopyShortString(s->type->size);
    else
        BlockMove(s->type ? s->type->size : 0, kEDI, kESI);
}

void CopyOpenArrayParam(ParamSlot* highSlot, ParamSlot* arraySlot) {
    int r1;
    bool ownR1 = !IsRegLoc(arraySlot->loc);
    if (ownR1) {
        r1 = AllocReg(cg.freeRegs & 0x3F);
        GenModRMFrame(0x8B, RegField(r1), arraySlot->offset);
    } else {
        r1 = arraySlot->loc;
    }
    const TypeRecord* t = arraySlot->symbol->type;
    std::int32_t e = t && t->arr.elementType ? t->arr.elementType->size : 1;
    bool dwords = e % 4 == 0;
    std::int32_t n = dwords ? e / 4 : e;
    int r2 = AllocReg(cg.freeRegs & 0x3F);
    if (highSlot) LoadFromSlot(r2, highSlot);
    if (n != 1) {
        if ((n & (n - 1)) == 0) {
            int shift = 0;
            while ((1 << shift) != n) ++shift;
            Gen3Bytes(0xC1, static_cast<std::uint8_t>(0xE0 + HardwareReg(r2)), static_cast<std::uint8_t>(shift));
        } else if (FitsByte(n)) {
            Gen3Bytes(0x6B, static_cast<std::uint8_t>(0xC0 | RegField(r2) | HardwareReg(r2)),
                      static_cast<std::uint8_t>(n));
        } else {
            Gen2BytesLong(0x69, static_cast<std::uint8_t>(0xC0 | RegField(r2) | HardwareReg(r2)),
                          static_cast<std::uint32_t>(n));
        }
        AddRegConst(r2, n - 1);
    }
    Gen2Bytes(0x85, static_cast<std::uint8_t>(0xC0 | RegField(r2) | HardwareReg(r2)));  // TEST R2, R2
    std::uint32_t spare = cg.freeRegs & 0x3F;
    bool third = spare != 0;
    std::uint8_t loopLength = third ? 7 : 12;
    Gen2Bytes(0x78, static_cast<std::uint8_t>(loopLength + (dwords ? 0 : 3)));  // JS over the copy
    if (!dwords) Gen3Bytes(0xC1, static_cast<std::uint8_t>(0xE8 + HardwareReg(r2)), 0x02);
    std::uint8_t sib = static_cast<std::uint8_t>(0x80 | (HardwareReg(r2) << 3) | HardwareReg(r1));
    if (third) {
        int r3 = LowestReg(spare);
        Gen3Bytes(0x8B, static_cast<std::uint8_t>(0x04 | RegField(r3)), sib);  // MOV R3, [R1+R2*4]
        GenByte(static_cast<std::uint8_t>(0x48 + HardwareReg(r2)));            // DEC R2
        GenByte(static_cast<std::uint8_t>(0x50 + HardwareReg(r3)));            // PUSH R3
        Gen2Bytes(0x79, 0xF9);
        cg.usedRegs |= RegBit(r3);
    } else {
        GenByte(static_cast<std::uint8_t>(0x50 + HardwareReg(r2)));             // PUSH R2
        Gen3Bytes(0x8B, static_cast<std::uint8_t>(0x04 | RegField(r2)), sib);   // MOV R2, [R1+R2*4]
        Gen3Bytes(0xFF, 0x0C, 0x24);                                            // DEC dword [ESP]
        Gen3Bytes(0x87, static_cast<std::uint8_t>(0x04 | RegField(r2)), 0x24);  // XCHG R2, [ESP]
        Gen2Bytes(0x79, 0xF4);
    }
    if (IsRegLoc(arraySlot->loc))
        Gen2Bytes(0x8B, static_cast<std::uint8_t>(0xC4 | RegField(arraySlot->loc)));  // MOV reg, ESP
    else
        GenModRMFrame(0x89, RegField(kESP), arraySlot->offset);  // MOV [EBP+offset], ESP
    FreeReg(r2);
    if (ownR1) FreeReg(r1);
}

}  // namespace x86
