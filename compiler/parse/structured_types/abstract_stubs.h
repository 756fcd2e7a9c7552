#pragma once
// Abstract methods of classes and object types: the routines that stand for them (generated
// once pending code may be emitted), the count of abstract methods a class leaves without
// implementation, and the report for each of them.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Queues the abstract-method routines of a complete class or object type for generation.
void GenAbstractStubs(TypeRecord* classType);
// The queued step: generates the routines unless code insight runs (flag non-zero).
void PendingGenAbstractStubs(TypeRecord* classType, int flag);
// Every abstract method, constructor or destructor of the type becomes a routine of the unit:
// an empty one in generic code, else one that raises the abstract-method error.
void GenAbstractStubsCore(TypeRecord* classType);

// "E2539 Missing implementation for abstract method" for method of type.
void MissingAbstractImpl(TypeRecord* classType, TypeRecord* type, Symbol* method);

// The abstract methods the class and its ancestors declare that no non-abstract member of the
// same name and kind found from the class implements; callback (may be null) for each. The
// enumeration service when installed, else a walk of the members.
std::int32_t AbstractMethodCount(TypeRecord* classType, void (*callback)(TypeRecord*, TypeRecord*, Symbol*));
