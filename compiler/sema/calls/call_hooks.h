#pragma once
// What call building needs of parts of the analyser built later: list literals as arguments,
// closures of methods, and the inference, constraints, instantiation and type-argument reading
// of generic routines. Each hook may be null; the comment beside it says what is done then.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeList;
struct TypeRecord;

struct CallHooks {
    // A list literal at "[" parsed for an argument position of the flags (null: Expr with the
    // list context and the keep-list bit).
    Node* (*parseListLiteral)(std::uint8_t argFlags);
    // The list-literal arguments normalised for the chosen routine's type, or for none after a
    // failed resolution (null: left as parsed).
    void (*normalizeListLiteralArgs)(Node* arguments, TypeRecord* routineType);
    // The closure of a method of an instance (null: the method-value pair itself).
    Node* (*constructClosure)(Symbol* routine, Node* instance);
    // The type arguments of a generic routine's call inferred from its arguments (null, or a
    // null answer: not inferred).
    TypeList* (*inferTypeArgs)(Symbol* routine, Node* arguments);
    // Whether a type argument satisfies the constraints of its type parameter, the open
    // constraint types read with the whole argument list, reporting when asked (null: it does).
    int (*checkValidTypeArg)(TypeRecord* typeParam, TypeRecord* typeArg, TypeList* typeArgs, int report);
    // The instance of a generic routine for the type arguments (null: the routine itself).
    Symbol* (*instantiateGenericProc)(Symbol* routine, TypeList* typeArgs);
    // A type-argument list in angle brackets read with look-ahead, names through the lookup
    // (null, or a null answer: none there, nothing consumed).
    TypeList* (*readTypeArgs)(Symbol* (*lookup)(void* data, std::uint8_t hash, const char* name), std::uint8_t context,
                              void* data);
};
extern CallHooks callHooks;
