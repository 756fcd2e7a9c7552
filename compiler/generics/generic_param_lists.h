// Copies of type parameter lists that combine the parameters of a container with those of a
// generic method, and the sameness of a copied parameter with the parameter it stands for.
#pragma once

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Copies of the parameters of list, each with a type record of its own that keeps the source's
// owner, constraints and constraint flags, numbered from firstPosition on. A copy remembers the
// parameter it was first copied from, so that a type written with the source still has the
// copy's replacement.
Symbol* CloneGenericParamList(Symbol* list, std::uint16_t firstPosition);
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
