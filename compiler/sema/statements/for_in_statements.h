#pragma once
// The for-in loop, lowered while it is parsed into ordinary loops over temporaries: a counting
// loop through a pointer over static arrays, stepped loops (start, condition, step) over dynamic and open arrays and
// strings, a counting loop with an optional membership test over sets, and a while loop over an
// enumerator, freed in a finally block when it has a destructor.

#include <cstdint>

struct Node;
struct TypeRecord;

// At "in": the statements before the loop, the loop and the statements after it.
Node* ForInStatement(std::int32_t line, Node* control);

// The smallest range of elements of type elementType a loop over the set must visit; 1 when no
// membership test is needed (every element between the bounds is in the set).
int GetMinimalRange(Node* set, TypeRecord* elementType, std::int64_t* low, std::int64_t* high);

// What the loops need of code emission. Each hook may be null: the comment says what is built
// then.
struct ForInServices {
    // A call (kind 173) of a standard routine with its arguments built, as code emission lowers
    // it (null: a standard-routine call, kind 172, that names the routine by its number).
    Node* (*callStdProc)(Node* call);
    // The length of a dynamic-array value (null: the standard-routine call of Length).
    Node* (*callDynArrayLength)(Node* value);
};
extern ForInServices forInServices;
