#pragma once
// Element access of an indexed array, string or indexable pointer: the field at a constant offset
// or the index node that scales the index by the element size.

struct Node;
struct TypeRecord;

// The index type of long strings: from 1, or from 0 under the zero-based-strings switch.
TypeRecord* StringIndexType();
// False for a type whose size depends on a type parameter.
bool IsFixedTypeSize(TypeRecord* type);
// False, with E2016 (silent for the error type), for a pointer base that cannot be indexed.
bool VerifyIndexableBaseType(Node* base);
// The element of the base at the (already converted and checked) index.
Node* MakeIndexExpr(Node* base, Node* index);
// One index applied to an array, string, dynamic array or indexable pointer: the index converted
// to the index type and bounds-checked, then the element; the error node after E2016.
Node* ApplyIndex(Node* base, Node* index);
// After a value at "[": every index of the list applied in turn, and the "]" read. A value that
// cannot be indexed reports E2016 and gives the error node.
Node* ParseIndexes(Node* value);
