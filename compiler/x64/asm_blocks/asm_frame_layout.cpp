// Where an asm routine's parameters and locals live: parameters stay in the registers they
// arrive in, locals are in memory, and the frame the body declares with its frame directives
// (.PUSHNV, .SAVENV, .PARAMS, .NOFRAME) fixes their offsets from RBP, or from RSP without a frame.
//
// From the frame base upward: the outgoing parameter area, the locals, the saved XMM registers,
// the pushed registers, the saved RBP (with a frame), the return address and the parameters'
// home slots. The code that sets the frame up must build exactly this.

#include "asm_blocks.h"
#include "diagnostics.h"
#include "memory.h"
#include "calling_conventions.h"
#include "parameter_allocation.h"
#include "routine_flags.h"
#include "type_records.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"

namespace asm_blocks {

namespace {

constexpr std::int32_t kMsgAsmSyntax = ErrId(187);  // E2105
constexpr int kInternalBadDirective = 1002;
constexpr std::int32_t kDirectivePush = 0, kDirectiveSaveXmm = 1, kDirectiveParams = 2, kDirectiveNoFrame = 3;
constexpr std::int32_t kFirstRegisterParamCount = 4;

std::int32_t RoundUp16(std::int32_t n) { return (n + 15) & ~15; }

bool NonVolatileGeneral(std::int32_t reg) { return reg == 3 || reg == 6 || reg == 7 || (reg >= 12 && reg <= 15); }

void ScanAsmBlks(const AsmBlk* block, AsmStackCalc* calc) {
    for (; block; block = block->next) {
        if (block->kind != kAsmBlkFrame) continue;
        std::int32_t value = block->frame.value;
        switch (block->frame.directive) {
            case kDirectivePush:
                if (calc->noFrame) Error(kMsgAsmSyntax);
                if (NonVolatileGeneral(value) && !(calc->pushedMask & (1u << value))) {
                    calc->pushedMask |= 1u << value;
                    ++calc->pushedCount;
                }
                break;
            case kDirectiveSaveXmm:
                if (calc->noFrame) Error(kMsgAsmSyntax);
                if (value >= 6 && value <= 15 && !(calc->savedXmmMask & (1u << value))) {
                    calc->savedXmmMask |= 1u << value;
                    ++calc->savedXmmCount;
                }
                break;
            case kDirectiveParams:
                if (calc->noFrame) Error(kMsgAsmSyntax);
                if (value > calc->paramCount)
                    calc->paramCount = value < kFirstRegisterParamCount ? kFirstRegisterParamCount : value;
                break;
            case kDirectiveNoFrame:
                if (calc->pushedCount || calc->savedXmmCount || calc->paramCount > kFirstRegisterParamCount)
                    Error(kMsgAsmSyntax);
                calc->noFrame = 1;
                break;
            default: InternalError("AS", kInternalBadDirective);
        }
    }
}

void ScanStmts(const Node* statement, AsmStackCalc* calc) {
    if (!statement) return;
    if (statement->kind == kNodeStmtList) {
        for (const Node* s = statement->op1; s; s = s->op4) ScanStmts(s, calc);
        return;
    }
    if (statement->kind == kNodeAsmStmt) ScanAsmBlks(AsmNodeBlocks(statement), calc);
}

}  // namespace

std::int32_t X64RegMap(std::int32_t reg) {
    static constexpr std::int32_t kLow[8] = {0, 1, 2, 3, 6, 7, 5, 4};
    std::int32_t base = reg & 15;
    return (reg & 16) | (base < 8 ? kLow[base] : base);
}

void CalcStack() {
    AsmStackCalc& calc = stackCalc;
    if (calc.computed) return;
    calc.computed = 1;
    ScanStmts(asmStmtList, &calc);
    ScanAsmBlks(asmBlkList, &calc);
    calc.paramAreaSize = RoundUp16(calc.paramCount * 8);
    Scope* scope = symtabState.curScope;
    calc.localSize = RoundUp16(scope && scope->frameOffset < 0 ? -scope->frameOffset : 0);
    std::int32_t size = calc.pushedCount * 8 - (calc.noFrame ? 8 : 0);
    if (calc.savedXmmCount) size = RoundUp16(size) + 16 * calc.savedXmmCount;
    if (calc.localSize) size = RoundUp16(size) + calc.localSize;
    size += calc.paramAreaSize;
    if (!calc.noFrame || calc.paramAreaSize) size = RoundUp16(size);
    calc.frameSize = size;
}

}  // namespace asm_blocks

// Parameter locations up to this one are registers (16 and above XMM), later ones stack slots.
constexpr std::int32_t kLastRegisterLocation = 31;

namespace {

#ifdef QX_TARGET_X86
// Where the x86 conventions place the routine's parameters: the register convention's first three
// in EAX, EDX and ECX, the rest on the stack above the return address, pushed left to right by the
// register and pascal conventions (the last one lowest), right to left by the others.
void EnterX86Params(ParamBlock* block, Symbol* params) {
    const TypeRecord* procType = block->routine ? block->routine->type : nullptr;
    std::uint8_t convention = procType && procType->form == kFormProcedure ? procType->proc.callConv
                                                                           : static_cast<std::uint8_t>(kCallRegister);
    const CCInfo* cc = GetX86CCInfo(convention);
    ParamAllocState st{cc, block, procType, cc->firstOffset, 0};
    for (Symbol* s = params; s; s = s->next)
        if (s->kind >= kSymValParam && s->kind <= kSymResult) EnterParam(&st, s);
    if (!cc->leftToRight) return;
    std::int32_t offset = cc->firstOffset;
    for (ParamRec* p = block->params; p; p = p->next) {
        if (p->regIndex >= 0) continue;
        p->offset = offset;
        offset += p->size;
    }
}
#endif

}  // namespace

void AllocateAsmLocals() {
    Scope* scope = symtabState.curScope;
    if (!scope) return;
    // Where each parameter arrives, as the calling convention places it.
    std::int32_t mark = HZSize(heapZone);
    ParamBlock block{};
    block.routine = scope->owner;
    block.result = scope->resultVar;
    block.level = scope->owner ? scope->owner->level : decLevel;
#ifdef QX_TARGET_X86
    EnterX86Params(&block, scope->symList);
#else
    AllocParms(&block, scope->symList);
#endif
    for (ParamRec* p = block.params; p; p = p->next) {
        Symbol* s = p->symbol;
        if (!s) continue;
        if (p->regIndex >= 0 && p->reg <= kLastRegisterLocation) {
            s->flags = static_cast<std::uint8_t>((s->flags | 0x08) & ~kSymFlagAddressTaken);
            s->value = p->reg;
        } else {
            s->flags |= kSymFlagFrameSlot;
            s->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(p->offset));
        }
    }
    HZShrink(heapZone, mark);
    for (Symbol* s = scope->symList; s; s = s->next)
        if (s->kind == kSymVar && s != scope->resultVar) MakeVarAddressable(s);
}
