#pragma once
// Access to a symbol once a lookup found it: the visibility rule as a yes/no answer, the hint
// directives (deprecated, library, platform, experimental), use counts and reference entries,
// and the message for a name that could not be used.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

void CheckAccess(Symbol* sym, Symbol* context);
bool CheckFieldVisible(TypeRecord* type, Symbol* member, UnitRecord* unit, TypeRecord* context);
bool IsClassProtectedScope(TypeRecord* context, TypeRecord* type, TypeReplaceList** replaceList);
// The slot test of a method seen from a descendant: a virtual method must lie below the
// descendant's virtual slots, a dynamic one above its next free dynamic slot.
bool MethodSlotVisible(const Symbol* method, const TypeRecord* descendant);
void MarkMethodUsed(Symbol* method, std::int32_t position);
void MarkMemberUsed(Symbol* member, TypeRecord* type, Symbol* context);
void IdentError(std::int32_t messageId, const char* name);
void ClearIdentErrorInfo();

// Internal-error numbers (tag "SY").
enum : int { kSyIdentErrorVisibility = 3565 };
