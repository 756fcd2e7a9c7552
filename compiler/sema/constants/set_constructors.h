#pragma once
// Set values of constant expressions: the set constructor [a, b..c], the set types it makes, the
// conversion of a set constant to another set type, and the folding of the set operators.

#include <cstdint>

#include "token_codes.h"

struct Node;
struct TypeRecord;

// Internal-error number of the set constructor (tag "E"): an element type no set can hold.
enum : int { kEByteSubRangeForm = 1201 };

// Parses the items after "[" up to and including "]", each item read by parseItem: the constant
// elements go into one set constant, whose stored byte range is trimmed to the bytes that hold
// elements when nothing else is in the set; other elements and ranges become element (146) and
// range (147) nodes, unioned (144) with the constant.
Node* SetConstructor(Node* (*parseItem)());
// The same set made of items already parsed: argument cells (kind 34) whose first operand is an
// element, or for a range lo..hi a cell of the two ends.
Node* SetOfItems(Node* items);
// The union node of two set parts, or the one that is there.
Node* UnionSet(Node* a, Node* b);
// The byte range of the elements low..high applied to the set type; nothing changes outside
// 0..255.
void SetBounds(TypeRecord* set, std::int64_t low, std::int64_t high);

// A new set type over element, 32 bytes, bounded to element's byte range when it lies in 0..255;
// without an element the type of the empty set.
TypeRecord* MakeSetType(TypeRecord* element);
// The element type a set can hold, reduced to a range within 0..255.
TypeRecord* MakeByteSubRange(TypeRecord* element);
// The set type two set operands are combined in; null after an incompatibility was reported.
TypeRecord* CommonSetType(TypeRecord* a, TypeRecord* b);
// The set constant seen through another set type: its elements within that type's byte range.
Node* CastSetConst(Node* set, TypeRecord* type);

// Folds + - * and the comparisons = <> <= >= of two set constants, and "in" of an ordinal
// constant and a set constant. Operators sets do not take report E2015; the result is then a
// constant of the error type (False for "in").
Node* FoldSetOperation(TokenCode op, Node* left, Node* right);
