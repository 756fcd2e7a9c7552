#include "TraceNames.h"

#include <cstddef>

#include "DbkNames.h"

namespace w64 {

namespace {

template <size_t N>
const char* lookup(const char* const (&names)[N], uint64_t code, const char* unknown) {
    return code < N ? names[code] : unknown;
}

}  // namespace

const char* pCntrlCmdStr(uint32_t op) {
    static const char* const names[] = {
        "NONE",
        "THREAD_SET_CONT_PARM",
        "START_PROC",
        "KILL_PROC",
        "GET_REGS",
        "GET_MEM",
        "SET_MEM",
        "ATTACH",
        "DESTRUCT",
        "SET_PROC_EVENT_STATE",
        "GET_FP_REGS",
        "SET_FP_REGS",
        "GET_DBG_REGS",
        "SET_DBG_REGS",
        "CHECK_DR6",
        "EXEC_SYSCALL",
        "STOP_PROC",
        "SET_STRACE",
        "SET_READY_FOR_EVENT",
        "SET_IGNORED_SIGS",
        "GET_XMM_REGS",
        "SET_XMM_REGS",
        "LIST_OS_PROCS",
        "LIST_OS_THREADS",
        "STEP_ONE_THREAD",
    };
    return lookup(names, op, "UNKNOWN_CMD_CODE");
}

const char* pidMapProcEvStateStr(uint32_t state) {
    static const char* const names[] = {"ONE_PID", "ANY", "NONE"};
    return lookup(names, state, "UNKNOWN_PROC_EVENT_STATE");
}

const char* osContStr(uint32_t cont) {
    static const char* const names[] = {"OSCont_CONT", "OSCont_SINGLE_STEP", "OSCont_KILL"};
    return lookup(names, cont, "UNKNOWN_OS_CONT_VAL");
}

const char* memProtStr(uint32_t kind) {
    static const char* const names[] = {"NONE", "OS(PAGE)", "LINE_NUM"};
    return lookup(names, kind, "UNKNOWN_MEM_PROT");
}

const char* dbgEvStr(int ev) {
    static const char* const names[] = {
        "DbgEv_WIN64_PROC_START",        "DbgEv_WIN64_PROC_END",     "DbgEv_WIN64_THREAD_END",   "DbgEv_WIN64_SIGNAL",
        "DbgEv_WIN64_THREAD_INSTR_STEP", "DbgEv_WIN64_HW_BKPT",      "DbgEv_WIN64_ACCESS_FAULT", "DbgEv_WIN64_SYSCALL",
        "DbgEv_WIN64_THREAD_AT_SOURCE",  "DbgEv_WIN64_WAIT_TIMEOUT", "DbgEv_WIN64_OS_EVENT",
    };
    if (ev >= 0 && ev < 4) return dbgEvBaseStr(ev);
    return ev < 0 ? "UNKNOWN DbgEvent Type" : lookup(names, uint64_t(ev - 4), "UNKNOWN DbgEvent Type");
}

const char* hndlrOpStr(int op) {
    static const char* const names[] = {
        "NONE",        "RUN",       "PROC_DEFAULT",    "PROC_RUN",        "PROC_TERMINATE",    "EXEC_BKPT",
        "ADDR_BREAK",  "RUN_CMD",   "INSTR_STEP_INTO", "INSTR_STEP_OVER", "STEP_THROUGH_BKPT", "FCALL",
        "EVAL32_CALL", "STMT_STEP", "HW_BKPT",         "PROC_STOP",       "PROC_RUN_TOSRC",    "MEM_PROT_MGR",
        "PROC_INIT",   "RETURN",    "PROC_DETACH",     "PROC_FORK",       "PROC_EXEC",
    };
    return op < 0 ? "UNKNOWN Handler Op" : lookup(names, uint64_t(op), "UNKNOWN Handler Op");
}

const char* dbgEvName(uint32_t code) {
    static const char* const names[] = {
        "UNKNOWN_EVENT",     "EXCEPTION_EVENT",    "CREATE_THREAD_EVENT", "CREATE_PROCESS_EVENT",
        "EXIT_THREAD_EVENT", "EXIT_PROCESS_EVENT", "LOAD_DLL_EVENT",      "UNLOAD_DLL_EVENT",
        "ODS_EVENT",         "RIP_EVENT",
    };
    return lookup(names, code, "UNKNOWN_EVENT");
}

const char* mmProtStr(uint32_t prot) {
    static const DbkDebugFlagDesc flags[] = {
        {MmProt_READ, "PROT_READ"}, {MmProt_WRITE, "PROT_WRITE"}, {MmProt_EXEC, "PROT_EXEC"}, {0, nullptr}};
    static char buffer[32];
    static bool checked = false;
    if (!checked) {
        checked = true;
        dbkDebugFlagsCheck(sizeof buffer, flags);
    }
    if (prot == 0) return "PROT_NONE";
    return dbkDebugFlagsStr(buffer, sizeof buffer, prot, flags);
}

}  // namespace w64
