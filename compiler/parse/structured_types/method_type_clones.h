#pragma once
// Routine types of methods copied for a new owner (helper stubs, accessors, method-reference
// interfaces, generic instances): parameters, result, default values and attributes copied with
// the owner's type replacements applied, and Self adapted to the owner as the clone flags ask.

#include <cstdint>

struct CloneTypeContext;
struct DefaultParam;
struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;
struct TypeReplaceMap;

// Clone flags.
enum : std::uint32_t {
    // The source's Self, when it has one, becomes a Self of the new owner.
    kCloneOwnSelf = 0x1,
    // The clone is never a class method.
    kCloneNotClassMethod = 0x2,
    // Every parameter, the source's Self included, is copied and a Self of the new owner added.
    kCloneAddSelf = 0x4,
    // A plain routine type: the parameters after Self, no Self, not a method and not abstract.
    kClonePlainRoutine = 0x8,
    // The copy keeps the routine type's link to another type record.
    kCloneKeepLink = 0x10,
};

// Fills newType (a record to be made the clone) from source for owner, under map when given.
TypeRecord* CloneMethodTypePtrGM(TypeRecord* newType, TypeRecord* owner, TypeReplaceMap* map, TypeRecord* source,
                                 std::uint32_t flags);
TypeRecord* CloneMethodTypePtr(TypeRecord* newType, TypeRecord* owner, TypeRecord* source, std::uint32_t flags);
// A new routine type copied from source, under a type-replace list (or none).
TypeRecord* CloneMethodTypeG(TypeRecord* owner, TypeReplaceList* list, TypeRecord* source, std::uint32_t flags);
// A new routine type copied from source, under a map (or none).
TypeRecord* CloneMethodTypeGM(TypeRecord* owner, TypeReplaceMap* map, TypeRecord* source, std::uint32_t flags);
TypeRecord* CloneMethodType(TypeRecord* owner, TypeRecord* source, std::uint32_t flags);

// Copies the value, var and result parameters from first on (the list ends at any other symbol);
// returns the first copy.
Symbol* CloneFormalParams(CloneTypeContext* ctx, Symbol* first);
// Gives newType copies of source's default values, attached to newType's parameters of the same
// names.
void CloneDefaultParms(TypeRecord* newType, TypeRecord* source);
DefaultParam* CloneDefaultParm(const DefaultParam* source);
void CloneDefaultParmValue(std::uint64_t* out, std::uint64_t value, TypeRecord* type);
// Adds to the context's map the pairs of source's generic arguments with newType's.
void CmtBuildTypeReplaceList(CloneTypeContext* ctx, TypeRecord* newType, TypeRecord* source);

// Installs the type copier the attribute cloners use.
void InstallMethodTypeClones();

// Internal-error number (tag "D"): a default value's parameter has no namesake in the copy.
enum : int { kDDefaultParamName = 4580 };
