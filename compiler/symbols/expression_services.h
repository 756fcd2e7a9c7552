// What the node makers, constant values and temporaries need of the expression and statement
// analyser, the scanner and code emission above them. Each hook may be null; the makers then use
// the plain answer named beside it.
#pragma once

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;
struct UnitRecord;

struct ExpressionServices {
    // The analyser's shared error node (null: there is none).
    Node* errorNode;
    // Flag byte of the innermost loop group being parsed (null: 0).
    std::uint8_t (*loopGroupFlags)();
    // The scanner's current line (null: 0).
    std::int32_t (*scannerLine)();
    // The no-operation wrapper that gives a condition a line (null: a kind-187 node made here).
    Node* (*nop)(Node* expression, std::int32_t line);
    // The expression converted to a type (null: the expression unchanged).
    Node* (*cast)(Node* expression, TypeRecord* type);
    // An assignment statement (null: a kind-35 statement of target and value).
    Node* (*makeAssign)(Node* target, Node* value);
    // The System unit's string types (null: a new record of the form).
    TypeRecord* (*ansiStringType)();
    TypeRecord* (*wideStringType)();
    TypeRecord* (*unicodeStringType)();
    // Code emission's table of standard routines: does this call change anything (null: yes).
    int (*isSideEffectStdProcCall)(Node* call);
    // Generics: whether a type parameter has a reference-type constraint (null: no).
    int (*hasAnyReferenceConstraint)(TypeRecord* typeParam);
    // The constraint flag word of a type parameter (null: 0).
    std::uint32_t (*constraintFlags)(TypeRecord* typeParam);
    // Whether an interface type is a method reference (null: no).
    int (*isMethodRefInterface)(TypeRecord* interfaceType);
    // The generic instance of a method's declaring type under a type-replace list (null: the
    // declaring type itself).
    TypeRecord* (*declaringTypeInstance)(Symbol* method, void* replaceList);
    // The unit manager's kind byte of a unit (null: 0).
    int (*unitKind)(UnitRecord* unit);
};
extern ExpressionServices expressionServices;

// The ANSI code page string constants are made in (0: the system's ANSI page); the scanner sets it.
extern std::uint32_t _ansistr_codepage;

// Back to no hooks.
void ResetExpressionServices();
