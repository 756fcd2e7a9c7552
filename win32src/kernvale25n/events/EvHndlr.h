// The base of every handler that drives a native debuggee (run, step, stop, terminate, function
// call, breakpoints): the handler kind, its state, the event kinds it takes and the result it
// reports when it ends. The process's handler list starts, advances and removes handlers.
#pragma once

#include <cstdint>

#include "DbkRetVal.h"
#include "ErrCond.h"

namespace kvn {

class AddrBreakHndlr;
class NatProc;
class NatThread;
struct DbgEvent;

enum EvHndlrOp_t : uint32_t {
    EvHndlrOp_DEFAULT = 0,
    EvHndlrOp_RUN = 1,
    EvHndlrOp_ADDR_BREAK = 2,
    EvHndlrOp_RUN_CMD = 3,
    EvHndlrOp_INSTR_STEP_INTO_CMD = 4,
    EvHndlrOp_INSTR_STEP_OVER_CMD = 5,
    EvHndlrOp_RETURN_FROM_FUNCTION_CMD = 6,
    EvHndlrOp_STMT_STEP_CMD = 7,
    EvHndlrOp_TERMINATE = 8,
    EvHndlrOp_STOP = 9,
    EvHndlrOp_FCALL = 10,
    EvHndlrOp_DATA_BREAKPOINT = 11,
    EvHndlrOp_STMT_STEP_JV = 20,
};

enum EvHndlrState_t : uint32_t {
    EvHndlrState_UNINITIALIZED = 0,
    EvHndlrState_ACTIVE = 1,
    EvHndlrState_CANCELLED = 2,
    EvHndlrState_COMPLETED = 3,
};

// What a reduce instance tells its handler.
enum ReduceVal_t : uint32_t {
    ReduceVal_NONE = 0,
    ReduceVal_PROTECT_FAULT = 1,
    ReduceVal_STEP_OVER_ABH = 2,
    ReduceVal_STMT_FOUND = 3,
    ReduceVal_INSTR_STEP = 4,
    ReduceVal_AT_BKPT = 5,
    ReduceVal_PROTECT_ERR = 6,
    ReduceVal_ALL_RUNNING = 7,
    ReduceVal_THREAD_EXIT = 8,
    ReduceVal_THREAD_CREATE = 9,
    ReduceVal_ANY_STOPPED = 10,
    ReduceVal_DATA_BKPT_FAULT = 11,
    ReduceVal_OLE_RPC_EVENT = 12,
};

// Trace names of the kinds, states, reduce values and event-kind masks.
const char* evHndlrOpStr(uint32_t op);
const char* evHndlrStateStr(uint32_t state);
const char* reduceValStr(uint32_t v);
const char* evTyMaskStr(uint32_t mask, char* buf, size_t size);

// What advance answers.
constexpr int kEvNotHandled = 0;
constexpr int kEvHandled = 1;
constexpr int kEvReduced = 2;

class EvHndlr {
public:
    EvHndlr(EvHndlrOp_t op, NatProc* iProc, bool doDelete);
    virtual ~EvHndlr() = default;
    EvHndlr(const EvHndlr&) = delete;
    EvHndlr& operator=(const EvHndlr&) = delete;

    // The thread the handler is bound to; null: any thread.
    virtual NatThread* inThread() { return nullptr; }
    virtual void printHndlr();
    // kEvNotHandled, kEvHandled or kEvReduced (the event became a reduce event).
    virtual int advance(DbgEvent& ev) = 0;
    virtual void cancel() = 0;
    virtual EvHndlrState_t start(DbkRetVal* ret) = 0;
    // The address-break handler at which a function call of the debuggee returns to this handler;
    // null for a handler that runs no such call.
    virtual AddrBreakHndlr* returnBreak() { return nullptr; }

    EvHndlr* next = nullptr;  // the list's link
    NatProc* iProc;
    uint32_t mask = 0;  // DbgEvent kinds taken: every bit of an event's kind must be here
    ErrCond deferredErrCond;
    uint32_t doDelete;
    uint32_t doCallBack = 0;
    EvHndlrOp_t op;
    EvHndlrState_t state = EvHndlrState_UNINITIALIZED;
};

}  // namespace kvn
