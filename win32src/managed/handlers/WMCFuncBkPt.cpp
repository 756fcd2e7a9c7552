// The managed address breakpoint and the process's binding of one address to a handler.
#include "WMCFuncBkPt.h"

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "ProcBreakpoints.h"
#include "WMCEvHndlrMgr.h"
#include "WMCExecBkPtHndlr.h"
#include "WMCProcServices.h"

WMCExecBkPtHndlr* verifyWMCFuncBkPt(IProc* proc, WMCProcServices* services, const DbkProcAddr_t& addr,
                                    IDbkBkPtClntOps* ops, uint32_t stopReason) {
    if (addr.form != DAF_WMCIL || !services || !services->handlerManager()) {
        if (dbkDebugEnabled) dbkOds("verifyWMCFuncBkPt( form %d) -> 0", int(addr.form));
        return nullptr;
    }
    auto* h = new WMCExecBkPtHndlr(proc, services, nullptr, ops, stopReason);
    bool ok = h->addAddr(addr);
    if (ok)
        ok = services->handlerManager()->addHndlr(h).isOk();
    else
        delete h;
    if (dbkDebugEnabled) dbkOds("verifyWMCFuncBkPt( %s) -> %d", wmcAddrStr(addr), int(ok));
    return ok ? h : nullptr;
}

bool unVerifyWMCFuncBkPt(WMCProcServices* services, WMCExecBkPtHndlr* h, const DbkProcAddr_t& addr) {
    DbkPState_t state = services ? services->managedProcState() : DbkPState_NONE;
    if (state == DbkPState_NONE || state == DbkPState_TERMINATING) return true;
    dbkAssert(h);
    if (h) h->delAddr(addr);
    return true;
}

WMCFuncBkPt::WMCFuncBkPt(const DbkProcAddr_t& a, IDbkBkPtClntOps* ops, ProcBreakpoints* proc, WMCProcServices* svc)
    : IBkPt(proc, ops), addr(a), services(svc) {
    if (dbkDebugEnabled) dbkOds("WMCFuncBkPt::WMCFuncBkPt addr %s", wmcAddrStr(addr));
}

DBK_BKPT_METHODS_DEF(WMCFuncBkPt)

HRESULT DBK_CALL WMCFuncBkPt::occurInfo(DbkProcAddr_t*, BOOL*, BOOL* haveDetailedInfo) {
    DBK_API_ENTER(session(), "WMCFuncBkPt::occurInfo");
    if (haveDetailedInfo) *haveDetailedInfo = 0;
    return S_OK;
    DBK_API_LEAVE
}

void WMCFuncBkPt::verify() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCFuncBkPt::verify");
    WMCProcServices* svc = liveServices();
    if (!svc) return;
    hndlr = verifyWMCFuncBkPt(iProc, svc, addr, callBacks, DbkTStop_AT_BP);
    if (hndlr)
        markVerified(true);
    else
        markInvalid();
}

// The handler goes with the binding: every module change unbinds and binds again, and a handler
// left behind each time would stay in the manager with nothing to watch.
void WMCFuncBkPt::unVerify() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCFuncBkPt::unVerify");
    if (!_isVerified) return;
    WMCProcServices* svc = liveServices();
    if (svc && !unVerifyWMCFuncBkPt(svc, hndlr, addr)) return;
    markVerified(false);
    if (svc && hndlr && svc->handlerManager()) svc->handlerManager()->cancelHndlr(hndlr);
    hndlr = nullptr;
}

void WMCFuncBkPt::print() {
    if (dbkDebugEnabled)
        dbkOds("%s bkPt  isInv %d addr %s ", _isVerified ? "VER" : "UNVER", int(_isInvalid), wmcAddrStr(addr));
}

void WMCFuncBkPt::DbkRelease() {
    if (dbkDebugEnabled) dbkOds(" WMCFuncBkPt()::DbkRelease at 0x%x", unsigned(uintptr_t(this)));
    releaseBkPt();
    DbkCom::DbkRelease();
}

void* WMCFuncBkPt::qi(REFIID iid) {
    if (IsEqualIID(iid, IID_IDbkAddrBkPt) || IsEqualIID(iid, IID_IDbkBkPt)) return static_cast<IDbkAddrBkPt*>(this);
    return nullptr;
}
