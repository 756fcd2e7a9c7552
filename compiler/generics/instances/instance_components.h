#pragma once
// Components of a type read through generic instances: an instance's container, element (ancestor,
// target, element type) and index type are its generic's, with the instance's arguments put in
// place of the generic's parameters.

struct TypeRecord;

TypeRecord* GetContainerOf(TypeRecord* type);
TypeRecord* GetElementType(TypeRecord* type);
TypeRecord* GetArrayIndexType(TypeRecord* type);

// Internal-error numbers (tag "G").
enum : int {
    kGElementOfUnexpectedForm = 2475,
    kGIndexOfUnexpectedForm = 2476,
};
