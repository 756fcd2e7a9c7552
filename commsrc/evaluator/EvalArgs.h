// The operation that the API side hands to the evaluation thread, with its argument records.
#pragma once

#include <cstdint>

#include "DbkRecords.h"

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
};
