#include "W32ProcLog.h"

#include "BackEndHooks.h"
#include "LogEvMgr.h"
#include "NatSession.h"
#include "W32Proc.h"

namespace kvn {

namespace {

uint32_t natLogThreadRecord(NatProc& proc, uint32_t evTy, uint32_t osTid) {
    auto* w32 = dynamic_cast<W32Proc*>(&proc);
    if (!w32 || !w32->logEvMgr) return kNatNotImplemented;
    if (evTy == DbkEv_THREAD_START)
        w32->logEvMgr->threadStartEv(osTid);
    else if (evTy == DbkEv_THREAD_EXIT)
        w32->logEvMgr->threadExitEv(osTid);
    return 0;
}

uint32_t natLogNotify(NatSession& session, DbkProcId_t dbkPid) {
    auto* w32 = dynamic_cast<W32Proc*>(session.getProc(dbkPid));
    if (!w32 || !w32->logEvMgr) return kNatNotImplemented;
    w32->logEvMgr->notify();
    return 0;
}

}  // namespace

void fillLogHooks(NatBackEnd& b) {
    b.logThreadEvent = natLogThreadRecord;
    b.eventLogNotify = natLogNotify;
}

}  // namespace kvn
