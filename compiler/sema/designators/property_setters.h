#pragma once
// What a property writer takes: how its value is passed, the method behind a writer named by
// its virtual slot, and the setter among the overloads of an accessor for the index arguments
// and the value's type.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

// How the writer takes the value.
enum : int {
    kSetterByValue = 0,
    kSetterConstRef = 1,  // as a constant by reference: the value's address is passed
    kSetterVar = 2,       // as a var parameter: the variable's address is passed
};

// The value kind of writer (a property symbol in its place passes by value).
int SetterValueKind(TypeRecord* type, Symbol* writer);
// The method of type's ancestors (not type itself) in the virtual slot of a writer that has no
// name, or the writer itself when none is found.
Symbol* FindRealSetter(TypeRecord* type, Symbol* writer);
// The overload of setter's member in type that takes the count index arguments and a value of
// valueType; the caller's list is left as it was. Null when the member or its name is missing.
Symbol* FindOverloadedPropSetter(TypeRecord* type, Node* arguments, std::int32_t count, Symbol* setter,
                                 TypeRecord* valueType);
