#include "DbkNames.h"

#include <cstring>

#include "DbkTrace.h"

namespace {

template <int N>
const char* pick(const char* const (&names)[N], int v, const char* fallback) {
    return (v >= 0 && v < N) ? names[v] : fallback;
}

const char* const kHndlrState[] = {"UNINITIALIZED", "ACTIVE", "CANCELLED", "COMPLETED"};
const char* const kErrInfoTy[] = {"NONE",
                                  "OS_ERR",
                                  "EVAL_RESULT",
                                  "MODIFY_RESUL",
                                  "EVAL_CONDITION_RESULT",
                                  "INSPECT_RESULT",
                                  "INSPECT_MEMBER_RESULT",
                                  "INSPECT_PROPERTY_RESULT",
                                  "INSPECT_CHANGE_PROPERTY_RESULT",
                                  "INSPECT_CHANGE_VALUE_RESULT"};
const char* const kDbkErr[] = {"NO_ERROR",
                               "PROC_CREATE_ERROR",
                               "PROC_TERMINATE_ERROR",
                               "ALREADY_RUNNING",
                               "INVALID_MEM_ACCESS",
                               "PROC_NOT_INITIALIZED",
                               "EVAL_LOAD",
                               "PROC_INVALID_EXEPATH",
                               "PROC_INVALID_EXEHDR",
                               "INVALID_REQUEST",
                               "PROC_STOPPED",
                               "EVAL_FAILED",
                               "MODIFY_FAILED",
                               "EVAL_CONDITION_FAILED",
                               "STEPPED_TO_NO_SOURCE",
                               "STEP_AT_NO_SOURCE",
                               "INCONSISTENT_IMAGE_LIST",
                               "EXETYPE_NOT_SUPPORTED",
                               "PROC_RESTART_NO_PATH",
                               "INVALID_GETOPT_ARG",
                               "NESTED_EVALUATION",
                               "STEP_CANCELED",
                               "DOSEXE_NOT_SUPPORTED",
                               "WIN16EXE_NOT_SUPPORTED",
                               "NO_JAVA_MAIN",
                               "CANNOT_CONNECT",
                               "NOT_CONNECTED",
                               "HOST_DISCONNECTED",
                               "NO_MULTIPROC",
                               "REMOTE_MISMATCH"};
const char* const kThreadState[] = {"DbkTState_STOPPED", "DbkTState_RUNNABLE", "DbkTState_BLOCKED", "DbkTState_NONE"};
const char* const kContVal[] = {"CONTINUE", "EXCPT_CONTINUE", "NO_CONTINUE", "TERMINATE", "WAITING", "NOT_SET"};
const char* const kEvalType[] = {"OSTREL",     "KVC",          "MS_C",    "ASM",        "CONSTANT",
                                 "JAVA_JVMDI", "GENERIC_MSIL", "C#_MSIL", "OSTREL_MSIL"};
const char* const kEvalOp[] = {"NONE",
                               "EXIT",
                               "EVALUATE",
                               "MODIFY",
                               "EVAL_CONDITION",
                               "INSPECT",
                               "INSPECT_LOCALS",
                               "SUB_INSPECT",
                               "INSPECT_REFRESH",
                               "INSPECT_GET_MEMBER",
                               "INSPECT_GET_PROPERTY",
                               "INSPECT_CHANGE_PROPERTY",
                               "INSPECT_CHANGE_VALUE"};
const char* const kXxEv[] = {"NONE",  "FINALLY", "EXCEPT",    "THROW",     "FILTER",
                             "CATCH", "DTOR",    "UNHANDLED", "UNEXPECTED"};
const char* const kXxLang[] = {"UNKNOWN", "OSTREL", "KVC", "SEH", "JAVA"};
const char* const kEvalOpt[] = {"EOK_SEARCH_PATH", "EOK_SRC_PATH"};
const char* const kDbgEv[] = {"DbgEv_NONE",
                              "DbgEv_EXEC_RANGE_BKPT",
                              "DbgEv_EXEC_BKPT",
                              "DbgEv_HNDLR_COMPLETION",
                              "DbgEv_WMC_PROC_START",
                              "DbgEv_WMC_PROC_END",
                              "DbgEv_WMC_THREAD_START",
                              "DbgEv_WMC_THREAD_END",
                              "DbgEv_WMC_THREAD_INSTR_STEP",
                              "DbgEv_WMC_THREAD_AT_SOURCE",
                              "DbgEv_WMC_CREATE_APP_DOMAIN",
                              "DbgEv_WMC_LOAD_ASSEMBLY",
                              "DbgEv_WMC_UNLOAD_ASSEMBLY",
                              "DbgEv_WMC_LOAD_MODULE",
                              "DbgEv_WMC_UNLOAD_MODULE",
                              "DbgEv_WMC_STOP_COMPLETED",
                              "DbgEv_WMC_THREAD_INSTR_STEP_COMPLETED",
                              "DbgEv_WMC_EXCEPTION",
                              "DbgEv_WMC_FEVAL_DONE",
                              "DbgEv_WMC_THREAD_LOG_EVENT",
                              "DbgEv_WMC_EXIT_APP_DOMAIN",
                              "DbgEv_WMC_BROWSER_EXIT",
                              "DbgEv_WMC_BREAK_OP",
                              "DbgEv_WMC_CLASS_DELTA",
                              "DbgEv_WMC_THREAD_MDA_NOTIFY",
                              "DbgEv_WMC_NAME_CHANGE"};
const char* const kHndlrOp[] = {"EVAL32_CALL", "NONE",           "RUN",       "PROC_DEFAULT",
                                "PROC_RUN",    "PROC_TERMINATE", "EXEC_BKPT", "RUN_CMD",
                                "INSTR_STEP",  "FCALL",          "STMT_STEP", "RETURN_FROM_FUNC",
                                "PROC_STOP",   "PROC_RUN_TOSRC", "RETURN",    "DEBUG_EXCEPTION_UNKNOWN"};
const char* const kWmcOsEv[] = {"CREATE_PROCESS",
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
                                "NONE"};
const char* const kPcsCmd[] = {"NONE",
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
                               "APP_DOM_INFO"};
const char* const kValIAggr[] = {"Aggr_NONE", "Aggr_OBJECT", "Aggr_ARRAY", "Aggr_BOXED"};
const char* const kValIRule[] = {"FROM_FRAME", "FROM_FIELD", "FROM_ARRAY_ITEM", "FROM_EXCEPT",
                                 "FROM_VALI",  "FROM_CONST", "FROM_CALL"};
const char* const kChainReason[] = {"CHAIN_CLASS_INIT",     "CHAIN_EXCEPTION_FILTER", "CHAIN_SECURITY",
                                    "CHAIN_CONTEXT_POLICY", "CHAIN_INTERCEPTION",     "CHAIN_PROCESS_START",
                                    "CHAIN_THREAD_START",   "CHAIN_ENTER_MANAGED",    "CHAIN_ENTER_UNMANAGED",
                                    "CHAIN_DEBUGGER_EVAL",  "CHAIN_CONTEXT_SWITCH",   "CHAIN_FUNC_EVAL"};

static_assert(sizeof kDbkErr / sizeof *kDbkErr == 30);
// The managed events are named 4 to 25.
static_assert(sizeof kDbgEv / sizeof *kDbgEv == 26);
static_assert(sizeof kHndlrOp / sizeof *kHndlrOp == 16);
static_assert(sizeof kWmcOsEv / sizeof *kWmcOsEv == 30);
static_assert(sizeof kPcsCmd / sizeof *kPcsCmd == 43);

const DbkDebugFlagDesc kWhyStopped[] = {{0x1, "TINIT"},
                                        {0x2, "STEP_DONE"},
                                        {0x4, "AT_BP"},
                                        {0x8, "FAULT"},
                                        {0x10, "NOT_STOPPED"},
                                        {0x20, "RES_FAULT"},
                                        {0x40, "UNKNOWN"},
                                        {0x80, "HL_EVENT"},
                                        {0x100, "1STCHANCE"},
                                        {0x200, "XEV"},
                                        {0x400, "DLL_LOAD"},
                                        {0x800, "DLL_UNLOAD"},
                                        {0x1000, "FCALL_RETURN"},
                                        {0x2000, "INTERP_EVENT"},
                                        {0x4000, "THREAD_EXIT"},
                                        {0x8000, "ORB_EVENT"},
                                        {0x10000, "1STFAULT"},
                                        {0x20000, "EVENT_SYMPATHY"},
                                        {0x40000, "1STADDR"},
                                        {0x80000, "SYS_BREAK"},
                                        {0x100000, "MDA_NOTIFY"},
                                        {0x200000, "IDE_FROZEN"},
                                        {0, nullptr}};

}  // namespace

const char* hndlrStateStr(int v) { return pick(kHndlrState, v, "UNKNOWN Handler State"); }
const char* errInfoTyStr(int v) { return pick(kErrInfoTy, v, "UNKNOWN_ERR_INFO_TY"); }
const char* dbkErrStr(int v) { return pick(kDbkErr, v, "UNKNOWN_ERROR_CODE"); }
const char* threadStateStr(int v) { return pick(kThreadState, v, "UNKNOWN thread state"); }
const char* contValStr(int v) { return pick(kContVal, v, "UNKNOWN_CONTVAL_VAL"); }
const char* evalTypeStr(int v) { return pick(kEvalType, v, "UNKNOWN_EVALUATOR"); }
const char* evalOpStr(int v) { return pick(kEvalOp, v, "UNKNOWN_EVALOP"); }
const char* xxEvStr(int v) { return pick(kXxEv, v, "UNKNOWN_XEV"); }
const char* xxLangStr(int v) { return pick(kXxLang, v, "UNKNOWN_XLANG"); }
const char* evalOptStr(int v) { return pick(kEvalOpt, v, "EOK_UNKNOWN"); }
const char* dbgEvBaseStr(int v) { return (v >= 0 && v <= 3) ? kDbgEv[v] : "UNKNOWN DbgEv Type"; }
const char* dbgEvStr(int v) { return pick(kDbgEv, v, "UNKNOWN DbgEvent Type"); }
const char* hndlrOpStr(int v) { return pick(kHndlrOp, v, "UNKNOWN Hndlr Op"); }
const char* wmcOsEvStr(int v) { return pick(kWmcOsEv, v, "UNKNOWN WMC OS Event Type"); }
const char* pcsCmdStr(int v) { return pick(kPcsCmd, v, "UNKNOWN PCS cmd"); }
const char* valIAggrStr(int v) { return pick(kValIAggr, v, "UNKNOWN ValI aggr type"); }
const char* valIRuleStr(int v) { return pick(kValIRule, v, "UNKNOWN ValI rule type"); }

const char* chainReasonStr(uint32_t mask) {
    if (mask == 0) return "CHAIN_NONE";
    for (int i = 0; i < 12; ++i)
        if (mask & (1u << i)) return kChainReason[i];
    return "CHAIN_UNKNOWN";
}

const char* retValToStr(DbkRetVal rv) {
    static char buf[256];
    static const char* const kinds[] = {"OK", "DEFERRED", "!unknown!", "ERR"};
    uint32_t w = rv.result;
    bool isDbk = w == 0 || (w & DbkRetVal::CUST_MASK) != 0;
    Formatter f(buf, sizeof buf);
    f.format("%s", kinds[w >> 30]);
    switch (w >> 30) {
        case DbkRet_DEFERRED: f.format(" count %d\n", isDbk ? int(w & 0xFFFF) : 0); break;
        case DbkRet_ERR:
            f.format(" detailed %d code %s", (isDbk && ((w >> 16) & 0xFFF) == 1) ? 1 : 0, dbkErrStr(int(w & 0xFFFF)));
            break;
        default: break;
    }
    return buf;
}

char* dbkDebugFlagsStr(char* buffer, int length, uint32_t mask, const DbkDebugFlagDesc* table) {
    if (!buffer || length <= 0) return buffer;
    Formatter f(buffer, length);
    bool any = false;
    for (const DbkDebugFlagDesc* d = table; d->bit != 0; ++d) {
        if ((mask & d->bit) == 0) continue;
        f.format(any ? "|%s" : "%s", d->name);
        any = true;
    }
    return buffer;
}

void dbkDebugFlagsCheck(int length, const DbkDebugFlagDesc* table) {
    int n = 0;
    for (const DbkDebugFlagDesc* d = table; d->bit != 0; ++d) n += int(std::strlen(d->name)) + 1;
    int bufLen = length;
    dbkAssert(bufLen >= n);
}

const char* whyStoppedStr(uint32_t mask) {
    static char buf[512];
    static bool checked = false;
    if (!checked) {
        checked = true;
        dbkDebugFlagsCheck(int(sizeof buf), kWhyStopped);
    }
    return dbkDebugFlagsStr(buf, int(sizeof buf), mask, kWhyStopped);
}
