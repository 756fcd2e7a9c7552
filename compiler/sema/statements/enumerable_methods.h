#pragma once
// What a for-in loop over an object needs of its collection: the enumerator pattern
// (GetEnumerator, MoveNext and Current found by name) or the IEnumerable interface, the
// lookups of parameterless methods, and their calls.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// How Current is read from the enumerator.
enum : std::uint8_t {
    kCurrentField = 0,        // a field of the enumerator
    kCurrentStaticField = 1,  // a class or static field: its storage symbol
    kCurrentGetter = 2,       // a parameterless getter routine
};

struct EnumeratorDescription {
    TypeRecord* enumeratorType;
    Symbol* getEnumerator;
    Symbol* moveNext;
    Symbol* current;
    std::uint8_t currentKind;
    TypeRecord* currentType;
};

// The standard-name indexes of the members searched.
enum : int {
    kStdNameGetEnumerator = 69,
    kStdNameMoveNext = 70,
    kStdNameCurrent = 71,
    kStdNameGetCurrent = 72,
    kStdNameDestroy = 73,
};

// 1 when a control variable of controlType can walk the collection type: the pattern (reporting
// what is missing) when System.IEnumerable is not declared or not supported, else the pattern
// silently and then the interface.
int IsEnumerableCollectionPattern(TypeRecord* controlType, TypeRecord* collectionType, EnumeratorDescription* out);
int FindEnumerableMethods(TypeRecord* controlType, TypeRecord* collectionType, int silent, EnumeratorDescription* out);
int FindIEnumerableMethods(TypeRecord* controlType, TypeRecord* collectionType, TypeRecord* enumerableType,
                           EnumeratorDescription* out);

// The parameterless instance method of the standard name with the symbol kind in a class,
// interface, record or object type (marked used), or none.
Symbol* FindMethodNoParams(TypeRecord* type, std::uint8_t kind, int stdName);
// The parameterless member of the standard name in the interface's own member table whose
// routine flags masked with mask equal value, and whose result type (when one is given) has the
// same form and is compatible; or none.
Symbol* FindNoParamsMethodInInterface(TypeRecord* interfaceType, int stdName, std::uint32_t mask, std::uint32_t value,
                                      TypeRecord* resultType);
// The call of a parameterless routine on the instance (a class member takes none).
Node* MakeCallNoParams(Symbol* routine, Node* instance);

// Reports a message with two type names and a name.
void ErrorWithTwoTypesAndName(std::int32_t message, TypeRecord* type1, TypeRecord* type2, const char* name);

// What the calls need of the analyser built later. The hook may be null: then the call is
// left as it stands.
struct EnumerableServices {
    // The call of a virtual helper method whose instance argument was taken off.
    Node* (*makeVirtualHelperCall)(Node* call, Node* instance);
};
extern EnumerableServices enumerableServices;

// Internal-error number (tag "E"): a routine that is no member of its owner.
enum : int { kEEnumerableNoMember = 1360 };
