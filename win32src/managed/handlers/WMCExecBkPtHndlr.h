// The handler behind a managed breakpoint: the addresses it watches, each registered (and so set
// in the server) once per location, and the client's answer whether a hit stops the process.
#pragma once

#include <cstdint>
#include <list>

#include "DbkInterfaces.h"
#include "DbkProcAddr.h"
#include "WMCEvHndlr.h"

class IThread;

class WMCExecBkPtHndlr : public WMCEvHndlr {
public:
    // thread: the one thread the breakpoint stops, or null for all; stopReason: the thread's stop
    // reason bits on a hit.
    WMCExecBkPtHndlr(IProc* proc, WMCProcServices* services, IThread* thread, IDbkBkPtClntOps* callBacks,
                     uint32_t stopReason);
    ~WMCExecBkPtHndlr() override;

    void cancel() override;
    void advance(DbgEvent* ev) override;
    void printHndlr() override;
    IThread* inThread() override { return thread; }
    EvHndlrState_t start(DbkRetVal& rv) override;

    // False when the server refuses the breakpoint; then the address is not kept.
    bool addAddr(const DbkProcAddr_t& addr);
    bool delAddr(const DbkProcAddr_t& addr);

    IThread* thread;
    IDbkBkPtClntOps* callBacks;
    int32_t nAddrs = 0;
    // Registrations point at these addresses, so they never move while registered.
    std::list<DbkProcAddr_t> locs;
    uint32_t stopReason;
};
