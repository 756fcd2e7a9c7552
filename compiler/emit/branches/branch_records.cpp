// Making branch records, and the start and end of a routine.

#include "branch_records.h"

#include <cstring>

#include "branch_optimiser.h"
#include "code_emitters.h"
#include "code_listing.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "line_numbers.h"
#include "memory.h"
#include "symbol.h"

namespace {

OutTab& Table() { return objOutState.tabs[kTabBranches]; }

// PC-relative references take no condition: no conditional jump is threaded into them.
constexpr std::int32_t kNoCondition = -1;

std::uint8_t* BeginRoutine(std::int32_t entrySize) {
    objOutState.lastBranchOffset = CodeOffset();
    objOutState.hasAlign = 0;
    objOutState.tailOffset = 0;
    objOutState.deadCode = 0;
    startLineNumTabOffset = TabFill(objOutState.tabs[kTabLines]);
    if (!TabStarted(Table()))
        StartTab(&Table(), kOutTabInitialSizes[kTabBranches]);
    else
        ResetTab(&Table());
    GenBraRec(braProcStart, entrySize, nullptr);
    return CodeAlloc(entrySize);
}

}  // namespace

BranchRec* BranchRecords() { return reinterpret_cast<BranchRec*>(Table().base); }

std::int32_t BranchRecordCount() {
    return TabStarted(Table()) ? TabFill(Table()) / static_cast<std::int32_t>(sizeof(BranchRec)) : 0;
}

BranchRec* LabelRecord(const Label* label) { return reinterpret_cast<BranchRec*>(Table().base + label->recordOffset); }

Label* NewLabel() {
    auto* label = static_cast<Label*>(ExprAllocZ(sizeof(Label)));
    label->offset = kLabelUnplaced;
    label->recordOffset = 0;
    return label;
}

BranchRec* GenBraRec(std::uint8_t kind, std::int32_t param, Label* target) {
    std::int32_t count = BranchRecordCount();
    if (count > 0) BranchRecords()[count - 1].len = CodeOffset() - objOutState.lastBranchOffset;
    objOutState.lastBranchOffset = CodeOffset();
    std::int32_t at = TabFill(Table());
    auto* r = reinterpret_cast<BranchRec*>(TabAlloc(&Table(), sizeof(BranchRec)));
    *r = BranchRec{
        kind, 0,      param, 0, target, TabFill(objOutState.tabs[kTabFixups]), TabFill(objOutState.tabs[kTabLines]),
        0,    nullptr};
    if ((kind == braLabel || kind == braConstPool) && target) target->recordOffset = at;
    return r;
}

void SetLabel(Label* label) {
    label->offset = CodeOffset();
    GenBraRec(braLabel, 0, label);
    objOutState.deadCode = 0;
}

void GenBra(Label* label) {
    if (objOutState.deadCode) return;
    GenBraRec(braBra, 16, label);
    GenByteLong(0, 0);
    objOutState.deadCode = 1;
}

void GenBcc(std::int32_t condition, Label* label) {
    GenBraRec(braBcc, condition, label);
    Gen2BytesLong(0, 0, 0);
}

void GenJcx(std::int32_t opcode, Label* label) {
    GenBraRec(braJcx, opcode & 0xFF, label);
    Gen2Bytes(0, 0);
}

void GenFixPCDisp8(Label* label) { GenBraRec(braPCDisp8, kNoCondition, label); }
void GenFixPCDisp16(Label* label) { GenBraRec(braPCDisp16, kNoCondition, label); }
void GenFixPCDisp24(Label* label) { GenBraRec(braPCDisp24, kNoCondition, label); }
void GenFixPCDisp32(Label* label) { GenBraRec(braPCDisp32, kNoCondition, label); }
void GenFixPC(Label* label) { GenBraRec(braProcRel32, kNoCondition, label); }
void GenFixPC64(Label* label) { GenBraRec(braProcRel64, kNoCondition, label); }

void GenAlign(std::int32_t alignment, std::uint8_t fillFlag) {
    BranchRec* r = GenBraRec(braAlign, alignment, nullptr);
    r->target = reinterpret_cast<void*>(static_cast<std::intptr_t>(alignment - 1));
    r->fillFlag = fillFlag;
    if (alignment > 1) std::memset(CodeAlloc(alignment - 1), 0, static_cast<std::size_t>(alignment - 1));
    objOutState.hasAlign = 1;
}

void StartConstPool(Label* label) {
    if (objOutState.tailOffset == 0) objOutState.tailOffset = objOutState.lastBranchOffset;
    if (label) {
        label->offset = CodeOffset();
        GenBraRec(braConstPool, 0, label);
    }
    objOutState.deadCode = 0;
}

void GenComment(const char* text) { GenBraRec(braComment, 0, nullptr)->comment = text; }

std::uint8_t* StartProc(Symbol* routine, std::int32_t entrySize) {
    objOutState.lastBranchOffset = CodeOffset();
    GenFixStart(routine);
    return BeginRoutine(entrySize);
}

std::uint8_t* StartProcInTable(Symbol*, std::int32_t entrySize) { return BeginRoutine(entrySize); }

void PatchEntryCode(std::int32_t start, std::int32_t n, const std::uint8_t* bytes) {
    if (BranchRecordCount() == 0 || BranchRecords()[0].kind != braProcStart) InternalError("O", kONoProcStart);
    BranchRec& first = BranchRecords()[0];
    if (n > first.param) InternalError("O", kOEntryTooLarge);
    std::int32_t at = start + first.param - n;
    if (n > 0) std::memcpy(objOutState.tabs[kTabCode].base + at, bytes, static_cast<std::size_t>(n));
    first.param -= n;
}

void EndProcInTable(Symbol* routine, std::int32_t entryCount, const std::uint8_t* entryBytes) {
    // The exit code is the last record's span when no constant pool has said where it starts.
    if (objOutState.tailOffset == 0) objOutState.tailOffset = objOutState.lastBranchOffset;
    GenBraRec(braProcEnd, 0, nullptr);
    std::int64_t total = 0;
    for (std::int32_t i = 0; i < BranchRecordCount(); ++i) total += BranchRecords()[i].len;
    auto start = static_cast<std::int32_t>(CodeOffset() - total);
    if (entryBytes && entryCount > 0) PatchEntryCode(start, entryCount, entryBytes);
    BranchRec& first = BranchRecords()[0];
    first.len -= first.param;
    OptBranches(first.param);
    auto blockStart = static_cast<std::int32_t>(routine->value);
    OptDistances(blockStart, start);
    ShrinkCode(blockStart, start);
    Disassemble(routine, start);
}
