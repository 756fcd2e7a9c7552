#pragma once
// Which types need finalisation (strings, interfaces, dynamic arrays, Variants and structures
// holding them), the marks that record it, the type and accessors of a property redeclared
// without type, and the marks on property accessor routines.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;
struct ObjTypeVisitor;

// Finalisation marks of records and objects.
constexpr std::uint16_t kRecordMustDestroy = 0x10;
constexpr std::uint32_t kObjectMustDestroy = 0x20000;
// Structured-type flag read for generic records and objects.
constexpr std::uint16_t kTypeGenericStruct = 0x20;
// Interface flag of dispinterfaces.
constexpr std::uint8_t kIntfDispinterface = 0x02;

int MustDestroy(TypeRecord* type);
int MustDestroyEx(TypeRecord* type, TypeReplaceList* replaceList);
int ShouldDestroy(TypeRecord* type, TypeReplaceList* replaceList);
int HasMustDestroyFields(TypeRecord* type, TypeReplaceList* replaceList);
void MarkMustDestroy(TypeRecord* type);

TypeRecord* ConsolidateProperty(TypeRecord* type, Symbol* property, Symbol** accessorsOut);
void FillInPropSlots(const Symbol* const* source, Symbol** accessors);
int FindPropTypeCallBack(ObjTypeVisitor* visitor, TypeRecord* type);
void MarkGetSetPropMethods(TypeRecord* type);
void UnMarkGetSetPropMethods(TypeRecord* type);

// Internal-error numbers (tag "SY").
enum : int {
    kSyDispPropertyNoType = 8121,
};
