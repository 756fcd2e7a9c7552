// The names of the Windows exception codes a thread's fault text shows.
#pragma once

#include <cstdint>

namespace w64 {

// The code's name without the "EXCEPTION_" or "STATUS_" prefix, or "" for a code not named.
const char* exceptionName(uint32_t code);

}  // namespace w64
