#pragma once
// Field lists of records, classes and objects: groups of names with one type, their class
// variables and class thread variables, and the variant parts of records with their tags,
// labels and branches, each field placed at the running offset as it is read.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct VariantLabel;
struct VariantPart;

// Reads groups until a section word, a reserved word, END or ")"; offset (null for class
// variables) is the running end of the instance data and is stored back at the end. Names the
// ancestor already has are redeclarations. memberFlags: the visibility in the low four bits
// (13 automated), 0x10 for class members. kind: 14 field, 15 class variable, 5 class thread
// variable; flags: the flag byte of the storage of non-field members.
void FieldList(TypeRecord* type, std::int32_t* offset, TypeRecord* ancestor, std::uint8_t memberFlags,
               std::uint8_t kind, std::uint8_t flags);

// A variant part from the token after CASE: the tag, then the branches, each starting at the
// offset after the tag. Labels and branches are put at the heads of the lists given. Returns the
// largest end offset of the branches.
std::int32_t ParseTags(TypeRecord* record, VariantLabel** labels, VariantPart** variants, std::int32_t offset,
                       std::uint8_t visibility);

// One branch: its labels, checked against the tag type and the labels of the same variant part,
// and its parenthesised field list starting at offset, with a nested variant part after it.
VariantPart* ParseVariant(TypeRecord* tagType, TypeRecord* record, VariantLabel** labels, Symbol* tagField,
                          std::int32_t offset, std::uint8_t visibility);
