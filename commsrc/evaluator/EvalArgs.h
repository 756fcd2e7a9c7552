// The operation that the API side hands to the evaluation thread, with its argument records.
#pragma once

#include <cstdint>

#include "DbkRecords.h"
#include "DbkRetVal.h"

class Eval32;
class IDbkInspect;
class IDbkThread;
class Inspect32;

enum EvalOp_t : uint32_t {
    EvalOp_NONE = 0,
    EvalOp_EXIT = 1,
    EvalOp_EVALUATE = 2,
    EvalOp_MODIFY = 3,
    EvalOp_EVAL_CONDITION = 4,
    EvalOp_INSPECT = 5,
    EvalOp_INSPECT_LOCALS = 6,
    EvalOp_SUB_INSPECT = 7,
    EvalOp_INSPECT_REFRESH = 8,
    EvalOp_INSPECT_GET_MEMBER = 9,
    EvalOp_INSPECT_GET_PROPERTY = 10,
    EvalOp_INSPECT_CHANGE_PROPERTY = 11,
    EvalOp_INSPECT_CHANGE_VALUE = 12,
};

// The operation's name for traces; "UNKNOWN_EVALOP" past the last one.
const char* evalOpStr(uint32_t op);

struct EvalArgs {
    EvalOp_t op = EvalOp_NONE;
    union {
        struct {
            IDbkThread* thread;
            char* exprStr;
            uint32_t resultStrSize;
            int32_t sideEffectsAllowed;
            CodePos sp;
            char* optionsStr;
            uint32_t typeStrSize;
        } evaluate;
        struct {
            IDbkThread* thread;
            char* valueStr;
            uint32_t resultStrSize;
        } modify;
        struct {
            IDbkThread* thread;
            char* expStr;
            uint32_t errSize;
        } evalCondition;
        struct {
            IDbkThread* thread;
            char* exprString;
            Inspect32* insp;
            CodePos sp;
            int32_t frame;
        } inspect;
        struct {
            IDbkThread* thread;
            Inspect32* insp;
            CodePos sp;
            int32_t frame;
        } inspectLocals;
        struct {
            IDbkThread* thread;
            Inspect32* insp;
        } refreshInspect;
        struct {
            IDbkThread* thread;
            Inspect32* parentInsp;
            Inspect32* insp;
            int32_t subInspMembMethFlag;
            uint32_t subInspIndex;
        } subInspect;
        struct {
            IDbkThread* thread;
            Inspect32* insp;
            uint32_t memberIndex;
        } inspectGetMember;
        struct {
            IDbkThread* thread;
            Inspect32* insp;
            uint32_t memberIndex;
            char* exprString;
        } inspectChange;
        IDbkThread* thread;
    };
    EvalArgs() : thread(nullptr) {}

    // The request record of a host whose evaluator thread runs one request at a time and may stop
    // in the middle of it while the debuggee runs a function (the texts live in the host's buffers).
    Eval32* owner = nullptr;
    // The last function call was refused or aborted.
    bool callAborted = false;
    // Set from filling a request until it completed with no call session left open; a request
    // while it is set is nested.
    uint16_t busy = 0;
    int32_t canModify = 0;
    int32_t sideEffectsAllowed = 0;
    CodePos pos{0, 0, 0};
    int32_t index = 0;
    int32_t memMeth = 0;
    char* options = nullptr;
    uint32_t resultAddr = 0;
    int32_t resultSize = 0;
    int32_t evalResult = 0;
    int32_t frame = 0;
    void* block = nullptr;
    void* parentBlock = nullptr;
    // The inspector a deferred request belongs to.
    IDbkInspect* inspector = nullptr;
    // The evaluator thread finished the request (clear while it waits for a function call).
    bool done = false;
    // The address the evaluator asked to call; 0 when no call is outstanding.
    uint32_t callAddr = 0;
    // The deferred answer under which the function-call handler was registered.
    DbkRetVal deferredRet;
    int32_t nStartFuncCall = 0;
    int32_t ncallFuncs = 0;
    int32_t memberIndex = 0;
    // A member's or property's texts, owned by the evaluator.
    char* itemName = nullptr;
    char* itemType = nullptr;
    char* itemValue = nullptr;
    uint32_t itemAddr = 0;
    uint32_t itemFlags = 0;
};
