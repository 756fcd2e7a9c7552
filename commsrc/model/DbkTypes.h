// Identifiers and enumerations of the kernel object model. Every enumeration is 32 bits wide:
// the members ending in _FORCE_DWORD_ exist only to keep it so for compilers that size enums
// by their values.
#pragma once

#include <cstdint>

#include "ComPlatform.h"
#include "DbkAssert.h"    // DbkMsgBtn_t
#include "DbkProcAddr.h"  // DbkAddrForm_t, DbkProcAddr_t
#include "DbkRetVal.h"    // DbkErr_t

// Identifiers: numbered by the kernel, unique within their session (processes, threads) or
// process (link units). Host 0 is the local machine.
using DbkProcId_t = uint32_t;
using DbkThreadId_t = uint32_t;
using DbkHostId_t = uint32_t;
using DbkLinkUnitId_t = uint32_t;
using ADDRESS = uint64_t;
using STabIndx = int32_t;
// An evaluator's scope handle: opaque, pointer-sized here and 32 bits on the wire.
using DbkScope = void*;

enum DbkMemAcc_t : uint32_t {
    DbkMemAcc_READ = 0,
    DbkMemAcc_WRITE = 1,
    DbkMemAcc_EXECUTE = 2,
    DbkMemAcc_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkCpuTy_t : uint32_t {
    DbkCpu_UNKNOWN = 0,
    DbkCpu_IA32 = 1,
    DbkCpu_AMD64 = 2,
    DbkCpu_JAVA = 3,
    DbkCpu_WMC = 4,
    DbkCpuTy_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkInstrType_t : uint32_t {
    DbkInstrType_CALL = 1,
    DbkInstrType_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

// ---- processes

enum DbkProcTy_t : uint32_t {
    DbkProcTy_UNKNOWN = 0,
    DbkProcTy_WIN32_NATIVE = 1,
    DbkProcTy_JAVA = 2,
    DbkProcTy_ORB_TRACE = 3,
    DbkProcTy_LINUX = 4,
    DbkProcTy_WIN32_MANAGED = 5,
    DbkProcTy_OSX = 6,
    DbkProcTy_WIN64_NATIVE = 7,
    DbkProcTy_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkPCreate_t : uint32_t {
    DbkPCreate_UNKNOWN = 0,
    DbkPCreate_CREATE = 1,
    DbkPCreate_ATTACH = 2,
    DbkPCreate_SPAWN = 3,
    DbkPCreate_RPCATTACH = 4,
    DbkPCreate_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkDebugAs_t : uint32_t {
    DbkDebugAs_LINUX_NATIVE = 0,
    DbkDebugAs_WIN32_NATIVE = 1,
    DbkDebugAs_WIN32_MANAGED = 2,
    DbkDebugAs_WIN32_HYBRID = 3,
    DbkDebugAs_OSX32_NATIVE = 4,
    DbkDebugAs_WIN64_NATIVE = 5,
    DbkDebugAs_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkPState_t : uint32_t {
    DbkPState_NONE = 0,
    DbkPState_MAPPED = 1,
    DbkPState_TERMINATING = 2,
    DbkPState_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

// ---- threads

enum DbkThreadTy_t : uint32_t {
    DbkThreadTy_NATIVE = 0,
    DbkThreadTy_INTERP = 1,
    DbkThreadTy_ORB = 2,
    DbkThreadTy_WMC = 3,
    DbkThreadTy_LINUX = 4,
    DbkThreadTy_OSX = 5,
    DbkThreadTy_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkTState_t : uint32_t {
    DbkTState_STOPPED = 0,
    DbkTState_RUNNABLE = 1,
    DbkTState_BLOCKED = 2,
    DbkTState_NONE = 3,
    DbkTState_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

// Why a thread stopped: bits that combine.
enum DbkTStop_t : uint32_t {
    DbkTStop_TINIT = 0x1,
    DbkTStop_STEP_DONE = 0x2,
    DbkTStop_AT_BP = 0x4,
    DbkTStop_FAULT = 0x8,
    DbkTStop_NOT_STOPPED = 0x10,
    DbkTStop_RES_FAULT = 0x20,
    DbkTStop_UNKNOWN = 0x40,
    DbkTStop_HL_EVENT = 0x80,
    DbkTStop_1STCHANCE = 0x100,
    DbkTStop_XEV = 0x200,
    DbkTStop_DLL_LOAD = 0x400,
    DbkTStop_DLL_UNLOAD = 0x800,
    DbkTStop_FCALL_RETURN = 0x1000,
    DbkTStop_INTERP_EVENT = 0x2000,
    DbkTStop_THREAD_EXIT = 0x4000,
    DbkTStop_ORB_EVENT = 0x8000,
    DbkTStop_1STFAULT = 0x10000,
    DbkTStop_EVENT_SYMPATHY = 0x20000,
    DbkTStop_1STADDR = 0x40000,
    DbkTStop_SYS_BREAK = 0x80000,
    DbkTStop_MDA_NOTIFY = 0x100000,
    DbkTStop_IDE_FROZEN = 0x200000,
    DbkTStop_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkThreadEv_t : uint32_t {
    DbkThreadEv_CREATE = 0,
    DbkThreadEv_INTERP_INIT = 1,
    DbkThreadEv_STOP = 2,
    DbkThreadEv_RUNNABLE = 3,
    DbkThreadEv_BLOCK = 4,
    DbkThreadEv_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkShouldStop_t : uint32_t {
    DbkShouldStop_RESUME = 0,
    DbkShouldStop_STOP = 1,
    DbkShouldStop_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum JavaThreadState_t : uint32_t {
    JavaTState_RUNNABLE = 0,
    JavaTState_SUSPENDED = 0,
    JavaTState_MONITOR_WAIT = 1,
    JavaTState_CONDVAR_WAIT = 2,
    JavaTState_MONITOR_SUSPENDED = 3,
    JavaThreadState_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum ThreadOsInfoTy_t : uint32_t {
    ThreadOsInfoTy_WIN32 = 0,
    ThreadOsInfoTy_JAVA = 1,
    ThreadOsInfoTy_LINUX = 2,
    ThreadOsInfoTy_WMC = 3,
    ThreadOsInfoTy_OSX = 4,
    ThreadOsInfoTy_WIN64 = 5,
    ThreadOsInfoTy_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

// ---- sessions

// How a started session tells its client that events wait.
enum DbkEventSync_t : uint32_t {
    DbkEventSync_MSGLOOP = 1,
    DbkEventSync_HANDLE = 2,
    DbkEventSync_POLL = 4,
    DbkEventSync_POKE = 8,
    DbkEventSync_force_dword = 0x80000000u,
    DbkEventSync_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

// ---- options

enum DbkOption_t : uint32_t {
    DbkOpt_NONE = 0,
    DbkOpt_MONITOR_SPAWNED_PROCS = 1,
    DbkOpt_JAVA_VM_PARAMS = 2,
    DbkOpt_JAVA_LAUNCHER_PATH = 3,
    DbkProcOpt_STOP_ON_DLL_UNLOAD = 4,
    DbkProcOpt_STOP_ON_DLL_LOAD = 5,
    DbkProcOpt_STOP_ON_1STCHANCE_EXCPT = 6,
    DbkProcOpt_ON_RESUME_SET_HANDLED = 7,
    DbkProcOpt_TRACED_EVENTS_MASK = 8,
    DbkProcOpt_VARIABLE_VIEW_MASK = 9,
    DbkProcOpt_EVALUATOR_OPTION = 10,
    DbkProcOpt_DISASM_HEX_CONST_OPTION = 11,
    DbkOpt_DEFAULT_EVALTYPE = 12,
    DbkProcOpt_OLERPC_ATTACH = 13,
    DbkProcOpt_CORBARPC_ATTACH = 14,
    DbkProcOpt_FORCE_DEFAULTEVAL = 15,
    DbkProcOpt_STOP_ON_THREAD_EXIT = 16,
    DbkOpt_JAVA_VM_IGNOREDPACKAGES = 17,
    DbkOpt_DEBUG_PRIVILEGE = 18,
    DbkProcOpt_UNGRAB_ON_STOP = 19,
    DbkOpt_CAN_DETACH = 20,
    DbkProcOpt_QUALIFY_METHODS = 21,
    DbkOption_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum EvaluatorOptionKind_t : uint32_t {
    EOK_SEARCH_PATH = 0,
    EOK_SRC_PATH = 1,
    EvaluatorOptionKind_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

// ---- event log: one bit per kind, so that a mask selects kinds

enum DbkEvTy_t : uint32_t {
    DbkEv_ODS = 0x1,
    DbkEv_BKPT = 0x2,
    DbkEv_PROC_START = 0x4,
    DbkEv_PROC_EXIT = 0x8,
    DbkEv_THREAD_START = 0x10,
    DbkEv_THREAD_EXIT = 0x20,
    DbkEv_MOD_LOAD = 0x40,
    DbkEv_MOD_UNLOAD = 0x80,
    DbkEv_EXCEPT_FIRST_TRY = 0x100,
    DbkEv_EXCEPT_UNHANDLED = 0x200,
    DbkEv_WM_SENT = 0x400,
    DbkEv_WM_POSTED = 0x800,
    DbkEv_LANG_EXCEPT_THROWN = 0x1000,
    DbkEv_LANG_EXCEPT_CAUGHT = 0x2000,
    DbkEv_LANG_EXCEPT_DTOR_EXEC = 0x4000,
    DbkEv_SYSTEM_OUTPUT = 0x8000,
    DbkEv_SYSTEM_ERROR = 0x10000,
    DbkEv_OLE_CROSSPROC_CLIENT_START = 0x20000,
    DbkEv_OLE_CROSSPROC_SERVER_START = 0x40000,
    DbkEv_OLE_CROSSPROC_CLIENT_END = 0x80000,
    DbkEv_ORB = 0x100000,
    DbkEv_APP_DOMAIN_CREATE = 0x200000,
    DbkEv_APP_DOMAIN_DELETE = 0x400000,
    DbkEv_MDA_NOTIFY = 0x800000,
    DbkEvTy_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkOrbEvTy_t : uint32_t {
    DbkOrbEvTy_ClientPrepareRequest = 0,
    DbkOrbEvTy_ClientSendRequest = 1,
    DbkOrbEvTy_ClientSendRequestFailed = 2,
    DbkOrbEvTy_ClientSendRequestSucceeded = 3,
    DbkOrbEvTy_ClientReceiveReply = 4,
    DbkOrbEvTy_ClientReceiveReplyFailed = 5,
    DbkOrbEvTy_ClientExceptionOccurred = 6,
    DbkOrbEvTy_ServerLocate = 7,
    DbkOrbEvTy_ServerLocateSucceeded = 8,
    DbkOrbEvTy_ServerLocateForwarded = 9,
    DbkOrbEvTy_ServerLocateFailed = 10,
    DbkOrbEvTy_ServerReceiveRequest = 11,
    DbkOrbEvTy_ServerPrepareReply = 12,
    DbkOrbEvTy_ServerSendReply = 13,
    DbkOrbEvTy_ServerSendReplyFailed = 14,
    DbkOrbEvTy_ServerRequestCompleted = 15,
    DbkOrbEvTy_ServerExceptionOccurred = 16,
    DbkOrbEvTy_ServerShutdown = 17,
    DbkOrbEvTy_Bind = 18,
    DbkOrbEvTy_BindFailed = 19,
    DbkOrbEvTy_BindSucceeded = 20,
    DbkOrbEvTy_Rebind = 21,
    DbkOrbEvTy_RebindFailed = 22,
    DbkOrbEvTy_RebindSucceeded = 23,
    DbkOrbEvTy_BindExceptionOccurred = 24,
    DbkOrbEvTy_INVALID = 25,
    DbkOrbEvTy_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

// ---- breakpoints

enum DbkBkPtState_t : uint32_t {
    DbkBkPtState_VERIFIED = 0,
    DbkBkPtState_UNVERIFIED = 1,
    DbkBkPtState_INVALID = 2,
    DbkBkPtState_DISABLED = 3,
    DbkBkPtState_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkBkPtOpts_t : uint32_t {
    DbkBkPtOpt_HARDSTOP = 1,
    DbkBkPtOpt_UNHANDLED_EXCEPTION_ONLY = 2,
    DbkBkPtOpt_ALL_EXCEPTIONS = 4,
    DbkBkPtOpts_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkXEvBkPtTy_t : uint32_t {
    DbkXEvBkPt_NONE = 0,
    DbkXEvBkPt_FINALLY = 1,
    DbkXEvBkPt_EXCEPT = 2,
    DbkXEvBkPt_THROW = 3,
    DbkXEvBkPt_FILTER = 4,
    DbkXEvBkPt_CATCH = 5,
    DbkXEvBkPt_DTOR = 6,
    DbkXEvBkPt_UNHANDLED = 7,
    DbkXEvBkPt_UNEXPECTED = 8,
    DbkXEvBkPt_HANDLER = 9,
    DbkXEvBkPtTy_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum DbkXEvLang_t : uint32_t {
    DbkXEvLang_UNKNOWN = 0,
    DbkXEvLang_OSTREL = 1,
    DbkXEvLang_KVC = 2,
    DbkXEvLang_SEH = 3,
    DbkXEvLang_JAVA = 4,
    DbkXEvLang_WMC = 5,
    DbkXEvLang_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

// ---- evaluators and inspectors

enum DbkEvalTy_t : uint32_t {
    DbkEval_OSTREL = 0,
    DbkEval_KVC = 1,
    DbkEval_MS_C = 2,
    DbkEval_ASM = 3,
    DbkEval_CONSTANT = 4,
    DbkEval_JAVA_JVMDI = 5,
    DbkEval_MSIL = 6,
    DbkEval_CSHARP_MSIL = 7,
    DbkEval_OSTREL_MSIL = 8,
    DbkEvalTy_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

enum IsClassDerivedResult_t : uint32_t {
    ICDR_NOT_SUPPORTED = 0,
    ICDR_NOT_DERIVED = 1,
    ICDR_DERIVED = 2,
    ICDR_PARENT_UNKNOWN = 4,
    ICDR_CHILD_UNKNOWN = 8,
    ICDR_FORCE_DWORD = 0x80000000u,
};

enum InspectKind_t : uint32_t {
    IK_OBJECT = 0,
    IK_SCALAR = 1,
    IK_FUNC = 2,
    IK_ERROR = 3,
    inspectorKinds = 4,
    IK_BOGUS = 5,
    IK_FORCE_TO_4_BYTES = 0x80000000u,
};

using InspectFlags_t = uint32_t;
enum InspectFlagsBits_t : uint32_t {
    IF_NONE = 0,
    IF_TYPE = 1,
    IF_RANGEABLE = 2,
    IF_BLANK = 4,
    IF_MODIFIABLE = 8,
    IF_RANGED = 0x10,
    IF_BADINSP = 0x20,
    IF_TERMINATED = 0x40,
    IF_FIXED = 0x80,
    IF_LOCALVARS = 0x400,
    IF_NAMESPACE = 0x10000,
    IF_OVERLOADED = 0x20000,
    IF_BOUND = 0x20000,
    IF_NOMEMINSP = 0x80000,
    IF_UNIT = 0x80000,
    IF_TEMPORARY = 0x100000,
    // The top four bits hold the language.
    IF_LANG_MASK = 0xF0000000u,
    IF_LANG_NONE = 0,
    IF_LANG_CPP = 0x20000000u,
    IF_LANG_PASCAL = 0x30000000u,
    IF_LANG_JAVA = 0x40000000u,
    IF_LANG_CSHARP = 0x80000000u,
};

// InspectItemFlags_t (a uint32_t) comes with the error record.
enum InspectItemFlagsBits_t : uint32_t {
    IIF_NONE = 0,
    IIF_CAN_MODIFY = 1,
    IIF_CAN_INSPECT = 2,
    IIF_INHERITED = 4,
    IIF_CONSTRUCTOR = 8,
    IIF_DESTRUCTOR = 0x10,
    IIF_PRIVATE = 0x20,
    IIF_PROTECTED = 0x40,
    IIF_PUBLIC = 0x80,
    IIF_VIRTUAL = 0x100,
    IIF_OVERLOAD = 0x200,
    IIF_STATIC_METHOD = 0x400,
    IIF_CLASS_METHOD = 0x400,
    IIF_PROP_DEFER = 0x800,
    IIF_ERROR = 0x80000000u,
};

using InspectDisplayFlags_t = uint32_t;
enum InspectDisplayFlagsBits_t : uint32_t {
    IDF_NONE = 0,
    IDF_INHERITED = 1,
    IDF_METHODS = 2,
    IDF_INT_DECIMAL = 4,
    IDF_INT_HEX = 8,
    IDF_INT_BOTH = 10,  // decimal and hex: 0xA, not the mask
    IDF_RADIX_MASK = 12,
    IDF_USEGETTERS = 0x10,
    IDF_CALL = 0x10,
    IDF_AUTODEREF = 0x20,
    IDF_SORT_ALPHA = 0x40,
    IDF_QUAL_NAMES = 0x80,
    IDF_AS_CHAR = 0x100,
    IDF_CURRFLAGS = 0x80000000u,
};

enum DbkVarTy_t : uint32_t {
    DbkVarTy_RESET = 0,
    DbkVarTy_PUBLIC = 1,
    DbkVarTy_PRIVATE = 2,
    DbkVarTy_PROTECTED = 4,
    DbkVarTy_STATIC = 8,
    DbkVarTy_FINAL = 0x10,
    DbkVarTy_SYNCHRONIZED = 0x20,
    DbkVarTy_THREADSAFE = 0x40,
    DbkVarTy_TRANSIENT = 0x80,
    DbkVarTy_VM_MASK = 0xFF,
    DbkVarTy_OBJECT = 0x100,
    DbkVarTy_DUPNAME = 0x200,
    DbkVarTy_LOCAL = 0x400,
    DbkVarTy_DUPNAME1 = 0x800,
    DbkVarTy_DBK = 0x8000000,
    DbkVarTy_t_FORCE_DWORD_ = 0xFFFFFFFFu,
};

static_assert(sizeof(DbkProcTy_t) == 4 && sizeof(DbkEventSync_t) == 4 && sizeof(DbkTStop_t) == 4);
