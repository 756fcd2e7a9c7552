#pragma once
// The kind data of classes and class helpers: the class reference, parent, property count and
// unit; the published properties; the properties extended information lists, pointing at the
// published entries or at entries appended after the array properties; the class's attributes;
// the array properties of the class's method list.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// An array property of a class's method list, with the positions of its getter and setter in
// the class's extended method table (-1: none).
struct ArrayPropertyEntry {
    Symbol* property;
    std::int16_t readIndex;
    std::int16_t writeIndex;
};
struct ClassMethodList {
    const ArrayPropertyEntry* arrayProperties;
    std::int32_t arrayPropertyCount;
};

// Without a method list the array-property list is empty.
void GenClassData(TypeRecord* type, const Symbol* typeSym, const ClassMethodList* methodList);

// A property accessor as a pointer-sized value: a field's offset or a virtual method's slot
// under a marker byte, True or False, or a code address; absent gives the value given.
void GenPropSlot(Symbol* accessor, std::int64_t absent);
