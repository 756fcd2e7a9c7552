// The session's constant evaluation: expressions that need no process, through the constant
// evaluator host made on first use.
#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "NatEval32.h"
#include "NatSession.h"

namespace kvn {

HRESULT DBK_CALL NatSession::evaluate(LPSTR expression, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                                      int32_t sideEffectsAllowed, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                                      int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                                      int32_t* evaluatorResultVal) {
    DBK_API_ENTER(this, "IDbk::evaluate");
    if (!constEvaluator) {
        constEvaluator = new NatEval32(static_cast<IDbk&>(*this));
        constEvaluator->load();
    }
    if (dbkDebugEnabled) dbkOds("constant evaluator(%s)", expression ? expression : "");
    if (!resultAddr) dbkAssertFct("resultAddr", __FILE__, __LINE__);
    dbeval32::ADDRESS addr = 0;
    DbEval32* ev = constEvaluator->compEval(nullptr);
    if (!ev) {
        // No library could be bound: the client reads a failed evaluation, not a crash.
        copyCut(resultStr, resultStrSize, "???");
        if (evaluatorResultVal) *evaluatorResultVal = -1;
    } else {
        int rc = ev->evaluate(expression, resultStr, resultStrSize, canModify, sideEffectsAllowed, CodePos{0, 0, 0},
                              optionsStr, &addr, resultSize, typeStr, typeStrSize);
        if (evaluatorResultVal) *evaluatorResultVal = rc;
        ev->resetEvalInit();
    }
    if (resultAddr) {
        std::memset(resultAddr, 0, sizeof *resultAddr);
        resultAddr->form = DAF_32;
        resultAddr->u.a32.off = uint32_t(addr);
    }
    return ev ? S_OK : HRESULT(0xE0000000u | DbkErr_EVAL_LOAD);
    DBK_API_LEAVE
}

}  // namespace kvn
