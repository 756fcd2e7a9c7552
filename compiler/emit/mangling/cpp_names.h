#pragma once
// C++ names of compiler symbols: identifiers with the characters C++ refuses mapped and keyword
// collisions changed, the names of global symbols, of members and of types, and the names of
// generic instances in the styles the header generator and the mangler use.

#include <cstdint>

struct StrBuf;
struct Symbol;
struct TypeList;
struct TypeRecord;
struct UnitRecord;

// Styles of type names: kCppTypeOwnName the type's own name; kCppTypeDotted a dotted full name
// (TOuter.TInner<TArg>); kCppTypeFlat one identifier that holds the unit name; kCppTypeDottedGeneric
// like kCppTypeDotted with '_' after an outer type that is generic or a generic instance.
enum : int {
    kCppTypeOwnName = 0,
    kCppTypeDotted = 1,
    kCppTypeFlat = 2,
    kCppTypeDottedGeneric = 3,
};

// Appends the name as a C++ identifier: '.', ':', '$', '&', '[', ']' become '_', a back-quote
// "__"; then a keyword is changed (its first letter's case flipped).
void AppendCppName(StrBuf* sb, const char* name);
// The same into the caller's 256 bytes, or into heap storage (never released) when longer.
const char* GetCppName(const char* name, char* buffer);
// The C++ name of a symbol without a declaring type: "_Size" for the hidden high bound of an open
// array, a name that does not begin with a letter qualified by its unit's namespace.
void AppendCppGlobalName(StrBuf* sb, UnitRecord* unit, Symbol* sym);
// A symbol's C++ name as it is written inside its declaring type's scope; a generic instance's
// type symbol in a mode other than 0 by its full type name.
void MakeCppQualNameEx(StrBuf* sb, UnitRecord* unit, Symbol* sym, int mode);
void MakeCppQualName(StrBuf* sb, UnitRecord* unit, Symbol* sym);
// MakeCppQualName in a static buffer of 256 bytes (longer names are cut), overwritten by each call.
const char* QualName(UnitRecord* unit, Symbol* sym);
// The name of a type in one of the styles above.
void MakeCppFullQualTypeName(StrBuf* sb, UnitRecord* unit, TypeRecord* type, int mode);
// The name of an instance of genericType over args; returns the generic type's total count of
// type parameters.
std::int32_t MakeCppInstantiatedQualName(StrBuf* sb, UnitRecord* unit, TypeRecord* genericType, TypeList* args,
                                         int mode);
// One level of an instance name: TList_1_14_System_Integer in the flat styles, TList<Integer> else.
void MakeCppInstantiatedPartialQualName(StrBuf* sb, UnitRecord* unit, const char* genericName, TypeList* args,
                                        std::int32_t count, int mode);
