// Code addresses mapped back to source lines, with a one-entry cache: a question for an address
// inside the last line found is answered without walking line tables, and a change of the
// generation (a process started or ended, symbol tables changed) makes the entry stale.
#pragma once

#include "evaluator_client.h"

// The position of the line whose code holds addr, with the start and length of that code. When
// no line is found the start is addr, the length 0 and the position holds only the number of the
// code block containing addr (-1 for none); address 0 gives an empty position. With skip 0 the
// main block of the main unit has no lines.
CodePos FindSourceLine(dbeval32::ADDRESS addr, dbeval32::ADDRESS* lineStart, int* length, int skip);
