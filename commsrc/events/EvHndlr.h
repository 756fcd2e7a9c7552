// Event handlers: the operations a handler performs, its states, the handler base every run,
// step, stop, call and breakpoint operation derives from, and the process initialisation handler.
#pragma once

#include <cstdint>

#include "DbkList.h"
#include "DbkRetVal.h"
#include "ErrCond.h"
#include "VecOf.h"

class DbgEvent;
class HndlrCallParm;
class IProc;
class IThread;

#ifdef DBK_WIN64_EVENTS
enum EvHndlrOp_t : uint32_t {
    EvHndlrOp_WIN64_NONE = 0,
    EvHndlrOp_WIN64_RUN = 1,
    EvHndlrOp_WIN64_PROC_DEFAULT = 2,
    EvHndlrOp_WIN64_PROC_RUN = 3,
    EvHndlrOp_WIN64_PROC_TERMINATE = 4,
    EvHndlrOp_WIN64_EXEC_BKPT = 5,
    EvHndlrOp_WIN64_ADDR_BREAK = 6,
    EvHndlrOp_WIN64_RUN_CMD = 7,
    EvHndlrOp_WIN64_INSTR_STEP_INTO = 8,
    EvHndlrOp_WIN64_INSTR_STEP_OVER = 9,
    EvHndlrOp_WIN64_STEP_THROUGH_BKPT = 10,
    EvHndlrOp_WIN64_FCALL = 11,
    EvHndlrOp_WIN64_EVAL32_CALL = 12,
    EvHndlrOp_WIN64_STMT_STEP = 13,
    EvHndlrOp_WIN64_HW_BKPT = 14,
    EvHndlrOp_WIN64_PROC_STOP = 15,
    EvHndlrOp_WIN64_PROC_RUN_TOSRC = 16,
    EvHndlrOp_WIN64_MEM_PROT_MGR = 17,
    EvHndlrOp_WIN64_PROC_INIT = 18,
    EvHndlrOp_WIN64_RETURN = 19,
    EvHndlrOp_WIN64_PROC_DETACH = 20,
    EvHndlrOp_WIN64_PROC_FORK = 21,
    EvHndlrOp_WIN64_PROC_EXEC = 22,
};
#else
enum EvHndlrOp_t : uint32_t {
    EvHndlrOp_EVAL32_CALL = 0,
    EvHndlrOp_NONE = 1,
    EvHndlrOp_RUN = 2,
    EvHndlrOp_PROC_DEFAULT = 3,
    EvHndlrOp_PROC_RUN = 4,
    EvHndlrOp_PROC_TERMINATE = 5,
    EvHndlrOp_EXEC_BKPT = 6,
    EvHndlrOp_RUN_CMD = 7,
    EvHndlrOp_INSTR_STEP = 8,
    EvHndlrOp_FCALL = 9,
    EvHndlrOp_STMT_STEP = 10,
    EvHndlrOp_RETURN_FROM_FUNC = 11,
    EvHndlrOp_PROC_STOP = 12,
    EvHndlrOp_PROC_RUN_TOSRC = 13,
    EvHndlrOp_RETURN = 14,
};
#endif

// Whether the operation belongs to one thread, so that it ends when its thread goes.
bool isThreadSpecificHndlr(EvHndlrOp_t op);

enum EvHndlrState_t : uint32_t {
    EvHndlrState_UNINITIALIZED = 0,
    EvHndlrState_ACTIVE = 1,
    EvHndlrState_CANCELLED = 2,
    EvHndlrState_COMPLETED = 3,
};

class EvHndlr : public ListLink {
public:
    EvHndlr(IProc* proc, EvHndlrOp_t operation);
    ~EvHndlr() override;
    virtual void cancel() = 0;
    // Consumes a matching event; may set the state to COMPLETED.
    virtual void advance(DbgEvent* ev) = 0;
    virtual void printHndlr();
    virtual IThread* inThread() { return nullptr; }
    // Begins the operation, fills the API result and answers the new state.
    virtual EvHndlrState_t start(DbkRetVal& rv) = 0;
    // Whether an event matches a registration made with client data; handlers that register
    // with client data answer it themselves.
    virtual bool checkCallArg(DbgEvent* ev, void* clientData);

    IProc* iProc;
    ErrCond deferredErrCond;  // reported when the handler completes a deferred API call
    bool doDelete = true;     // the manager deletes the handler once it completed
    bool doCallBack = false;  // completing the handler reports an API completion to the client
    EvHndlrOp_t op;
    EvHndlrState_t state = EvHndlrState_UNINITIALIZED;
    // Points at records that the manager's code lists own.
    VecOf<HndlrCallParm*> registeredCalls;
};

// Runs while a process is being initialised; may take other handlers over until then.
class ProcInitEvHndlr : public EvHndlr {
public:
    ProcInitEvHndlr(IProc* proc, EvHndlrOp_t operation) : EvHndlr(proc, operation) {}
    // True when this handler took h over and filled the result.
    virtual bool addHndlr(EvHndlr* h, DbkRetVal& rv) = 0;

    // Holds h back until initialisation ends; one at a time.
    DbkRetVal setDeferredHndlr(EvHndlr* h);
    // Starts the held handler through the process's manager.
    void execDeferredHndlr();

    EvHndlr* deferredHndlr = nullptr;
};
