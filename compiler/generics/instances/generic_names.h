#pragma once
// Names of generic types, routines and their instances: the arity suffix of declared names, the
// display names with parameter names or blank places, and the unit-qualified instance names that
// are also the keys instances are entered under. Every maker appends to (or inserts into) the
// caller's string buffer.

#include <cstdint>

struct StrBuf;
struct Symbol;
struct TypeList;
struct TypeRecord;

// A back-quote and the count in decimal, for a count above 0.
void AppendGenericTypeNameSuffix(StrBuf* sb, std::int32_t count);
// The name without a trailing arity suffix.
void GetNameFromGenericName(StrBuf* sb, const char* name);
// Cuts the arity suffix off in place; returns the new length (the old one without a suffix).
std::int32_t RemoveGenericTypeNameSuffix(char* name);
// "<", count-1 commas and ">" for a count above 0.
void AppendVisibleGenericTypeParams(StrBuf* sb, std::int32_t count);
// "<" and the names of the first count parameters, comma-separated, and ">" (count above 0).
void AppendGenericParamList(StrBuf* sb, const Symbol* params, std::int32_t count);
// "<", the full names of at most count arguments, comma-separated, and ">"; the brackets are
// written even for no argument.
void AppendGenericTypeArgs(StrBuf* sb, const TypeList* typeArgs, std::int32_t count, TypeRecord* contextType);
void MakeInstantiatedPartialGenericTypeName(StrBuf* sb, const char* name, const TypeList* typeArgs, std::int32_t count,
                                            TypeRecord* contextType);

// The unit of a type as "{Unit}" (braces) or "Unit.", inserted at position or appended; the unit
// being compiled when the type has none.
void InsertUnitNameOfType(StrBuf* sb, std::int32_t position, TypeRecord* type, int braces);
void AppendUnitNameOfType(StrBuf* sb, TypeRecord* type, int braces);
// The text after the first "}" found from the second character on; the text itself without one.
const char* SkipUnitNameOfInstantiatedType(const char* text);

// The unit-qualified name of any type, parameters of contextType written bare.
void MakeFullTypeName(StrBuf* sb, TypeRecord* type, TypeRecord* contextType);
// The qualification of a type declared inside a routine; returns the type arguments consumed.
std::int32_t AppendOuterProcPrefix(StrBuf* sb, Symbol* routine, const TypeList* typeArgs, TypeRecord* contextType,
                                   int braces);
// The name of an instance of genericType; returns its total parameter count.
std::int32_t MakeInstantiatedGenericName(StrBuf* sb, Symbol* member, TypeRecord* genericType, const TypeList* typeArgs,
                                         TypeRecord* contextType, int braces);
void MakeInstantiatedGenericProcName(StrBuf* sb, TypeRecord* containerType, Symbol* routine, const TypeList* typeArgs);
// Display names; each returns the type's total parameter count.
std::int32_t AppendGenericTypeNameWithParams(StrBuf* sb, TypeRecord* type);
std::int32_t AppendGenericTypeFullNameWithParams(StrBuf* sb, TypeRecord* type, TypeRecord* contextType);
std::int32_t AppendGenericTypeFullNameWithoutParamNames(StrBuf* sb, TypeRecord* type, TypeRecord* contextType);
// A member's bare name without arity suffix, named through its container's member when it has one.
void GetNonQualifiedMemberName(StrBuf* sb, Symbol* sym);
