// goto, statement labels, the jumps of asm blocks to statement labels, Break, Continue and Exit.

#include "branch_records.h"
#include "codegen_state.h"
#include "emission_buffer.h"
#include "control_transfers.h"
#include "line_numbers.h"
#include "loop_records.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

// A statement label's code label lives in the label symbol, made on first use; the blocks of an
// asm body find the same label there.
Label* CodeLabelOf(Node* labelNode) {
    Symbol* label = NodeSym(labelNode);
    if (!label->value) label->value = reinterpret_cast<std::uintptr_t>(NewLabel());
    return reinterpret_cast<Label*>(static_cast<std::uintptr_t>(label->value));
}

void JumpLine(Node* node) { GenStatementLine(node, node->line); }

// Break, Continue and Exit: the line, and every register not holding a live variable is free.
void LeavingStatementStart(Node* node) {
    JumpLine(node);
    cg.freeRegs = cg.scratchRegs = ScratchRegsFor(VarSetsOf(node).around);
}

LoopRecord* NamedLoop(Node* node) {
    for (LoopRecord* r = innermostLoop; r; r = r->outer)
        if (r->loop == node->op1) return r;
    CgInternal(kCgLoopNotOnChain);
}

bool Unreachable() { return objOutState.deadCode != 0; }

}  // namespace

void GenStatementLine(Node* stmt, std::int32_t line) {
    std::uint32_t registered = 0;
    for (int i = 0; i < varCnt && i < kMaxRegVars; ++i) {
        const RegVarEntry& e = varTab[static_cast<std::size_t>(i)];
        if (e.regMask || e.fpuMask) registered |= 1u << i;
    }
    std::uint32_t live = stmt ? VarSetsOf(stmt).around : 0;
    GenLineNumLive(line, live & registered & cg.lineRecordFilter);
}

void GenGoto(Node* node, std::uint32_t) {
    if (Unreachable()) return;
    JumpLine(node);
    // The front end keeps a goto within its protected block: there is nothing to leave.
    GenBra(CodeLabelOf(node->op1));
}

void GenAsmJmp(Node* node, std::uint32_t) {
    if (Unreachable()) return;
    JumpLine(node);
    Label* target = CodeLabelOf(node->op1);
    auto code = static_cast<std::uint8_t>(reinterpret_cast<std::uintptr_t>(node->op2));
    if (code >= 0xE0)
        GenJcx(code, target);
    else if (code == kAsmJumpAlways)
        GenBra(target);
    else
        GenBcc(code, target);
}

void GenLabel(Node* node, std::uint32_t) { SetLabel(CodeLabelOf(node->op1)); }

void GenBreak(Node* node, std::uint32_t) {
    LeavingStatementStart(node);
    LoopRecord* loop = NamedLoop(node);
    LeaveProtectedBlocks(loop->tryScope, node->line);
    GenBra(BreakLabelOf(loop));
}

void GenContinue(Node* node, std::uint32_t) {
    LeavingStatementStart(node);
    LoopRecord* loop = NamedLoop(node);
    LeaveProtectedBlocks(loop->tryScope, node->line);
    GenBra(ContinueLabelOf(loop));
}

void GenReturnStmt(Node* node, std::uint32_t) {
    LeavingStatementStart(node);
    LeaveProtectedBlocks(nullptr, node->line);
    // The body driver places the exit label where the routine's own frame is left.
    if (!cg.exitLabel) cg.exitLabel = NewLabel();
    GenBra(cg.exitLabel);
}

}  // namespace x86
