// The process-control protocol's command codes, managed OS event kinds, the event record and the
// packing of an event into the window message's lParam.
#pragma once

#include <cstdint>

#include "DbkNames.h"  // pcsCmdStr and wmcOsEvStr name the codes and kinds

enum PCS_t : uint32_t {
    PCS_NONE = 0,
    PCS_INIT = 1,
    PCS_DESTRUCT = 2,
    PCS_CONTINUE = 3,
    PCS_PROC_START = 4,
    PCS_PROC_STOP = 5,
    PCS_PROC_TERMINATE = 6,
    PCS_PROC_FUNC_BKPT = 7,
    PCS_PROC_CREATE_VALI = 8,
    PCS_PROC_TEST_VALI = 9,
    PCS_PROC_BOX_VALI = 10,
    PCS_PROC_BIND_VALI = 11,
    PCS_PROC_DELETE_VALI = 12,
    PCS_PROC_GET_CACHED_VAL = 13,
    PCS_PROC_SET_CACHED_VAL = 14,
    PCS_PROC_DETACH = 15,
    PCS_THREAD_GET_CONTEXT = 16,
    PCS_THREAD_SET_CONTEXT = 17,
    PCS_THREAD_GET_STACK = 18,
    PCS_THREAD_GET_STACK_VAL = 19,
    PCS_THREAD_GET_EXCEPT_VAL = 20,
    PCS_THREAD_CREATE_STEPPER = 21,
    PCS_THREAD_DELETE_STEPPER = 22,
    PCS_THREAD_CREATE_FEVAL = 23,
    PCS_THREAD_DELETE_FEVAL = 24,
    PCS_THREAD_INSTR_STEP = 25,
    PCS_THREAD_STOP = 26,
    PCS_THREAD_CALL_FUNC = 27,
    PCS_THREAD_GET_LOG_DATA = 28,
    PCS_THREAD_GET_GPARM_TYPE = 29,
    PCS_MODULE_INFO = 30,
    PCS_MODULE_PATH = 31,
    PCS_MODULE_RESOLVE_TYPEREF = 32,
    PCS_GET_FIELD_ATTR = 33,
    PCS_FUNC_INFO = 34,
    PCS_FUNC_ILDIS = 35,
    PCS_CLASS_INFO = 36,
    PCS_CLASS_GET_FIELD_VAL = 37,
    PCS_EVENT_READY = 38,
    PCS_ARRAY_GET_DIMS = 39,
    PCS_ARRAY_GET_VAL = 40,
    PCS_ENUM_PROCS = 41,
    PCS_APP_DOM_INFO = 42,
};
constexpr uint32_t PCS_LAST = PCS_APP_DOM_INFO;

enum WMCOsEv_t : uint32_t {
    WMCOsEv_CREATE_PROCESS = 0,
    WMCOsEv_EXIT_PROCESS,
    WMCOsEv_DEBUGGER_ERROR,
    WMCOsEv_CREATE_APP_DOMAIN,
    WMCOsEv_EXIT_APP_DOMAIN,
    WMCOsEv_LOAD_ASSEMBLY,
    WMCOsEv_UNLOAD_ASSEMBLY,
    WMCOsEv_BREAKPOINT,
    WMCOsEv_THREAD_INSTR_STEP_COMPLETED,
    WMCOsEv_BREAK,
    WMCOsEv_EXCEPTION,
    WMCOsEv_FEVAL_COMPLETED,
    WMCOsEv_FEVAL_EXCEPTION,
    WMCOsEv_CREATE_THREAD,
    WMCOsEv_EXIT_THREAD,
    WMCOsEv_LOAD_MODULE,
    WMCOsEv_UNLOAD_MODULE,
    WMCOsEv_LOAD_CLASS,
    WMCOsEv_UNLOAD_CLASS,
    WMCOsEv_LOG_MESSAGE,
    WMCOsEv_LOG_SWITCH,
    WMCOsEv_CONTROL_C_TRAP,
    WMCOsEv_NAME_CHANGE,
    WMCOsEv_UPDATE_MODULE_SYMBOLS,
    WMCOsEv_EDIT_AND_CONTINUE_REMAP,
    WMCOsEv_BREAKPOINT_SET_ERROR,
    WMCOsEv_STOP_COMPLETED,
    WMCOsEv_BROWSER_EXIT,
    WMCOsEv_MDA_NOTIFY,
    WMCOsEv_NONE,
};

// The window message that carries a managed OS event to the session's synchronisation window.
constexpr uint32_t WMC_OS_EVENT_MSG = 1827;

// The asynchronous event record of the socket transport (24 bytes on the wire).
struct WMCEventRecord {
    uint32_t code;  // PCS_EVENT_READY
    uint32_t dbkPId;
    uint32_t appDomId;
    uint32_t dbkTId;
    uint32_t kind;
    uint32_t clientData;
};
static_assert(sizeof(WMCEventRecord) == 24);

// lParam: kind in bits 27-31, process in 18-26, app domain in 10-17, thread in 0-9; wider values
// are cut to their field.
uint32_t packOsEvLParam(uint32_t kind, uint32_t dbkPId, uint32_t appDomId, uint32_t dbkTId);
void unpackOsEvLParam(uint32_t lParam, uint32_t* kind, uint32_t* dbkPId, uint32_t* appDomId, uint32_t* dbkTId);
