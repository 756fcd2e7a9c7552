// What the kernel keeps of a debuggee's run-time memory checker: where the checker's two flags lie
// in the debuggee, the one that makes it break at its events and the one that tells it a debugger
// is present.
#pragma once

#include <cstdint>

namespace kvn {

struct HLInfo {
    uint32_t breakFlagAddr = 0;  // _HL_DBG_BREAK
    uint32_t dbgOnAddr = 0;      // _HL_DBG_ON
};

}  // namespace kvn
