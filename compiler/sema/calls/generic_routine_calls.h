#pragma once
// Calls of generic routines: type arguments given explicitly or inferred from the arguments,
// checked against the constraints and instantiated; an overload set narrowed to the candidates
// with that many type parameters.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeList;
struct TypeRecord;

// Whether a routine type has type parameters of its own.
bool IsGenericRoutineType(const TypeRecord* routineType);

// After a generic routine's arguments were parsed: the callee and type from the instance of the
// inferred type arguments (the generic callee stays when they cannot be inferred). Fatal E2156
// in the evaluator.
void FixGenericMethod(Node* call);

// With the type arguments inferred for a generic routine's call: an open-array argument of an
// open array of a type parameter is made an array of the type argument (a list literal retyped,
// its items converted; a single value wrapped in a one-element constructor).
void FixGenericOpenArrayExpr(Node* call, TypeList* typeArgs);

// True when every type argument satisfies its parameter's constraints and the counts agree
// (E2551 when they do not and report is set).
bool VerifyGenericMethodConstraints(Symbol* routine, TypeList* typeArgs, int report);

// The instance of the routine, or for an overloaded routine the set of instances of the
// candidates with as many type parameters as there are type arguments.
Symbol* CollectOverloadedGenericProc(Symbol* routine, TypeList* typeArgs);

// The routine verified with reporting, a method replaced by its implementing routine, and
// instantiated.
Symbol* ImportAndInstantiateGenericProc(Symbol* routine, TypeList* typeArgs);

// Whether the routine's type, or any candidate's of an overloaded routine, has type parameters.
bool IsOverloadedGenericProcType(Symbol* routine);

// At "<" after a generic routine's name: the instance (or set of instances) for the type
// arguments read there, or the routine unchanged when no type-argument list follows.
Symbol* ApplyExplicitTypeArgs(Symbol* routine, Symbol* (*lookup)(void* data, std::uint8_t hash, const char* name),
                              std::uint8_t context, void* data);
