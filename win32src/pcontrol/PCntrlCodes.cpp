// Names of the process-control command codes and event kinds, and the event lParam packing.
#include "PCntrlCodes.h"

const char* pcsCmdStr(uint32_t code) {
    static const char* const names[] = {
        "NONE",
        "INIT",
        "DESTRUCT",
        "CONTINUE",
        "PROC_START",
        "PROC_STOP",
        "PROC_TERMINATE",
        "PROC_FUNC_BKPT",
        "PROC_CREATE_VALI",
        "PROC_TEST_VALI",
        "PROC_BOX_VALI",
        "PROC_BIND_VALI",
        "PROC_DELETE_VALI",
        "PROC_GET_CACHED_VAL",
        "PROC_SET_CACHED_VAL",
        "PROC_DETACH",
        "THREAD_GET_CONTEXT",
        "THREAD_SET_CONTEXT",
        "THREAD_GET_STACK",
        "THREAD_GET_STACK_VAL",
        "THREAD_GET_EXCEPT_VAL",
        "THREAD_CREATE_STEPPER",
        "THREAD_DELETE_STEPPER",
        "THREAD_CREATE_FEVAL",
        "THREAD_DELETE_FEVAL",
        "THREAD_INSTR_STEP",
        "THREAD_STOP",
        "THREAD_CALL_FUNC",
        "THREAD_GET_LOG_DATA",
        "THREAD_GET_GPARM_TYPE",
        "MODULE_INFO",
        "MODULE_PATH",
        "MODULE_RESOLVE_TYPEREF",
        "GET_FIELD_ATTR",
        "FUNC_INFO",
        "FUNC_ILDIS",
        "CLASS_INFO",
        "CLASS_GET_FIELD_VAL",
        "EVENT_READY",
        "ARRAY_GET_DIMS",
        "ARRAY_GET_VAL",
        "ENUM_PROCS",
        "APP_DOM_INFO",
    };
    static_assert(sizeof(names) / sizeof(names[0]) == PCS_LAST + 1);
    return code <= PCS_LAST ? names[code] : "UNKNOWN PCS cmd";
}

const char* wmcOsEvStr(uint32_t kind) {
    static const char* const names[] = {
        "CREATE_PROCESS",
        "EXIT_PROCESS",
        "DEBUGGER_ERROR",
        "CREATE_APP_DOMAIN",
        "EXIT_APP_DOMAIN",
        "LOAD_ASSEMBLY",
        "UNLOAD_ASSEMBLY",
        "BREAKPOINT",
        "THREAD_INSTR_STEP_COMPLETED",
        "BREAK",
        "EXCEPTION",
        "FEVAL_COMPLETED",
        "FEVAL_EXCEPTION",
        "CREATE_THREAD",
        "EXIT_THREAD",
        "LOAD_MODULE",
        "UNLOAD_MODULE",
        "LOAD_CLASS",
        "UNLOAD_CLASS",
        "LOG_MESSAGE",
        "LOG_SWITCH",
        "CONTROL_C_TRAP",
        "NAME_CHANGE",
        "UPDATE_MODULE_SYMBOLS",
        "EDIT_AND_CONTINUE_REMAP",
        "BREAKPOINT_SET_ERROR",
        "STOP_COMPLETED",
        "BROWSER_EXIT",
        "MDA_NOTIFY",
        "NONE",
    };
    static_assert(sizeof(names) / sizeof(names[0]) == WMCOsEv_NONE + 1);
    return kind <= WMCOsEv_NONE ? names[kind] : "UNKNOWN WMC OS Event Type";
}

uint32_t packOsEvLParam(uint32_t kind, uint32_t dbkPId, uint32_t appDomId, uint32_t dbkTId) {
    return (kind & 0x1Fu) << 27 | (dbkPId & 0x1FFu) << 18 | (appDomId & 0xFFu) << 10 | (dbkTId & 0x3FFu);
}

void unpackOsEvLParam(uint32_t lParam, uint32_t* kind, uint32_t* dbkPId, uint32_t* appDomId, uint32_t* dbkTId) {
    *kind = lParam >> 27;
    *dbkPId = (lParam >> 18) & 0x1FFu;
    *appDomId = (lParam >> 10) & 0xFFu;
    *dbkTId = lParam & 0x3FFu;
}
