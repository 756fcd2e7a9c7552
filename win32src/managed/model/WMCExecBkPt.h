// A breakpoint the process-control server has set in the runtime: one per managed code address,
// counted by the handler registrations at that address. The evaluator makes and deletes it.
#pragma once

#include <cstdint>

#include "DbkList.h"
#include "DbkProcAddr.h"

class WMCFunction;
class WMCModule;

class WMCExecBkPt : public ListLink {
public:
    WMCExecBkPt(uint32_t serverId, WMCModule* mod, WMCFunction* func, bool il, uint32_t off);

    uint32_t id;
    WMCModule* module;
    WMCFunction* function;
    bool isIL;
    uint32_t offset;  // without the IL bit
    int32_t refCount = 0;
    DbkProcAddr_t address;
};
