#pragma once
// Generic instances as C++ sees them: an instance of a generic alias (a pointer, dynamic array,
// class reference, routine type or static array with type parameters) is the structure the alias
// stands for with the type arguments put in; an instance of a generic class, record or interface
// stays an instance.

struct HZDesc;
struct TypeRecord;
struct UnitRecord;

// An instantiated type, or a type of a form that may be generic carrying type arguments.
bool IsGenericInstance(const TypeRecord* type);

// Where normalisation makes its records, and for which unit.
struct MNGIContext {
    HZDesc* zone;
    UnitRecord* unit;
};
void InitMNGIContext(MNGIContext* context, HZDesc* zone, UnitRecord* unit);
void FinalizeMNGIContext(MNGIContext* context);

// The normalised form of a generic instance, made in heapZone; any other type unchanged.
TypeRecord* MANormalizeInstantiatedType(TypeRecord* type, UnitRecord* unit);
