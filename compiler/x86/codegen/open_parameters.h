#pragma once
// The hidden parameter that holds the high bound of an open array or open string parameter: the
// parameter's own type names it through its index type, so code that knows only the type (the
// maximum length of a destination, a range check against the bound) still reaches it.

struct Symbol;
struct TypeRecord;

// The hidden high-bound parameter of an open array or open string type, or none.
Symbol* OpenHighBoundOf(const TypeRecord* type);
// The variable a range type's bound comes from: an empty static range (low above high) is the
// index type of an open parameter, which names its hidden high bound; none otherwise.
Symbol* RangeBoundVariableOf(const TypeRecord* range);
