#pragma once
// The members and layout of an instantiated class, interface, record, object or helper: its own
// copies of the generic's members with instantiated signatures and overload chains, member types
// replaced under the instantiation's map, its own list of implemented interfaces, and the layout,
// interface slots and VMT that complete it. The concrete type's member list runs parallel to the
// generic's, so members are matched by position.

#include <cstdint>

struct CloneTypeContext;
struct Symbol;
struct TRMap;
struct TypeList;
struct TypeRecord;

// A routine type flag: an overload that became identical to another one by instantiation and is
// left out of overload resolution.
constexpr std::uint32_t kProcFlagHiddenOverload = 0x40000000;

// The concrete type's own members, member table, default member, overload chains, implementations
// and variant structure, copied from the generic's.
void GenericCloneMembers(TypeRecord* concrete, TypeRecord* generic);
// Copies the variant structure of a generic record for its concrete type: parts and labels, their
// member references moved to the concrete type's members.
void CloneVarRecParts(TypeRecord* concrete, TypeRecord* generic);
// Member types replaced under the map; method signatures of closed instances instantiated, with
// overloads made identical hidden; nested types instantiated.
void InstantiateMembers(TRMap* map, TypeRecord* concrete, TypeRecord* generic, TypeList* args);
// The symbol of a type nested in a generic, cloned for its concrete type (the context's data is
// the concrete type and the member); null for any other type.
Symbol* CreateGlobalTypeSym(CloneTypeContext* ctx, TypeRecord* source, TypeRecord* clone);
// The concrete type's own list of implemented interfaces, with instantiated interface types and
// method resolutions.
void InstantiateInterfaceList(TypeRecord* concrete, TypeRecord* generic, TypeList* args);
// Lays the concrete type out (fields, variant parts, VMT pointer, interface slots, sizes) and emits
// its VMT at the generic's declaration.
void FinalizeAggregateType(TypeRecord* concrete, TypeRecord* generic);

// Installs these steps in the instantiation of types.
void InstallInstanceMembers();

// Internal-error numbers (tag "G").
enum : int {
    kGCloneMemberKind = 2493,
    kGInstantiateMemberKind = 2494,
    kGVariantLabelOutOfStep = 2495,
    kGPropertyConstantMissing = 2497,
};
