// The exception breakpoint base object.
#include "IXEvBkPt.h"

#include "ApiLock.h"
#include "DbkTrace.h"

IXEvBkPt::IXEvBkPt(IDbkBkPtClntOps* ops, ProcBreakpoints* proc) : IBkPt(proc, ops) {}

DBK_BKPT_METHODS_DEF(IXEvBkPt)

void IXEvBkPt::DbkRelease() {
    if (dbkDebugEnabled) dbkOds("IXEvBkPt::DbkRelease()");
    releaseBkPt();
    DbkCom::DbkRelease();
}

void* IXEvBkPt::qi(REFIID iid) {
    if (IsEqualIID(iid, IID_IDbkXEvBkPt)) return static_cast<IDbkXEvBkPt*>(this);
    if (IsEqualIID(iid, IID_IDbkBkPt)) return static_cast<IDbkBkPt*>(static_cast<IDbkXEvBkPt*>(this));
    return nullptr;
}
