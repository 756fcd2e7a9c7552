#pragma once
// The body of a class, interface or record in C++ form: the members under access labels, the
// nested types, the operator[] of a default array property and the friend classes.

#include <cstdint>

struct Symbol;
struct TypeRecord;

namespace hpp {

// No label written yet.
constexpr int kNoVisibility = -1;

// The members of the owner from first up to, not including, stop (null: all).
void printFieldList(TypeRecord* owner, Symbol* first, Symbol* stop);
// The access label of the visibility code; the code written.
int printVisibility(int visibility);
void printNestedTypeList(TypeRecord* owner);
void printDefaultPropertyOperator(TypeRecord* type);
// "friend class X;" per item of a ";"-separated list, with a template head for X<T, U>.
void printFriendDecls(const char* text);
// The property has a record type and is published.
bool isPublishedRecord(TypeRecord* owner, Symbol* property);

// Internal-error numbers (tag "GH").
enum : int { kGhVisibility = 9350 };

}  // namespace hpp
