#pragma once
// The debugger evaluator's entry into the expression parser: one expression (or, in the mode
// that allows side effects, one statement) read from the text the evaluator prepared, parsed in
// evaluator mode, its tree handed back for evaluation.

#include <cstdint>

struct Node;

// Mode byte bits: 2 parses one statement (an assignment is taken); else 1 wants a procedural
// value (a function named without "(" is not called); else an expression.
enum : std::uint8_t { kDbugProcValue = 0x01, kDbugStatement = 0x02 };

// What the protected parse receives and gives back.
struct DbugEvalRecord {
    std::uint8_t mode;
    Node* result;  // null until the parse ends normally
};

// Parses the prepared text; null when a fatal error (E2156 for a statement word, too many
// errors, an internal error, a user break) ended the parse. The unit and temporary zones made
// for the parse stay until the tree is released (DbugExprRelease or the next DbugExprEx), since
// the tree refers to what the debugger's lookups made there.
Node* DbugExprEx(std::uint8_t mode);
Node* DbugExpr();
// The parse itself under the fatal-error trap: scans the first token and reads the construct in
// the context the record's mode chooses. Always 0.
int ProtectEvalExpr(void* record);
// Frees the zones kept for the last tree; the tree must not be used afterwards.
void DbugExprRelease();
