#pragma once
// A routine designator followed (or not) by an argument list becomes a call node (kind 173):
// callee, the routine type's result type, argument nodes (kind 34) converted to the parameters of
// the routine chosen among the overloads, defaults appended, and function values called where
// their result is wanted.

#include <cstdint>

#include "argument_passing.h"

struct DefaultParam;
struct Node;
struct Symbol;
struct TypeRecord;

// Mark of an argument node (its node flags) passed to an out parameter.
enum : std::uint8_t { kArgNodeOut = 0x80 };

// The call of callee (a routine, method or overload-set symbol as a leaf, or an expression of
// procedural type); the scanner stands after the routine name. firstFormal: the first parameter
// filled from source; contextType: the type the routine is reached through, or none;
// throughSelf: non-zero for a call on the current Self.
Node* MakeRawCall(Node* callee, Symbol* firstFormal, TypeRecord* contextType, int throughSelf, ArgumentStopTest stop);

// The arguments of an overloaded call parsed, the routine chosen and the arguments converted to
// it; the call's callee and type become the chosen routine's.
Node* OverloadedCall(Node* call, TypeRecord* contextType, int throughSelf, ArgumentStopTest stop);

// The argument nodes after "(", each parsed the way the candidates expect at its position;
// arguments no candidate takes are reported (E2034), parsed and dropped. When chosen is given
// the routine is resolved and stored; count gets the number of arguments kept.
Node* OverloadedArgs(Symbol* overloadSet, TypeRecord* contextType, int throughSelf, ArgumentStopTest stop,
                     Symbol** chosen, std::int32_t* count);

// Converts the parsed argument list at listLink in place to the parameters of routineType and
// appends the defaults of the parameters left without an argument. call: the call being built.
void CoalesceOverloadedArgs(Node* call, Node** listLink, TypeRecord* routineType);

// Appends through tailLink the defaults from firstUnfilled on (E2035 when it has none); nothing
// when firstUnfilled is no value or by-reference parameter.
void FillInDefaultParameters(DefaultParam* defaults, Node** tailLink, Symbol* firstUnfilled);

// The call without arguments of a function value: a procedural expression, a method-value pair
// (argument node of method and instance) or a method-reference interface.
Node* MakeIntoCall(Node* expression);

// Internal-error numbers (tag "E").
enum : int {
    kECallOpenArrayHighBound = 1320,
    kECallOpenArrayListEnd = 1321,
    kECallFunctionValue = 1322,
    kECallDesignatorNotSymbol = 1323,
};
