#pragma once
// The statements that transfer control: try-finally and try-except (with or without on clauses),
// raise, goto and statement labels, the jumps of asm blocks to statement labels, Break, Continue
// and Exit, and asm blocks themselves. A jump out of protected blocks first leaves each of them,
// innermost first, through the chain of the blocks being generated.

#include <cstdint>

struct Node;

namespace x86 {

// What the code being generated is inside of, innermost protected block first.
enum TryState : std::uint8_t {
    kTryExceptBody = 0,   // the protected part of a try-except
    kTryFinallyBody = 1,  // the protected part of a try-finally
    kInExceptHandler = 2,
    kInFinallyPart = 3,
};

struct TryRecord {
    TryRecord* outer;
    std::uint8_t state;
};

// Emits what leaves every protected block from the innermost one outward, up to but not
// including target (none: all of the body's). A finally part cannot be left: it is reported at
// the line and the walk stops there.
void LeaveProtectedBlocks(TryRecord* target, std::int32_t line);

// A line record at the line with the register variables live on the statement's entry (none
// without a statement).
void GenStatementLine(Node* stmt, std::int32_t line);

void GenGoto(Node* node, std::uint32_t regs);
void GenAsmJmp(Node* node, std::uint32_t regs);
void GenLabel(Node* node, std::uint32_t regs);
void GenBreak(Node* node, std::uint32_t regs);
void GenContinue(Node* node, std::uint32_t regs);
void GenReturnStmt(Node* node, std::uint32_t regs);
void GenAsm(Node* node, std::uint32_t regs);
void GenRaise(Node* node, std::uint32_t regs);
void GenTry(Node* node, std::uint32_t regs);

// The node kinds these handlers serve.
enum : std::uint8_t {
    kNodeGotoStmt = 184,
    kNodeLabelStmt = 185,
    kNodeBreakStmt = 191,
    kNodeContinueStmt = 192,
    kNodeExitStmt = 193,
    kNodeAsmBlockStmt = 194,
    kNodeRaiseStmt = 195,
    kNodeTryExceptStmt = 196,
    kNodeTryFinallyStmt = 197,
    kNodeOnClause = 198,
    kNodeAsmJumpStmt = 208,
};

// The asm jump node: its first operand the statement label's symbol, its second the jump code (an
// x86 condition 0 to 15, 0x10 for JMP, or the counter jump's opcode 0xE0 to 0xE3).
constexpr std::uint8_t kAsmJumpAlways = 0x10;

// Enters the handlers into the node-kind table (and the asm jump handler beside its entry).
void InstallExceptionBlocks();

}  // namespace x86

// Internal-error number (tag "C"): a Break or Continue whose loop is not being generated.
enum : int {
    kCgLoopNotOnChain = 5371,
};
