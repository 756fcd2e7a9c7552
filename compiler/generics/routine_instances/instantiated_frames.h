#pragma once
// The frame of a routine generated from a generic body: its parameters allocated as for any
// routine, and its locals held to the 2 GB a frame may take.

#include <cstdint>

#include "diagnostics.h"

struct Symbol;

// Allocates the parameters of the scope whose symbol list starts at first, then reports a frame
// whose local variables take more than 0x7FFFFFFF bytes, once.
void GenericAllocParms(Symbol* first);
// E2615 for the routine of the current scope.
void StackFrameTooLargeError();

constexpr std::int32_t kMsgStackFrameTooLarge = ErrId(697);  // E2615
