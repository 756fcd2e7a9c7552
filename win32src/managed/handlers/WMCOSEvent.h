// One managed operating-system event as the process-control server announces it to the session
// window: the process, application domain and thread it concerns, its kind and the server's
// data word.
#pragma once

#include <cstdint>

#include "DbkTypes.h"

class WMCOSEvent {
public:
    WMCOSEvent(DbkProcId_t dbkPId, uint32_t appDomId, DbkThreadId_t dbkTId, uint32_t kind, uintptr_t clientData)
        : dbkPId(dbkPId), appDomId(appDomId), dbkTId(dbkTId), kind(kind), clientData(clientData) {}

    DbkProcId_t dbkPId;
    uint32_t appDomId;
    DbkThreadId_t dbkTId;
    uint32_t kind;  // a WMCOsEv_t
    uintptr_t clientData;
};
