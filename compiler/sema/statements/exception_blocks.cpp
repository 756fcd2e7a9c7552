// The try-block numbering and the handler flag that bodies and debugger expressions reset.

#include "exception_blocks.h"

std::int32_t excBlock = 0;
std::int32_t excBlockNext = 1;
std::int32_t inExcHandler = 0;

void ResetExceptionBlocks() {
    excBlock = 0;
    excBlockNext = 1;
    inExcHandler = 0;
}
