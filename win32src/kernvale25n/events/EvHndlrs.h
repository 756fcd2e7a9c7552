// The handler list of one native process: handlers are started into it newest first, each debug
// event of the process is offered to them in that order (a reduce event to the handlers it names,
// an advance event to its one handler), and the list hands the event thread the continue decisions
// of the dispatch before the stops are reported.
#pragma once

#include <cstdint>
#include <vector>

#include "AddrBreakPgSummary.h"

#include "DbkRetVal.h"
#include "EvHndlr.h"

namespace kvn {

struct NatBackEnd;
class DbgEvThread;
class NatProc;
class NatThread;
struct DbgEvent;

class EvHndlrs {
public:
    explicit EvHndlrs(NatProc& proc);
    ~EvHndlrs();
    EvHndlrs(const EvHndlrs&) = delete;
    EvHndlrs& operator=(const EvHndlrs&) = delete;

    DbkRetVal addHndlr(EvHndlr* hndlr);
    void delHndlr(EvHndlr* hndlr, bool reportComplete);
    // Dispatches the event of the session's current event thread.
    void doEvent();
    // The same with the event and its thread given.
    void doEvent(DbgEvThread& evThread, DbgEvent& ev);
    void procGone();
    void printHndlrs(const char* label);
    void markHndlrsCompleted(NatThread* thread);
    bool isHndlr(const EvHndlr* hndlr) const;
    EvHndlr* findHndlr(EvHndlrOp_t op) const;
    bool reduceThreadExit(DbgEvent& ev, NatThread* thread);
    // The first handler (the newest); follow next.
    EvHndlr* firstHndlr() const { return first; }
    // The live address-break handler at addr; with nBytes > 0 and none there, the live one with the
    // lowest address in [addr, addr + nBytes), searched page by page. With pgSummary given, also the
    // summary of addr's page (or null); nBytes must then be 0.
    AddrBreakHndlr* findAddrBreakHndlr(uint32_t addr, int32_t nBytes, AddrBreakPgSummary** pgSummary = nullptr);
    // The summary of addr's page, made and put in page order when there is none.
    AddrBreakPgSummary& pgSummaryFor(uint32_t addr);
    // Registers a callback at addr: the handler there takes it (memory untouched), else a new
    // handler is made (its byte planted at once with setNow) and started into the list.
    AddrBreakHndlr* addAddrBreakHndlr(uint32_t addr, AddrBreakCallBackFn fn, void* context, NatThread* ifThread,
                                      bool setNow);
    // Removes the callback at addr; the last one pulls the byte and removes the handler.
    void delAddrBreakHndlr(uint32_t addr, AddrBreakCallBackFn fn, void* context, NatThread* ifThread);
    // Removes a callback of the handler; with none left the handler goes (its byte pulled first
    // with pull).
    void removeCallBack(AddrBreakHndlr* h, AddrBreakCallBackFn fn, void* context, NatThread* ifThread,
                        AddrBreakPgSummary* pgSummaryPtr, bool pull);
    // Empties every address-break handler's queue of handlers waiting for a step-over.
    void clearStepOverHndlrs();

    NatProc& iProc;
    uint32_t alive = 1;
    // The list's own listings in the trace; switched off while source pages are toggled.
    bool tracing = true;

private:
    bool unlink(EvHndlr* hndlr);
    void delCompleted();
    AddrBreakPgSummary* findPgSummary(uint32_t page);
    std::vector<AddrBreakPgSummary> pgSummaries;  // sorted by page
    EvHndlr* first = nullptr;
};

// The process's handler list (null for a process without one).
EvHndlrs* evHndlrsOf(NatProc& proc);
// Fills the back end's dispatch hooks with the handler list.
void fillDispatchHooks(NatBackEnd& b);

}  // namespace kvn
