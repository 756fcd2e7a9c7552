// Parameters to their homes at the top of the body.

#include "param_entry.h"

#include "code_emitters.h"
#include "codegen_state.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "proc_state.h"
#include "routine_prologue.h"
#include "statement_start.h"
#include "symbol.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "x87_operations.h"

namespace x86 {

namespace {

constexpr std::uint8_t kNoEntryCandidate = 0x80;
constexpr int kMaxLiveInCandidate = 31;

bool IsRegVarSym(const Symbol* s) { return (s->flags & kSymFlagRegVar) != 0; }

// Whether the routine reads the parameter where it arrived: it lives in memory that must hold it,
// it is no candidate the liveness pass followed, or it is read before written.
bool MustBringHome(const Symbol* s, std::uint32_t liveIn) {
    std::uint8_t index = VarIndexOf(s);
    bool homedAddressable = (s->flags & (kSymFlagRegVar | kSymFlagFrameSlot)) && (s->flags & kSymFlagAddressTaken);
    return homedAddressable || index == kNoEntryCandidate || index >= kMaxLiveInCandidate || (liveIn & (1u << index));
}

std::uint32_t RegsOfVar(const Symbol* s) {
    std::uint8_t index = VarIndexOf(s);
    return index < varCnt ? varTab[index].regMask : 0u;
}

int FpuSlotOfVar(const Symbol* s) {
    std::uint8_t index = VarIndexOf(s);
    if (index >= varCnt || !varTab[index].fpuMask) return -1;
    return LowestReg(varTab[index].fpuMask);
}

std::int32_t ValueWidth(const Symbol* s, std::uint8_t passing) {
    if (s->kind == kSymVarParam || s->kind == kSymResult || passing != kPassValue) return 4;
    std::int32_t size = s->type ? s->type->size : 4;
    if (size < 0) return 4;
    if (size == 3) return 4;
    if (size == 0 || size == 1 || size == 2 || size == 4) return size;
    CgInternal(kCgRegParamWidth);
}

std::int32_t FrameOffsetOf(const Symbol* s) { return static_cast<std::int32_t>(static_cast<std::int64_t>(s->value)); }

void LoadAddressCachingVars() {
    for (int i = 0; i < varCnt; ++i) {
        Symbol* s = varTab[static_cast<std::size_t>(i)].symbol;
        if (!s || !IsRegVarSym(s) || !(s->flags & kSymFlagAddressTaken) || !varTab[i].regMask) continue;
        int reg = LowestReg(varTab[static_cast<std::size_t>(i)].regMask);
        Node* node = SymNode(s);
        s->flags &= static_cast<std::uint8_t>(~kSymFlagRegVar);
        GenNode(node, 0);
        GenByte(0x8D);
        GenModRM(RegField(reg), node);
        s->flags |= kSymFlagRegVar;
        SetLoc(node, kLocInd + reg);
    }
}

}  // namespace

void StoreRegParam(ParamSlot* slot) {
    Symbol* s = slot->symbol;
    if (IsRegVarSym(s)) {
        int reg = LocOf(SymNode(s)) & 7;
        if (reg != slot->loc) Gen2Bytes(0x8B, static_cast<std::uint8_t>(0xC0 | RegField(reg) | HardwareReg(slot->loc)));
        return;
    }
    GenFrameStore(0x88, slot->loc, FrameOffsetOf(s), ValueWidth(s, slot->passing));
}

void LoadStackParamVar(std::int32_t offset, Symbol* symbol, std::int32_t size) {
    if (!IsRegVarSym(symbol)) {
        if (offset != FrameOffsetOf(symbol)) CgInternal(kCgStackParamHome);
        return;
    }
    int reg = LocOf(SymNode(symbol)) & 7;
    if (size == 2) GenByte(0x66);
    GenModRMFrame(size == 1 ? 0x8A : 0x8B, RegField(reg), offset);
}

void FpuLoadParam(std::int32_t offset, Symbol* symbol) {
    Node at{};
    at.kind = kNodeEmpty;
    at.type = symbol->type;
    SetLoc(&at, kLocFrame);
    SetDisp(&at, offset);
    FpuLoad(&at);
    if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = SymNode(symbol);
}

void GenParamEntry(std::uint32_t paramRegs, std::uint32_t liveIn) {
    cg.freeRegs = cg.scratchRegs = cg.regsAvail & ~paramRegs;
    ParamSlot* first = curProc ? curProc->params : nullptr;
    // The slot list runs from the last declared parameter: the one declared after a slot is the
    // slot before it in the list.
    ParamSlot* after = nullptr;
    for (ParamSlot* slot = first; slot; after = slot, slot = slot->next)
        if (slot->passing == kPassAddress || slot->passing == kPassOpenArray) CopyValueParam(after, slot);

    for (ParamSlot* slot = first; slot; slot = slot->next) {
        if (!IsRegLoc(slot->loc) || slot->passing == kPassAddress) continue;
        cg.freeRegs |= RegBit(slot->loc);
        cg.scratchRegs |= RegBit(slot->loc);
        Symbol* s = slot->symbol;
        // A parameter the routine gave no home (never read, but kept live to its end) has nowhere
        // to go: its register is merely free.
        bool homeless = (s->flags & (kSymFlagRegVar | kSymFlagFrameSlot)) == 0;
        if (!homeless && MustBringHome(s, liveIn)) StoreRegParam(slot);
        if (IsRegVarSym(s)) {
            cg.freeRegs &= ~RegsOfVar(s);
            cg.scratchRegs &= ~RegsOfVar(s);
        }
    }

    cg.fpuSlots.fill(nullptr);
    std::array<ParamSlot*, 8> fpuParams{};
    for (ParamSlot* slot = first; slot; slot = slot->next) {
        if (slot->loc != kLocFrame || slot->passing == kPassAddress) continue;
        Symbol* s = slot->symbol;
        if (!MustBringHome(s, liveIn)) continue;
        int fpuSlot = FpuSlotOfVar(s);
        if (fpuSlot >= 0) {
            fpuParams[static_cast<std::size_t>(fpuSlot)] = slot;
            continue;
        }
        // Only a register variable is loaded, so only its width counts: a large record passed
        // by value on the stack stays where it arrived.
        LoadStackParamVar(slot->offset, s, IsRegVarSym(s) ? ValueWidth(s, slot->passing) : 0);
        if (IsRegVarSym(s)) {
            cg.freeRegs &= ~RegsOfVar(s);
            cg.scratchRegs &= ~RegsOfVar(s);
        }
    }
    for (int i = cg.fpuVarSlots - 1; i >= 0; --i) {
        ParamSlot* slot = fpuParams[static_cast<std::size_t>(i)];
        if (slot) {
            FpuLoadParam(slot->offset, slot->symbol);
        } else {
            Gen2Bytes(0xD9, 0xEE);  // FLDZ
            cg.fpuDepth += 1;
        }
    }

    InitManagedValues();
    std::uint32_t freeAfter = cg.freeRegs, scratchAfter = cg.scratchRegs;
    LoadAddressCachingVars();
    cg.freeRegs = freeAfter;
    cg.scratchRegs = scratchAfter;
}

}  // namespace x86
