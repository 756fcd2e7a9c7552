#include "WMCExecBkPtHndlr.h"

#include "DbkNames.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "IThread.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvent.h"
#include "WMCProcServices.h"

namespace {

bool wmcLocEquals(const DbkProcAddr_t& a, const DbkProcAddr_t& b) {
    return a.u.wmcil.modId == b.u.wmcil.modId && a.u.wmcil.funcTok == b.u.wmcil.funcTok &&
           a.u.wmcil.off == b.u.wmcil.off;
}

}  // namespace

WMCExecBkPtHndlr::WMCExecBkPtHndlr(IProc* proc, WMCProcServices* svc, IThread* t, IDbkBkPtClntOps* ops, uint32_t reason)
    : WMCEvHndlr(proc, svc, EvHndlrOp_EXEC_BKPT), thread(t), callBacks(ops), stopReason(reason) {}

// The registrations are gone before the handler: the manager unregisters a finished handler first.
WMCExecBkPtHndlr::~WMCExecBkPtHndlr() = default;

EvHndlrState_t WMCExecBkPtHndlr::start(DbkRetVal& rv) {
    rv = DbkRetVal();
    return EvHndlrState_ACTIVE;
}

bool WMCExecBkPtHndlr::addAddr(const DbkProcAddr_t& addr) {
    locs.push_back(addr);
    if (!services->handlerManager()->registerHndlr(DbgEv_EXEC_BKPT, this, nullptr, &locs.back(), false)) {
        locs.pop_back();
        return false;
    }
    ++nAddrs;
    return true;
}

bool WMCExecBkPtHndlr::delAddr(const DbkProcAddr_t& addr) {
    dbkAssert(nAddrs);
    bool found = false;
    for (auto it = locs.begin(); it != locs.end();) {
        if (!wmcLocEquals(*it, addr)) {
            ++it;
            continue;
        }
        services->handlerManager()->unregisterHndlr(DbgEv_EXEC_BKPT, this, nullptr, &*it);
        it = locs.erase(it);
        --nAddrs;
        found = true;
    }
    if (!found && dbkDebugEnabled) dbkOds("ERROR : WMCExecBkPtHndlr::delAddr addr %s not found", wmcAddrStr(addr));
    return true;
}

void WMCExecBkPtHndlr::advance(DbgEvent* dev) {
    auto* ev = static_cast<WMCEvent*>(dev);
    dbkAssert(ev->eventCode == DbgEv_EXEC_BKPT);
    if (ev->eventCode != DbgEv_EXEC_BKPT) return;
    DbkShouldStop_t answer = DbkShouldStop_t(1);
    if (callBacks) {
        DbkProcAddr_t at{};
        at.form = DAF_WMCIL;
        at.u.wmcil = {uint32_t(ev->data[1]), uint32_t(ev->data[2]), uint32_t(ev->data[3])};
        if (ev->iThread) ev->iThread->changeWhyStopped(stopReason);
        callBacks->whenOccurs(&at, ev->iThread, &answer);
        if (dbkDebugEnabled) dbkOds("bkpt addr %s  whenOccurs->%d", wmcAddrStr(at), int(answer));
    }
    services->setProcContinue(callBacks && answer == 1 ? ContVal_NO_CONTINUE : ContVal_CONTINUE, 0);
}

void WMCExecBkPtHndlr::printHndlr() {
    EvHndlr::printHndlr();
    if (dbkDebugEnabled) dbkOds("BkPt nAddrs %d", int(nAddrs));
}

void WMCExecBkPtHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("WMCExecBkPtHndlr(0x%x)::cancel()", unsigned(uintptr_t(this)));
}
