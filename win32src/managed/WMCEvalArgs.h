// The evaluation request of a managed evaluator: what the requester hands the evaluator thread and
// what the thread leaves behind. The requester reads whether the thread has finished and the
// result the API side returns (deferred while a call in the debuggee runs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DbkRetVal.h"

// The request codes the evaluator thread serves besides leaving (WMCEvalReq_EXIT).
constexpr uint32_t WMCEvalOp_EVALCOND = 7;

struct WMCEvalArgs {
    std::string expression;
    std::vector<char> resultBuf;  // always terminated within its size; empty when the size is 0
    uint32_t callPerm = 0;
    int32_t returnCode = -1;
    int32_t canModify = 0;
    bool opComplete = false;
    DbkRetVal dbkRetVal;
    int32_t condResult = 1;  // -1 true, 0 false, 1 undecided

    const char* resultText() const { return resultBuf.empty() ? "" : resultBuf.data(); }
};
