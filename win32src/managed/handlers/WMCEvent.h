// The internal event a managed OS event becomes: the process, the application domain, the thread
// it concerns (when the process knows one with the event's kernel id) and four code-specific words.
#pragma once

#include <cstdint>

#include "DbgEvent.h"
#include "DbkTypes.h"

class IProc;

// The flags of an exception event's first word.
constexpr uintptr_t WMCExcptUnhandled = 1;
constexpr uintptr_t WMCExcptInCall = 2;

// The event family of the managed back end.
constexpr DbgEvGroupTy_t WMCEventGroup = DbgEvGroupTy_t(16);

class WMCEvent : public DbgEvent {
public:
    // A known thread's context is fetched now, while the process is stopped at this event.
    WMCEvent(IProc* proc, int32_t appDomId, DbkThreadId_t dbkTId, DbgEv_t code);
    DbgEvGroupTy_t evGroupType() override { return WMCEventGroup; }

    int32_t appDomId;  // -1 for the manager's own events
    uintptr_t data[4] = {};
};
