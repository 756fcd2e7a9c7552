#pragma once
// Type arguments of a generic routine's call inferred from the types of its actual arguments:
// each formal parameter type is matched against its argument's type structurally, every type
// parameter collects the distinct types it met, and the inference holds only where each met
// exactly one.

#include <cstdint>

#include "diagnostics.h"

struct Node;
struct Symbol;
struct TypeList;
struct TypeRecord;

// What one inference collects; its memory lives in the heap zone between a mark and a cut-back.
struct TypeArgInference {
    TypeRecord* routineType;  // only the type parameters it owns are inferred
    TypeList* routineTypes;   // the routine type, as a list
    TypeList** candidates;    // per type parameter, by position: distinct types met, newest first
    std::int32_t count;
};

// The inferred arguments in parameter order, in the unit zone; null after E2531 or E2532 (each
// parameter that met no type, or more than one, is reported). arguments is the call's argument
// list, each cell holding its argument expression.
TypeList* MakeTypeArgsFromExprArgs(Symbol* routineSymbol, Node* arguments);
// Matches the formal type paramType against the actual type argType. formalParam and argExpr
// are given at the top level of a parameter and null in nested matches.
void MTAScanType(TypeArgInference* state, Symbol* formalParam, TypeRecord* paramType, Node* argExpr,
                 TypeRecord* argType);
// For a formal parameter that is an open array of a type parameter of a generic routine.
void MTAScanTypeForOpenArrayOfT(TypeArgInference* state, Symbol* formalParam, TypeRecord* paramType, Node* argExpr);
// False for the untyped form and for an open array type.
bool IsValidTypeArg(const TypeRecord* type);

// Answers the call builder's inference of type arguments.
void InstallTypeArgumentInference();

// Messages.
enum : std::int32_t {
    kMsgNeedsExplicitTypeArgs = ErrId(613),  // E2531
    kMsgAmbiguousTypeArgs = ErrId(614),      // E2532
};

// Internal-error numbers (tag "G").
enum : int { kGInferUnknownForm = 2477 };
