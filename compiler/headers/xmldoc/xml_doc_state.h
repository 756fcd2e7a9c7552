#pragma once
// The state the XML documentation writer keeps while one documentation file is written: the unit,
// the type declaration and its symbol being described (set by the file generator, read by the
// cross-reference lookups and the alias attribute), and whether documentation comments are written.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

struct XmlDocState {
    UnitRecord* thisUnit;
    TypeRecord* thisType;  // null outside a type declaration
    Symbol* thisSym;       // the declared type's symbol, or the field or parameter of an anonymous type
    // Zero inside ancestor lists, whose inherited members would repeat their comments.
    std::int32_t devNotesEnabled;
};
extern XmlDocState xmlDocState;

// Back to the start of a file: no unit, no declaration, comments written; no open element and no
// pending attribute.
void ResetXmlDocState();

// Internal-error numbers of the documentation writer (tag "DO").
enum : int {
    kXdCloseWithoutOpen = 1,
    kXdCallConv = 2,
    kXdAliasWithoutSymbol = 3,
    kXdTagKind = 4,
    kXdAttributeKind = 5,
    kXdNamespaceTarget = 6,
};
