// The Win64 process's address breakpoints: made at DAF_64 addresses, bound as an inserted int3 for
// execution and in the debug registers for reads and writes, and unbound again.
#include <cstdlib>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "IAddrBkPt.h"
#include "IBrevkern64.h"
#include "W64ExecBkPtHndlr.h"
#include "W64HwBkPtHndlr.h"
#include "W64Proc.h"

namespace w64 {

namespace {

// Looked up once: the setting applies to the library's whole life.
bool hardBkPtsAllowed() {
    static const bool allowed = std::getenv("VESSIK_NOHARDBP") == nullptr;
    return allowed;
}

}  // namespace

HRESULT DBK_CALL W64Proc::newAddrBkPt(IDbkBkPtClntOps* ops, const DbkProcAddr_t* startArg, int32_t len, DbkMemAcc_t ty,
                                      IDbkAddrBkPt** addrBkPtPtr) {
    DBK_API_ENTER(iDbk, "IProc::newAddrBkPt");
    if (addrBkPtPtr) *addrBkPtPtr = nullptr;
    // A 64-bit process has only 64-bit addresses, and a breakpoint watches for one of the three
    // accesses: anything else is a request this kernel does not offer, and the session goes on.
    if (!startArg || startArg->form != DAF_64) return dbkNotOffered();
    if (ty != DbkMemAcc_READ && ty != DbkMemAcc_WRITE && ty != DbkMemAcc_EXECUTE) return dbkNotOffered();
    IDbkAddrBkPt* bp = nullptr;
    if (startArg->u.a64.off != 0) {
        if (ops) ops->AddRef();
        bp = addAddrBkPt(ops, startArg->u.a64.off, ty, len);
        if (dbkDebugEnabled) dbkOds("IProc::newAddrBkPt() -> 0x%x", unsigned(uintptr_t(bp)));
    }
    if (addrBkPtPtr) *addrBkPtPtr = bp;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::delAllBkPts() {
    DBK_API_ENTER(iDbk, "IProc::delAllBkPts");
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IProc::delAllBkPts()");
    deleteAllBkPts();
    // The cancelled handlers' completions go now, before the process's next event.
    dispatchPendingEvents();
    return S_OK;
    DBK_API_LEAVE
}

bool W64Proc::verifyIAddrBkPt(IAddrBkPt* bp) {
    // A module on its way out takes its breakpoints with it.
    if (unloadingExe && exeFileMap.findExe(bp->addr) == unloadingExe) return false;
    EvHndlr* h = nullptr;
    if (bp->acc == DbkMemAcc_EXECUTE) {
        auto* exec = new W64ExecBkPtHndlr(*this, nullptr, bp->callBacks, DbkTStop_AT_BP);
        if (exec->addAddr(bp->addr))
            h = exec;
        else
            delete exec;
    } else {
        auto* session = dynamic_cast<IBrevkern64*>(iDbk);
        const bool regsOk = session && session->debugRegistersUsable();
        const bool allowDr = hardBkPtsAllowed();
        if (dbkDebugEnabled) dbkOds(" regsOK %d allowdr %d ", int(regsOk), int(allowDr));
        if (!regsOk || !allowDr)
            bp->markInvalid();
        else if (dbgRegsMgr.addBkPt(bp))
            h = new W64HwBkPtHndlr(*this, bp, nullptr);
    }
    bool ok = false;
    if (h) {
        ok = evHndlrMgrObj.addHndlr(h).isOk();
        bp->hndlr = h;
    }
    if (dbkDebugEnabled) dbkOds("verifyIAddrBkPt( 0x%x) -> %d", unsigned(bp->addr), int(ok));
    return ok;
}

bool W64Proc::unVerifyIAddrBkPt(IAddrBkPt* bp) {
    if (dbkDebugEnabled)
        dbkOds("W64Proc::unVerifyIAddrBkPt bkpt 0x%x hndlr 0x%x", unsigned(uintptr_t(bp)),
               unsigned(uintptr_t(bp->hndlr)));
    if (!bp->bkPtIsVerified()) return false;
    bool ok = false;
    switch (bp->acc) {
        case DbkMemAcc_READ:
        case DbkMemAcc_WRITE: ok = dbgRegsMgr.delBkPt(bp); break;
        case DbkMemAcc_EXECUTE:
            if (auto* exec = dynamic_cast<W64ExecBkPtHndlr*>(bp->hndlr)) {
                exec->delAddr(bp->addr);
                ok = true;
            }
            break;
        default: dbkAssert(!"unknown access kind of an address breakpoint"); break;
    }
    if (ok && bp->hndlr) {
        evHndlrMgrObj.cancelHndlr(bp->hndlr);
        bp->hndlr = nullptr;
    }
    return ok;
}

bool W64Proc::reVerifyIAddrBkPt(IAddrBkPt*) {
    dbkAssertFct("DBK not implemented: W64Proc::reVerifyIAddrBkPt", __FILE__, __LINE__);
    return false;
}

}  // namespace w64
