// The process-control core's command loop: one command read, served and answered at a time, and
// the server's lookups of its debuggees.
#include <windows.h>

#include <cstdlib>
#include <memory>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PcsAlloc.h"
#include "PcsCommands.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

void WMCPcntrlSrv::serveCommand() {
    bool release = false;
    bool destruct = false;
    dispatch(release, destruct);
    if (destruct) {
        if (dbkDebugEnabled) dbkOds("process destruct dispatched : terminating...");
        std::exit(-1);
    }
    if (release) SetEvent(corEventHandled);
}

void WMCPcntrlSrv::dispatch(bool& release, bool& destruct) {
    static DbkTimingInfo timing("WMCPcntrlSrv::dispatch", __FILE__, __LINE__);
    EntryTrace scope(timing);
    release = false;
    destruct = false;
    uint32_t code = 0;
    if (channel.getU32(code)) {
        if (dbkDebugEnabled) dbkOds("WMCPcntrlSrv::dispatch cmdOp %s(%d)", pcsCmdStr(int(code)), int(code));
        if (code == PCS_NONE || code == PCS_THREAD_DELETE_STEPPER || code == PCS_THREAD_STOP ||
            code == PCS_EVENT_READY || code > PCS_LAST) {
            dbkAssertFct("dispatch: unrecognized command op", __FILE__, __LINE__);
            return;
        }
        std::unique_ptr<WMCPCntrlCmd> cmd(WMCPCntrlCmd::read(channel, code));
        if (!cmd) {
            // A record that does not parse names nothing that can be served.
            pcsReplyInvalid(*this, code);
        } else if (code == PCS_DESTRUCT) {
            destruct = true;
        } else {
            release = pcsServe(*this, *cmd);
        }
    }
    channel.pool.empty();
    channel.stream->flush();
}

std::vector<HANDLE> WMCPcntrlSrv::procHandles() const {
    std::vector<HANDLE> out;
    IListIter<PCSProcState> it(procList);
    while (PCSProcState* p = it.next())
        if (p->processHandle) out.push_back(p->processHandle);
    return out;
}

void WMCPcntrlSrv::endStartedDebuggees() {
    IListIter<PCSProcState> it(procList);
    while (PCSProcState* p = it.next()) {
        if (!p->started) continue;
        if (dbkDebugEnabled) dbkOds("ending started debuggee dbkPId %d", int(p->dbkPId));
        if (p->terminate() != 0 && p->processHandle) TerminateProcess(p->processHandle, 66);
    }
}

PCSProcState* WMCPcntrlSrv::findProc(uint32_t dbkPId) const {
    return pcsFind(procList, [&](const PCSProcState& p) { return p.dbkPId == dbkPId; });
}

PCSProcState* WMCPcntrlSrv::findProcByOsPid(uint32_t osPid) const {
    return pcsFind(procList, [&](const PCSProcState& p) { return p.osPid == osPid; });
}

PCSProcState* WMCPcntrlSrv::findProcOfThread(uint32_t osTid) const {
    return pcsFind(procList, [&](const PCSProcState& p) { return p.findThread(osTid); });
}

void WMCPcntrlSrv::delProc(PCSProcState* state) {
    procList.unlink(state);
    pcsDelete(state);
    mkWaitHandleVec();
}
