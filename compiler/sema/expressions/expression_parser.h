#pragma once
// The recursive parser of everything that starts at a token inside a body: expressions of every
// precedence level, assignments, labels and statement sequences, with the recovery after errors.
// The context byte says what is parsed; its bit 0 keeps a bracketed list as a list literal.

#include <cstdint>

#include "token_codes.h"

struct Node;
struct Symbol;
struct TypeRecord;

enum : std::uint8_t {
    ctxKeepList = 1,
    ctxStmtList = 0,
    ctxStmt = 2,
    ctxExpr = 4,
    ctxPrefetchedSym = 8,
    ctxListExpr = 10,
    ctxProcValue = 12,
    ctxSubrangeHigh = 14,
    ctxRelOperand = 16,
    ctxTypeOperand = 18,
    ctxInOperand = 20,
    ctxAddOperand = 22,
    ctxMulOperand = 24,
    ctxAddrOperand = 26,
    ctxTypeRef = 28,
};

// The first symbol of a construct parsed with ctxPrefetchedSym, already looked up by the caller.
extern Symbol* exprPrefetchedSym;

// The node of the construct at the current token; the current token afterwards is the first one
// that does not belong to it. After an error the error node or a partial tree.
Node* Expr(std::uint8_t context);

// What the parser needs of the statement parser, the designators, calls, assignments and
// operator overloading. Each hook may be null; the comment says what is done then.
struct ExprParserHooks {
    // One statement (null: Expr of the context).
    Node* (*stmt)(std::uint8_t context);
    // A value used as a statement (null: an expression statement, kind 175).
    Node* (*dropValue)(Node* value);
    // The report for a target that cannot be assigned (null: E2064).
    void (*notAssignable)(Node* target);
    // Parses the value of the assignment statement (kind 35, the target as first operand) and
    // gives the typed assignment (null: TypeAssignmentValue, by the target type's form).
    Node* (*assignValue)(Node* assignment);
    // The identifier at the current token looked up and turned into its designator; *finished
    // set when Expr returns the node as it stands (null: the symbol as a leaf, a type name
    // where a type is wanted returned at once).
    Node* (*identifier)(std::uint8_t context, bool* finished);
    // The designator step for a looked-up symbol (null: the symbol as a leaf).
    Node* (*designator)(Symbol* symbol, std::uint8_t context);
    // Call, index, dereference or member selection after a value at ( [ ^ . (null: "[" indexes
    // the value, the construct ends at the others).
    Node* (*postfix)(Node* value, std::uint8_t context);
    // The statement a keyword starts (if while repeat for case with try, and the anonymous
    // methods' function and procedure); the keyword is current (null: x1025 and the error node).
    Node* (*keywordStatement)(TokenCode keyword);
    // A labelled statement at the label's ":" (null: the ":" is consumed, and a label node and
    // the statement after it are joined).
    Node* (*labelStatement)(Symbol* label, std::uint8_t context);
    // The goto statement to a looked-up label, or to none after an error (null: node 184 as it is).
    Node* (*makeGoto)(Symbol* label, std::int32_t line);
    // A type cast by a type keyword's type after its "(" (null: the argument and ")" are read,
    // the error node given).
    Node* (*typeCast)(TypeRecord* type);
    // The call of the inherited method of the current one's name (null: x1025 and the error node).
    Node* (*callInherited)();
    // An inherited member found for "inherited Name", Self as a node (null: the error node).
    Node* (*inheritedMember)(Node* self, Symbol* member, std::uint8_t context);
    // Whether the parse is inside an exception handler (null: no).
    int (*inExceptionHandler)();
    // The x86 build's assembler block after "asm" (null: x1025 as in the x64 build).
    Node* (*assemblerBlock)();
    // Operators on operand forms the built-in rules do not take (null: E2015 and the error node).
    Node* (*handleOp)(std::uint8_t kind, Node* left, Node* right);
    // A user-defined operator by its standard name over the operands (right null for unary);
    // null answer when none fits, *ambiguous set when several do, the hook having reported it
    // (null hook: none fits).
    Node* (*resolveOperator)(const char* name, Node* left, Node* right, int* ambiguous);
    // The warning about a comparison with a constant that is always true or false, with the
    // operator seen from the other operand's side (null: none).
    void (*checkConstCompare)(TokenCode op, TypeRecord* type, Node* constant);
    // Fixed-point multiply-divide of Comp values: a * b / c of the type (null: real multiply and
    // divide nodes that compute the same).
    Node* (*makeIntrinsicMulDivComp)(TypeRecord* type, Node* a, Node* b, Node* c, Node* d);
    // A user-defined conversion operator from the source type to the target type applied to the
    // expression, explicit ones too when explicitConversion is 1; a null answer when none fits
    // (null hook: none).
    Node* (*tryConversion)(TypeRecord* target, TypeRecord* source, Node* expression, int explicitConversion);
    // A type-checked is or as whose right operand is a type symbol (null: node 199 or 200).
    Node* (*staticIsAs)(TokenCode op, Node* left, Node* right);
};
extern ExprParserHooks exprParserHooks;
