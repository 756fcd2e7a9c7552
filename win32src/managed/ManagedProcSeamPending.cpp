// The managed-process seam of a build without the managed-code back end: it makes no process.
#include "ManagedProcSeam.h"

bool managedProcsAvailable() { return false; }

WMCProc* newManagedProc(WMCPCntrl*, IDbk*, DbkProcId_t, IDbkProcClntOps*, uint32_t) { return nullptr; }
