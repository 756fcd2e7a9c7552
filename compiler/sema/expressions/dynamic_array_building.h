#pragma once
// Dynamic arrays built from element lists: the allocation of a temporary, the stores of the
// elements one by one, and the constructor call T.Create(...) that does both; also the default
// construction of a type parameter's value.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// What building dynamic arrays needs of code emission. May be null; the comment says what is
// done then.
struct DynArrayBuildingServices {
    // The statement setting the length of a dynamic-array variable (null: a standard-routine
    // call node, kind 172, over the variable and the length, whose routine code emission fills).
    Node* (*setDynArrayLength)(Node* variable, Node* length);
};
extern DynArrayBuildingServices dynArrayBuildingServices;

// The mark of the statements the compiler adds on its own (node flags).
enum : std::uint8_t { kNodeImplicit = 0x10 };

// The assignment of value to array[index], marked implicit.
Node* ArrayStoreExpr(Node* array, Node* value, std::int32_t index);
// variable := nil, then (for a length above 0) its length set to length; both marked implicit.
Node* BuildDynArrayNew(Node* variable, TypeRecord* type, std::int32_t length);
// The value of a new dynamic array of the type with the stores into the temporary: a sequence
// of the allocation, the stores in order and the temporary as its value.
Node* DynArrayValueOfStores(Symbol* temporary, TypeRecord* type, Node* const* stores, std::int32_t count);
// At "(" after T.Create: the elements up to ")" stored into a new array of T, or nil for none;
// E2413 and the error node when T is no dynamic-array type.
Node* ParseDynamicArrayInitializer(TypeRecord* type);
// After T.Create for a type parameter T: an optional "()" read, and the call of System's New
// with T's type symbol (kind 172, typed T).
Node* ParseGenericParamDefaultConstructor(TypeRecord* typeParam);
