// The process's data-breakpoint handler: the data-breakpoint summary makes one with the first data
// breakpoint and adds it to the process's handlers, arms it at the instruction that touched a
// watched page, and cancels its pending step when the breakpoint of the current hit goes. The
// handler asks the client whether a watched access stops the thread, and lets the faulting
// instruction run once alone with the page open; a read of a page that also holds a write watch
// stops for it only when the instruction changed the watched bytes.
#pragma once

#include <cstdint>

#include "EvHndlr.h"

class IAddrBkPt;

namespace kvn {

class AddrBreakHndlr;
class DataBkPtSummary;
class W32Proc;

class DataBkPtHndlr : public EvHndlr {
public:
    // The handler list owns it.
    explicit DataBkPtHndlr(NatProc* proc);

    int advance(DbgEvent& ev) override;
    // Drops the step of the current fault; the handler stays active.
    void cancel() override;
    EvHndlrState_t start(DbkRetVal* ret) override;

    // The instruction at site touched a watched page, which is open now: it is to run once more
    // under the handler's control.
    virtual void armSite(uint32_t site);
    // The breakpoint at the faulting instruction was met.
    static int addrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread);

    // Makes the handler of a process; the summary makes none while it is empty.
    static DataBkPtHndlr* (*make)(W32Proc& proc);
    // The kernel's own maker.
    static DataBkPtHndlr* makeDefault(W32Proc& proc);

    uint32_t faultSite = 0;
    AddrBreakHndlr* siteABH = nullptr;

private:
    W32Proc& proc();
    DataBkPtSummary& summary();
    // Asks the breakpoint's client about the current access; whether the thread stops.
    bool runWhenOccurs(IAddrBkPt* bp);
    int advanceProtectFault(DbgEvent& ev);
    int advanceInstrStep(DbgEvent& ev);
    // The faulting thread executes the instruction alone with the page open.
    void stepFaultThread();
};

}  // namespace kvn
