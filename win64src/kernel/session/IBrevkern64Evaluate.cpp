// The Win64 session's evaluation without a process: its constant host, made and bound at the first
// such evaluation and kept until the session ends.
#include <cstring>

#include "ApiLock.h"
#include "DbkTrace.h"
#include "EvalProcAddr.h"
#include "IBrevkern64.h"
#include "W64Eval32.h"

namespace w64 {

W64Eval32* IBrevkern64::constantHost() {
    if (constEvaluator) return constEvaluator;
    auto* host = new W64Eval32(static_cast<IDbk&>(*this));
    if (!host->init()) {
        if (dbkDebugEnabled) dbkOds(DbkODS_EVAL, "constant evaluator failed to load");
        host->Release();
        return nullptr;
    }
    constEvaluator = host;
    return constEvaluator;
}

void IBrevkern64::releaseConstantHost() {
    W64Eval32* host = constEvaluator;
    if (!host) return;
    constEvaluator = nullptr;
    host->handleProcGone(false);
    host->Release();
}

HRESULT DBK_CALL IBrevkern64::evaluate(LPSTR expression, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                                       int32_t sideEffectsAllowed, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                                       int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                                       int32_t* evaluatorResultVal) {
    DBK_API_ENTER(this, "IDbk::evaluate");
    if (dbkDebugEnabled) dbkOds(DbkODS_EVAL, "constant evaluator(%s)", expression ? expression : "");
    W64Eval32* host = constantHost();
    // Without an evaluator the session answers as a session that evaluates nothing.
    if (!host)
        return IDbk::evaluate(expression, resultStr, resultStrSize, canModify, sideEffectsAllowed, optionsStr,
                              resultAddr, resultSize, typeStr, typeStrSize, evaluatorResultVal);
    dbeval32::DbEval32* ev = host->compEval(nullptr);
    dbeval32::ADDRESS address = 0;
    int modifiable = 0, size = 0;
    const int rc = ev->evaluate(expression, resultStr, resultStrSize, &modifiable, sideEffectsAllowed, CodePos{0, 0, 0},
                                optionsStr, &address, &size, typeStr, typeStrSize);
    if (canModify) *canModify = modifiable;
    if (resultSize) *resultSize = size;
    if (resultAddr) *resultAddr = evalProcAddr(address);
    if (evaluatorResultVal) *evaluatorResultVal = rc;
    ev->resetEvalInit();
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace w64
