#include "ErrCond.h"

#include <cstring>

#include "DbkTrace.h"

ErrCond::ErrCond() {
    std::memset(static_cast<DbkErrInfo*>(this), 0, sizeof(DbkErrInfo));
    busyEval = nullptr;
    setOK();
}

void ErrCond::setOK() {
    dbkErrInfoStructSize = DBK_ERR_INFO_SIZE;
    errVal = DbkRet_OK;
    errCode = DbkErr_NO_ERROR;
    errInfoTy = DbkErrInfoTy_NONE;
}

DbkRetVal ErrCond::setDeferred(uint32_t& sessionDeferredCounter) {
    if (errNum == 0) errNum = int32_t(++sessionDeferredCounter);
    errInfoTy = DbkErrInfoTy_NONE;
    errVal = DbkRet_DEFERRED;
    errCode = DbkErr_NO_ERROR;
    return DbkRetVal(DbkRet_DEFERRED, uint16_t(uint32_t(errNum) & 0xFFFF));
}

void ErrCond::noteEvalBusy(BusyEvaluator* eval) {
    busyEval = eval;
    if (dbkDebugEnabled) dbkOds("ErrCond::noteEvalBusy(%s)", eval ? eval->busyEvalTypeName() : "null");
}

void ErrCond::clearBusyEval() {
    if (busyEval) {
        if (dbkDebugEnabled) dbkOds("ErrCond::clearBusyEval(%s)", busyEval->busyEvalTypeName());
        dbkAssert(busyEval->isBusy());
        busyEval->clearBusy();
    }
    busyEval = nullptr;
}
