#pragma once
// Class and record helpers in force for a type, cached in the type record until the set of
// visible helpers may have changed; and the searches over a type's ancestors and enclosing
// types: unqualified names inside methods, containment, the containing descendant, and the
// generic declaration behind an instantiated member.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct TypeList;
struct UnitRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

// Bumped whenever the helpers in force may change; never takes kFixedHelperStamp.
extern std::int32_t& currentHelperSequence;
// A helper stamp that stays valid: the expression analyser fixes a helper for a while.
constexpr std::int32_t kFixedHelperStamp = 0xFEAEDEA;
void BumpHelperSequence();

bool CanHaveHelper(const TypeRecord* type);
// The cached helper when still valid, else UpdateHelper's answer; null for forms without one.
TypeRecord* HelperOf(TypeRecord* type);
TypeRecord* UpdateHelper(TypeRecord* type);
TypeRecord* FindHelperInUnitScope(UnitRecord* unit, TypeRecord* type, TypeList* args);
TypeRecord* FindHelperInUnit(TypeRecord* type, UnitRecord* unit, bool onlyVisible);
TypeRecord* FindGenericHelperInUnit(TypeRecord* genericType, TypeList* args, UnitRecord* unit, bool onlyVisible);
TypeRecord* FindHelperInUsedUnit(UnitRecord* unit, TypeRecord* type, TypeList* args);
TypeRecord* FindSystemType(TypeRecord* type);

Symbol* FindSymbolInAncestors(TypeRecord* type, std::uint8_t hash, const char* name, TypeRecord* context);

bool IsContainedBy(TypeRecord* type, TypeRecord* outer);
bool IsContainedByEx(TypeRecord* type, TypeRecord* outer, TypeReplaceList** replaceList);
TypeRecord* GetContainingDescendantEx(TypeRecord* type, TypeRecord* base, TypeReplaceList** replaceList);
TypeRecord* GetContainingDescendant(TypeRecord* type, TypeRecord* base);

Symbol* FindGenericMethodSym(Symbol* sym);
Symbol* FindMethodInGenericType(Symbol* sym);

// Connects the body scopes' helper caching to the helper stamps.
void InitHelpers();

// Internal-error numbers (tag "SY", and "G" for the standard-type slots).
enum : int {
    kSyAncestorsInstance = 2100,
    kSyContainedInstance = 1722,
    kSyDescendantBaseForm = 1809,
    kSyDescendantReplaceList = 1812,
    kSyDescendantInstance = 1823,
    kGStdTypeSlot = 3809,
};
