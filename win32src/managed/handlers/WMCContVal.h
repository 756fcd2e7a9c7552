// What a managed process does once the handlers have seen the current event: continue, stay
// stopped, wait for a later request, or leave the debuggee to a handler that acts itself.
#pragma once

#include <cstdint>

enum ContVal_t : uint32_t {
    ContVal_CONTINUE = 0,
    ContVal_EXCPT_CONTINUE = 1,
    ContVal_NO_CONTINUE = 2,
    ContVal_TERMINATE = 3,
    ContVal_WAITING = 4,
    ContVal_NOT_SET = 5,
};
