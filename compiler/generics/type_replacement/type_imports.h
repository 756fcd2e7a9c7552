#pragma once
// Types made usable in the current unit: a named type through its imported symbol, an instance
// made again for this unit, an anonymous type of another unit as the unit's shared record or a
// clone entered as one; and a new parameter list made from the parameters among type arguments.

#include <cstdint>

struct Symbol;
struct TypeList;
struct TypeRecord;

// Whether the current unit refers to the type through its type symbol (imported when it belongs
// to another unit); never for type parameters, instances and types declared inside instances.
int ShouldImportTypeSymbol(TypeRecord* type);
// The type as the current unit may use it.
TypeRecord* ImportTypeArg(TypeRecord* type);
// Every element replaced by its ImportTypeArg: in place, on a copy, on a copy of the first n.
void ImportTypeListCore(TypeList* types);
TypeList* ImportTypeList(TypeList* types);
TypeList* ImportTypeListN(TypeList* types, std::int32_t n);
// A copy of the first n nodes (unit zone).
TypeList* CloneTypeListN(const TypeList* types, std::int32_t n);
// A parameter list for a new generic type made from the type parameters among typeArgs: those of
// the declaring type's parameters keep their type, others become new parameters owned by type.
Symbol* MakeNewGenericParamListFromTypeArgs(TypeRecord* type, TypeList* typeArgs);
