#pragma once
// Generic instances: the form-27 record of a generic type over its arguments, made once per unit
// and found again for identical arguments; whether a type is still open; and the register of
// anonymous types declared inside generic code. The entry points that instantiate them come with
// this header.

#include <cstdint>

#include "instantiation_entry_points.h"

struct Symbol;
struct TypeList;
struct TypeRecord;
struct UnitRecord;

std::int32_t CountGenericParamList(const Symbol* first);
// An argument list naming the parameters themselves.
TypeList* MakeGenericTypeArgsFromGenericParams(Symbol* params);
int IdenticalGenericTypeArgs(const TypeList* a, const TypeList* b);
// Non-zero when each argument is the parameter of its position.
int IdenticalGenericTypeArgsAndParams(const TypeList* args, const Symbol* params);

// The current unit's instance of a generic over arguments, asked in a state of the registry
// (kGenInstMade, or kGenInstToInstantiate for an instance the next flush instantiates): the
// arguments are imported first; the Imported form takes arguments already the unit's own.
TypeRecord* MakeGenericInstType(TypeRecord* genericType, TypeList* args, int state);
TypeRecord* MakeGenericInstTypeImported(TypeRecord* genericType, TypeList* args, int state);
// With params, a partly open instance that carries them, always new.
TypeRecord* MakeGenericInstTypeEx(TypeRecord* genericType, Symbol* params, TypeList* args, int state);
// The current unit's instance for a possibly foreign one, raised to the state asked.
TypeRecord* ImportGenericInstType(TypeRecord* instance, int state);
// Raises an instance to the state asked; another unit's instance raises this unit's instead.
void UpdateInstantiatedTypeFlag(TypeRecord* instance, int state);
// The registry state of an instance of the current unit, 0 when it is not registered.
std::uint8_t GenInstState(const TypeRecord* instance);

// Whether a type contains a type parameter anywhere in its structure; visited holds the types on
// the path to this one.
struct OpenTestVisit;
int IsOpenConstructedTypeCore(const OpenTestVisit* visited, const TypeRecord* type);
int IsOpenConstructedType(const TypeRecord* type);
int IsOpenConstructedGenericTypeArgs(const TypeList* list);
int IsOpenGenericInstType(const TypeRecord* type);
// A generic definition, or an instance whose arguments contain an open type.
int IsOpenInstantiatedType(const TypeRecord* type);
// No parameters and no open argument: a plain type of a form that may be generic counts as closed.
int IsClosedInstantiatedType(const TypeRecord* type);

void EnterAnonymousGenericType(TypeRecord* type);
int IsAnonymousGenericType(const TypeRecord* type);

// Installs the engine's answers in the symbol tables' hooks.
void InstallGenericServices();
// Forgets the instances and anonymous generic types of every unit (their memory went with the
// unit zones).
void ResetGenericInstances();
// Forgets what the generics keep of one unit that is being freed.
void ForgetGenericsOfUnit(const UnitRecord* unit);
