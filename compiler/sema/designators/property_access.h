#pragma once
// A property read or written: its type and accessors gathered along the hierarchy, an array
// property's indexes parsed (an overloaded one resolved like an overloaded call), and the
// access built as the accessor variable or field itself or as a call of the reader or writer
// with the instance, the indexes, the index specifier and, when writing, the value after ":=".

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// The access of property through instance (null: none) of type; the scanner stands after the
// property's name. The error node after a report.
Node* AccessProperty(TypeRecord* type, Node* instance, Symbol* property, std::uint8_t context);
