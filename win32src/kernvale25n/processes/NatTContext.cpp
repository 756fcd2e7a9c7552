#include "NatTContext.h"

namespace kvn {

HRESULT DBK_CALL NatTContext::regs(RegState** regsPtr) {
    dbkAssertFct("DBK not implemented: ITContext::regs", __FILE__, __LINE__);
    if (regsPtr) *regsPtr = nullptr;
    return S_OK;
}

void* NatTContext::qi(REFIID iid) {
    return IsEqualIID(iid, IID_IDbkTContext) ? static_cast<IDbkTContext*>(this) : nullptr;
}

}  // namespace kvn
