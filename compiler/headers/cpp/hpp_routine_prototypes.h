#pragma once
// Routine prototypes and routine-pointer declarators in C++ form: the words in front (virtual,
// static and class-method words), the result, the calling convention, the name or the pointer
// declarator, the parameter list with each parameter's passing mode and default value, and the
// words after it.

#include <cstdint>

struct StrBuf;
struct Symbol;
struct TypeRecord;

namespace hpp {

// "__fastcall " and its kin; a safecall class method is reported.
void AppendProcCallConv(StrBuf* sb, Symbol* sym, TypeRecord* routineType);
// 1 for an Explicit, 2 for an Implicit conversion operator written as a C++ conversion function.
int DoAsOperator(Symbol* sym);
// The words in front of the prototype.
void ProcPreFlags(StrBuf* sb, Symbol* sym, TypeRecord* routineType);
// Result, calling convention, name or pointer declarator, parameters and the words after.
void AppendProcPrototype(StrBuf* sb, Symbol* sym, TypeRecord* routineType, std::uint16_t flags);
void AppendProcPostFlags(StrBuf* sb, TypeRecord* routineType);
// "(" the parameters, the safecall result parameter ")".
void AppendParms(StrBuf* sb, Symbol* sym, TypeRecord* routineType, std::uint16_t flags);
// The parameters from first on without parentheses; the number written.
std::int32_t AppendParmList(StrBuf* sb, Symbol* sym, TypeRecord* routineType, Symbol* first, std::uint16_t flags);
void AppendActualParm(StrBuf* sb, Symbol* sym, TypeRecord* routineType, Symbol* param, Symbol* previous,
                      std::int32_t index, std::uint16_t flags);
// A parameter's name; the hidden high bound after an open array by the array's name.
void AppendParmName(StrBuf* sb, std::int32_t index, bool withComma, Symbol* previous, Symbol* param);

// The declaration of a routine, a routine pointer or a procedural type with the prefix.
void printProcedure(const char* prefix, TypeRecord* type, std::uint32_t mode, Symbol* sym);
// The names of the parameters from first on, for a forwarding call; their number.
std::int32_t printParmNames(Symbol* first);

// Internal-error numbers (tag "GH").
enum : int {
    kGhParameterForm = 7393,
    kGhDefaultForm = 7549,
};

}  // namespace hpp
