// The kernel's side of the kernel-server protocol: loads the debug server, starts its thread,
// waits for its sentinel and then sends commands and reads their replies in order; a command whose
// reply tells the kernel nothing is not waited for, its reply is read later, before the next one that is.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "KernelServerProtocol.h"
#include "PCntrlEndPoint.h"

namespace w64 {

// A command record that owns the reply aux buffer doCmd attaches to it.
struct PCntrlCmdRec : PCntrlCmd {
    PCntrlCmdRec() : PCntrlCmd{} { auxBuf.set(nullptr); }
    explicit PCntrlCmdRec(PCntrlCmdTy_t op) : PCntrlCmd{} {
        cmdOp = op;
        auxBuf.set(nullptr);
    }
    ~PCntrlCmdRec();
    PCntrlCmdRec(const PCntrlCmdRec&) = delete;
    PCntrlCmdRec& operator=(const PCntrlCmdRec&) = delete;
    void freeAux();
};

class W64PCntrl : public PCntrl, public PCntrlEndPoint {
public:
    // How long the start waits for the server's ready byte: the server starts its sentinel
    // process first, which takes a few seconds on a loaded machine but never this long; a server
    // whose sentinel cannot start would otherwise keep the session's start waiting for ever.
    static constexpr DWORD kReadyTimeoutMs = 60000;

    // syncWnd is the session window that receives message 1828.
    W64PCntrl(const char* srvDllName, HWND syncWnd, DWORD readyTimeoutMs = kReadyTimeoutMs);
    ~W64PCntrl() override;

    // Started, and no reply since has been short or out of step.
    bool isOk() const { return initDone && !broken; }
    // Sends one command and reads its reply into the same record; false when no intact reply came
    // (also when the reply of an earlier command sent without waiting was not intact).
    bool doCmd(PCntrlCmdRec& cmd);
    // Sends a command whose reply carries nothing the caller needs, without waiting for it: the
    // record is held and goes out with the next command or flushPosted, and its reply is read and
    // checked before the next waited reply. False when it could not be sent.
    bool postCmd(PCntrlCmdRec& cmd);
    // As postCmd, but the command and those held before it are written at once.
    bool postCmdNow(PCntrlCmdRec& cmd);
    // Writes the posted commands still held, then reads the replies owed for those written before
    // them; false when the write failed or such a reply was not intact.
    bool flushPosted();
    // Whether posted commands wait to be written.
    bool holdsPosted() const { return !held.empty(); }
    // Sends what is held and reads the replies still owed for commands sent without waiting; false
    // when one was not intact (the client is then unusable, as after any reply out of step).
    bool collectReplies();
    // Commands sent without waiting whose replies have not been read yet.
    size_t unansweredCount() const { return unanswered.size(); }

    void cmdSetReadyForEvent(bool readyForEvent);
    void cmdSetProcessEventState(DbkProcId_t dbkProcId, ProcEventState evState, int32_t waitForTid);
    bool cmdGetRegs(int64_t osTid, CONTEXT* regs);
    bool cmdGetDbgRegs(int32_t osTid, uint64_t* regs);
    bool cmdSetDbgRegs(int32_t osTid, const uint64_t* regs);
    int32_t cmdGetMem(int32_t osPid, void* buf, int32_t count, uint64_t addr);
    int32_t cmdSetMem(int32_t osPid, const void* buf, int32_t count, uint64_t addr);
    bool cmdStartProc(const char* path, const char* const* argv, const char* const* env, const char* cwd,
                      const char* launcher, DbkProcId_t dbkProcId);
    void cmdKillProc(DbkProcId_t dbkProcId, bool enqueueStatus, bool doDetach);
    void cmdSetThreadContParm(int64_t osTid, OSContType contVal, int32_t xxDisp, int32_t isReporting,
                              const CONTEXT& regs, bool haveRegs);
    bool cmdAttach(bool isAttach, int64_t osPid, DbkProcId_t dbkProcId, W64ThreadTy threadTy);
    bool cmdDestruct();
    bool cmdCheckDR6(bool& dr6ok);
    bool cmdStopProc(DbkProcId_t dbkProcId);
    void cmdSetStrace(uint32_t flags, DbkProcId_t dbkProcId, int32_t osTid);

    // The sequence number of the next command, shared by every client of the library.
    static uint32_t cmdCounter;

    EvSrvArgs srvArgs{};
    HMODULE srvDllHInst = nullptr;
    int32_t srvTid = 0;
    bool initDone = false;
    HANDLE cmdStartEvent = nullptr;

private:
    // The server writes each reply whole before it reads the next command, so more than a pipe's
    // buffer (4 KiB, three replies) of unread replies would stop both sides. Posted commands go
    // out at most three in one write, and the replies of those written before are read right after
    // it, so that no more than three are left unread; before a waited command at most two are, its
    // own reply making the third.
    static constexpr size_t kMaxHeld = 3;
    static constexpr size_t kMaxUnansweredBeforeWaited = 2;

    bool waitForReadyByte(DWORD timeoutMs);
    bool sendCmd(PCntrlCmdRec& cmd);
    // Appends the command's bytes to those held for the next write.
    bool writeCmd(PCntrlCmdRec& cmd);
    bool flushHeld();
    // Commands written whose replies have not been read yet.
    size_t writtenUnanswered() const;
    // Reads, in one read, the replies owed for the first n commands not answered yet; false when
    // one was short or out of step (the client is then unusable).
    bool readFirstReplies(size_t n);
    // Sends what is held and reads owed replies until at most this many are owed.
    void keepOwedAtMost(size_t most);
    // Reads the replies still owed and then the reply of the command just sent into reply; false
    // when one was short or out of step (an owed reply with aux bytes is out of step).
    bool readRepliesThrough(PCntrlCmd& reply);
    // Reads recs.size() reply records and checks that the first `owed` answer the oldest unanswered
    // commands; anything else leaves the client broken.
    bool readOwedReplies(std::vector<PCntrlCmd>& recs, size_t owed);
    // Reads and throws away n bytes of the reply pipe.
    bool drain(int32_t n);
    bool broken = false;
    std::deque<uint32_t> unanswered;  // the ops of the commands whose replies are still to be read
    std::vector<uint8_t> held;        // posted commands not written yet
    size_t heldCount = 0;             // how many of them; the last ones of unanswered
};

}  // namespace w64
