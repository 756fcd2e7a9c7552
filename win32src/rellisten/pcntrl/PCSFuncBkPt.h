// A breakpoint at an offset of a function's IL or native code.
#pragma once

#include <cstdint>

#include "CorDebug.h"
#include "DbkList.h"

class PCSModule;
class PCSProcState;

class PCSFuncBkPt : public ListLink {
public:
    // Takes over the breakpoint's reference and draws the next breakpoint id.
    PCSFuncBkPt(PCSProcState& procState, PCSModule* module, uint32_t fTok, int32_t offset, bool isIL,
                ICorDebugFunctionBreakpoint* bp);
    ~PCSFuncBkPt() override;
    PCSProcState& owner;
    PCSModule* module;
    int32_t id;
    int32_t offset;
    uint32_t fTok;
    bool isIL;
    ICorDebugFunctionBreakpoint* iCorFuncBkPt;
};
