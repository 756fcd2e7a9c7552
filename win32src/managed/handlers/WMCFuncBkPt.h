// A breakpoint on one managed code address: while verified its address is registered with an
// execution-breakpoint handler, which has the server set it in the runtime (shared with every
// other registration at that address).
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "DbkProcAddr.h"
#include "IBkPt.h"

class IProc;
class WMCExecBkPtHndlr;
class WMCProcServices;

class WMCFuncBkPt : public IBkPt, public IDbkAddrBkPt, public DbkCom {
public:
    // addr must be a managed code address; the callbacks are held already.
    WMCFuncBkPt(const DbkProcAddr_t& addr, IDbkBkPtClntOps* callBacks, ProcBreakpoints* proc,
                WMCProcServices* services);

    DBK_COM_IUNKNOWN
    DBK_BKPT_METHODS_DECL
    // Managed code breakpoints carry no access details.
    HRESULT DBK_CALL occurInfo(DbkProcAddr_t* accessAddr, BOOL* wasWrite, BOOL* haveDetailedInfo) override;

    void verify() override;
    void unVerify() override;
    void print() override;
    void DbkRelease() override;
    void* qi(REFIID iid) override;

    DbkProcAddr_t addr;
    WMCExecBkPtHndlr* hndlr = nullptr;  // belongs to the process's handler manager while verified

private:
    // The process's services while the breakpoint belongs to a process.
    WMCProcServices* liveServices() const { return iProc ? services : nullptr; }
    WMCProcServices* services;
};

// Sets addr in the server through a new handler that gives a hit thread stopReason and asks the
// callbacks; the handler joins the process's manager. Null when the server refuses.
WMCExecBkPtHndlr* verifyWMCFuncBkPt(IProc* proc, WMCProcServices* services, const DbkProcAddr_t& addr,
                                    IDbkBkPtClntOps* callBacks, uint32_t stopReason);
// Clears addr from the handler; a process that is ending has nothing left to clear.
bool unVerifyWMCFuncBkPt(WMCProcServices* services, WMCExecBkPtHndlr* hndlr, const DbkProcAddr_t& addr);
