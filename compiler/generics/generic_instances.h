#pragma once
// Generic instances: the form-27 record of a generic type over its arguments, made once per unit
// and found again for identical arguments; whether a type is still open; the instantiated type of
// generic types without members; and the register of anonymous types declared inside generic code.

#include <cstdint>

struct Symbol;
struct TypeList;
struct TypeRecord;

// Instance flag (UpdateInstantiatedTypeFlag): needed when the type section ends.
enum : std::uint32_t { kInstNeededAtSectionEnd = 0x2 };

std::int32_t CountGenericParamList(const Symbol* first);
// An argument list naming the parameters themselves.
TypeList* MakeGenericTypeArgsFromGenericParams(Symbol* params);
int IdenticalGenericTypeArgs(const TypeList* a, const TypeList* b);
// Non-zero when each argument is the parameter of its position.
int IdenticalGenericTypeArgsAndParams(const TypeList* args, const Symbol* params);

TypeRecord* MakeGenericInstType(TypeRecord* genericType, TypeList* args, int flag);
TypeRecord* MakeGenericInstTypeImported(TypeRecord* genericType, TypeList* args, int flag);
// The instance as a type of the current unit; mode 2 at the end of a type section gives its
// instantiated type.
TypeRecord* ImportGenericInstType(TypeRecord* instance, int mode);
// The expanded type of an instance: for pointer, array, set and routine generic types their
// copy with the arguments in place; other instances stay as they are until their members can
// be cloned.
TypeRecord* InstantiateGenericType(TypeRecord* instance);
TypeRecord* GetInstantiatedType(TypeRecord* instance);
void UpdateInstantiatedTypeFlag(TypeRecord* instance, std::uint32_t flag);
std::uint32_t InstantiatedTypeFlags(const TypeRecord* instance);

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
// Forgets the instances and anonymous generic types of the units compiled so far (their memory
// went with the unit zones).
void ResetGenericInstances();
