#include "EvHndlr.h"

#include <cstdio>

#include "DbkTrace.h"

namespace kvn {

namespace {

const char* const kEvHndlrOpNames[] = {"DEFAULT",
                                       "RUN",
                                       "ADDR_BREAK",
                                       "RUN_CMD",
                                       "INSTR_STEP_INTO_CMD",
                                       "INSTR_STEP_OVER_CMD",
                                       "RETURN_FROM_FUNCTION_CMD",
                                       "STMT_STEP_CMD",
                                       "TERMINATE",
                                       "STOP",
                                       "FCALL",
                                       "DATA_BREAKPOINT",
                                       "DEFAULT_W16",
                                       "PROC_CREATE_W16",
                                       "PROC_CONT_W16",
                                       "DEFAULT_D16",
                                       "PROC_CREATE_D16",
                                       "PROC_CONT_D16",
                                       "DEFAULT_JV",
                                       "PROC_CREATE_JV",
                                       "STMT_STEP_JV",
                                       "JAVA_EVENT",
                                       "TOGGLE_OLE_TRACING",
                                       "OLE_RPC",
                                       "TOGGLE_ORB_TRACING",
                                       "ORB_RPC"};
const char* const kEvHndlrStateNames[] = {"UNINITIALIZED", "ACTIVE", "CANCELLED", "COMPLETED"};
const char* const kReduceValNames[] = {
    "NONE",        "PROTECT_FAULT", "STEP_OVER_ABH", "STMT_FOUND",  "INSTR_STEP",      "AT_BKPT",      "PROTECT_ERR",
    "ALL_RUNNING", "THREAD_EXIT",   "THREAD_CREATE", "ANY_STOPPED", "DATA_BKPT_FAULT", "OLE_RPC_EVENT"};

template <size_t N>
const char* evHndlrPickName(const char* const (&names)[N], uint32_t v, const char* unknown) {
    return v < N ? names[v] : unknown;
}

}  // namespace

const char* evHndlrOpStr(uint32_t op) { return evHndlrPickName(kEvHndlrOpNames, op, "UNKNOWN_OP"); }
const char* evHndlrStateStr(uint32_t state) { return evHndlrPickName(kEvHndlrStateNames, state, "UNKNOWN_STATE"); }
const char* reduceValStr(uint32_t v) { return evHndlrPickName(kReduceValNames, v, "UNKNOWN_REDUCE_VAL"); }

const char* evTyMaskStr(uint32_t mask, char* buf, size_t size) {
    std::snprintf(buf, size, "%s%s%s%s%s", mask == 0 ? "NONE " : "", mask & 1 ? "WIN16 " : "", mask & 2 ? "WIN32 " : "",
                  mask & 8 ? "REDUCE " : "", mask & 16 ? "ADVANCE " : "");
    return buf;
}

EvHndlr::EvHndlr(EvHndlrOp_t opArg, NatProc* proc, bool doDeleteArg)
    : iProc(proc), doDelete(doDeleteArg ? 1 : 0), op(opArg) {}

void EvHndlr::printHndlr() {
    if (!dbkDebugEnabled) return;
    char maskText[48];
    const bool deferred = deferredErrCond.errVal == 1;  // the deferred result kind
    dbkOds(" evh 0x%x op %s state %s mask >%s< %s deferredNum %d  doCallBack %d", unsigned(uintptr_t(this)),
           evHndlrOpStr(op), evHndlrStateStr(state), evTyMaskStr(mask, maskText, sizeof maskText),
           deferred ? "deferred" : "", int(deferredErrCond.errNum), int(doCallBack));
}

}  // namespace kvn
