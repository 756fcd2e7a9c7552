// The generic parameters in force where a type is written inside generic code, the pseudo
// generic record that carries a generic method's parameters to the types declared in its body,
// and the constraint check of type arguments while declarations are parsed.
#pragma once

#include <cstdint>

struct Symbol;
struct TypeRecord;

// The pseudo generic record of the generic method whose body is compiled here (made once per
// routine scope), or null outside a generic method. container: the enclosing type, or null
// for the type context.
TypeRecord* CreatePseudoGenericMethodRec(TypeRecord* container);

// A generic method's own type parameters belong to the routine type of the declaration that
// wrote them: each declaration (the member and its implementation) has its own, matched by place.
void OwnTypeParamsByRoutine(Symbol* params, TypeRecord* routineType);

// The type parameters of a generic type and of the generic types around it belong to the type that
// declares them; an implementation heading puts them in force for the method's body, where
// assignments and recorded bodies need to know whose they are.
void OwnTypeParamsByTypes(TypeRecord* type);

// The parameters in force while the heading of a generic method of a generic type is read: the
// type's own (the same parameter types, in a list of their own) and then the method's, so that
// each stands at its own place.
Symbol* MethodParamsInForce(TypeRecord* type, Symbol* methodParams);

// Marks the parameters of a routine heading while they are read: type arguments written there
// outside a type section are not checked against their constraints.
struct RoutineHeadingParams {
    explicit RoutineHeadingParams(bool heading);
    ~RoutineHeadingParams();
    RoutineHeadingParams(const RoutineHeadingParams&) = delete;
    RoutineHeadingParams& operator=(const RoutineHeadingParams&) = delete;

private:
    bool saved_;
};

// Installs the pseudo generic record and the copy of accessor types for a declaring generic type.
void InstallGenericParametersInForce();
