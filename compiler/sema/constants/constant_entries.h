#pragma once
// Values known at compile time, read at the current token by the expression parser: each entry
// parses, converts where a type is expected, and gives a constant node, or reports E2026 once
// (never for an expression of the error type, which was reported already) and gives the constant
// 0 of the error type, so that a caller never handles a missing value. A type's symbol never
// counts as a constant. The declaration parser reads its constants with the folder of
// constant_expressions.h until designators and calls reach the expression parser; the two share
// names, so these live in their own namespace.

#include "directive_expressions.h"

struct Node;
struct Symbol;
struct TypeRecord;

namespace analyser {

// A constant expression.
Node* ConstExpr();
// A constant expression whose first symbol the caller has just read.
Node* ConstExprWithSym(Symbol* sym);
// A constant converted to the type; for a dynamic array a bracketed list stays a list literal and
// an empty one becomes nil of the type.
Node* ConstExprOfType(TypeRecord* type);
// A subrange's high bound, where "=" is no operator, since an initial value may follow the type;
// the type serves code insight only, the constant is not converted.
Node* HighBoundExprOfType(TypeRecord* type);
// A constant converted to the type, or the resource string whose load the value is.
Node* ConstOrResStringExpr(TypeRecord* type);
// A constant inside a generic declaration, type null where none is expected: a constant, a
// resource string, or an expression that would be constant for every type argument, kept as it
// is for the instantiations.
Node* GenericConstExprOfType(TypeRecord* type);
// The constant expression of a directive ($IF, $ELSEIF and the integer arguments) at the current
// token, as the directive code reads it; in skipped text nothing is reported.
DirectiveValue DirectiveConstExpr();
// Whether e would be constant for every type argument: a copy with the type parameters replaced by
// TObject (class or instance constraint) or Integer is folded and judged by the form of its type.
bool VerifyGenericConstExpr(Node* e);
// The symbol that stands for a type parameter in a rebuilt expression (null: the parameter stays).
using TypeParamSubstitute = Symbol* (*)(TypeRecord* param, void* data);
// A copy of e (in the expression arena) with its type parameters replaced, folded again node by
// node: SizeOf of a parameter, deferred in generic code, is answered for the substitute.
Node* RebuildGenericConstExpr(Node* e, TypeParamSubstitute substitute, void* data);

}  // namespace analyser
