#pragma once
// What the parts of the link-name mangler call of one another: types, type names, namespaces,
// routines and their parameters, each writing into one context.

#include <cstdint>

#include "mangle_context.h"

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// The name of a unit's initialization part.
constexpr char kMangledInitializationName[] = "initialization";

// The reference or pointer mark ("R", "P" or none), "K" when asked, then the part writeInner
// writes; the const type and the marked type registered in that order.
template <typename WriteInner>
MangledPart WithMarks(MangleContext* ctx, const char* reference, bool constant, WriteInner writeInner) {
    std::int32_t start = ctx->length;
    if (reference) PushText(ctx, reference);
    std::int32_t constStart = ctx->length;
    if (constant) PushText(ctx, "K");
    MangledPart part = writeInner();
    if (constant) part = RegisterQualified(ctx, constStart, part);
    if (reference) part = RegisterQualified(ctx, start, part);
    return part;
}

// A type's encoding; constRequest asks a pointer for a const target (and the K of the forms that
// take one).
MangledPart MangleType(MangleContext* ctx, TypeRecord* type, bool constRequest);
// The name of a class, record, enumeration or other named type, namespaces and "N" ... "E"
// included as they apply.
MangledPart PushTypeName(MangleContext* ctx, TypeRecord* type);
// The components of a type's name string: declaring types first, an instance's arguments after
// the level that adds them.
void PushTypeNameStr(NameParam* np, TypeRecord* type);
// The dot-separated components of the unit's namespace, each registered.
void PushNamespaceComponents(NameParam* np, UnitRecord* unit);
// The unit a type belongs to: a class's, record's or object's recorded unit, else its type
// symbol's, else the context's.
UnitRecord* UnitOfType(const MangleContext* ctx, TypeRecord* type);
// The unit that declares the type (a structured type's own, else its type symbol's), else fallback:
// both link-name schemes place a type's name in that unit.
UnitRecord* DeclaringUnitOf(TypeRecord* type, UnitRecord* fallback);
// Whether the type's symbol is marked EXTERNALSYM (its C++ name is used as it stands).
bool IsExternalSymType(TypeRecord* type);
// Whether a routine type is an instance of a generic method.
bool IsGenericMethodInstance(const TypeRecord* procType);

// A routine's encoding: local 1 when it is written as the prefix of a local name ("Z" ... "E").
void MangleProcName(MangleContext* ctx, Symbol* routine, int local);
// The parameters of a routine type from first on, each a word when words is given; returns how
// many were written.
std::int32_t MangleArgsSB(MangleContext* ctx, Symbol* first, WordList* words);
// One argument: kind 1 value, 2 var (3 the result entry); the marks R or P, then K, then the type.
MangledPart MangleActualArg(MangleContext* ctx, std::uint8_t kind, bool isConst, TypeRecord* type);
// The parameters of a routine type as C++ sees them (Self left out, a safecall result last, "v"
// for none unless a parent frame was written); returns how many were written.
std::int32_t MangleRoutineArgs(MangleContext* ctx, TypeRecord* procType, WordList* words, bool frameWritten);
