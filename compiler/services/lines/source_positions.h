// Source positions of units' flat lines and of the call stack's frames.
#pragma once

#include <cstdint>

#include "evaluator_client.h"

struct UnitRecord;

// The position of a unit's flat line (the 1-based line number in the concatenation of its line
// runs); a zero position when there is none.
CodePos Unit2SourcePos(UnitRecord* unit, std::uint32_t flatLine);
// For frame index (1 = innermost): the line being executed, and through the out pointers the
// routine's first and last lines and the frame's recursion value. An index outside the call
// stack, or a routine whose lines are not all known, gives zero positions and recursion 0.
CodePos GetCallPos(unsigned index, CodePos* start, CodePos* end, int* recursion);
