// Stands in for the native process's exception routine until the exception handling is built:
// it turns exceptions into the reduce events the handlers expect, as the process will. An int3 of
// an address-break handler goes to that handler (AT_BKPT); the single step of a thread that steps
// over a breakpoint goes to its handler (INSTR_STEP); an execution fault in a page the kernel
// protected goes to the run coordinator (PROTECT_FAULT, its address noted there). The loader's
// breakpoint is noted and continued (or, when the test asks, left to stop the process), the
// break-in thread's own breakpoint is continued, exceptions of a terminating process are
// continued, and anything else stops the process.
#pragma once

#include <functional>

#include "DbgEvent.h"
#include "EvHndlrs.h"
#include "NatDebugApi.h"
#include "RunHndlr.h"
#include "W32ExceptHook.h"
#include "W32Proc.h"
#include "W32Thread.h"

class ExceptRoutingStandIn {
public:
    ExceptRoutingStandIn() {
        saved = kvn::w32ExceptHooks();
        self() = this;
        kvn::w32ExceptHooks().handleExcept = &ExceptRoutingStandIn::route;
    }
    ~ExceptRoutingStandIn() {
        kvn::w32ExceptHooks() = saved;
        self() = nullptr;
    }
    ExceptRoutingStandIn(const ExceptRoutingStandIn&) = delete;
    ExceptRoutingStandIn& operator=(const ExceptRoutingStandIn&) = delete;

    // Called at the loader's breakpoint, during its dispatch (the debuggee is still).
    std::function<void(kvn::W32Proc&, kvn::W32Thread&)> atLoaderBreak;
    // The process stops at the loader's breakpoint rather than going on.
    bool stopAtLoaderBreak = false;

private:
    static int route(kvn::W32Proc& proc, kvn::DbgEvent& ev, kvn::ContVal_t* contVal) {
        const kvn::W32ExceptionRecord& rec = ev.osEvent->u.Exception.ExceptionRecord;
        auto* t = dynamic_cast<kvn::W32Thread*>(ev.threadOf());
        if (proc.terminatePending || !t) {
            *contVal = kvn::ContVal_CONTINUE;
            return 1;
        }
        switch (rec.ExceptionCode) {
            case kvn::kW32Breakpoint: {
                const uint32_t at = rec.ExceptionAddress;
                if (kvn::AddrBreakHndlr* h = proc.evHndlrs->findAddrBreakHndlr(at, 0)) {
                    t->lastBkPtAddr = at;
                    ev.reduce(nullptr, h, kvn::ReduceVal_AT_BKPT, &proc, t);
                    return 2;
                }
                if (!proc.initialBkPtAddr) {
                    proc.initialBkPtAddr = at;
                    if (self()->atLoaderBreak) self()->atLoaderBreak(proc, *t);
                    if (self()->stopAtLoaderBreak) {
                        t->changeWhyStopped(DbkTStop_SYS_BREAK);
                        return 0;
                    }
                    *contVal = kvn::ContVal_CONTINUE;
                    return 1;
                }
                if (proc.expectAttachBreak) {
                    proc.expectAttachBreak = 0;
                    *contVal = kvn::ContVal_CONTINUE;
                    return 1;
                }
                t->changeWhyStopped(DbkTStop_AT_BP);
                return 0;
            }
            case kvn::kW32SingleStep:
                if (t->stepOverInstrHndlr) {
                    ev.reduce(nullptr, t->stepOverInstrHndlr, kvn::ReduceVal_INSTR_STEP, &proc, t);
                    return 2;
                }
                return 0;
            case kvn::kW32AccessViolation:
                // An execution fault: the address the thread could not fetch.
                if (kvn::RunHndlr* run = kvn::runHndlrOf(proc);
                    run && rec.ExceptionInformation[0] == 8 && proc.isAccessProtected(rec.ExceptionInformation[1])) {
                    run->protectFaultAddr = rec.ExceptionInformation[1];
                    ev.reduce(nullptr, run, kvn::ReduceVal_PROTECT_FAULT, &proc, t);
                    return 2;
                }
                return 0;
            default: return 0;
        }
    }
    static ExceptRoutingStandIn*& self() {
        static ExceptRoutingStandIn* current = nullptr;
        return current;
    }
    kvn::W32ExceptHooks saved;
};
