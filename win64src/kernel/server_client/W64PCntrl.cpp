// The kernel-server client: start-up, the command exchange and one method per command.
#include "W64PCntrl.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ExactIo.h"
#include "StartProcAux.h"
#include "TraceNames.h"

namespace w64 {

uint32_t W64PCntrl::cmdCounter = 0;

PCntrlCmdRec::~PCntrlCmdRec() { freeAux(); }

void PCntrlCmdRec::freeAux() {
    std::free(auxBuf.get());
    auxBuf.set(nullptr);
}

W64PCntrl::W64PCntrl(const char* srvDllName, HWND syncWnd, DWORD readyTimeoutMs) {
    initDone = false;
    char name[64];
    std::snprintf(name, sizeof name, kCmdStartEventFormat, int(GetCurrentProcessId()));
    cmdStartEvent = CreateEventA(nullptr, FALSE, FALSE, name);
    dbkAssert(cmdStartEvent);

    srvArgs.writer.set(reinterpret_cast<void*>(getODSWriter()));
    HANDLE completeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    dbkAssert(completeEvent);
    srvArgs.cmdCompleteEvent.set(completeEvent);
    srvArgs.dbkSyncHWnd.set(syncWnd);
    openFDs(srvArgs.cmdFD, srvArgs.cmdResultFD, srvArgs.eventFD);

    srvDllHInst = LoadLibraryA(srvDllName);
    if (dbkDebugEnabled) dbkOds("W64PCntrlThread loading %s hInst %p", srvDllName, static_cast<void*>(srvDllHInst));
    if (!srvDllHInst) return;
    auto entry =
        reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(GetProcAddress(srvDllHInst, "srvDllMain")));
    if (!entry) return;
    DWORD tid = 0;
    HANDLE thread = CreateThread(nullptr, 0, entry, &srvArgs, 0, &tid);
    if (!thread) return;
    CloseHandle(thread);
    srvTid = int32_t(tid);

    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("block on sentinel start");
    initDone = waitForReadyByte(readyTimeoutMs);
}

W64PCntrl::~W64PCntrl() {
    if (cmdStartEvent) CloseHandle(cmdStartEvent);
    if (HANDLE h = static_cast<HANDLE>(srvArgs.cmdCompleteEvent.get())) CloseHandle(h);
}

bool W64PCntrl::waitForReadyByte(DWORD timeoutMs) {
    // The reply pipe is looked at before it is read, so that the wait can end.
    DWORD start = GetTickCount();
    for (;;) {
        DWORD avail = 0;
        if (!PeekNamedPipe(replyPipeRdH, nullptr, 0, nullptr, &avail, nullptr)) {
            if (dbkDebugEnabled) dbkOds("server ended before it was ready");
            return false;
        }
        if (avail > 0) break;
        if (GetTickCount() - start >= timeoutMs) {
            if (dbkDebugEnabled) dbkOds("no ready byte from the server within %lu ms", timeoutMs);
            return false;
        }
        Sleep(10);
    }
    char ready = 0;
    if (readn(cmdResultFD, &ready, 1) != 1 || ready != kServerReadyByte) {
        if (dbkDebugEnabled) dbkOds("server not ready (byte 0x%02x)", unsigned(uint8_t(ready)));
        return false;
    }
    return true;
}

bool W64PCntrl::writeCmd(PCntrlCmdRec& cmd) {
    std::vector<uint8_t> aux;
    switch (cmd.cmdOp) {
        case PCntrlCmd_START_PROC: {
            CmdStartProc& sp = cmd.u.cmdStartProc;
            aux = packStartProcAux(sp.path.get(), sp.argv.get(), sp.env.get(), sp.cwd.get(), sp.launcher.get());
            break;
        }
        case PCntrlCmd_SET_MEM: {
            CmdSetMem& sm = cmd.u.cmdSetMem;
            if (sm.count > 0) aux.assign(sm.buf.get(), sm.buf.get() + sm.count);
            break;
        }
        default: break;
    }
    cmd.auxBufSz = int32_t(aux.size());
    // The record carries no address of ours that the server could take for its own.
    PCntrlCmd wire = cmd;
    wire.auxBuf.set(nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&wire);
    held.insert(held.end(), bytes, bytes + sizeof wire);
    held.insert(held.end(), aux.begin(), aux.end());
    return true;
}

bool W64PCntrl::flushHeld() {
    if (held.empty()) return !broken;
    int64_t written = broken ? -1 : writen(cmdFD, held.data(), int64_t(held.size()));
    bool ok = written == int64_t(held.size());
    held.clear();
    heldCount = 0;
    if (!ok && !broken) {
        broken = true;
        dbkAssert(!"doCmd: short write");
    }
    return ok;
}

bool W64PCntrl::drain(int32_t n) {
    char chunk[4096];
    while (n > 0) {
        int32_t part = n < int32_t(sizeof chunk) ? n : int32_t(sizeof chunk);
        if (readPipe(cmdResultFD, chunk, part) != part) return false;
        n -= part;
    }
    return true;
}

bool W64PCntrl::sendCmd(PCntrlCmdRec& cmd) {
    cmd.cmdCount = cmdCounter++;
    if (!initDone) {
        dbkAssert(!"doCmd: server not started");
        return false;
    }
    if (broken) {
        // The pipes went out of step, which was reported when it happened; a reply read now
        // would be garbage.
        if (dbkDebugEnabled) dbkOds("doCmd: server not usable");
        return false;
    }
    // The server's command reader takes the record at once and wakes the debug loop itself when
    // the command needs it. A posted command is held until the next command goes out, or until
    // the kernel waits for events: written together, they cost one trip to the system.
    if (!writeCmd(cmd)) {
        broken = true;
        return false;
    }
    if (cmd.auxBufSz != 0) {
        cmd.freeAux();
        cmd.auxBufSz = 0;
    }
    return true;
}

size_t W64PCntrl::writtenUnanswered() const {
    return unanswered.size() > heldCount ? unanswered.size() - heldCount : 0;
}

bool W64PCntrl::readFirstReplies(size_t n) {
    // These replies carry nothing beyond the record, and the server wrote those of the commands
    // it had in hand together, so one read usually takes them all.
    if (n == 0 || broken) {
        // Out of step already, which was reported when it happened: what would be read is garbage.
        if (broken) unanswered.clear();
        return !broken;
    }
    std::vector<PCntrlCmd> recs(n);
    if (!readOwedReplies(recs, n)) return false;
    unanswered.erase(unanswered.begin(), unanswered.begin() + ptrdiff_t(n));
    return true;
}

bool W64PCntrl::readOwedReplies(std::vector<PCntrlCmd>& recs, size_t owed) {
    const int32_t want = int32_t(recs.size() * sizeof(PCntrlCmd));
    if (readPipe(cmdResultFD, recs.data(), want) != want) {
        broken = true;
        unanswered.clear();
        dbkAssert(!"doCmd: short reply");
        return false;
    }
    for (size_t i = 0; i < owed; ++i) {
        if (recs[i].cmdOp != unanswered[i] || recs[i].auxBufSz != 0) {
            // Nobody waited for this reply, so the client's unusability is all that can tell of it:
            // the next waited command fails.
            broken = true;
            if (dbkDebugEnabled)
                dbkOds("doCmd: reply op %u to %s sent without waiting", unsigned(recs[i].cmdOp),
                       pCntrlCmdStr(unanswered[i]));
            dbkAssert(recs[i].cmdOp == unanswered[i]);
            unanswered.clear();
            return false;
        }
    }
    return true;
}

bool W64PCntrl::flushPosted() {
    if (heldCount == 0) return !broken;
    const size_t older = writtenUnanswered();
    if (!flushHeld()) {
        unanswered.clear();
        return false;
    }
    // The server answered the commands written before these ones before it read these: their
    // replies are there, or on their way, and reading them now leaves no more unread replies than
    // those of the commands just written.
    return readFirstReplies(older);
}

void W64PCntrl::keepOwedAtMost(size_t most) {
    if (unanswered.size() <= most || broken) return;
    if (!flushPosted()) return;
    if (unanswered.size() > most) readFirstReplies(unanswered.size());
}

bool W64PCntrl::collectReplies() {
    if (!flushHeld()) {
        unanswered.clear();
        return false;
    }
    return readFirstReplies(unanswered.size());
}

bool W64PCntrl::readRepliesThrough(PCntrlCmd& reply) {
    // Earlier replies come first. None of them carries aux bytes, and the server writes the
    // replies of the commands it had in hand together, so one read usually takes them all with
    // this command's record.
    std::vector<PCntrlCmd> recs(unanswered.size() + 1);
    if (!readOwedReplies(recs, unanswered.size())) return false;
    unanswered.clear();
    reply = recs.back();
    return true;
}

bool W64PCntrl::postCmd(PCntrlCmdRec& cmd) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("postCmd(%s-%d)", pCntrlCmdStr(cmd.cmdOp), int(cmdCounter));
    // One write carries at most this many posted records.
    if (heldCount >= kMaxHeld) flushPosted();
    if (!sendCmd(cmd)) return false;
    unanswered.push_back(cmd.cmdOp);
    ++heldCount;
    return true;
}

bool W64PCntrl::postCmdNow(PCntrlCmdRec& cmd) { return postCmd(cmd) && flushPosted(); }

bool W64PCntrl::doCmd(PCntrlCmdRec& cmd) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("doCmd(%s-%d)", pCntrlCmdStr(cmd.cmdOp), int(cmdCounter));
    keepOwedAtMost(kMaxUnansweredBeforeWaited);
    if (!sendCmd(cmd) || !flushHeld()) return false;

    PCntrlCmd reply;
    if (!readRepliesThrough(reply)) return false;
    reply.auxBuf.set(nullptr);
    if (reply.cmdOp != cmd.cmdOp || reply.auxBufSz < 0) {
        // The reply stream is out of step: nothing after it can be trusted.
        broken = true;
        if (dbkDebugEnabled) dbkOds("doCmd: reply op %u to %u", unsigned(reply.cmdOp), unsigned(cmd.cmdOp));
        dbkAssert(reply.cmdOp == cmd.cmdOp);
        return false;
    }

    uint8_t* newAux = nullptr;
    if (reply.auxBufSz != 0) {
        if (cmd.cmdOp == PCntrlCmd_GET_MEM) {
            CmdGetMem& gm = cmd.u.cmdGetMem;
            if (gm.count < reply.auxBufSz) {
                // More than the caller's buffer holds: the bytes are read and dropped so that the
                // next reply is read from its start, and the read counts as failed.
                if (dbkDebugEnabled)
                    dbkOds("doCmd: GET_MEM reply of %d bytes for %d requested, dropped", int(reply.auxBufSz),
                           int(gm.count));
                if (!drain(reply.auxBufSz)) {
                    broken = true;
                    return false;
                }
                gm.nMoved = 0;
                return true;
            }
            if (readPipe(cmdResultFD, gm.buf.get(), reply.auxBufSz) != reply.auxBufSz) {
                broken = true;
                dbkAssert(!"doCmd: short GET_MEM aux");
                return false;
            }
        } else {
            newAux = static_cast<uint8_t*>(std::malloc(size_t(reply.auxBufSz) + 1));
            dbkAssert(newAux);
            if (!newAux || readPipe(cmdResultFD, newAux, reply.auxBufSz) != reply.auxBufSz) {
                std::free(newAux);
                broken = true;
                dbkAssert(!"doCmd: short aux");
                return false;
            }
            newAux[reply.auxBufSz] = 0;  // a text reply is terminated even when the server left it open
        }
    }

    switch (cmd.cmdOp) {
        case PCntrlCmd_START_PROC: cmd.u.cmdStartProc.rc = reply.u.cmdStartProc.rc; break;
        case PCntrlCmd_GET_MEM:
        case PCntrlCmd_SET_MEM: cmd.u.cmdGetMem.nMoved = reply.u.cmdGetMem.nMoved; break;
        case PCntrlCmd_LIST_OS_PROCS:
            cmd.u.cmdListOSProcs.procCount = reply.u.cmdListOSProcs.procCount;
            cmd.u.cmdListOSProcs.buf.set(reinterpret_cast<char*>(newAux));
            break;
        case PCntrlCmd_LIST_OS_THREADS:
            cmd.u.cmdListOSThreads.threadCount = reply.u.cmdListOSThreads.threadCount;
            cmd.u.cmdListOSThreads.buf.set(reinterpret_cast<int32_t*>(newAux));
            cmd.u.cmdListOSThreads.dbkProcId = reply.u.cmdListOSThreads.dbkProcId;
            cmd.u.cmdListOSThreads.osPid = reply.u.cmdListOSThreads.osPid;
            break;
        case PCntrlCmd_STEP_ONE_THREAD:
            cmd.u.cmdStepOneThread.dbkProcId = reply.u.cmdStepOneThread.dbkProcId;
            cmd.u.cmdStepOneThread.osTid = reply.u.cmdStepOneThread.osTid;
            break;
        default: std::memcpy(static_cast<PCntrlCmd*>(&cmd), &reply, offsetof(PCntrlCmd, auxBuf)); break;
    }
    if (newAux) {
        cmd.freeAux();
        cmd.auxBuf.set(newAux);
        cmd.auxBufSz = reply.auxBufSz;
    }
    return true;
}

void W64PCntrl::cmdSetReadyForEvent(bool readyForEvent) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdSetReadyForEvent");
    PCntrlCmdRec cmd(PCntrlCmd_SET_READY_FOR_EVENT);
    cmd.u.cmdSetReadyForEvent.readyForEvent = readyForEvent;
    doCmd(cmd);
}

void W64PCntrl::cmdSetProcessEventState(DbkProcId_t dbkProcId, ProcEventState evState, int32_t waitForTid) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("cmdSetProcessEventState dbkProcId %d %s waitFor %d", int(dbkProcId), pidMapProcEvStateStr(evState),
                    int(waitForTid));
    PCntrlCmdRec cmd(PCntrlCmd_SET_PROC_EVENT_STATE);
    cmd.u.cmdSetProcessEventState.dbkProcId = dbkProcId;
    cmd.u.cmdSetProcessEventState.eventState = evState;
    cmd.u.cmdSetProcessEventState.waitForTid = waitForTid;
    // Neither state tells the kernel anything back. Keeping the process stopped waits to go out with
    // the next command; running it goes out at once, so that the process runs while the kernel
    // waits for its next event, and its reply is read once it is surely there, with later ones.
    if (evState == ProcEvent_NONE)
        postCmd(cmd);
    else
        postCmdNow(cmd);
}

bool W64PCntrl::cmdGetRegs(int64_t osTid, CONTEXT* regs) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdGetRegs");
    PCntrlCmdRec cmd(PCntrlCmd_GET_REGS);
    cmd.u.cmdGetRegs.pid = osTid;
    if (!doCmd(cmd)) return false;
    if (regs) std::memcpy(regs, &cmd.u.cmdGetRegs.regs, sizeof(CONTEXT));
    return cmd.u.cmdGetRegs.success;
}

bool W64PCntrl::cmdGetDbgRegs(int32_t osTid, uint64_t* regs) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdGetDbgRegs");
    dbkAssert(regs);
    PCntrlCmdRec cmd(PCntrlCmd_GET_DBG_REGS);
    cmd.u.cmdGetDbgRegs.osTid = osTid;
    if (!doCmd(cmd)) return false;
    if (regs) std::memcpy(regs, cmd.u.cmdGetDbgRegs.regs, sizeof cmd.u.cmdGetDbgRegs.regs);
    return cmd.u.cmdGetDbgRegs.success;
}

bool W64PCntrl::cmdSetDbgRegs(int32_t osTid, const uint64_t* regs) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdSetDbgRegs");
    dbkAssert(regs);
    PCntrlCmdRec cmd(PCntrlCmd_SET_DBG_REGS);
    cmd.u.cmdSetDbgRegs.osTid = osTid;
    if (regs) std::memcpy(cmd.u.cmdSetDbgRegs.regs, regs, sizeof cmd.u.cmdSetDbgRegs.regs);
    if (!doCmd(cmd)) return false;
    return cmd.u.cmdSetDbgRegs.success;
}

int32_t W64PCntrl::cmdGetMem(int32_t osPid, void* buf, int32_t count, uint64_t addr) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdGetMem (osPid %d) %d @ %p", int(osPid), int(count), (void*)uintptr_t(addr));
    PCntrlCmdRec cmd(PCntrlCmd_GET_MEM);
    cmd.u.cmdGetMem.pid = osPid;
    cmd.u.cmdGetMem.buf.set(static_cast<uint8_t*>(buf));
    cmd.u.cmdGetMem.count = count;
    cmd.u.cmdGetMem.addr = addr;
    cmd.u.cmdGetMem.nMoved = 0;
    if (!doCmd(cmd)) return 0;
    return cmd.u.cmdGetMem.nMoved;
}

int32_t W64PCntrl::cmdSetMem(int32_t osPid, const void* buf, int32_t count, uint64_t addr) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdSetMem");
    PCntrlCmdRec cmd(PCntrlCmd_SET_MEM);
    cmd.u.cmdSetMem.pid = osPid;
    cmd.u.cmdSetMem.buf.set(static_cast<uint8_t*>(const_cast<void*>(buf)));
    cmd.u.cmdSetMem.count = count;
    cmd.u.cmdSetMem.addr = addr;
    cmd.u.cmdSetMem.nMoved = 0;
    if (!doCmd(cmd)) return 0;
    return cmd.u.cmdSetMem.nMoved;
}

bool W64PCntrl::cmdStartProc(const char* path, const char* const* argv, const char* const* env, const char* cwd,
                             const char* launcher, DbkProcId_t dbkProcId) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("cmdStartProc %s launch %s cwd %s", path ? path : "<NULL>", launcher ? launcher : "<NULL>",
                    cwd ? cwd : "<NULL>");
    PCntrlCmdRec cmd(PCntrlCmd_START_PROC);
    cmd.u.cmdStartProc.path.set(const_cast<char*>(path));
    cmd.u.cmdStartProc.argv.set(const_cast<char**>(argv));
    cmd.u.cmdStartProc.env.set(const_cast<char**>(env));
    cmd.u.cmdStartProc.cwd.set(const_cast<char*>(cwd));
    cmd.u.cmdStartProc.launcher.set(const_cast<char*>(launcher));
    cmd.u.cmdStartProc.dbkProcId = dbkProcId;
    cmd.u.cmdStartProc.rc = -1;
    if (!doCmd(cmd)) return false;
    return cmd.u.cmdStartProc.rc == 0;
}

void W64PCntrl::cmdKillProc(DbkProcId_t dbkProcId, bool enqueueStatus, bool doDetach) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdKillProc");
    PCntrlCmdRec cmd(PCntrlCmd_KILL_PROC);
    cmd.u.cmdKillProc.dbkProcId = dbkProcId;
    cmd.u.cmdKillProc.success = false;
    cmd.u.cmdKillProc.enqueueStatus = enqueueStatus;
    cmd.u.cmdKillProc.doDetach = doDetach;
    doCmd(cmd);
}

void W64PCntrl::cmdSetThreadContParm(int64_t osTid, OSContType contVal, int32_t xxDisp, int32_t isReporting,
                                     const CONTEXT& regs, bool haveRegs) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdSetThreadContParm");
    PCntrlCmdRec cmd(PCntrlCmd_THREAD_SET_CONT_PARM);
    CmdThreadSetContParm& p = cmd.u.cmdThreadSetContParm;
    p.contVal = contVal;
    p.xxDisp = xxDisp;
    p.osTid = osTid;
    p.isReporting = isReporting;
    p.haveRegs = haveRegs;
    if (haveRegs) std::memcpy(&p.regs, &regs, sizeof(CONTEXT));
    // The continue that follows is waited for; this reply says nothing.
    postCmd(cmd);
}

bool W64PCntrl::cmdAttach(bool isAttach, int64_t osPid, DbkProcId_t dbkProcId, W64ThreadTy threadTy) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdAttach");
    PCntrlCmdRec cmd(PCntrlCmd_ATTACH);
    cmd.u.cmdAttach.isAttach = isAttach;
    cmd.u.cmdAttach.osPid = int32_t(osPid);
    cmd.u.cmdAttach.dbkProcId = dbkProcId;
    cmd.u.cmdAttach.threadTy = threadTy;
    cmd.u.cmdAttach.success = false;
    if (!doCmd(cmd)) return false;
    return cmd.u.cmdAttach.success;
}

bool W64PCntrl::cmdDestruct() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdDestruct");
    PCntrlCmdRec cmd(PCntrlCmd_DESTRUCT);
    cmd.u.cmdDestruct.success = false;
    if (!doCmd(cmd)) return false;
    if (cmd.u.cmdDestruct.success) {
        srvTid = -1;
        closeFDs();
    }
    return cmd.u.cmdDestruct.success;
}

bool W64PCntrl::cmdCheckDR6(bool& dr6ok) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdCheckDR6");
    PCntrlCmdRec cmd(PCntrlCmd_CHECK_DR6);
    cmd.u.cmdCheckDR6.ok = false;
    cmd.u.cmdCheckDR6.success = false;
    dr6ok = false;
    if (!doCmd(cmd)) return false;
    dr6ok = cmd.u.cmdCheckDR6.ok;
    return cmd.u.cmdCheckDR6.success;
}

bool W64PCntrl::cmdStopProc(DbkProcId_t dbkProcId) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdStopProc");
    PCntrlCmdRec cmd(PCntrlCmd_STOP_PROC);
    cmd.u.cmdStopProc.dbkProcId = dbkProcId;
    cmd.u.cmdStopProc.success = false;
    if (!doCmd(cmd)) return false;
    return cmd.u.cmdStopProc.success;
}

void W64PCntrl::cmdSetStrace(uint32_t flags, DbkProcId_t dbkProcId, int32_t osTid) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("cmdSetStrace osTid %d", int(osTid));
    PCntrlCmdRec cmd(PCntrlCmd_SET_STRACE);
    cmd.u.cmdSetStrace.osTid = osTid;
    cmd.u.cmdSetStrace.dbkProcId = dbkProcId;
    cmd.u.cmdSetStrace.flags = flags;
    doCmd(cmd);
}

}  // namespace w64
