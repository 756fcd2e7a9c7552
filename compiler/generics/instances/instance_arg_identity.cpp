// Identity of type arguments for instance lookup.

#include "instance_arg_identity.h"

#include "generic_identity.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"

#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

// An instance, or a type of a form that can be generic carrying parameters or arguments: such types
// are the same only when their generics and arguments are.
bool InstanceArgIsGenericShaped(const TypeRecord* t) {
    if (t->form == kFormInstantiated) return true;
    return possibleGenericType[t->form] && (t->gen.typeParams || t->gen.typeArgs);
}

// A generic routine type that is no method of an object: its type parameters are its own.
bool InstanceArgIsPlainRoutine(const TypeRecord* generic) {
    return generic && generic->form == kFormProcedure && !(generic->proc.routineFlags & kRoutineOfObject);
}

}  // namespace

int IdenticalTypeArgTypes(TypeRecord* a, TypeRecord* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    if (a->typeSym && a->typeSym == b->typeSym) return 1;
    if (IsMethodTypeParam(a) && IsMethodTypeParam(b)) return IdenticalGenericMethodParam(a, b);
    // Instances the unit made apart are different instances, without a walk down their arguments.
    if (AreDistinctRegisteredInstances(a, b)) return 0;
    if (InstanceArgIsGenericShaped(a) || InstanceArgIsGenericShaped(b))
        return IdenticalInstantiatedTypes(a, b, nullptr, nullptr);
    return 0;
}

int IsIdenticalTypeArgs(TypeRecord* genericA, const TypeList* argsA, TypeRecord* genericB, const TypeList* argsB) {
    if (InstanceArgIsPlainRoutine(genericA) && InstanceArgIsPlainRoutine(genericB))
        return IdenticalGenericTypeArgsForProcParam(argsA, argsB, genericA, genericB);
    return IdenticalGenericTypeArgs(argsA, argsB);
}
