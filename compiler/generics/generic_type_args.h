#pragma once
// Generic information of type records and the small operations every generics routine uses on
// it: the unit a type belongs to, counting and walking parameter and argument lists, parameters
// turned into arguments, and the complete argument list of a type nested in generic types.
//
// A parameter list holds the parameters of all enclosing generic types first, outermost first,
// then the type's own; an instance's argument list is complete in the same order.

#include <cstdint>

struct Symbol;
struct TypeList;
struct TypeRecord;
struct UnitRecord;

// The unit that owns the type: the unit recorded on the record for the forms that keep one, the
// unit that made an instance record, else the unit whose zone holds the record (none outside
// unit zones).
UnitRecord* GetUnitOfType(const TypeRecord* type);
int TypeIsDefinedInThisUnit(TypeRecord* type);
int IsExternalType(TypeRecord* type);

// A form that carries the parameter list itself; any other form counts its declaring type's.
std::int32_t CountTotalGenericParams(const TypeRecord* type);
// The type's own parameters: its total less its declaring type's.
std::int32_t CountPartialGenericParams(TypeRecord* type);
Symbol* SkipParamList(Symbol* params, std::int32_t n);
TypeList* SkipTypeArgList(TypeList* types, std::int32_t n);
// A parameter's position among all parameters of its generic type, read through the symbol a
// typed-type symbol stands for.
std::int32_t GetGenericParamIndex(const Symbol* symbol);
TypeRecord* GetNthGenericTypeArgInList(TypeList* types, std::int32_t n);
Symbol* GetNthGenericParamInList(Symbol* params, std::int32_t position);
// Appends types at the end of the list at *head and returns the new head.
TypeList* LinkTypeArgsAtEnd(TypeList** head, TypeList* types);
Symbol* GetGenericParamList(TypeRecord* type);

TypeList* MakeGenericTypeArgsFromGenericParamsN(Symbol* params, std::int32_t n);
TypeList* MakeTypeArgsFromGenericType(TypeRecord* type);
// The arguments a type has seen from inside its own definition.
TypeList* MakeNormalGenericTypeArgsFromTypeParams(TypeRecord* type);
// The arguments a container passes on to the types nested in it.
TypeList* CloneContainerTypeArgsOfContainer(TypeRecord* container);
TypeList* CloneContainerTypeArgs(TypeRecord* type);
// The first type of a's declaring chain identical to one of b's, or null.
TypeRecord* FindCommonContainerTypeParams(TypeRecord* typeA, TypeRecord* typeB);
std::int32_t CountCommonContainerTypeParams(TypeRecord* typeA, TypeRecord* typeB);

// The complete argument list of a reference to a generic type, or null when it needs none.
TypeList* MakeFullTypeArgs(TypeRecord* container, TypeRecord* contextType, TypeRecord* type, TypeList* ownArgs);
// A copy of typeArgs followed by the type's own parameters (params, else its own or its declaring
// type's list, past the enclosing generic type's) as arguments.
TypeList* MakeFullTypeArgsWithParamList(Symbol* params, TypeRecord* type, TypeList* typeArgs);
TypeList* MakeFullTypeArgsInExpr(TypeRecord* type, TypeList* ownArgs);
// Inside the body of a generic method, the arguments with the method's parameters and the copies
// its body's scope works with put in one another's place; elsewhere the very same list.
TypeList* FixGenericMethodTypeParamList(TypeList* typeArgs);
