// Where function calls into the debuggee keep their data: one region reserved in the debuggee,
// handed out from its end downwards by the evaluator host.
#pragma once

#include <cstdint>

namespace w64 {

struct SafeCallParm {
    uint64_t stackStart = 0;  // 48 bytes below the end of the region
    uint64_t pageStart = 0;   // the region's start; 0 while none is reserved
    int32_t pageNAlloc = 0;   // bytes handed out to calls
    int32_t pageNAvail = 0;   // bytes that may be handed out
};

// The bytes that may be handed out of the region, and the zeroed bytes at its end.
constexpr int32_t safeCallBytesAvail = 4096;
constexpr int32_t safeCallStackBytes = 48;

}  // namespace w64
