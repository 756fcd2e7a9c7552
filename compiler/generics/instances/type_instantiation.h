#pragma once
// Turning a generic instance into its concrete type: a copy of the generic's record with every type
// parameter replaced by its argument, its own symbol, and (for enumerations, arrays, routine types
// and the other plain forms) its own members and size. A stack of the instantiations in progress
// lets a type that refers to itself find the concrete type under construction instead of recursing.
// The members and layout of classes, interfaces, records, objects and helpers are made through
// hooks.

#include <cstdint>

struct CloneTypeContext;
struct Symbol;
struct TRMap;
struct TypeList;
struct TypeRecord;

struct InstFrame {
    InstFrame* outerFrame;
    TypeRecord* generic;
    TypeList* args;
    TypeRecord* result;  // the concrete type under construction
    TypeRecord* instance;
    TRMap* replaceMap;
};

// The innermost instantiation in progress, or null.
InstFrame* CurrentInstFrame();
// Puts a saved head back, as an entry point does after an instantiation it trapped.
void SetCurrentInstFrame(InstFrame* head);

// What the member instantiation of aggregate types provides; a null slot does nothing.
struct TypeInstantiationHooks {
    void (*cloneMembers)(TypeRecord* concrete, TypeRecord* generic);
    void (*instantiateMembers)(TRMap* map, TypeRecord* concrete, TypeRecord* generic, TypeList* args);
    void (*instantiateInterfaceList)(TypeRecord* concrete, TypeRecord* generic, TypeList* args);
    void (*finalizeAggregateType)(TypeRecord* concrete, TypeRecord* generic);
    // Instantiates an instance met while cloning; null: the instance's concrete type is made here.
    TypeRecord* (*instantiateGenericTypeCore)(TypeRecord* instance);
};
extern TypeInstantiationHooks typeInstantiationHooks;

// The concrete type of an instance of the current unit, always a new type record; an instance
// whose instantiation is in progress gives the record under construction.
TypeRecord* InstantiateType(TypeRecord* instance);

// Map entries of an instantiation.
void TRMapEnterTypeArgsThroughEnter(TRMap* map, TypeRecord* generic, TypeList* args);
void TRMapEnterAncestorTypes(TRMap* map, TypeRecord* generic, TypeList* args);
void TRMapEnterOuterTypes(TRMap* map, TypeRecord* generic, TypeList* args);
void TRMapEnterNestedTypes(TRMap* map, TypeRecord* generic, TypeRecord* concrete, TypeList* args);
void TRMapEnterMethodTypeParams(TRMap* map, TypeRecord* generic, TypeRecord* concrete);

// The constants of an enumeration copied by an instantiation become the concrete type's own.
void BuildInstantiatedEnumMembers(TypeRecord* concrete, TypeRecord* generic);
void UpdateContainerTypeOfInstantiatedEnumMembers(TypeRecord* concrete);
// A routine type copied by an instantiation, its result and parameter types replaced.
TypeRecord* InstantiateProcType(TypeRecord* copied, TypeRecord* generic);
// Size and alignment of an instantiated array, reported once and sized as one element past 2 GB.
void CalcArraySize(TypeRecord* array);

// Result variables of routine types whose result type an instantiation replaced.
Symbol* FindGenericResultVar(TypeRecord* procType);
Symbol* UpdateResultVar(std::int8_t level, TypeRecord* procType, TypeRecord* genericProcType);
void UpdateResultVarAll(TypeRecord* concrete, TypeRecord* generic);
void AppendToSymList(Symbol** head, Symbol* sym);

// Queues the storage symbols of a concrete type's thread and class variables for the unit's
// declaration list.
void GenerateStaticMembers(TypeRecord* concrete);
void GenerateStaticMembersCore(TypeRecord* concrete);

// The context of the instantiation in progress: the innermost frame's map, generic and arguments,
// the container of its generic owning the symbols of clones, the standard callbacks, and the
// instances met instantiated.
void InitCloneTypeContextForGenericCloneType(CloneTypeContext* ctx);
// The clone of a type under the innermost instantiation (none: the type itself).
TypeRecord* GenericCloneType(TypeRecord* type);
TypeRecord* GenericCloneTypeNoInstantiation(TypeRecord* type);
// The type at the address replaced by its clone; an empty one stays empty.
void GenericReplaceType(TypeRecord** type);
void GenericReplaceTypeNoInstantiation(TypeRecord** type);
// The same for a routine's parameter: an open array's type takes the given high-bound parameter as
// its index symbol.
void GenericReplaceTypeInProc(TypeRecord** type, Symbol* highBound);
// The list's types cloned, the symbols of clones owned by the type whose declaration is in progress.
TypeList* GenericReplaceTypeList(TypeList* list);
// A method type of an instance being built, outside any instantiation: nothing is substituted, but
// closed instances in the type are instantiated (unless the routine has type parameters of its own)
// and other units' types imported.
void ReplaceInstantiatedTypeInProc(TypeRecord* instance, TypeRecord* procType, TypeRecord** type, Symbol* highBound);

// An instance whose arguments are still open stays; any other gives its concrete type.
TypeRecord* InstantiatedTypeCallBack(CloneTypeContext* ctx, TypeRecord* instance);
// Routine instantiation uses the same callback.
inline constexpr auto IPInstantiateTypeCallBack = &InstantiatedTypeCallBack;

// Internal-error numbers (tag "G").
enum : int {
    kGInstantiateUnexpectedForm = 2474,
};
