// Small queries of the native process: whether an evaluator host is busy, the address conversion a
// flat 32-bit process does not need, and the link name and enclosing routine of an address, which
// the evaluator of the image at the address answers.
#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkList.h"
#include "Eval32.h"
#include "W32Proc.h"

namespace kvn {

HRESULT DBK_CALL W32Proc::getLinkName(const DbkProcAddr_t* addr, LPSTR buf, int32_t len, BOOL* found) {
    DBK_API_ENTER(iDbk, "W32Proc::getLinkName");
    BOOL named = FALSE;
    if (addr) {
        if (IEvaluator* e = evaluatorAtAddr(*addr)) named = e->getLinkName(*addr, buf, len) ? TRUE : FALSE;
    }
    if (found) *found = named;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Proc::addrOfEnclosingProcedure(const DbkProcAddr_t* addr, DbkProcAddr_t* procStart) {
    DBK_API_ENTER(iDbk, "W32Proc::addrOfEnclosingProcedure");
    if (!(procStart != nullptr)) dbkAssertFct("(procStartAddr != NULL)", __FILE__, __LINE__);
    if (!procStart) return S_OK;
    std::memset(procStart, 0, sizeof *procStart);
    procStart->form = DAF_32;
    if (!addr) return S_OK;
    if (IEvaluator* e = evaluatorAtAddr(*addr)) procStart->u.a32.off = e->addrOfEnclosingProcedure(*addr).u.a32.off;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Proc::isEvaluatorBusy(BOOL* mask) {
    DBK_API_ENTER(iDbk, "W32Proc::isEvaluatorBusy");
    BOOL busy = 0;
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next())
        if (auto* host = dynamic_cast<::Eval32*>(e); host && host->isBusy()) busy |= 1;
    if (mask) *mask = busy;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Proc::convertAddr(const DbkProcAddr_t*, DbkProcAddr_t*) {
    DBK_API_ENTER(iDbk, "W32Proc::convertAddr");
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace kvn
