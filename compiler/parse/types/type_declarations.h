#pragma once
// The general type parser: one type denoter wherever the language allows a type, dispatched on
// the current token to the parsers of each kind of type; the shared error type on failure.

#include <cstdint>

struct Symbol;
struct TypeList;
struct TypeRecord;

// The parsers of records, classes and objects, interfaces and routine types. While one is
// null, a type of its kind is reported as not expected here, skipped and answered with the
// error type.
struct StructuredTypeParsers {
    TypeRecord* (*record)(Symbol* anonymousSym);
    TypeRecord* (*object)(Symbol* anonymousSym, std::uint8_t form);
    TypeRecord* (*interfaceType)(Symbol* anonymousSym, int dispinterface);
    TypeRecord* (*procedural)(std::uint32_t flags);
};
extern StructuredTypeParsers structuredTypeParsers;

// Count of the packed prefixes around the type being parsed.
extern std::int32_t packedNesting;

TypeRecord* ParseTypeInternal(std::int32_t a, std::int32_t b);
// ParseTypeInternal inside a pushed code-insight context of kind 9.
TypeRecord* ParseTypeWithTamblorContext(std::int32_t a, std::int32_t b);
// The form every recursive type parse uses: the context wrapper in code-insight mode.
TypeRecord* ParseNestedType(std::int32_t a, std::int32_t b);
// A kind of type whose parser is not installed: reported, skipped up to its end (or to the
// ";" when it has none), the error type.
TypeRecord* SkipUnavailableType(bool hasEnd);
// 1 when the current token may follow packed; else E2006 and 0.
int CheckPackedLegal();

// Copies of the generic type parameters in force for an anonymous type declared here (those of
// the type around with its containers, then the generic method's, numbered anew), whether a
// generic declaration is being parsed, and the constraint check of a type-argument list.
Symbol* MakeTypeParamListCore();
int InGenericParsePath();
int DeclVerifyGenericConstraint(Symbol* genericSym, TypeList* args);

// Removes the arity suffix (` and digits) from the names of one or two symbols.
void MakeUngenericSymNames(Symbol* sym, Symbol* second);
int IsAnsiStringName(std::uint8_t hash, const char* name);
