// How a Win64 process goes on after the debug event it is handling: the continuation values the
// event handlers leave for the process, and their names for the trace.
#pragma once

#include <cstdint>

namespace w64 {

enum ContVal_t : uint32_t {
    ContVal_CONTINUE = 0,
    ContVal_EXCPT_CONTINUE = 1,
    ContVal_NO_CONTINUE = 2,
    ContVal_TERMINATE = 3,
    ContVal_WAITING = 4,  // only the named thread runs
    ContVal_NOT_SET = 5,
};

// "ContVal_CONTINUE" and so on; "ContVal_?" for a value outside the set.
const char* contValStr(ContVal_t v);

}  // namespace w64
