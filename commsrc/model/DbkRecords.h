// Records the kernel interfaces pass. Those without pointers travel unchanged as raw bytes in
// the remote kernel protocol, so their layout is fixed; records with pointers are laid out
// naturally, which makes them differ between 32- and 64-bit builds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DbkErrInfo.h"
#include "DbkTypes.h"

// A source position.
struct CodePos {
    uint32_t file_index;  // index of the source file in its module's file list
    uint32_t line_no;
    uint32_t symtab_no;  // the symbol table (module) the file belongs to
};
static_assert(sizeof(CodePos) == 12);

// A 16-bit character of an environment block: the system's wide character on Windows.
#ifdef _WIN32
using DbkEnvChar = wchar_t;
#else
using DbkEnvChar = char16_t;
#endif
static_assert(sizeof(DbkEnvChar) == 2);

// The environment handed to createProcess: nVars strings "name=value", each ended by a 0
// character, the list ended by one more 0 character.
struct DbkEnvBlock {
    int32_t nVars;
    DbkEnvChar* varVec;
};

// One OS process of a host; the path belongs to the iterator that handed it out.
struct DbkOsProcInfo {
    LPCSTR exePath;
    uint32_t osPid;
    DbkProcTy_t procTy;
};

// ---- options

struct DbkExcptRange_t {
    uint32_t lowVal;
    uint32_t highVal;
};

struct EvaluatorOption {
    EvaluatorOptionKind_t kind;
    union {
        LPSTR searchPath;
        LPSTR srcPath;
    };
};

struct DbkOnOffOption {
    BOOL onOff;
};
// A text setting: getOpt fills the caller's buffer params of paramSize bytes; setOpt reads params.
struct DbkStringOption {
    int32_t paramSize;
    LPSTR params;
};

union DbkOptionSetting {
    DbkOnOffOption monitorSpawnedProcs;
    DbkStringOption jvmParams;
    DbkStringOption jvmLauncherPath;
    DbkOnOffOption stopOnDllUnload;
    DbkOnOffOption stopOnDllLoad;
    struct {
        int32_t nRangesSet;
        int32_t nRanges;
        DbkExcptRange_t* ranges;  // exception codes to stop on
    } stopOn1stChanceExcpt;
    DbkOnOffOption onResumeSetHandled;
    struct {
        uint32_t evMask;  // DbkEvTy_t bits: the events the process logs
    } tracedEvents;
    struct {
        uint32_t dataMask;
    } dataView;
    EvaluatorOption evaluatorOpt;
    struct {
        LPSTR formatSpecifier;  // how the disassembler writes hexadecimal constants
    } disasmHexConstOption_t;
    struct {
        DbkEvalTy_t evalTy;
    } defaultEval;
    DbkOnOffOption oleRPCAttach;
    DbkOnOffOption corbaRPCAttach;
    DbkOnOffOption forceDefaultEval;
    DbkOnOffOption stopOnThreadExit;
    struct {
        int32_t packagesSize;
        LPSTR packages;
    } jvmIgnoredPackages;
    DbkOnOffOption debugPrivilege;
    DbkOnOffOption unGrabOnStop;
    DbkOnOffOption canDetach;
    DbkOnOffOption qualifyMethods;
};

// An option of a session or a process. The kernels refuse a record whose size field is not
// the size of the record.
struct DbkOption {
    int32_t dbkOptionStructSize;
    DbkOption_t optionCode;
    DbkOptionSetting optionSetting;
};

// ---- event log

using DbkHWND = void*;

struct ProcStart_t {
    char exePath[1024];
    int32_t primaryThreadId;
};
struct ProcExit_t {
    char exePath[1024];
    int32_t primaryThreadId;
};
struct ModLoad_t {
    char modName[1024];
    int32_t hasDbgInfo;
    DbkProcAddr_t baseAddress;
};
struct ModUnload_t {
    char modName[1024];
};
struct OdsEv_t {
    char odsStr[1024];
};
struct SysOutput_t {
    char sysOut[1024];
};
struct SysError_t {
    char sysErr[1024];
};
struct WmEv_t {
    BOOL isSent;
    DbkHWND hWnd;
    int32_t msgNum;
    uintptr_t wParam;
    intptr_t lParam;
};
struct OleRpcEv_t {
    GUID iid;
    uint32_t methodNo;
    int32_t hResult;
};
struct MDAEv_t {
    char mdaName[1024];
    char mdaDescr[1024];
};

// Request-broker events: one record per kind, all strings kernel-owned.
struct DbkOrbEvClientRequest_t {  // ClientPrepareRequest, ClientSendRequest, ...Succeeded
    LPCSTR ifName;
    LPCSTR objName;
    LPCSTR opName;
    int32_t reqId;
};
struct DbkOrbEvClientSendRequestFailed_t {
    LPCSTR ifName;
    LPCSTR objName;
    LPCSTR opName;
    int32_t reqId;
    LPCSTR excptName;
};
struct DbkOrbEvClientReceiveReply_t {
    LPCSTR ifName;
    LPCSTR objName;
    int32_t reqId;
    int32_t replyStatus;
    LPCSTR excptName;
};
struct DbkOrbEvClientReceiveReplyFailed_t {
    LPCSTR ifName;
    LPCSTR objName;
    int32_t reqId;
    LPCSTR excptName;
};
struct DbkOrbEvClientExceptionOccurred_t {
    LPCSTR ifName;
    LPCSTR objName;
    int32_t reqId;
};
struct DbkOrbEvServerLocate_t {  // ServerLocate, ...Succeeded, ...Failed
    int32_t reqId;
};
struct DbkOrbEvServerLocateForwarded_t {
    int32_t reqId;
    LPCSTR iorTypeId;
};
struct DbkOrbEvServerRequest_t {  // ServerReceiveRequest, ServerRequestCompleted
    LPCSTR ifName;
    LPCSTR objName;
    int32_t reqId;
    LPCSTR opName;
};
struct DbkOrbEvServerPrepareReply_t {
    LPCSTR ifName;
    LPCSTR objName;
    int32_t reqId;
    LPCSTR opName;
    int32_t replyStatus;
};
struct DbkOrbEvServerSendReply_t {
    LPCSTR ifName;
    LPCSTR objName;
    int32_t reqId;
    int32_t replyStatus;
    LPCSTR opName;
};
struct DbkOrbEvServerSendReplyFailed_t {
    LPCSTR ifName;
    LPCSTR objName;
    int32_t reqId;
    int32_t replyStatus;
    LPCSTR opName;
    LPCSTR excptName;
};
struct DbkOrbEvServerExceptionOccurred_t {
    int32_t reqId;
    LPCSTR opName;
};
struct DbkOrbEvServerShutdown_t {
    int32_t shutdownReason;
};
struct DbkOrbEvBind_t {  // Bind, BindFailed, BindSucceeded, Rebind, ..., BindExceptionOccurred
    LPCSTR ifName;
    LPCSTR objName;
    LPCSTR iorTypeId;
};

struct DbkOrbEvInfo {
    DbkOrbEvTy_t evType;
    int32_t evPid;
    int32_t evTid;
    LPCSTR evMachine;
    union {
        DbkOrbEvClientRequest_t clientPrepareRequest;
        DbkOrbEvClientRequest_t clientSendRequest;
        DbkOrbEvClientSendRequestFailed_t clientSendRequestFailed;
        DbkOrbEvClientRequest_t clientSendRequestSucceeded;
        DbkOrbEvClientReceiveReply_t clientReceiveReply;
        DbkOrbEvClientReceiveReplyFailed_t clientReceiveReplyFailed;
        DbkOrbEvClientExceptionOccurred_t clientExceptionOccurred;
        DbkOrbEvServerLocate_t serverLocate;
        DbkOrbEvServerLocate_t serverLocateSucceeded;
        DbkOrbEvServerLocateForwarded_t serverLocateForwarded;
        DbkOrbEvServerLocate_t serverLocateFailed;
        DbkOrbEvServerRequest_t serverReceiveRequest;
        DbkOrbEvServerPrepareReply_t serverPrepareReply;
        DbkOrbEvServerSendReply_t serverSendReply;
        DbkOrbEvServerSendReplyFailed_t serverSendReplyFailed;
        DbkOrbEvServerRequest_t serverRequestCompleted;
        DbkOrbEvServerExceptionOccurred_t serverExceptionOccurred;
        DbkOrbEvServerShutdown_t serverShutdown;
        DbkOrbEvBind_t bind;
        DbkOrbEvBind_t bindFailed;
        DbkOrbEvBind_t bindSucceeded;
        DbkOrbEvBind_t rebind;
        DbkOrbEvBind_t rebindFailed;
        DbkOrbEvBind_t rebindSucceeded;
        DbkOrbEvBind_t bindExceptionOccurred;
    } data;
};

// One record of a process's event log.
struct DbkLogEvent {
    int32_t structSize;  // 2064
    DbkEvTy_t evTy;
    uint32_t evNum;     // running number of the event
    DbkThreadId_t tId;  // the thread it happened on
    union {
        ProcStart_t procStart;
        ProcExit_t procExit;
        ModLoad_t modLoad;
        ModUnload_t modUnload;
        OdsEv_t odsEv;
        SysOutput_t sysOutput;
        SysError_t sysError;
        WmEv_t wmEv;
        OleRpcEv_t oleRpcEv;
        DbkOrbEvInfo orbEvInfo;
        MDAEv_t mdaEv;
        uint8_t raw[2048];
    } data;
};
constexpr int32_t DBK_LOG_EVENT_SIZE = 2064;
static_assert(sizeof(DbkLogEvent) == DBK_LOG_EVENT_SIZE);
static_assert(offsetof(DbkLogEvent, data) == 16);
static_assert(offsetof(ModLoad_t, hasDbgInfo) == 1024 && offsetof(ModLoad_t, baseAddress) == 1028);
static_assert(offsetof(ProcStart_t, primaryThreadId) == 1024);
static_assert(sizeof(OleRpcEv_t) == 24);

// ---- thread OS information

// A Win32 debuggee's exception record as the debugging API reports it, with the first-chance flag.
struct DbkExceptionRecord32 {
    uint32_t ExceptionCode;
    uint32_t ExceptionFlags;
    uint32_t ExceptionRecord;  // the nested record's address in the debuggee
    uint32_t ExceptionAddress;
    uint32_t NumberParameters;
    uint32_t ExceptionInformation[15];
};
struct DbkExceptDebugInfo32 {
    DbkExceptionRecord32 ExceptionRecord;
    uint32_t dwFirstChance;
};
static_assert(sizeof(DbkExceptDebugInfo32) == 84);

struct DbkThreadOsInfoWin32 {
    void* threadHandle;
    DbkExceptDebugInfo32* threadExceptInfo;  // the exception of the stop
    uint32_t threadInfoBase;                 // the thread information block's address
    BOOL waitChainInfoAvail;
    BOOL cycleDetected;
    BOOL isBlocked;
    LPSTR blockedStr;  // what the thread waits for
};

struct DbkThreadOsInfoWin64 {
    uint64_t threadHandle;
    uint64_t stackStart;
    uint64_t stackEnd;
    uint32_t exceptionCode;
    DbkProcAddr_t exceptionAddress;
    uint32_t numberParameters;
    uint64_t exceptionInformation[15];
};

struct DbkThreadOsInfoJava {
    LPSTR threadName;
    LPSTR threadGroupName;
    JavaThreadState_t threadState;
};

struct DbkThreadOsInfo {
    ThreadOsInfoTy_t threadTy;
    uint32_t threadId;  // the OS thread id
    union {
        DbkThreadOsInfoWin32 win32;
        DbkThreadOsInfoWin64 win64;
        DbkThreadOsInfoJava java;
    } os;
};
static_assert(offsetof(DbkThreadOsInfoWin64, exceptionCode) == 24);
static_assert(offsetof(DbkThreadOsInfoWin64, exceptionAddress) == 28);
static_assert(offsetof(DbkThreadOsInfoWin64, numberParameters) == 44);
static_assert(offsetof(DbkThreadOsInfoWin64, exceptionInformation) == 48);
static_assert(sizeof(DbkThreadOsInfoWin64) == 168);
static_assert(offsetof(DbkThreadOsInfo, os) == 8);

// ---- evaluator scopes and iterator records

// One item of an evaluator scope; the strings belong to the iterator.
struct DbkScopeItemInfo {
    uint32_t itemNum;
    uint32_t itemType;
    LPSTR name;
    LPSTR value;
    LPSTR typeName;
    DbkProcAddr_t addr;  // DAF_WMCIL form for the managed evaluator
    DbkScope scope;      // pointer-sized in a kernel; a 32-bit id on the wire
    uint32_t token;      // metadata token
};

// A call site on a thread's stack: seven words laid out by the kernel that hands it out.
struct DbkCallSite {
    uint32_t words[7];
};
static_assert(sizeof(DbkCallSite) == 28);

struct DbkFuncEntry {
    LPCSTR name;
    DbkProcAddr_t addr;  // entry address
    uint32_t size;       // code size in bytes
    uint32_t flags;
};

// A compilation unit and the range of its source files in the link unit's file list.
struct DbkCompUnit {
    LPCSTR compUnitName;
    int32_t compUnitIndex;
    int32_t indexOfFirstSourceFile;
    int32_t indexOfLastSourceFile;
};

// An entry of a compilation unit: a name and three words no kernel of ours produces.
struct DbkCompUnitEntry {
    LPCSTR name;
    uint32_t words[3];
};

// ---- breakpoint occurrences

struct DbkXEvInfo_t {
    DbkXEvBkPtTy_t evType;
    DbkXEvLang_t evLang;
    DbkProcAddr_t evAddr;    // the exception event's address
    DbkProcAddr_t evObject;  // the exception object's address
    LPCSTR evTypeName;       // belongs to the breakpoint object
};

// A run-time checker event: six words defined by the kernel that fills it, carried unchanged.
struct DbkHLEvInfo_t {
    uint32_t words[6];
};
static_assert(sizeof(DbkHLEvInfo_t) == 24);

#if UINTPTR_MAX == 0xFFFFFFFFu
// 32-bit kernels: the sizes the other ends of the protocol and the clients count on.
static_assert(sizeof(DbkOption) == 20);
static_assert(offsetof(DbkOption, optionSetting) == 8);
static_assert(sizeof(DbkOsProcInfo) == 12);
static_assert(sizeof(DbkEnvBlock) == 8);
static_assert(sizeof(DbkThreadOsInfo) == 176);
static_assert(sizeof(DbkScopeItemInfo) == 44);
static_assert(offsetof(DbkScopeItemInfo, addr) == 20);
static_assert(offsetof(DbkScopeItemInfo, scope) == 36);
static_assert(offsetof(DbkScopeItemInfo, token) == 40);
static_assert(sizeof(DbkXEvInfo_t) == 44);
static_assert(sizeof(DbkFuncEntry) == 28);
static_assert(sizeof(DbkCompUnit) == 16);
static_assert(sizeof(DbkCompUnitEntry) == 16);
static_assert(sizeof(WmEv_t) == 20);
#else
// 64-bit kernels: pointer fields take 8 bytes and are aligned to them.
static_assert(sizeof(DbkOption) == 24);
static_assert(offsetof(DbkOption, optionSetting) == 8);
static_assert(sizeof(DbkOsProcInfo) == 16);
static_assert(sizeof(DbkThreadOsInfo) == 176);
#endif
