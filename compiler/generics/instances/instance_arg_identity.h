#pragma once
// Whether two type arguments, or two argument lists of generics, are the same for finding a
// generic instance again: a unit makes each instance once, so two requests that name one type in
// two ways (a type and its imported copy, one generic method parameter seen from its two
// declarations, an instance made twice) must land on the same instance.

struct TypeList;
struct TypeRecord;

int IdenticalTypeArgTypes(TypeRecord* a, TypeRecord* b);
// The argument lists of two generics: routine generics that are no methods of objects compare their
// arguments relative to their own routines, all others plainly.
int IsIdenticalTypeArgs(TypeRecord* genericA, const TypeList* argsA, TypeRecord* genericB, const TypeList* argsB);
