// Node dispatch and the entry routines.

#include "node_dispatch.h"

#include "code_emitters.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "instruction_forms.h"
#include "locations.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "stack_operations.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// A temporary node's value is in its location already.
void GenNull(Node*, std::uint32_t) {}

std::array<GenProc, kGenProcCount> InitialTable() {
    std::array<GenProc, kGenProcCount> t{};
    t[kNodeEmpty] = GenNull;
    return t;
}

}  // namespace

std::array<GenProc, kGenProcCount> genProcTable = InitialTable();

void SetGenProc(int kind, GenProc handler) { genProcTable[static_cast<std::size_t>(kind)] = handler; }

void GenNode(Node* node, std::uint32_t regs) {
    GenProc handler = genProcTable[node->kind];
    if (!handler) CgInternal(kCgNoHandler);
    handler(node, regs);
}

void GenStatement(Node* node) {
    if (TempMark() != 0) CgInternal(kCgTempsInUse);
    GenNode(node, cg.allRegs);
    ReleaseTemps(0);
}

int GenToReg(Node* node, std::uint32_t regs) {
    GenNode(node, regs);
    int c = LocOf(node);
    std::uint32_t in = locValueRegMask[c] & regs & cg.scratchRegs;
    if (in && IsRegLoc(c)) return c;
    FreeLoc(c);
    int r = AllocReg(regs);
    LoadReg(r, node);
    return r;
}

int GenToReadReg(Node* node, std::uint32_t regs) {
    GenNode(node, regs);
    int c = LocOf(node);
    if ((locValueRegMask[c] & regs) && IsRegLoc(c)) {
        // A register variable read for the last time has given its register back; the register
        // is the caller's now, which frees it (it is scratch) when done with the value.
        cg.freeRegs &= ~RegBit(c);
        return c;
    }
    FreeLoc(c);
    int r = AllocReg(regs);
    LoadReg(r, node);
    return r;
}

int GenHalfToPair(Node* node, std::uint32_t regs, int how) {
    GenNode(node, 0);
    int c = LocOf(node);
    FreeLoc(c);
    int p = AllocPair(regs);
    int dst = (how & 0x04) ? PairLow(p) : PairHigh(p);
    if (IsPairLoc(c)) {
        MoveReg(dst, (how & 0x01) ? PairLow(c) : PairHigh(c));
    } else if (c == kLocImm) {
        std::int64_t v = ConstValue(SkipZeroFields(node));
        std::int32_t half = static_cast<std::int32_t>((how & 0x01) ? v : (v >> 32));
        if (half == 0)
            GenOpRegReg(0x33, dst, dst);
        else
            GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(dst)), static_cast<std::uint32_t>(half));
    } else {
        GenByte(0x8B);
        GenModRMDisp(RegField(dst), (how & 0x01) ? 0 : 4, node);
    }
    return p;
}

int GenAddrToReg(Node* node, std::uint32_t regs) {
    if (regs == 0) regs = cg.allRegs;
    GenNode(node, 0);
    int c = LocOf(node);
    if (IsRegLoc(c) || IsPairLoc(c)) {
        std::int32_t size = IsPairLoc(c) ? 8 : NodeSize(node);
        std::int32_t temp = AllocTemp(size);
        if (IsPairLoc(c)) {
            GenFrameStore(0x88, PairLow(c), temp, 4);
            GenFrameStore(0x88, PairHigh(c), temp + 4, 4);
        } else {
            GenFrameStore(0x88, c, temp, size == 3 ? 4 : size);
        }
        FreeLoc(c);
        int r = AllocReg(regs);
        GenModRMFrame(0x8D, RegField(r), temp);
        return r;
    }
    return LoadAddrToReg(node, regs);
}

void GenWithin(Node* node, std::uint32_t regs) {
    std::uint32_t cut = regs & cg.freeRegs;
    if (!NeedFits(NeedOf(node), cut)) {
        GenNode(node, 0);
        return;
    }
    std::uint32_t outside = cg.freeRegs & ~regs;
    cg.freeRegs = cut;
    GenNode(node, 0);
    cg.freeRegs |= outside & cg.scratchRegs;
}

int LoadArgReg(Node* node, std::uint32_t regs) {
    const TypeRecord* t = NodeTypeOf(node);
    int form = t ? t->form : 0;
    bool value = form < kFormProcedure || (form == kFormProcedure && !(t->proc.routineFlags & 0x10)) ||
                 form == kFormAnsiString || form == kFormWideString || form == kFormUnicodeString ||
                 form == kFormInterface;
    return value ? GenToReadReg(node, regs) : GenAddrToReg(node, regs);
}

void LoadArgPair(Node* a, Node* b) {
    if (RegsForNeed(NeedOf(b)) & RegBit(kEAX)) {
        int ra = LoadArgReg(a, RegBit(kEAX));
        AddLocUse(ra);
        LoadArgReg(b, RegBit(kEDX));
        DropLocUse(ra);
    } else if (RegsForNeed(NeedOf(a)) & RegBit(kEDX)) {
        int rb = LoadArgReg(b, RegBit(kEDX));
        AddLocUse(rb);
        LoadArgReg(a, RegBit(kEAX));
        DropLocUse(rb);
    } else {
        int ra = LoadArgReg(a, cg.allRegs);
        PushReg(ra);
        LoadArgReg(b, RegBit(kEDX));
        PopReg(RegBit(kEAX));
    }
}
