#pragma once
// Open-array constructors: the analysis of an element list that the temporaries pass shares (how
// many of its elements are literals, whether they are worth an initial-data block, the block
// itself), and the handler that builds the array as a pooled constant or in a frame temporary,
// the elements of an array of const as type-tagged records.

#include <cstdint>

#include "array_constructor_services.h"

struct Node;
struct TypeRecord;

namespace x86 {

// Fills info from the element list; only ordinal elements, Int64 and the reals other than Real48,
// Extended and Comp make it valid.
void ArrayConstructorCountLiterals(ArrayConstructorInfo* info, TypeRecord* elementType, Node* elements);
// 1 when the literals take more than 8 bytes or number at least 4.
int ShouldUseArrayConstructorInitialData(const ArrayConstructorInfo* info);
// A constant node of the array holding every literal at its index, the other elements zero.
Node* BuildArrayConstructorInitialData(TypeRecord* arrayType, TypeRecord* elementType, Node* elements);

// The type code of an array of const element of the type, and whether the record holds the
// element's address rather than its value.
int VarRecTypeCode(TypeRecord* type, bool* byAddress);

// Kind 201.
void GenConstructor(Node* node, std::uint32_t regs);

// Fills the temporaries pass's array-constructor services.
void InstallArrayConstructorServices();

}  // namespace x86

// Internal-error numbers of the constructors (tag "C").
enum : int {
    kCgCtorElementType = 6401,
    kCgCtorVarRecType = 6402,
};
