#pragma once
// How a call hands its arguments to the passing rules of the parameters: parsing the arguments
// of a routine that is not overloaded, and turning one parsed argument into what the code
// generator expects for an open-array, a by-reference or a varargs parameter. Call building goes
// through this one table.

#include <cstdint>

#include "parameter_passing.h"

struct DefaultParam;
struct Node;
struct Symbol;
struct TypeRecord;

struct ArgumentPassing {
    // The argument list of the call, parsed against the formals from the first argument's
    // token on and converted to them; defaults fill the formals left out.
    Node* (*parseParameters)(Node* call, DefaultParam* defaults, Symbol* formal, std::uint32_t flags,
                             ArgumentStopTest stop);
    // Stores the data cell and the high-bound cell of an open-array argument through link and
    // gives the high-bound cell's next link. varFlags: the formal's flag byte for a by-reference
    // formal, else 0. argument: the parsed argument, or none to parse it here.
    Node** (*passOpenArray)(Node** link, Symbol* formal, TypeRecord* type, std::uint8_t varFlags, Node* argument);
    // A converted argument of a typed const parameter passed by reference.
    Node* (*passAsConstParam)(Node* call, Symbol* formal, Node* argument);
    // An argument of a var, out or untyped const parameter.
    Node* (*passAsVarOrUntypedConstParam)(Symbol* formal, Node* argument);
    // An argument beyond the declared parameters of a varargs routine.
    Node* (*passAsVarargsParam)(Node* argument);
    // At "Slice" naming the standard routine: its call with the array and the count; otherwise
    // none, nothing consumed.
    Node* (*parseSliceIntoFakeCall)();
};

// Holds the passing rules of the parameters; tests may put others in their place.
extern ArgumentPassing argumentPassing;
