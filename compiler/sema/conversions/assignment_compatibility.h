#pragma once
// Values flowing into typed places: whether a value's type may be assigned to a destination type,
// the value converted to the destination by the destination's form, the side-effect-free yes or
// no that overload resolution asks, type identity, the nil constants, and the reports for
// designators that cannot be assigned to or passed as var parameters.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// Mode bit of AssCompatEx: the destination is a type parameter of a generic routine whose
// argument is being inferred.
enum : int { kAssCompatInferring = 0x01 };

// e converted to d, or the error node after a diagnostic; never null.
Node* AssCompatEx(TypeRecord* d, Node* e, int mode);
Node* AssCompat(TypeRecord* d, Node* e);
// 1 when e (or, without e, a value of s) could be assigned to d; reports nothing, builds nothing.
int IsAssCompat(TypeRecord* d, TypeRecord* s, Node* e);
int IsAssCompat2(TypeRecord* d, TypeRecord* s, Node* e);
// The call of an implicit conversion operator from e's type to d, or the error node after E2010
// (e itself when d is the error type).
Node* ImplicitConvert(TypeRecord* d, Node* e);
int IdenticalTypes(TypeRecord* a, TypeRecord* b);

// What a type parameter as destination makes of a value: 0 incompatible, 1 identical, 2
// compatible by constraint or derivation, 3 a conversion node, 4 a conversion operator.
struct GenericCompat {
    std::uint8_t verdict;
    Symbol* conversionOperator;
};
int IsAssCompatToGenericParam(GenericCompat* v, TypeRecord* d, TypeRecord* s, Node* e, int mode);
Node* AssCompatToGenericParam(GenericCompat* v, TypeRecord* d, Node* e);

void NotAssignable(Node* e);
void NotVarPassable(Node* e);

// Fresh nil constants, which callers may retype: of the standard Pointer type, of t.
Node* MakeNil();
Node* MakeNull(TypeRecord* t);
