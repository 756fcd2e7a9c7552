// What a Win64 thread asks of the evaluator host that evaluates an expression in it. The Win64
// evaluator host implements it; an evaluator without it (the evaluator without debug
// information) cannot evaluate for a thread.
#pragma once

#include "DbkInterfaces.h"
#include "DbkRetVal.h"

namespace w64 {

class W64EvalHost {
public:
    // Evaluates the expression for the thread at the code position; deferred while a function
    // call into the debuggee runs.
    virtual DbkRetVal doEvaluate(IDbkThread* thread, LPSTR expr, LPSTR resultStr, uint32_t resultStrSize,
                                 int32_t* canModify, int32_t sideEffectsAllowed, const CodePos& sp, LPSTR optionsStr,
                                 DbkProcAddr_t* resultAddr, int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                                 int32_t* evaluatorResultVal) = 0;
    // The address of the debuggee's function-call wrapper, 0 until it has been looked up.
    virtual uint64_t fCallWrapperAddr() = 0;
    // The thread in which the host evaluates.
    virtual void setEvalThread(IDbkThread* thread) = 0;
    // Looks the function-call wrapper up in the debuggee.
    virtual void setOstrelFCallWrapper() = 0;

protected:
    ~W64EvalHost() = default;
};

}  // namespace w64
