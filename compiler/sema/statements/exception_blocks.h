#pragma once
// The numbering of the try statements of a body and whether the parse is inside an exception
// handler: a goto or label checks its block against them, and every body or debugger expression
// starts them afresh.

#include <cstdint>

// The try block the parse is in (0 outside every one) and the number the next one takes.
extern std::int32_t excBlock;
extern std::int32_t excBlockNext;
// Nonzero inside an "except" handler's statements.
extern std::int32_t inExcHandler;

// Outside every try block, the next one numbered 1, not in a handler.
void ResetExceptionBlocks();
