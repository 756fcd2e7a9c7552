#pragma once
// Type arguments checked against the constraints of their type parameters: with a diagnostic for
// every violation (explicit arguments of a generic type or routine), silently (an overload or an
// inferred argument being tried), and as the rating of a value for a variable of a type
// parameter's type; and the reports that name a type parameter or an instantiated type.

#include <cstdint>

#include "diagnostics.h"

struct Node;
struct Symbol;
struct TypeList;
struct TypeRecord;

// Results of the checks.
enum : int {
    kConstraintViolated = 0,
    kConstraintNone = 1,  // the parameter has no constraints at all
    kConstraintMet = 2,
};

// arg checked against the type parameter param; args is the complete argument list the open
// constraint types are resolved with, argExpr the argument's expression where there is one (nil
// meets the reference constraints). With report every violation is reported, else the walk
// stops at the first.
int CheckTypeConstraint(TypeRecord* param, TypeRecord* arg, TypeList* args, Node* argExpr, int report);
// With diagnostics, or silently; true when the argument is acceptable.
bool CheckValidTypeArg(TypeRecord* param, TypeRecord* arg, TypeList* args);
bool CheckValidTypeArgNoError(TypeRecord* param, TypeRecord* arg, TypeList* args);
// The silent check as a rating, for a type argument being inferred.
int CompatToParamConstraintInference(TypeRecord* param, TypeRecord* arg, TypeList* args, Node* argExpr);
// The rating of a value of type arg for a variable of type param: a class or type-parameter
// value never meets a class constraint or a class-type constraint, only nil does.
int CompatToParamConstraint(TypeRecord* param, TypeRecord* arg, TypeList* args, Node* argExpr);

// Reports the diagnostic with the parameter's name and, when given, the type's name.
void ConstriantError(std::int32_t id, const char* paramName, TypeRecord* type);
void GenericTypeTooLargeError(std::int32_t id, TypeRecord* type);

// The complete argument list of a reference to the generic type named by typeSymbol checked:
// E2604 for an open argument of a type still being declared, then every own parameter against
// its argument (each failing pair reported). True when everything holds, and for a type that
// carries nothing generic.
bool VerifyGenericConstraint(Symbol* typeSymbol, TypeList* args);

// The constraint type with the type parameters among its arguments replaced by the arguments
// given for them; the constraint type itself when it is no open instance.
TypeRecord* InstantiateOpenConstructedConstraint(TypeRecord* constraintType, TypeList* args);

// Answers the call builder's constraint check of explicit type arguments and the assignment
// rules' constraint rating.
void InstallConstraintChecks();

// Messages.
enum : std::int32_t {
    kMsgMustBeClass = ErrId(593),            // E2511
    kMsgMustBeValueType = ErrId(594),        // E2512
    kMsgMustHaveConstructor = ErrId(595),    // E2513
    kMsgMustSupportInterface = ErrId(596),   // E2514
    kMsgNotCompatibleWithType = ErrId(597),  // E2515
    kMsgUntypedTypeArgument = ErrId(638),    // E2556
    kMsgRecursiveGenericUse = ErrId(686),    // E2604
};
