#pragma once
// The statements of a body: the single-statement entry that the expression parser's statement
// contexts reach, expression and assignment statements, conditions, if, while and repeat with
// their loop groups, case, with, try with its exception handlers, goto and labels, and the entry
// that parses a whole body for the declaration parser.

#include <cstdint>

#include "exception_blocks.h"
#include "token_codes.h"
#include "with_scopes.h"

struct Node;
struct Symbol;
struct TypeRecord;

// One loop being parsed: break and continue name its targets and set its flags, which the
// body takes over when the loop is finished. curLoopGroup (expression_state.h) is the innermost.
struct LoopGroup {
    LoopGroup* outer;
    Node* breakTarget;
    Node* continueTarget;
    std::uint8_t flags;
};

// Pushes a loop group whose break and continue targets are the loop, for as long as it lives.
class LoopGroupScope {
public:
    explicit LoopGroupScope(Node* loop);
    ~LoopGroupScope();
    LoopGroupScope(const LoopGroupScope&) = delete;
    LoopGroupScope& operator=(const LoopGroupScope&) = delete;

private:
    LoopGroup group_;
};

// What the statements need of code insight, the standard procedures and code emission. Each
// hook may be null; the comment says what is done then.
struct StatementHooks {
    // Code insight at the insight point where a statement starts; does not return (null: the
    // expression request).
    void (*tamblorStatement)();
    // Whether a standard function's result may be dropped (null: never).
    int (*canDropStdProcResult)(Node* expression);
    // A debug scope for a with expression: type, the variable or temporary members are reached
    // through, the offset inside it and the first line; the scope table's index (null: -1).
    std::int32_t (*openScope)(TypeRecord* type, Symbol* base, std::int64_t offset, std::int32_t line);
    // Stores the last line of a debug scope (null: nothing).
    void (*closeScope)(std::int32_t index, std::int32_t line);
    // Code coverage of the x86 build: the statement probe of a new point of the kind at the line,
    // and the condition probe that takes a condition's place (null: no probes).
    Node* (*statementProbe)(int pointKind, std::int32_t line);
    Node* (*conditionProbe)(Node* condition, int pointKind, std::int32_t line);
};
extern StatementHooks statementHooks;

// Coverage point kinds.
enum : int {
    kProbeBody = 1,
    kProbeIfCondition = 2,
    kProbeElse = 3,
    kProbeRepeatCondition = 5,
    kProbeWhileCondition = 6,
    kProbeHandler = 9,
    kProbeFinally = 10,
    kProbeLabel = 11,
};

// The x86 build's condition probe of the kind in the condition's place; the condition itself
// elsewhere or without the hook.
Node* ConditionProbe(Node* condition, int pointKind, std::int32_t line);

// One statement (ctxStmt) or a statement sequence up to its closing keyword (ctxStmtList).
Node* Stmt(std::uint8_t context);
// The statement that discards a value, and the check that it may be discarded first (E2014).
Node* Drop(Node* expression);
Node* DropValue(Node* expression);
// The wrapper that gives an expression a line.
Node* Nop(Node* expression, std::int32_t line);
// The assignment of a value already converted to the target's type: its kind by that type.
Node* MakeAssignStmt(Node* target, Node* value);
// The assignment of any value: the target checked to be assignable, the value converted.
Node* MakeAssign(Node* target, Node* value);
// A Boolean condition (E2012 and the error node otherwise).
Node* Condition();

// The type, or a fresh instance of the generic type it was made from with the same arguments
// (not while the debugger's evaluator parses).
TypeRecord* ReinstantiateIfGeneric(TypeRecord* type);

// The statements a keyword opens, with the keyword current.
Node* IfStatement();
Node* WhileStatement();
Node* RepeatStatement();
Node* CaseStatement();
Node* WithStatement();
Node* TryStatement();
// The except part at "on": the first handler of the chain.
Node* ParseOnList(int withHandlers);

Node* MakeGoto(Symbol* label, std::int32_t line);
Node* MakeLabel(Symbol* label, std::int32_t line);
// At the ":" after a label: the label node joined with the statement after it.
Node* MakeLabelNode(Symbol* label, std::uint8_t context);

// The statements of a routine body, an initialization or a finalization part, after the
// opening keyword and up to the closing one.
Node* Body();

// The handler node's exception class (null for an else part) and its variable (null if none).
TypeRecord* HandlerClassType(const Node* handler);
Symbol* HandlerVariable(const Node* handler);

// Skips the keyword a statement expects here, or reports it and resynchronises (skipping it
// when found there).
void ExpectStatementToken(TokenCode code);
// The current line for statement nodes.
std::int32_t StatementLine();
// The statement parser becomes the expression parser's, the node makers' and the declaration
// parser's: statements are parsed into trees from then on.
void InstallStatementParser();

// A label's use count (the gotos to it) and the exception block it lives in.
std::uint16_t LabelUseCount(const Symbol* label);
std::uint16_t LabelBlock(const Symbol* label);
