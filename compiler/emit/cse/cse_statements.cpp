// The common-subexpression walk over control statements: branches keep only the values every path
// leaves, loops start and end with an empty table, and every part runs under its statement weight.

#include "cse_walk.h"
#include "diagnostics.h"
#include "induction_variables.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "value_table.h"

namespace {

// Walks control statements so that the value table holds, at each point, only what every path
// leading there has computed. Branches save the table after the condition, walk each part from
// that copy and merge the results; loops clear it, because a later pass may find other values than
// the first. The weight in cse::stmtWeight is changed for the part being walked and put back by
// StWeightScope. Most compound statements also bracket their parts with InductEnterStmt and
// InductExitStmt, which have to stay paired.
constexpr std::uint8_t kStNodeLabel = 185;
constexpr std::uint8_t kStNodeBreak = 191;
constexpr std::uint8_t kStNodeContinue = 192;
constexpr std::uint8_t kStNodeAsm = 194;
constexpr std::uint8_t kStNodeTryExcept = 196;
constexpr std::uint8_t kStNodeHandlers = 198;
constexpr std::uint8_t kStScopeNoRegisters = 0x20;

// Restores the statement weight when the statement's part is done.
struct StWeightScope {
    std::int32_t saved = cse::stmtWeight;
    ~StWeightScope() { cse::stmtWeight = saved; }
};

// About half the weight, but at least 1 for any weight from 0 up: 8 becomes 5, and 1 stays 1.
void StBranch() { cse::stmtWeight = (cse::stmtWeight >> 1) + 1; }
// A loop body counts four times; the product is formed in 64 bits so that it cannot overflow
// before it is capped.
void StLoop() {
    std::int64_t w = static_cast<std::int64_t>(cse::stmtWeight) * 4;
    cse::stmtWeight = w > cse::kMaxWeight ? cse::kMaxWeight : static_cast<std::int32_t>(w);
}

int StCseList(Node* n, int) {
    for (Node* s = n->op1; s; s = s->op4) Cse(s, 0);
    SetValNum(n, -1);
    return -1;
}

int StCseIf(Node* n, int) {
    InductEnterStmt(n);
    Cse(n->op1, 0);
    // The copy is taken after the condition, which runs on both paths, so its values survive the
    // merge even when the branch is skipped.
    CseTable copy;
    SaveCseTable(copy);
    {
        StWeightScope w;
        StBranch();
        Cse(n->op2, 0);
    }
    MergeCse(copy, gCse);
    InductExitStmt(n);
    return -1;
}

int StCseIfElse(Node* n, int) {
    InductEnterStmt(n);
    StWeightScope w;
    Cse(n->op1, 0);
    CseTable saved;
    SaveCseTable(saved);
    StBranch();
    Cse(n->op2, 0);
    CseTable result;
    SaveCseTable(result);
    RestoreCseTable(saved);
    Node* rest = n->elsePart;
    // A chain of else-if is walked in a loop rather than by recursion. The weight falls at each
    // step: from 8, the first branch and the second condition run at 5, and the second branch at
    // 3.
    while (rest && !IsSymbolLeaf(rest) && rest->kind == kNodeIfElse) {
        Cse(rest->op1, 0);
        // Later parts run only after this condition too, so they start from a table that includes
        // its values.
        SaveCseTable(saved);
        StBranch();
        Cse(rest->op2, 0);
        MergeCse(gCse, result);
        RestoreCseTable(saved);
        rest = rest->elsePart;
    }
    Cse(rest, 0);
    // MergeCse leaves its result in the second table, here the live one, which at this point holds
    // the state after the last else part.
    MergeCse(result, gCse);
    InductExitStmt(n);
    return -1;
}

int StCseCase(Node* n, int) {
    InductEnterStmt(n);
    StWeightScope w;
    Cse(n->op1, 0);
    CseTable saved;
    SaveCseTable(saved);
    // Starting from the table after the selector also covers the path on which no branch matches.
    CseTable result = saved;
    std::int32_t branches = 0;
    for (CaseBranch* b = n->cs.branches; b; b = b->next) ++branches;
    // The weight is divided among the branches and the else part: 8 with three branches gives 8 /
    // 4 + 1 = 3.
    cse::stmtWeight = cse::stmtWeight / (branches + 1) + 1;
    auto part = [&](Node* stmt) {
        RestoreCseTable(saved);
        Cse(stmt, 0);
        MergeCse(gCse, result);
    };
    for (CaseBranch* b = n->cs.branches; b; b = b->next) part(b->stmt);
    if (n->op2) part(n->op2);
    RestoreCseTable(result);
    InductExitStmt(n);
    return -1;
}

int StCseWhile(Node* n, int) {
    InductEnterStmt(n);
    StWeightScope w;
    StLoop();
    // The condition is part of every pass, so the table is emptied before it, and again after the
    // body, whose values the exit path may not have.
    KillAll();
    Cse(n->op1, 0);
    Cse(n->op2, 0);
    KillAll();
    InductExitStmt(n);
    return -1;
}

bool StHas(Node* n, std::uint8_t flag) { return n && !IsSymbolLeaf(n) && (n->nodeFlags & flag); }

int StCseRepeat(Node* n, int) {
    InductEnterStmt(n);
    bool breaks = StHas(n->op2, kNodeHasBreak) || StHas(n, kNodeHasBreak);
    {
        StWeightScope w;
        StLoop();
        KillAll();
        Cse(n->op2, 0);
        // A continue jumps straight to the condition, so values from the rest of the body may be
        // missing there.
        if (StHas(n->op2, kNodeHasContinue) || StHas(n, kNodeHasContinue)) KillAll();
        Cse(n->op1, 0);
    }
    // The body runs at least once, so without a break its values and those of the condition hold
    // after the loop.
    if (breaks) KillAll();
    InductExitStmt(n);
    return -1;
}

int StCseFor(Node* n, int) {
    Cse(n->op1, 0);
    Cse(n->fr.further, 0);
    Symbol* limit = n->fr.endTemp;
    Symbol* control = n->fr.controlVar;
    // Without a temporary for the end value, the control variable itself is tested, so it is used
    // once on entry and again in each pass.
    if (!limit && control) Cse(SymNode(control), 0);
    InductEnterStmt(n);
    {
        StWeightScope w;
        StLoop();
        KillAll();
        Cse(n->op2, 0);
        Cse(n->fr.incr, 0);
        if (limit)
            Cse(SymNode(limit), 0);
        else if (control)
            Cse(SymNode(control), 0);
        KillAll();
        // The pointers' increments run with every iteration.
        InductExitStmt(n);
    }
    return -1;
}

int StCseStepped(Node* n, int) {
    // The start part must have been moved out before this walk; otherwise it would go unprocessed,
    // so it is an internal error.
    if (n->stepped.pre) InternalError("X", kXSteppedStart);
    InductEnterStmt(n);
    {
        StWeightScope w;
        StLoop();
        KillAll();
        Cse(n->op1, 0);
        Cse(n->op2, 0);
        Cse(n->stepped.step, 0);
        KillAll();
    }
    InductExitStmt(n);
    return -1;
}

int StCseLabel(Node* n, int) {
    Symbol* label = LeafSym(n->op1);
    // A label with a memberNo other than 0 may be reached with other values than those on the path
    // above it.
    if (label && label->memberNo != 0) KillAll();
    return -1;
}

int StCseJump(Node* n, int) {
    // A break needs nothing here, because the enclosing loop clears the table where it matters.
    if (n->kind == kStNodeContinue) InductContinue(n);
    return -1;
}

int StCseAsm(Node*, int) {
    KillAll();
    return -1;
}

// The flag is set on the routine's scope, so one try statement affects the whole routine and not
// just its protected part.
void StNoRegisterVariables() {
    if (Scope* scope = symtabState.curScope) scope->routineFlags |= kStScopeNoRegisters;
}

int StCseTry(Node* n, int) {
    InductEnterStmt(n);
    StNoRegisterVariables();
    Cse(n->op1, 0);
    // An exception can leave the protected part at any point, so none of its values may be relied
    // on in the second part.
    KillAll();
    Cse(n->op2, 0);
    // Code after an except is reached with or without the handlers having run. A finally part runs
    // on either path, so its values stay.
    if (n->kind == kStNodeTryExcept) KillAll();
    InductExitStmt(n);
    return -1;
}

int StCseHandlers(Node* n, int) {
    for (Node* h = n; h && !IsSymbolLeaf(h) && h->kind == kStNodeHandlers; h = h->op2) {
        // Only one handler of the chain runs, so each starts without the values of the one before.
        KillAll();
        if (auto* variable = static_cast<Symbol*>(h->cs.word)) WeighVar(variable);
        Cse(h->op1, 0);
    }
    KillAll();
    return -1;
}

}  // namespace

// Entries are set whether or not a slot is taken, so these procedures also replace the default
// CseWholeParts if that was installed first.
void InstallCseStatements() {
    cseProcTab[kNodeStmtList] = StCseList;
    cseProcTab[kNodeIf] = StCseIf;
    cseProcTab[kNodeIfElse] = StCseIfElse;
    cseProcTab[kNodeCase] = StCseCase;
    cseProcTab[kNodeWhile] = StCseWhile;
    cseProcTab[kNodeRepeat] = StCseRepeat;
    cseProcTab[kNodeFor] = StCseFor;
    cseProcTab[kNodeSteppedLoop] = StCseStepped;
    cseProcTab[kStNodeLabel] = StCseLabel;
    cseProcTab[kStNodeBreak] = StCseJump;
    cseProcTab[kStNodeContinue] = StCseJump;
    cseProcTab[kStNodeAsm] = StCseAsm;
    cseProcTab[kStNodeTryExcept] = StCseTry;
    cseProcTab[kNodeTryFinally] = StCseTry;
    cseProcTab[kStNodeHandlers] = StCseHandlers;
}
