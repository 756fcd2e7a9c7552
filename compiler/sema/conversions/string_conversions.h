#pragma once
// Conversions of string-like values between ShortString, AnsiString with its code page,
// WideString, UnicodeString, characters, character pointers and arrays of characters, the
// string-cast warnings that say whether data may be lost, and the System unit's types that
// conversions need.

#include <cstdint>

struct Node;
struct TypeList;
struct TypeRecord;

// x1057 to x1060 for a conversion of e (or of no value) from s to d, by direction.
void StringCastWarning(Node* e, TypeRecord* s, TypeRecord* d, int explicitCast);

// e as a ShortString (a PWideChar becomes a UnicodeString), or the error node.
Node* Stringize(Node* e);
// e as the long-string type d, or the error node.
Node* XStringize(Node* e, TypeRecord* d, int warn);
Node* LStringize(Node* e, int warn);
Node* WStringize(Node* e, int warn);
Node* UStringize(Node* e, int warn);
// e as the AnsiString type d: between two code pages through UnicodeString.
Node* LStringizeWithCodePage(Node* e, TypeRecord* d, int warn);

// e as a constant of the array-of-character type a (an open a: sized to e with a final zero), e
// itself when not constant and compatible, else the error node.
Node* CastToArrayOfChar(Node* e, TypeRecord* a);
// The address of a zero-terminated character-array constant holding the constant e.
Node* CastToPChar(Node* e);
Node* CastToPWChar(Node* e);

// array[0..n-1] of element, in the expression arena.
TypeRecord* ZeroBasedCharArrayType(std::int32_t n, TypeRecord* element);
// Under {$X+}: a zero-based array of AnsiChar, of WideChar, of either.
int IsZeroBasedCharArray(TypeRecord* t);
int IsZeroBasedWCharArray(TypeRecord* t);
int IsZeroBasedXCharArray(TypeRecord* t);
// The type argument of the instance of genericType (with args) that stands for t, or t.
TypeRecord* TypeReplaceForOrdinal(TypeRecord* genericType, TypeList* args, TypeRecord* t);

// The System unit's types, imported into the current unit on first use.
TypeRecord* PCharType();
TypeRecord* PWCharType();
TypeRecord* AnsiStringType();
TypeRecord* WideStringType();
TypeRecord* UnicodeStringType();
TypeRecord* IDispatchType();
TypeRecord* TGuidType();
TypeRecord* DoubleType();
TypeRecord* VariantType();
TypeRecord* CompType();
TypeRecord* CurrencyType();
// AnsiString in the ANSI-string mode, else UnicodeString.
TypeRecord* DefaultStringType();
int IsDerivedFromIDispatch(TypeRecord* t);

// The code page of an AnsiString type (0: the compiler's ANSI code page, 0xFFFF: raw bytes).
std::uint16_t StringTypeCodePage(const TypeRecord* t);
// A pointer to AnsiChar (form 2) or WideChar (form 3).
bool IsCharPointerOf(const TypeRecord* t, std::uint8_t charForm);

// Internal-error numbers (tag "E").
enum : int { kEStringizeWideChar = 1240, kECastToPCharForm = 1241 };
