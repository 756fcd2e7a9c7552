// The source breakpoint base object.
#include "ISrcBkPt.h"

#include "ApiLock.h"
#include "DbkTrace.h"
#include "IProc.h"

ISrcBkPt::ISrcBkPt(IDbkSrcBkPtClntOps* ops, ProcBreakpoints* proc) : IBkPt(proc, ops), callBacks(ops) {}

DBK_BKPT_METHODS_DEF(ISrcBkPt)

HRESULT DBK_CALL ISrcBkPt::nLocations(int32_t* n) {
    DBK_API_ENTER(session(), "ISrcBkPt::nLocations");
    if (n) *n = _nLocs;
    return S_OK;
    DBK_API_LEAVE
}

void ISrcBkPt::print() {
    if (!dbkDebugEnabled) return;
    int32_t nLoc = _nLocs;
    char* fileName = nullptr;
    int32_t line = 0;
    bool ask = iProc && iProc->procState() != DbkPState_NONE && callBacks;
    if (ask) {
        callBacks->getFn(&fileName);
        callBacks->getLn(&line);
    }
    dbkOds("%s bkPt %lx (%s %ld)  isVer %d isInv %d nLoc %d", _isVerified ? "VER" : "UNVER",
           (unsigned long)uintptr_t(this), ask ? (fileName ? fileName : "") : "NO CALLBACKS", long(ask ? line : 0),
           int(_isVerified), int(_isInvalid), int(nLoc));
}

void ISrcBkPt::DbkRelease() {
    if (dbkDebugEnabled) dbkOds(" ISrcBkPt::DbkRelease()");
    unVerify();
    unList();
    if (callBacks) {
        IDbkSrcBkPtClntOps* ops = callBacks;
        callBacks = nullptr;
        IBkPt::callBacks = nullptr;
        ops->Release();
    }
    DbkCom::DbkRelease();
}

void* ISrcBkPt::qi(REFIID iid) {
    if (IsEqualIID(iid, IID_IDbkSrcBkPt)) return static_cast<IDbkSrcBkPt*>(this);
    if (IsEqualIID(iid, IID_IDbkBkPt)) return static_cast<IDbkBkPt*>(static_cast<IDbkSrcBkPt*>(this));
    return nullptr;
}
