#pragma once
// Generic types compared inside expressions: a type described by its generic type and argument
// list, the tests for the same generic type and for containment in a (generic) container, and the
// entry of a type's arguments into a type-replace map.

#include <cstdint>

struct CloneTypeContext;
struct Symbol;
struct TRMap;
struct TypeList;
struct TypeRecord;
struct TypeReplaceRec;

// An instance: its generic type and arguments; a generic definition: itself and its own
// parameters as arguments; any other type: itself and no list.
struct ExprTypeDesc {
    TypeRecord* type;
    TypeList* args;
};

// Fills the descriptor from the type. Returns it for an instance or a generic definition; null
// for a null type, a form that can never be generic, or a generic-capable form without parameters
// or arguments (the descriptor then still holds the type).
ExprTypeDesc* SetExprTypeDesc(ExprTypeDesc* desc, TypeRecord* type);
// The parameters' types, in order, as a new list in the expression arena.
TypeList* ExprMakeGenericTypeArgsFromGenericParams(Symbol* params);
// 1 when both have a type, the types are one record or share their type symbol, and the argument
// lists are identical.
int ExprIsSameGenericType(const ExprTypeDesc* a, const ExprTypeDesc* b);
// A copy in the expression arena of the first count entries of a list.
TypeList* ExprCopyTypeList(TypeList* list, std::int32_t count);
// The descriptor of the type that declares desc's type, with the leading arguments of desc that
// belong to it (as many as the container has parameters in all); 0 without a declaring type.
int ExprGetContainerOf(const ExprTypeDesc* desc, ExprTypeDesc* out);
// 1 when the type, or a type that encloses it, is the same generic type as the container.
int ExprIsContainedBy(TypeRecord* type, TypeRecord* container);
// The declaring types' parameters and then the type's own, paired in order with the arguments
// from the list's start, entered through the map's enter.
void ExprEnterTypeArgsToTypeReplaceList(TRMap* map, TypeRecord* type, TypeList* args);

// The replaceType and findReplaceRec callbacks of a clone context whose replaceMap is a TRMap.
TypeRecord* ExprReplaceTypeCallBack(CloneTypeContext* ctx, TypeRecord* type);
TypeReplaceRec* ExprFindTypeReplaceRecCallBack(CloneTypeContext* ctx, TypeRecord* type);
