// The managed-process seam of a build with the managed-code back end: each managed process the
// root session starts is a full managed process object over its process-control client.
#include "ManagedProcSeam.h"

#include "WMCProc.h"

bool managedProcsAvailable() { return true; }

WMCProc* newManagedProc(WMCPCntrl* pcntrl, IDbk* session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks,
                        uint32_t entryTok) {
    return new WMCProc(pcntrl, session, dbkProcId, callBacks, entryTok);
}
