// Exception frames and the constructor and destructor wrapping.

#include "exception_frames.h"

#include <cstring>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "condition_codes.h"
#include "conditions.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "proc_state.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

constexpr std::uint32_t kFrameCallRegs = RegBit(kEAX) | RegBit(kEDX) | RegBit(kECX);
constexpr std::uint32_t kSavedByCallee = RegBit(kEBX) | RegBit(kESI) | RegBit(kEDI);

// FS: POP dword [0]
void PopChainHead() {
    Gen3Bytes(0x64, 0x8F, 0x05);
    GenLong(0);
}

Symbol* SelfSymbol() {
    if (symtabState.selfParam) return symtabState.selfParam;
    for (Symbol* s = curProc ? curProc->locals : nullptr; s; s = s->next)
        if (std::strcmp(s->name, "Self") == 0) return s;
    return nullptr;
}

void SelfIntoEax() {
    Symbol* self = SelfSymbol();
    if (!self) CgInternal(kCgNoOuterFlag);
    Node* node = SymNode(self);
    GenNode(node, RegBit(kEAX));
    LoadReg(kEAX, node);
}

}  // namespace

void PushExceptFrame(Label* handler) {
    std::uint32_t free = cg.freeRegs & cg.scratchRegs & cg.regsAvail & ~RegBit(kEBP) & ~RegBit(kESP);
    if (free) {
        int r = AllocReg(free);
        int h = HardwareReg(r);
        Gen2Bytes(0x33, static_cast<std::uint8_t>(0xC0 | (h << 3) | h));  // XOR r, r
        GenByte(0x55);
        GenByte(0x68);
        GenLabelAddr(0, handler);
        Gen3Bytes(0x64, 0xFF, static_cast<std::uint8_t>(0x30 | h));  // FS: PUSH dword [r]
        Gen3Bytes(0x64, 0x89, static_cast<std::uint8_t>(0x20 | h));  // FS: MOV [r], ESP
        FreeLoc(r);
    } else {
        GenByte(0x55);
        GenByte(0x68);
        GenLabelAddr(0, handler);
        Gen3Bytes(0x64, 0xFF, 0x35);
        GenLong(0);
        Gen3Bytes(0x64, 0x89, 0x25);
        GenLong(0);
    }
    cg.stackAdjust -= 12;
}

void PopExceptFrame() {
    if ((cg.freeRegs & kFrameCallRegs) == kFrameCallRegs) {
        Gen2Bytes(0x33, 0xC0);
        Gen3Bytes(0x5A, 0x59, 0x59);
        Gen3Bytes(0x64, 0x89, 0x10);
    } else {
        PopChainHead();
        Gen3Bytes(0x83, 0xC4, 0x08);
    }
}

void GenClassCtorEntry() {
    Gen2Bytes(0x84, 0xD2);
    Label* over = NewLabel();
    GenBcc(kCcE, over);
    Gen3Bytes(0x83, 0xC4, 0xF0);  // ADD ESP, -16
    cg.stackAdjust -= 16;
    CallHelper("@ClassCreate");
    SetLabel(over);
}

void GenObjCtorEntry() {
    CallHelper("@ObjSetup");
    if (!curProc->endLabel) curProc->endLabel = NewLabel();
    GenBcc(kCcE, curProc->endLabel);
}

void GenDtorEntry() { CallHelper("@BeforeDestruction"); }

Label* TestOuterFlag() {
    Symbol* self = SelfSymbol();
    Symbol* flag = self ? self->next : nullptr;
    if (!flag || std::strcmp(flag->name, ".") != 0 || !flag->type || flag->type->form != kFormBoolean)
        CgInternal(kCgNoOuterFlag);
    Node* node = SymNode(flag);
    GenTestCC(node, kCcNE);
    return NewLabel();
}

void GenClassCtorExit() {
    SelfIntoEax();
    Label* skip = TestOuterFlag();
    GenBcc(kCcE, skip);
    CallHelper("@AfterConstruction");
    FreeLoc(kEAX);
    if (curProc->frameFlags & kFrameDynamicStack) {
        // ESP is not known here: the frame "@ClassCreate" installed lies below the saved registers.
        std::int32_t frameSize = (cg.frameLow - cg.tempMax) & ~3;
        std::int32_t a = frameSize - 4 * BitCount(cg.usedRegs & kSavedByCallee) - 16;
        std::uint32_t free = cg.freeRegs & cg.regsAvail & ~RegBit(kEBP);
        if (free) {
            int r = AllocReg(free);
            GenModRMBaseDisp(0x8B, RegField(r), kEBP, a);
            if (r == kEAX) {
                Gen2Bytes(0x64, 0xA3);
            } else {
                Gen3Bytes(0x64, 0x89, static_cast<std::uint8_t>(0x05 | RegField(r)));
            }
            GenLong(0);
            FreeLoc(r);
        } else {
            GenModRMBaseDisp(0xFF, 6 << 3, kEBP, a);
            PopChainHead();
        }
    } else {
        PopChainHead();
        Gen3Bytes(0x83, 0xC4, 0x0C);
        cg.stackAdjust += 16;
    }
    SetLabel(skip);
}

void GenDtorExit() {
    Label* skip = TestOuterFlag();
    GenBcc(kCcLE, skip);
    SelfIntoEax();
    CallHelper("@ClassDestroy");
    FreeLoc(kEAX);
    SetLabel(skip);
}

}  // namespace x86
