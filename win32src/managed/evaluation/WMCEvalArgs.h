// The evaluation request of a managed evaluator: what the requester hands the evaluator thread and
// what the thread leaves behind. The requester reads whether the thread has finished and the
// result the API side returns (deferred while a call in the debuggee runs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DbkRetVal.h"

class ClassInsp;
class CLRInspect;
class PropVal;
class ProxyInsp;
class WMCFCallHndlr;

// The request codes the evaluator thread serves besides leaving (WMCEvalReq_EXIT, 1).
constexpr uint32_t WMCEvalOp_NONE = 0;
constexpr uint32_t WMCEvalOp_EVALUATE = 2;
constexpr uint32_t WMCEvalOp_MODIFY = 3;
constexpr uint32_t WMCEvalOp_INSPECT = 4;
constexpr uint32_t WMCEvalOp_PROPVAL = 6;
constexpr uint32_t WMCEvalOp_EVALCOND = 7;
constexpr uint32_t WMCEvalOp_REFRESH_INSP = 8;

// The operation's enumerator name, "UNKNOWN Op" for any other code.
const char* wmcEvalOpName(uint32_t op);

struct WMCEvalArgs {
    std::string expression;
    std::string newValue;         // MODIFY: the text to assign
    std::vector<char> resultBuf;  // always terminated within its size; empty when the size is 0
    uint32_t callPerm = 0;
    int32_t returnCode = -1;
    int32_t canModify = 0;
    bool opComplete = false;
    DbkRetVal dbkRetVal;
    // The handler of the request's latest call in the debuggee; set means the request was deferred.
    WMCFCallHndlr* fCallHndlr = nullptr;
    int32_t deferredId = 0;  // the number of the request's first deferred result, 0 for none
    // PROPVAL: the property read (the requester's; the thread works on a copy) and what the
    // completion reports of it.
    PropVal* propVal = nullptr;
    ClassInsp* classInsp = nullptr;
    int32_t memberRC = 0;
    int32_t memberIndex = 0;
    char* memberName = nullptr;
    char* memberType = nullptr;
    char* memberValue = nullptr;
    uint32_t memberFlags = 0;
    int32_t condResult = 1;  // -1 true, 0 false, 1 undecided
    CLRInspect* insp = nullptr;
    ProxyInsp* proxyInsp = nullptr;

    const char* resultText() const { return resultBuf.empty() ? "" : resultBuf.data(); }
    int32_t resultSize() const { return int32_t(resultBuf.size()); }
};
