// Names of event codes and handler operations for traces, as this build numbers them.
#include "EventNames.h"

#include "DbkNames.h"

#ifdef DBK_WIN64_EVENTS

namespace {

const char* const kWin64EvNames[] = {
    "DbgEv_WIN64_PROC_START",        "DbgEv_WIN64_PROC_END",     "DbgEv_WIN64_THREAD_END",   "DbgEv_WIN64_SIGNAL",
    "DbgEv_WIN64_THREAD_INSTR_STEP", "DbgEv_WIN64_HW_BKPT",      "DbgEv_WIN64_ACCESS_FAULT", "DbgEv_WIN64_SYSCALL",
    "DbgEv_WIN64_THREAD_AT_SOURCE",  "DbgEv_WIN64_WAIT_TIMEOUT", "DbgEv_WIN64_OS_EVENT"};
const char* const kWin64OpNames[] = {
    "NONE",        "RUN",       "PROC_DEFAULT",    "PROC_RUN",        "PROC_TERMINATE",    "EXEC_BKPT",
    "ADDR_BREAK",  "RUN_CMD",   "INSTR_STEP_INTO", "INSTR_STEP_OVER", "STEP_THROUGH_BKPT", "FCALL",
    "EVAL32_CALL", "STMT_STEP", "HW_BKPT",         "PROC_STOP",       "PROC_RUN_TOSRC",    "MEM_PROT_MGR",
    "PROC_INIT",   "RETURN",    "PROC_DETACH",     "PROC_FORK",       "PROC_EXEC"};
static_assert(sizeof kWin64EvNames / sizeof *kWin64EvNames == dbgEvCount - 4);
static_assert(sizeof kWin64OpNames / sizeof *kWin64OpNames == 23);

}  // namespace

const char* evCodeName(DbgEv_t code) {
    if (code <= DbgEv_HNDLR_COMPLETION) return dbgEvBaseStr(int(code));
    if (code <= DbgEv_LAST) return kWin64EvNames[code - 4];
    return "UNKNOWN DbgEvent Type";
}

const char* evHndlrOpName(EvHndlrOp_t op) { return op < 23 ? kWin64OpNames[op] : "UNKNOWN Handler Op"; }

#else

const char* evCodeName(DbgEv_t code) { return dbgEvStr(int(code)); }
const char* evHndlrOpName(EvHndlrOp_t op) { return hndlrOpStr(int(op)); }

#endif
