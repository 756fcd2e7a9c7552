#pragma once
// What the propagation's rules by statement kind share: the statement's stored sets and need, the
// questions they ask of variables, and the rules of the loops, jumps and exception blocks, each
// given the live set after the statement and returning the one before it.

#include <cstdint>

#include "need_words.h"
#include "temp_fields.h"

struct Node;
struct Symbol;

// Symbol flags that keep a variable out of the tracking: it lives in memory (0x20) or the parser
// exempted it (0x40, e.g. a program's globals and const parameters passed by reference).
constexpr std::uint8_t kSymUntracked = 0x60;
// Statement marks: contains an exit; made by the optimiser.
constexpr std::uint8_t kStmtHasExit = 0x04;
constexpr std::uint8_t kStmtOptimiserMade = 0x80;
// Statement kinds the rules tell apart beyond the tree module's own.
constexpr std::uint8_t kLiveAndThen = 111;
constexpr std::uint8_t kLiveOrElse = 112;
constexpr std::uint8_t kLiveExprStmt = 175;
constexpr std::uint8_t kLiveIoResultStmt = 176;
constexpr std::uint8_t kLivePassThrough = 206;
// An assembler jump's kind for an unconditional jump (below it: by condition code).
constexpr std::uint16_t kLiveJumpUnconditional = 16;

StmtSets& LiveSets(const Node* statement);
bool LiveIsStatement(const Node* n);
// A variable the propagation neither warns about nor removes stores to: one in memory or exempt,
// or a global while a block of its unit or program is prepared (the routines it calls read it).
bool LiveUntracked(const Symbol* s);
// Whether an extra path of a finally part is being propagated.
bool LivePreparedPath();
bool LiveOptimising();
bool LiveIsKind(const Node* n, int kind);
// The loop's body carries a break (or continue) that leaves this loop.
bool LiveLoopHasBreak(const Node* loop);
// A variable or value parameter of the current level that neither lives in memory nor is exempt.
bool LivePlainLocal(const Symbol* s);
// The variable's number, 0xFF when it has none.
int LiveVarNum(const Symbol* s);
// What a call costs the variables live across it: the callee's need and the first argument's.
NeedWord LiveCallNeed(Node* call);
// Sets the line of the next message and resets it once the message is out.
class LiveMessageLine {
public:
    explicit LiveMessageLine(std::int32_t line);
    ~LiveMessageLine();
    LiveMessageLine(const LiveMessageLine&) = delete;
    LiveMessageLine& operator=(const LiveMessageLine&) = delete;
};

// Rules of the loops and jumps.
std::uint32_t LiveWhile(Node* n, std::uint32_t a);
std::uint32_t LiveRepeat(Node* n, std::uint32_t a);
std::uint32_t LiveFor(Node* n, std::uint32_t a);
std::uint32_t LiveSteppedLoop(Node* n, std::uint32_t a);
std::uint32_t LiveGoto(Node* n, std::uint32_t a);
std::uint32_t LiveLabel(Node* n, std::uint32_t a);
std::uint32_t LiveBreak(Node* n);
std::uint32_t LiveContinue(Node* n);
// Rules of the exception blocks.
std::uint32_t LiveTryExcept(Node* n, std::uint32_t a);
std::uint32_t LiveTryFinally(Node* n, std::uint32_t a);
std::uint32_t LiveHandlers(Node* n, std::uint32_t a);
