// The registration-datum check of the Win64 event handlers.
#include "W64EvHndlr.h"

#include "DbkTrace.h"
#include "W64Event.h"

namespace w64 {

bool w64CheckCallArg(DbgEvent* ev, void* datum) {
    // Only the Win64 manager's own events carry the data compared here.
    dbkAssert(ev && ev->evGroupType() == DbgEvGroupTy_WIN64);
    if (!ev || ev->evGroupType() != DbgEvGroupTy_WIN64) return false;
    auto* w = static_cast<W64Event*>(ev);
    switch (ev->eventCode) {
        case DbgEv_EXEC_BKPT: return w->data.execBkPt.addr == uint64_t(uintptr_t(datum));
        case DbgEv_HNDLR_COMPLETION: return w->data.completedHndlr.hndlr == datum;
        case DbgEv_WIN64_HW_BKPT: return static_cast<void*>(w->data.hwBkPt.bp) == datum;
        default: return true;
    }
}

}  // namespace w64
