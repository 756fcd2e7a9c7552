// The handler that takes every process-wide decision no other handler took: process start and
// end, threads, application domains, modules and classes, exceptions, log output, assistant
// notices, name changes, the browser's exit, break instructions and the initial breakpoint.
#pragma once

#include "DbkProcAddr.h"
#include "WMCEvHndlr.h"

class WMCProcDefaultHndlr : public WMCEvHndlr {
public:
    WMCProcDefaultHndlr(IProc* proc, WMCProcServices* services);

    void cancel() override {}
    void advance(DbgEvent* ev) override;
    EvHndlrState_t start(DbkRetVal& rv) override;
    // Registers the initial breakpoint once; later addresses are ignored.
    void setInitBkPt(const DbkProcAddr_t& addr);

    // Both start as the managed empty address: braces alone would set 4 of the 12 bytes its test reads,
    // and whether the rest was zero depended on the compiler.
    DbkProcAddr_t initBkPt = kEmptyWmcAddr;
    // Where the thread's IL is interpreted and the process continues; nothing of the process
    // sets it yet.
    DbkProcAddr_t ilInterpBkPt = kEmptyWmcAddr;

private:
    void atBreakpoint(DbgEvent* ev);
    void atException(DbgEvent* ev);
    void logEvent(DbgEvent* ev, bool assistant);
    void nameChanged(DbgEvent* ev);
};
