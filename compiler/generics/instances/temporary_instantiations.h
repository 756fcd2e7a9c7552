#pragma once
// Instances made while the implementation heading of a generic method is parsed: the heading
// repeats the method's type parameters as temporary ones, and the instances built over them
// (a list of T, say) stand only for the heading. Once the heading has matched its declaration
// they are marked temporary in the registry so that they are never instantiated.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Calls visit on type and on every type it is built of, until a call answers non-zero; returns
// that answer (0 when the whole type was walked).
int IterateTypeElements(TypeRecord* type, int (*visit)(TypeRecord* element, void* data), void* data);
// Non-zero when type mentions one of the type parameters on the list.
int TypeUsesTempTypeParam(TypeRecord* type, Symbol* typeParams);
// For an instance over one of the parameters (data: the parameter list): its registry record
// becomes temporary and its concrete type's symbol leaves the pending type information. Always 0.
int MarkTemporaryInstantedParamType(TypeRecord* type, void* data);
// Marks every instance within routineType that uses one of typeParams.
void MarkTemporaryInstantiation(TypeRecord* routineType, Symbol* typeParams);
// Makes the routine declaration parser mark them once a heading has matched.
void InstallTemporaryInstantiations();

// Internal-error numbers (tag "G").
enum : int {
    kGTemporaryForeignRecord = 2498,
    kGIterateUnexpectedForm = 2499,
};
