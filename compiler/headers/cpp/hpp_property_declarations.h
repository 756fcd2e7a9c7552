#pragma once
// Properties as "__property" members: type, name, index parameters and the attribute list of
// accessors, index, dispatch id and default; the inline wrappers of safecall accessors; the
// properties C++ cannot express written as comments.

#include <cstdint>

struct StrBuf;
struct Symbol;
struct TypeRecord;

namespace hpp {

// The declaration without its final ";", its safecall wrappers before it.
void printPropertyDecl(TypeRecord* owner, Symbol* property);
void AppendPropAttributes(StrBuf* sb, TypeRecord* owner, Symbol* property, Symbol** accessors);
void AppendPropertyAccessor(StrBuf* sb, Symbol* property, Symbol* accessor, bool isMethod, const char* word);
void AppendFieldSelector(StrBuf* sb, Symbol* accessor);
// The ancestor method in the virtual slot, searched from the class's ancestor up; null for none.
Symbol* FindVirtSlot(TypeRecord* classType, std::int32_t slot);
// "default=" may be written for a property of the type.
bool AllowDefault(const TypeRecord* type);
bool IsObjField(TypeRecord* owner, Symbol* sym);

// Internal-error numbers (tag "GH").
enum : int { kGhVirtSlotOwner = 8381, kGhAccessorWithoutName = 8430 };

}  // namespace hpp
