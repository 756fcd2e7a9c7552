#pragma once
// The abstract methods a class leaves without implementation, and the warning when a class
// declared abstract is constructed through its name while it has some.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Counts the abstract methods, constructors and destructors of the class and its ancestors that
// the class still reaches by name; visit (may be null) gets each with its declaring type.
std::int32_t EnumAbstractMethods(TypeRecord* classType, void (*visit)(TypeRecord*, TypeRecord*, Symbol*));
// The visit that warns (x1020) about one such method.
void ConstructingWithAbstractMethods(TypeRecord* classType, TypeRecord* declaringType, Symbol* method);
void WarnAbstractMethods(TypeRecord* classType);
