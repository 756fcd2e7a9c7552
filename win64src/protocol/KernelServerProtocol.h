// The records, codes and constants that pass between the Win64 kernel and its debug server over
// the three pipes; one header for both sides, every size and offset checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN64
#include <windows.h>
#endif

namespace w64 {

// Both ends live in one address space, so a record may carry addresses; the field is always eight
// bytes so that the layout does not depend on the bitness of the code that compiles this header.
template <class T>
struct RecordPtr {
    uint64_t bits;

    T* get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(bits)); }
    void set(T* p) { bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }
};

#ifdef _WIN64
using W64Context = CONTEXT;
using W64DebugEvent = DEBUG_EVENT;
#else
// Builds that are not Win64 see the same bytes without the system's types.
struct alignas(16) W64Context {
    uint8_t bytes[1232];
};
struct alignas(8) W64DebugEvent {
    uint32_t dwDebugEventCode;
    uint32_t dwProcessId;
    uint32_t dwThreadId;
    uint32_t padding;
    uint8_t u[160];
};
#endif
static_assert(sizeof(W64Context) == 1232 && alignof(W64Context) == 16);
static_assert(sizeof(W64DebugEvent) == 176);

using DbkProcId_t = uint32_t;

// The function that writes one finished trace line; the server adopts the kernel's.
using SrvTraceWriter = void (*)(const char* line);

// Window message posted to the kernel's synchronisation window after each event record.
constexpr uint32_t kOSEventMessage = 1828;
// The one byte the server writes to the reply pipe once its sentinel is ready.
constexpr char kServerReadyByte = '1';
// The named auto-reset event the kernel sets for each command; %d is the host process id.
constexpr const char* kCmdStartEventFormat = "DbkCmdStartEvent-%d";
// Context flags of event records and register reads: control, integer and floating point.
constexpr uint32_t kEventContextFlags = 0x0010000B;
// Context flags of debug-register reads and writes.
constexpr uint32_t kDebugRegContextFlags = 0x00100010;

// Continue statuses of the Windows debugging interface as the protocol carries them.
constexpr int32_t kDispContinue = 0x00010002;
constexpr int32_t kDispExceptionHandled = 0x00010001;
constexpr int32_t kDispNotHandled = static_cast<int32_t>(0x80010001u);
constexpr int32_t kDispUnset = -1;

struct EvSrvArgs {
    RecordPtr<void> writer;  // SrvTraceWriter
    RecordPtr<void> dbkSyncHWnd;
    RecordPtr<void> cmdCompleteEvent;
    int32_t cmdFD;
    int32_t cmdResultFD;
    int32_t eventFD;
    uint8_t padding[4];
};

enum PCntrlCmdTy_t : uint32_t {
    PCntrlCmd_NONE = 0,
    PCntrlCmd_THREAD_SET_CONT_PARM = 1,
    PCntrlCmd_START_PROC = 2,
    PCntrlCmd_KILL_PROC = 3,
    PCntrlCmd_GET_REGS = 4,
    PCntrlCmd_GET_MEM = 5,
    PCntrlCmd_SET_MEM = 6,
    PCntrlCmd_ATTACH = 7,
    PCntrlCmd_DESTRUCT = 8,
    PCntrlCmd_SET_PROC_EVENT_STATE = 9,
    PCntrlCmd_GET_FP_REGS = 10,
    PCntrlCmd_SET_FP_REGS = 11,
    PCntrlCmd_GET_DBG_REGS = 12,
    PCntrlCmd_SET_DBG_REGS = 13,
    PCntrlCmd_CHECK_DR6 = 14,
    PCntrlCmd_EXEC_SYSCALL = 15,
    PCntrlCmd_STOP_PROC = 16,
    PCntrlCmd_SET_STRACE = 17,
    PCntrlCmd_SET_READY_FOR_EVENT = 18,
    PCntrlCmd_SET_IGNORED_SIGS = 19,
    PCntrlCmd_GET_XMM_REGS = 20,
    PCntrlCmd_SET_XMM_REGS = 21,
    PCntrlCmd_LIST_OS_PROCS = 22,
    PCntrlCmd_LIST_OS_THREADS = 23,
    PCntrlCmd_STEP_ONE_THREAD = 24,
};
constexpr uint32_t kPCntrlCmdCount = 25;

enum OSContType : uint32_t {
    OSCont_CONT = 0,
    OSCont_SINGLE_STEP = 1,
    OSCont_KILL = 2,
};

enum ProcEventState : uint32_t {
    ProcEvent_ONE_TID = 0,
    ProcEvent_ANY = 1,
    ProcEvent_NONE = 2,
};

enum W64ThreadTy : uint32_t {
    W64ThreadTy_WIN64 = 0,
};

enum StraceFlags : uint32_t {
    Strace_NONE = 0,
    Strace_CLONE = 1,
    Strace_SIGNAL = 2,
    Strace_RMEM = 4,
    Strace_WMEM = 16,
    Strace_ALL = 0xFFFFFFFFu,
    Strace_DEFAULT = 0,
};

struct CmdThreadSetContParm {
    uint32_t contVal;  // OSContType
    int32_t xxDisp;
    int64_t osTid;
    int32_t isReporting;
    W64Context regs;
    bool haveRegs;
};

struct CmdStartProc {
    RecordPtr<char> path;
    RecordPtr<char*> argv;
    RecordPtr<char*> env;
    RecordPtr<char> cwd;
    RecordPtr<char> launcher;
    uint32_t dbkProcId;
    int32_t rc;
};

struct CmdKillProc {
    uint32_t dbkProcId;
    bool success;
    bool enqueueStatus;
    bool doDetach;
};

struct CmdGetRegs {
    int64_t pid;  // the OS thread id
    W64Context regs;
    bool success;
};

struct CmdGetMem {
    int64_t pid;
    RecordPtr<uint8_t> buf;
    int32_t count;
    uint64_t addr;
    int32_t nMoved;
};
using CmdSetMem = CmdGetMem;

struct CmdAttach {
    bool isAttach;
    int32_t osPid;
    uint32_t dbkProcId;
    uint32_t threadTy;
    bool success;
};

struct CmdDestruct {
    bool success;
};

struct CmdSetProcessEventState {
    uint32_t eventState;  // ProcEventState
    uint32_t dbkProcId;
    int32_t waitForTid;
};

struct CmdGetFPURegs {
    int64_t pid;
    uint8_t regs;
    bool success;
};
using CmdSetFPURegs = CmdGetFPURegs;

struct CmdGetDbgRegs {
    int32_t osTid;
    uint64_t regs[8];  // Dr0-Dr3, two unused slots, Dr6, Dr7
    bool success;
};
using CmdSetDbgRegs = CmdGetDbgRegs;

struct CmdCheckDR6 {
    bool ok;
    bool success;
};

struct CmdStopProc {
    uint32_t dbkProcId;
    bool success;
};

struct CmdSetStrace {
    int32_t osTid;
    uint32_t dbkProcId;
    uint32_t flags;  // StraceFlags
};

struct CmdSetReadyForEvent {
    bool readyForEvent;
};

struct CmdSetIgnoredSigs {
    uint32_t dbkProcId;
    uint32_t sigs;
};

struct CmdGetXmmRegs {
    int64_t pid;
    uint32_t regs[32];
    bool success;
};
using CmdSetXmmRegs = CmdGetXmmRegs;

struct CmdListOSProcs {
    RecordPtr<char> buf;
    int32_t procCount;
};

struct CmdListOSThreads {
    int64_t dbkProcId;
    int32_t osPid;
    RecordPtr<int32_t> buf;
    int32_t threadCount;
};

struct CmdStepOneThread {
    int64_t dbkProcId;
    int32_t osTid;
};

union PCU {
    CmdThreadSetContParm cmdThreadSetContParm;
    CmdStartProc cmdStartProc;
    CmdKillProc cmdKillProc;
    CmdGetRegs cmdGetRegs;
    CmdGetMem cmdGetMem;
    CmdSetMem cmdSetMem;
    CmdAttach cmdAttach;
    CmdDestruct cmdDestruct;
    CmdSetProcessEventState cmdSetProcessEventState;
    CmdGetFPURegs cmdGetFPURegs;
    CmdSetFPURegs cmdSetFPURegs;
    CmdGetDbgRegs cmdGetDbgRegs;
    CmdSetDbgRegs cmdSetDbgRegs;
    CmdCheckDR6 cmdCheckDR6;
    CmdStopProc cmdStopProc;
    CmdSetStrace cmdSetStrace;
    CmdSetReadyForEvent cmdSetReadyForEvent;
    CmdSetIgnoredSigs cmdSetIgnoredSigs;
    CmdGetXmmRegs cmdGetXmmRegs;
    CmdSetXmmRegs cmdSetXmmRegs;
    CmdListOSProcs cmdListOSProcs;
    CmdListOSThreads cmdListOSThreads;
    CmdStepOneThread cmdStepOneThread;
    uint8_t raw[1280];
};

struct PCntrlCmd {
    uint32_t cmdCount;
    int32_t auxBufSz;
    uint32_t cmdOp;  // PCntrlCmdTy_t
    uint8_t padding[4];
    PCU u;
    RecordPtr<uint8_t> auxBuf;
    uint8_t padding2[8];
};

struct OSEventData {
    uint32_t dbkProcId;
    uint8_t padding[4];
    W64DebugEvent dbgEv;
    int32_t haveRegs;
    uint8_t padding2[4];
    W64Context regs;
};

// Sizes and offsets are the wire format: the kernel and the server must agree byte for byte.
static_assert(sizeof(EvSrvArgs) == 40);
static_assert(offsetof(EvSrvArgs, dbkSyncHWnd) == 8 && offsetof(EvSrvArgs, cmdCompleteEvent) == 16);
static_assert(offsetof(EvSrvArgs, cmdFD) == 24 && offsetof(EvSrvArgs, cmdResultFD) == 28 &&
              offsetof(EvSrvArgs, eventFD) == 32);

static_assert(sizeof(PCntrlCmd) == 1312);
static_assert(offsetof(PCntrlCmd, auxBufSz) == 4 && offsetof(PCntrlCmd, cmdOp) == 8);
static_assert(offsetof(PCntrlCmd, u) == 16 && sizeof(PCU) == 1280);
static_assert(offsetof(PCntrlCmd, auxBuf) == 1296);

static_assert(sizeof(CmdThreadSetContParm) == 1280);
static_assert(offsetof(CmdThreadSetContParm, xxDisp) == 4 && offsetof(CmdThreadSetContParm, osTid) == 8);
static_assert(offsetof(CmdThreadSetContParm, isReporting) == 16 && offsetof(CmdThreadSetContParm, regs) == 32);
static_assert(offsetof(CmdThreadSetContParm, haveRegs) == 1264);

static_assert(sizeof(CmdStartProc) == 48);
static_assert(offsetof(CmdStartProc, argv) == 8 && offsetof(CmdStartProc, env) == 16);
static_assert(offsetof(CmdStartProc, cwd) == 24 && offsetof(CmdStartProc, launcher) == 32);
static_assert(offsetof(CmdStartProc, dbkProcId) == 40 && offsetof(CmdStartProc, rc) == 44);

static_assert(sizeof(CmdKillProc) == 8);
static_assert(offsetof(CmdKillProc, success) == 4 && offsetof(CmdKillProc, enqueueStatus) == 5);
static_assert(offsetof(CmdKillProc, doDetach) == 6);

static_assert(sizeof(CmdGetRegs) == 1264);
static_assert(offsetof(CmdGetRegs, regs) == 16 && offsetof(CmdGetRegs, success) == 1248);

static_assert(sizeof(CmdGetMem) == 40);
static_assert(offsetof(CmdGetMem, buf) == 8 && offsetof(CmdGetMem, count) == 16);
static_assert(offsetof(CmdGetMem, addr) == 24 && offsetof(CmdGetMem, nMoved) == 32);

static_assert(sizeof(CmdAttach) == 20);
static_assert(offsetof(CmdAttach, osPid) == 4 && offsetof(CmdAttach, dbkProcId) == 8);
static_assert(offsetof(CmdAttach, threadTy) == 12 && offsetof(CmdAttach, success) == 16);

static_assert(sizeof(CmdDestruct) == 1);

static_assert(sizeof(CmdSetProcessEventState) == 12);
static_assert(offsetof(CmdSetProcessEventState, dbkProcId) == 4);
static_assert(offsetof(CmdSetProcessEventState, waitForTid) == 8);

static_assert(sizeof(CmdGetFPURegs) == 16);
static_assert(offsetof(CmdGetFPURegs, regs) == 8 && offsetof(CmdGetFPURegs, success) == 9);

static_assert(sizeof(CmdGetDbgRegs) == 80);
static_assert(offsetof(CmdGetDbgRegs, regs) == 8 && offsetof(CmdGetDbgRegs, success) == 72);

static_assert(sizeof(CmdCheckDR6) == 2 && offsetof(CmdCheckDR6, success) == 1);

static_assert(sizeof(CmdStopProc) == 8 && offsetof(CmdStopProc, success) == 4);

static_assert(sizeof(CmdSetStrace) == 12);
static_assert(offsetof(CmdSetStrace, dbkProcId) == 4 && offsetof(CmdSetStrace, flags) == 8);

static_assert(sizeof(CmdSetReadyForEvent) == 1);

static_assert(sizeof(CmdSetIgnoredSigs) == 8 && offsetof(CmdSetIgnoredSigs, sigs) == 4);

static_assert(sizeof(CmdGetXmmRegs) == 144);
static_assert(offsetof(CmdGetXmmRegs, regs) == 8 && offsetof(CmdGetXmmRegs, success) == 136);

static_assert(sizeof(CmdListOSProcs) == 16 && offsetof(CmdListOSProcs, procCount) == 8);

static_assert(sizeof(CmdListOSThreads) == 32);
static_assert(offsetof(CmdListOSThreads, osPid) == 8 && offsetof(CmdListOSThreads, buf) == 16);
static_assert(offsetof(CmdListOSThreads, threadCount) == 24);

static_assert(sizeof(CmdStepOneThread) == 16 && offsetof(CmdStepOneThread, osTid) == 8);

static_assert(sizeof(OSEventData) == 1424);
static_assert(offsetof(OSEventData, dbgEv) == 8);
static_assert(offsetof(OSEventData, haveRegs) == 184 && offsetof(OSEventData, regs) == 192);

}  // namespace w64
