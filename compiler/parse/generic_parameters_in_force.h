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
