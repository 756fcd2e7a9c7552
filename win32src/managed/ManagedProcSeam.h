// Where the root session gets its managed process objects from. The managed-code back end
// supplies the one definition; without it the seam makes none and managed requests are refused
// before any process-control server is started.
#pragma once

#include <cstdint>

#include "DbkTypes.h"

class IDbk;
class WMCPCntrl;
class WMCProc;
struct IDbkProcClntOps;

// Whether this build can make managed process objects at all.
bool managedProcsAvailable();
// A new managed process object owning pcntrl, or null (pcntrl is then still the caller's).
WMCProc* newManagedProc(WMCPCntrl* pcntrl, IDbk* session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks,
                        uint32_t entryTok);
