// One OS debug event as the server reported it, on its way to its process object.
#pragma once

#include <windows.h>

#include "DbkTypes.h"
#include "KernelServerProtocol.h"

namespace w64 {

class W64OSEvent {
public:
    W64OSEvent(DbkProcId_t dbkProcId, const DEBUG_EVENT& dbgEv, int haveRegs, const CONTEXT& regs)
        : dbkProcId(dbkProcId), dbgEv(dbgEv), haveRegs(haveRegs != 0), regs(regs) {}
    virtual ~W64OSEvent() = default;

    DbkProcTy_t procType = DbkProcTy_WIN64_NATIVE;
    DbkProcId_t dbkProcId;
    DEBUG_EVENT dbgEv;
    bool haveRegs;
    CONTEXT regs;
};

// What a Win64 process object offers the session for the events of its debuggee.
class W64OSEventTarget {
public:
    virtual ~W64OSEventTarget() = default;
    virtual void handleOsEvent(W64OSEvent* event) = 0;
};

}  // namespace w64
