#pragma once
// Initial values of typed constants and initialised variables: constants converted to the
// declared type, or the addresses and class references that are known when the unit is linked,
// and the copy of what is kept into the unit's zone, so that nothing points into the expression
// arena once it is reset. Resource strings are recognised through the call that loads them.

#include "tamblor_context.h"

struct Node;
struct Symbol;
struct TypeRecord;

// The initial value e checked against type: a constant, an address constant, a class reference
// or a resource string; anything else reports E2026 (never for the error type) and gives the
// placeholder constant of the error type.
Node* CheckConstForInitExprOfType(TypeRecord* type, Node* e);
// A checked initial value copied into the unit's zone, operands included.
Node* MakeConstInitializer(Node* value);
// The initial value of the type read at the current token by the expression parser, checked and
// copied into the unit's zone; a dynamic array's bracketed list stays a list literal.
Node* InitExprOfType(TypeRecord* type);
// A constant node cloned into the unit's zone; any other node unchanged.
Node* MakePermanentConstExpr(Node* node);

// The System unit's LoadResString routine.
int IsLoadResStringSymbol(const Symbol* symbol);
// The resource string whose address a load call passes, else null.
Symbol* GrabLoadResStringArg(Node* call);
// For a load call, or a conversion of one, the resource string; else null.
Symbol* UnwrapIfResStringLoad(Node* node);

// What the constant entries share with the initial values.
// Code insight's constant-expression context with the expected type, installed for as long
// as it lives and only in code-insight mode. The insight point before the constant (checked on entry)
// or after it (checked by AtPoint) asks for a constant of that type.
class ConstInsightContext {
public:
    explicit ConstInsightContext(TypeRecord* expected);
    void AtPoint() const;

private:
    TamblorContextFrame frame_;
};
// The constant 0 of the error type, which stands for a value that could not be had.
Node* ConstPlaceholder();
// E2026, unless e is of the error type and so reported already; the placeholder.
Node* NotConstant(Node* e);
// Flagged constant and no type name: a type's symbol never counts as a constant.
bool IsConstValue(Node* e);
// A bracketed list with no element, not yet typed.
bool IsEmptyListLiteral(Node* e);
// The address, through field selections at offset 0 and one conversion, of what is placed when
// the unit is linked: a global variable or routine, class-variable storage, a typed constant, a
// resource string or a constant.
bool IsLinkTimeAddress(Node* e);
// A class's VMT symbol, through the same field selections and conversion.
bool IsClassReferenceSymbol(Node* e);

// Internal-error numbers (tag "E").
enum : int { kEConstInitializerKind = 1265 };
