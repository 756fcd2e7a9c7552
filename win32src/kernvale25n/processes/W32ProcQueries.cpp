// Two small queries of the native process: whether an evaluator host is busy, and the address
// conversion a flat 32-bit process does not need.
#include "ApiLock.h"
#include "DbkList.h"
#include "Eval32.h"
#include "W32Proc.h"

namespace kvn {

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
