// The native process's breakpoints: binding address breakpoints in the debuggee, the source
// breakpoints it makes, and the back-end hooks through which the process base makes and deletes
// them.
#include <cstdint>

#include "AddrBreakHndlr.h"
#include "ApiLock.h"
#include "BackEndHooks.h"
#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "ExeFile.h"
#include "IAddrBkPt.h"
#include "IXEvBkPt.h"
#include "NatThread.h"
#include "W32BkPtHooks.h"
#include "W32Proc.h"
#include "W32SrcBkPt.h"

namespace kvn {

namespace {

uint32_t w32NewAddrBkPt(NatProc& proc, IDbkBkPtClntOps* ops, uint32_t offset, int32_t len, DbkMemAcc_t ty,
                        IDbkAddrBkPt** out) {
    auto* w32 = dynamic_cast<W32Proc*>(&proc);
    if (!w32) {
        if (out) *out = nullptr;
        return natNotImplemented("AddrBkPt");
    }
    *out = w32->addAddrBkPt(ops, offset, ty, len);
    return 0;
}

uint32_t w32DelAllBkPts(NatProc& proc) {
    auto* w32 = dynamic_cast<W32Proc*>(&proc);
    if (!w32) return natNotImplemented("BkPtList::delAll");
    w32->deleteAllBkPts();
    return 0;
}

}  // namespace

void fillBkPtHooks(NatBackEnd& b) {
    b.newAddrBkPt = w32NewAddrBkPt;
    b.delAllBkPts = w32DelAllBkPts;
}

ExeFile* W32Proc::imageAt(uint64_t address) {
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next())
        for (int32_t i = 0; i < exe->nObjects(); ++i) {
            const ObjInfo& o = exe->object(i);
            if (address >= o.base && address - o.base < o.len) return exe;
        }
    return nullptr;
}

bool W32Proc::isInsideCode(uint32_t address) {
    IListIter<ExeFile> it(exeFiles);
    while (ExeFile* exe = it.next())
        for (int32_t i = 0; i < exe->nObjects(); ++i) {
            const ObjInfo& o = exe->object(i);
            if (o.isText && address >= o.base && address - o.base < o.len) return true;
        }
    return false;
}

bool W32Proc::verifyIAddrBkPt(IAddrBkPt* bp) {
    if (bp->_isVerified) return false;
    const auto addr = uint32_t(bp->addr);
    // A read or write watch on code would see only the debugger's own accesses: it becomes an
    // execution breakpoint, and stays one.
    if (bp->acc != DbkMemAcc_EXECUTE && isInsideCode(addr)) {
        bp->acc = DbkMemAcc_EXECUTE;
        bp->len = 1;
        if (dbkDebugEnabled) dbkOds("W32Proc::verifyIAddrBkPt at 0x%x -> EXECUTE len 1", unsigned(addr));
    }
    bool bound = false;
    if (bp->acc == DbkMemAcc_READ || bp->acc == DbkMemAcc_WRITE) {
        // Data is watched only once the loader has reported its breakpoint.
        if (bp->len == 0 || initialBkPtAddr == 0) return false;
        bound = dataBkPts().addBkPt(bp);
    } else if (bp->acc == DbkMemAcc_EXECUTE) {
        // An address that cannot be read is tried again at the next pass.
        uint8_t byte = 0;
        int32_t got = 0;
        getMem(addr, 1, &byte, &got);
        if (got != 1) return false;
        // The native handler is no handler of the shared event machinery: it is the back end's data.
        AddrBreakHndlr* h = evHndlrs->addAddrBreakHndlr(addr, addrBkPtBreakCallBack, bp, nullptr, true);
        bp->origData = h;
        if (h) {
            h->toggleSet(true);
            bound = true;
        }
    }
    if (dbkDebugEnabled)
        dbkOds("W32Proc::verifyIAddrBkPt at 0x%x len %d verified %d", unsigned(addr), int(bp->len), int(bound));
    return bound;
}

bool W32Proc::unVerifyIAddrBkPt(IAddrBkPt* bp) {
    if (!bp->_isVerified) return false;
    switch (bp->acc) {
        case DbkMemAcc_READ:
        case DbkMemAcc_WRITE: dataBkPts().delBkPt(bp); return true;
        case DbkMemAcc_EXECUTE:
            evHndlrs->delAddrBreakHndlr(uint32_t(bp->addr), addrBkPtBreakCallBack, bp, nullptr);
            bp->origData = nullptr;
            return true;
        default: return false;
    }
}

int W32Proc::addrBkPtBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread) {
    auto* bp = static_cast<IAddrBkPt*>(context);
    if (dbkDebugEnabled)
        dbkOds("addrBreakCallBack at 0x%x proc %d thread %d", unsigned(addr), proc ? int(proc->_dbkProcId) : 0,
               thread ? int(thread->dbkThreadIdValue()) : 0);
    if (!proc || !proc->callBacks || !bp || !bp->callBacks) return 0;
    DbkProcAddr_t where{};
    where.form = DAF_32;
    where.u.a32.off = addr;
    DbkShouldStop_t action = DbkShouldStop_RESUME;
    bp->callBacks->whenOccurs(&where, thread, &action);
    return action == DbkShouldStop_STOP ? 1 : 0;
}

HRESULT DBK_CALL W32Proc::newSrcBkPt(IDbkSrcBkPtClntOps* ops, BOOL createDisabled, IDbkSrcBkPt** out) {
    DBK_API_ENTER(iDbk, "W32Proc::newSrcBkPt");
    if (out) *out = nullptr;
    // A client that names no file gets no breakpoint: it could never be bound. (A breakpoint
    // without a client is made, and stays invalid.)
    if (ops) {
        LPSTR fileName = nullptr;
        ops->getFn(&fileName);
        if (!fileName || !*fileName) return S_OK;
    }
    auto* bp = new W32SrcBkPt(ops, *this);
    if (ops) ops->AddRef();
    if (createDisabled) bp->setEnabled(false);
    addBkPt(bp);
    if (_procState == DbkPState_MAPPED && bp->isEnabled) verifyBkPts();
    if (dbkDebugEnabled)
        dbkOds("W32Proc::newSrcBkPt(createDisabled %d) -> 0x%x", int(createDisabled), unsigned(uintptr_t(bp)));
    // The object's one reference is the client's: its delBkPt ends it.
    if (out) *out = bp;
    return S_OK;
    DBK_API_LEAVE
}

namespace {

// The exception-event breakpoint the process holds in its lists, or null: one the client deleted
// has left them.
IXEvBkPt* w32HeldXEvBkPt(ProcBreakpoints& bps) {
    for (auto* list : {&bps.verifiedBkPts, &bps.unVerifiedBkPts}) {
        IListIter<IBkPt> it(*list);
        while (IBkPt* bp = it.next())
            if (auto* x = dynamic_cast<IXEvBkPt*>(bp)) return x;
    }
    return nullptr;
}

}  // namespace

HRESULT DBK_CALL W32Proc::setXEvBkPt(IDbkBkPtClntOps* ops, IDbkXEvBkPt** out) {
    DBK_API_ENTER(iDbk, "W32Proc::setXEvBkPt");
    if (out) *out = nullptr;
    // One per process: a later call gets the first one, whatever callbacks it brings.
    IXEvBkPt* bp = w32HeldXEvBkPt(*this);
    if (bp) {
        // The handle handed out carries its own reference, as the first one does: a client that
        // lets go of both must not take the process's.
        bp->AddRef();
    } else {
        backEnd().newXEvBkPt(*this, ops, &bp);
        if (bp) {
            bp->AddRef();
            if (ops) ops->AddRef();
            addBkPt(bp);
            if (_procState == DbkPState_MAPPED) verifyBkPts();
        }
    }
    if (out) *out = bp;
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace kvn
