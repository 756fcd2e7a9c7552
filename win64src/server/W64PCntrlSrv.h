// The Win64 debug server: one object on its own thread that owns every debuggee's debug loop,
// forwards debug events and runs the command handlers. A command reader thread takes the kernel's
// commands; those that need the debug loop are handed to it, waking it through a sentinel debuggee
// when it waits for debug events.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "KernelServerProtocol.h"
#include "PidMap.h"

namespace w64 {

// Names of the continue dispositions for traces.
const char* xxDispStr(int disp);

// A thread status held back from the kernel; this server never holds one.
struct PendingStatus : ListLink {
    int status = 0;
    int64_t osTid = 0;
    DbkProcId_t dbkProcId = 0;
    W64Context regs{};
    bool held = false;
    bool atBkPt = false;
};

class W64PCntrlSrv {
public:
    W64PCntrlSrv(int32_t cmdFD, int32_t cmdResultFD, int32_t eventFD, HANDLE cmdCompleteEvent);

    void setSyncWindow(HWND hwnd) { dbkSyncHWnd = hwnd; }
    // One pass of the loop: one debug event (a debuggee's, or the sentinel's waking for a handed
    // command), or, while no debuggee can report, one handed command.
    void waitForCmdOrEvent();

    // The sentinel's breakpoints before it was ready: the loader's, then its own.
    static int sentinelExcCount;
    static bool alarmRang;  // not used by this server

private:
    void spawnSentinel();
    void startCommandReader();
    static DWORD WINAPI commandReaderMain(LPVOID self);
    void readCommands();
    static bool needsDebugLoop(const PCntrlCmd& cmd);
    void handToDebugLoop(PCntrlCmd* cmd);
    void runHandedCmd();
    bool mayPark();
    bool eventWait(DEBUG_EVENT& ev);
    bool isCommandEvent(const DEBUG_EVENT& ev);
    void forwardEvent(const DEBUG_EVENT& ev);
    PCntrlCmd* readCmd();
    // Reads n bytes of commands through cmdIn; fewer only when the pipe ended or broke.
    int64_t readCmdBytes(void* to, int64_t n);
    bool commandsBuffered() const { return cmdInPos < cmdIn.size(); }
    // Writes the replies made since the last flush, in one piece.
    void flushReplies();
    // Runs a command's handler; answer writes its reply (and ends the process after DESTRUCT).
    void dispatch(PCntrlCmd* cmd);
    void answer(PCntrlCmd* cmd);
    // Adds the command's reply to those to be written.
    void markCmdComplete(PCntrlCmd* cmd);
    void delCmd(PCntrlCmd* cmd);
    void resumeThreads(DbkProcId_t id);
    // While one thread of the process runs alone, the others are suspended; once every thread may
    // go on, those suspended so are resumed.
    void holdOtherThreads(PidMap::ProcEntry& p);
    static void releaseHeldThreads(PidMap::ProcEntry& p);
    int getThreadRegs(uint32_t osTid, CONTEXT& regs);
    int setThreadRegs(uint32_t osTid, const CONTEXT& regs);
    bool writeEventRecord(const OSEventData& rec);
    bool postEventMessage();

    void handleThreadSetContParm(CmdThreadSetContParm& m);
    void handleSpawn(CmdStartProc& m);
    void handleKillProc(CmdKillProc& m);
    void handleGetRegs(CmdGetRegs& m);
    void handleGetMem(CmdGetMem& m);
    void handleSetMem(CmdSetMem& m);
    void handleAttach(CmdAttach& m);
    void handleDestruct(CmdDestruct& m);
    void handleSetProcessEventState(CmdSetProcessEventState& m);
    void handleGetFPURegs(CmdGetFPURegs& m);
    void handleSetFPURegs(CmdSetFPURegs& m);
    void handleGetDbgRegs(CmdGetDbgRegs& m);
    void handleSetDbgRegs(CmdSetDbgRegs& m);
    void handleCheckDR6(CmdCheckDR6& m);
    void handleStopProc(CmdStopProc& m);
    void handleSetStrace(CmdSetStrace& m);
    void handleSetReadyForEvent(CmdSetReadyForEvent& m);
    void handleSetIgnoredSigs(CmdSetIgnoredSigs& m);
    void handleGetXmmRegs(CmdGetXmmRegs& m);
    void handleSetXmmRegs(CmdSetXmmRegs& m);
    void handleListOSProcs(CmdListOSProcs& m);
    void handleListOSThreads(CmdListOSThreads& m);
    void handleStepOneThread(CmdStepOneThread& m);

    static constexpr size_t kCmdInSize = 64 * 1024;

    int32_t cmdFD;
    // The command bytes read and not yet taken, and the replies not yet written; the reader's own.
    std::vector<uint8_t> cmdIn;
    size_t cmdInPos = 0;
    std::vector<uint8_t> replies;
    int32_t cmdResultFD;
    int32_t eventFD;
    bool haveXMM = false;
    bool sentinelStartDone = false;
    void* waitHndlr = nullptr;
    int64_t ourPid = 0;
    IListOf<PendingStatus> pendingStatus;
    PidMap pidMap;
    DWORD sentinelPid = 0;
    DWORD sentinelTid = 0;
    HANDLE cmdCompleteEvent;
    HWND dbkSyncHWnd = nullptr;
    bool _haveCmdSig = false;
    bool exitRequested = false;
    bool canSendNewEvent = false;

    // Commands and debug events are handled one at a time: the loop holds this lock while it handles
    // an event or a handed command, the reader while it runs a command itself. The hand-over between
    // the two threads waits on conditions of this lock, which wake without a round trip through the
    // system's object server; only a loop waiting for debug events needs the sentinel's event.
    SRWLOCK lock = SRWLOCK_INIT;
    HANDLE sentinelWake = nullptr;
    CONDITION_VARIABLE handedReady = CONDITION_VARIABLE_INIT;  // a command is handed to a parked loop
    CONDITION_VARIABLE handedDone = CONDITION_VARIABLE_INIT;   // the loop has run the handed command
    PCntrlCmd* handed = nullptr;                               // under lock
    bool handedRun = false;                                    // under lock
    bool parked = false;                                       // under lock
    // Processes killed and not yet gone: their exit is reported without a continue, so the loop
    // keeps waiting for debug events while one is left.
    std::vector<DbkProcId_t> killPending;  // under lock
};

}  // namespace w64
