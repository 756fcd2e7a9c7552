// Copies of generic parameter lists: fresh parameters for a new generic type or routine whose
// constraints name the new siblings, parameter symbols copied for a nested type, the generic
// information of a copied type record, and the copies that combine a container's parameters with
// a generic method's while remembering the parameter each was copied from.
#pragma once

#include <cstdint>

struct GenericInfo;
struct Symbol;
struct TRMap;
struct TypeList;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;
struct CloneTypeContext;

// Copies of the parameter symbols, linked anew; the copies share their type-parameter records.
Symbol* CloneContainerGenericParam(CloneTypeContext* ctx, Symbol* param);
Symbol* CloneContainerGenericParamList(CloneTypeContext* ctx, Symbol* params);
// A copy of the symbol with the given type and no next.
Symbol* CloneGenericParamSymbol(Symbol* param, TypeRecord* type);
// A new type parameter: the symbol copied, a new type-parameter record owned by owner with the
// constraints imported and the same constraint flags.
Symbol* CloneGenericParam(Symbol* param, TypeRecord* owner);
// A new parameter list for a new generic type or routine; constraints that name a parameter of
// the same list name its copy. The list (or map) given adds replacements of its own.
Symbol* CloneGenericParamListG(Symbol* params, TypeRecord* owner, TypeReplaceList* list);
Symbol* CloneGenericParamListGM(Symbol* params, TypeRecord* owner, TRMap* map);
Symbol* CloneGenericParamList(Symbol* params, TypeRecord* owner);
TypeList* CloneGenericTypeArgs(TypeList* types);
// Makes generic information copied into a new type record usable in the current unit.
void CloneGenericInfoG(GenericInfo* info, TypeRecord* owner, TypeReplaceList* list);
void CloneGenericInfoGM(GenericInfo* info, TypeRecord* owner, TRMap* map);

// Copies of the parameters of list for the parameters in force, each with a type record of its
// own that keeps the source's owner, constraints and constraint flags, numbered from
// firstPosition on. A copy remembers the parameter it was first copied from, so that a type
// written with the source still has the copy's replacement.
Symbol* CopyGenericParamsInForce(Symbol* list, std::uint16_t firstPosition);
// Appends tail to the list at *list (which may be empty) and returns the new head.
Symbol* LinkGenericParamsAtEnd(Symbol** list, Symbol* tail);
// Renumbers a list consecutively from 0.
void RenumberGenericParams(Symbol* list);
// Records owner as the declaring type of every parameter of the list that has none yet.
void SetGenericTypeToGenericParamList(Symbol* list, TypeRecord* owner);
// The parameter a copied one was first copied from; the parameter itself when it is no copy.
const TypeRecord* OriginalTypeParam(const TypeRecord* param);
// Non-zero when a and b are one parameter: the same record, or copies of the same parameter.
int SameTypeParam(const TypeRecord* a, const TypeRecord* b);
