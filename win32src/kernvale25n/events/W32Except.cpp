// The native process's ruling on an exception event: a kernel mechanism's exception (planted
// breakpoints, steps, protected pages, data breakpoints, function calls) is reduced to its handler,
// the program's own breakpoints and faults stop the thread, client-chosen first-chance exceptions
// stop with the client's consent, and everything else goes back to the debuggee at once.
#include <cstring>

#include "AddrBreakHndlr.h"
#include "DataBkPtHndlr.h"
#include "DbgEvent.h"
#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "NatDebugApi.h"
#include "NatSession.h"
#include "ReturnFromFunctionHndlr.h"
#include "RunHndlr.h"
#include "W32EvThread.h"
#include "W32ExceptHook.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr uint32_t kExceptRepeatLimit = 6000;
// Bits 16 to 29: the facility and reserved bits, clear in the system's own exception codes.
constexpr uint32_t kExceptFacilityBits = 0x3FFF0000u;
constexpr uint32_t kExceptOstrelRuntime = 0x0EEDFAE6u;
constexpr uint32_t kExceptPageSize = 4096;

// The address of the system's DbgBreakPoint, looked up once for the whole kernel.
uint32_t exceptSystemBreakAddr() {
    if (auto fn = kvn::w32ExceptHooks().systemBreakAddr) return fn();
    static const uint32_t addr = [] {
        uint32_t a = 0;
#ifdef _WIN32
        HMODULE ntdll = LoadLibraryA("ntdll.dll");
        if (!ntdll) {
            if (dbkDebugEnabled) dbkOds("ERROR: NTDLL LoadLib failed: 0x%x\n", unsigned(GetLastError()));
            return a;
        }
        a = uint32_t(uintptr_t(reinterpret_cast<void*>(GetProcAddress(ntdll, "DbgBreakPoint"))));
#endif
        if (dbkDebugEnabled) dbkOds("NTDLL:stopBkPtAddr 0x%x", unsigned(a));
        return a;
    }();
    return addr;
}

}  // namespace

namespace kvn {

int W32Proc::HandleExcept(DbgEvent& ev, ContVal_t* contVal) {
    if (auto fn = w32ExceptHooks().handleExcept) return fn(*this, ev, contVal);
    *contVal = ContVal_CONTINUE;
    auto* t = dynamic_cast<W32Thread*>(ev.threadOf());
    W32ExceptionInfo info = ev.osEvent->u.Exception;
    W32ExceptionRecord& rec = info.ExceptionRecord;
    if (terminatePending) {
        if (dbkDebugEnabled) dbkOds("Exception while terminatepending ignored");
        return 1;
    }
    if (!t) {
        // An exception of a thread the kernel never met: nothing of ours, the debuggee has it.
        *contVal = ContVal_EXCPT_CONTINUE;
        return 1;
    }
    bool firstChance = info.dwFirstChance != 0;
    const uint32_t evNum = natDbgEventSerial();
    if (!t->inFuncEval) {
        t->lastExRec = info;
        t->lastExRecSet = true;
        t->lastExRecEvNum = evNum;
    }

    NatThread::ExceptRepeat& rep = t->exceptRepeat;
    if (!rep.isSet) {
        rep.isSet = 1;
        rep.lastExAddr = rec.ExceptionAddress;
        rep.count = 0;
    } else if (rep.lastExAddr == rec.ExceptionAddress) {
        if (++rep.count >= kExceptRepeatLimit && (rec.ExceptionCode & kExceptFacilityBits) == 0) {
            if (dbkDebugEnabled) dbkOds("HandleExcept: 1stChance exception limit reached");
            rep.count = 0;
            const W32ExceptHooks& hooks = w32ExceptHooks();
            if (hooks.fCallRunning && hooks.fCallRunning(*this) && hooks.fCallAbort) hooks.fCallAbort(*this, ev, *t);
            return handleExceptFault(DbkTStop_1STFAULT, t, info, contVal);
        }
    } else {
        rep.lastExAddr = rec.ExceptionAddress;
        rep.count = 0;
    }
    if (dbkDebugEnabled)
        dbkOds(
            "W32Proc::HandleExcept OS1stChance %d 1StChance %d flags %d exAddr 0x%x lastExAddr isSet %d addr 0x%x "
            "count %d otherExRec 0x%x inFuncEval %d stepOverInstrHndlr 0x%x",
            int(info.dwFirstChance), int(firstChance), int(rec.ExceptionFlags), unsigned(rec.ExceptionAddress),
            int(rep.isSet), unsigned(rep.lastExAddr), int(rep.count), unsigned(rec.ExceptionRecord), int(t->inFuncEval),
            unsigned(uintptr_t(t->stepOverInstrHndlr)));
    t->lastBkPtAddr = 0;
    t->lastBkPtEvNum = 0;

    if (t->inFuncEval) {
        if (firstChance) {
            const bool ours =
                (rec.ExceptionCode == kW32Breakpoint && evHndlrs->findAddrBreakHndlr(rec.ExceptionAddress, 0)) ||
                (rec.ExceptionCode == kW32SingleStep && t->stepOverInstrHndlr &&
                 evHndlrs->isHndlr(t->stepOverInstrHndlr));
            if (!ours) {
                *contVal = ContVal_EXCPT_CONTINUE;
                return 1;
            }
        } else {
            if (dbkDebugEnabled) dbkOds("unexpected 2nd level exception in funcEval");
            rec.ExceptionCode = kW32Breakpoint;
            rec.ExceptionAddress = initialBkPtAddr;
        }
    }

    switch (rec.ExceptionCode) {
        case kW32Breakpoint: return handleBreakpoint(ev, t, info, contVal);
        case kW32SingleStep: return handleSingleStep(ev, t, contVal);
        case kW32AccessViolation: return handleAccessViolation(ev, t, info, firstChance, contVal);
        case kExceptOstrelRuntime:
            if (auto fn = w32ExceptHooks().xEvBkPtHit) {
                ContVal_t procCont = ContVal_NOT_SET;
                if (fn(*this, ev, *t, &procCont)) {
                    dbkAssert(procCont != ContVal_NOT_SET);
                    *contVal = procCont;
                    return 1;
                }
            }
            break;
        default: break;
    }
    if (firstChance) return handleExcept1stChance(t, info, contVal);
    return handleExceptFault(DbkTStop_FAULT, t, info, contVal);
}

int W32Proc::handleBreakpoint(DbgEvent& ev, W32Thread* t, const W32ExceptionInfo& info, ContVal_t* contVal) {
    const uint32_t at = info.ExceptionRecord.ExceptionAddress;
    t->lastBkPtAddr = at;
    t->lastBkPtEvNum = natDbgEventSerial();
    if (AddrBreakHndlr* h = evHndlrs->findAddrBreakHndlr(at, 0)) {
        if (dbkDebugEnabled)
            dbkOds("reducing int3 at 0x%x for dbk tId %d to abh %x", unsigned(at), int(t->dbkThreadIdValue()),
                   unsigned(uintptr_t(h)));
        ev.reduce(nullptr, h, ReduceVal_AT_BKPT, this, t);
        return 2;
    }
    if (dbkDebugEnabled) dbkOds("unexpected BREAKPOINT exception at 0x%x", unsigned(at));
    const W32ExceptHooks& hooks = w32ExceptHooks();
    if (hooks.fCallRunning && hooks.fCallRunning(*this)) {
        if (dbkDebugEnabled) dbkOds("int3 in fCall continued");
        *contVal = ContVal_EXCPT_CONTINUE;
        return 1;
    }
    const uint32_t systemBreak = exceptSystemBreakAddr();
    if (systemBreak && at == systemBreak && expectAttachBreak && safeCall.step == 4) {
        if (dbkDebugEnabled) dbkOds("Breakpoint at NTDLL DbgBreakPoint 0x%x ignored", unsigned(at));
        expectAttachBreak = 0;
        *contVal = ContVal_CONTINUE;
        return 1;
    }
    expectAttachBreak = 0;
    if (!initialBkPtAddr) return safeCallStep0(t, at, contVal);
    switch (safeCall.step) {
        case 1: return safeCallStep1(t, contVal);
        case 2: return safeCallStep2(t, contVal);
        case 3: return safeCallStep3(t, at, contVal);
        default: break;
    }
    uint8_t byte = 0;
    uint32_t nRead = 0, osErr = 0;
    if (!readMemory(at, 1, &byte, &nRead, &osErr) || nRead != 1 || byte != 0xCC) {
        // A planted breakpoint pulled before its event came: the instruction it replaced runs now.
        if (dbkDebugEnabled) dbkOds("ignoring deleted breakpoint");
        if (t->context) {
            RegState* r = nullptr;
            t->context->regs(&r);  // read once the thread stopped
            t->context->adjustIpForAddrBreak();
        }
        *contVal = ContVal_CONTINUE;
        return 1;
    }
    if (dbkDebugEnabled) dbkOds("HandleExcept: Stopping at int3 in source");
    t->changeWhyStopped(DbkTStop_AT_BP);
    t->setFaultFromException(info);
    *contVal = ContVal_NO_CONTINUE;
    return 1;
}

int W32Proc::handleSingleStep(DbgEvent& ev, W32Thread* t, ContVal_t* contVal) {
    *contVal = ContVal_CONTINUE;
    if (dataBkPtSummary.checkException(t)) {
        if (dbkDebugEnabled) dbkOds("HandleExcept reduce -> dataBkPtHndlr");
        ev.reduce(nullptr, dataBkPtSummary.hndlr, ReduceVal_DATA_BKPT_FAULT, this, t);
        return 2;
    }
    if (EvHndlr* h = t->stepOverInstrHndlr) {
        if (evHndlrs->isHndlr(h) && h->op != EvHndlrOp_RUN_CMD) {
            ev.reduce(nullptr, h, ReduceVal_INSTR_STEP, this, t);
            return 2;
        }
        if (t->context) t->context->toggleTraceBit(false);
    }
    return 1;
}

int W32Proc::handleAccessViolation(DbgEvent& ev, W32Thread* t, const W32ExceptionInfo& info, bool firstChance,
                                   ContVal_t* contVal) {
    const W32ExceptionRecord& rec = info.ExceptionRecord;
    const uint32_t kind = rec.ExceptionInformation[0];
    const uint32_t faultAddr = rec.ExceptionInformation[1];
    if (dbkDebugEnabled) {
        dbkOds("HandleExcept: EXCEPTION_ACCESS_VIOLATION at 0x%x: %s(0x%x) of 0x%x", unsigned(rec.ExceptionAddress),
               kind == 0   ? "read"
               : kind == 1 ? "write"
                           : "other",
               unsigned(kind), unsigned(faultAddr));
        NatMemoryInfo mbi{};
        if (natDebugApi().virtualQueryEx(NatHandle(uintptr_t(procCreateInfo.hProcess)), rec.ExceptionAddress, mbi))
            dbkOds("MBI : base 0x%x size %d protect 0x%x allocProt 0x%x ", unsigned(mbi.baseAddress),
                   int(mbi.regionSize), unsigned(mbi.protect), unsigned(mbi.allocationProtect));
    }
    // An execution fault counts as a read.
    const bool isRead = kind == 0 || kind == 8;
    RunHndlr* run = runHndlrOf(*this);
    const bool onProtected = faultAddr == rec.ExceptionAddress || isAccessProtected(faultAddr);
    if (dbkDebugEnabled)
        dbkOds("srcProt %d allProt %d exAddr 0x%x exRecAddr 0x%x isProt %d", int(run && run->srcProt),
               int(run && run->runningProt), unsigned(faultAddr), unsigned(rec.ExceptionAddress), int(onProtected));
    if (run && (run->srcProt || run->runningProt) && isRead && onProtected) {
        if (dbkDebugEnabled) dbkOds("DefW32Hndlr::advance reduce ->runHndlr except EA 0x%x", unsigned(faultAddr));
        run->protectFaultAddr = faultAddr;
        ev.reduce(nullptr, run, ReduceVal_PROTECT_FAULT, this, t);
        return 2;
    }
    if (ReturnFromFunctionHndlr* ret = retFromFuncGuarding(*this, faultAddr)) {
        if (dbkDebugEnabled) dbkOds("reduce -> returnFromFunction stack guard EA 0x%x", unsigned(faultAddr));
        ret->guardFault = faultAddr;
        ev.reduce(nullptr, ret, ReduceVal_PROTECT_FAULT, this, t);
        return 2;
    }
    if (dataBkPtSummary.reduceFault(faultAddr, kind == 1, rec.ExceptionAddress, t)) {
        if (dbkDebugEnabled)
            dbkOds("DefW32Hndlr::advance reduce -> dataBkPtHndlr except EA 0x%x R/W %d", unsigned(faultAddr),
                   int(kind == 1));
        ev.reduce(nullptr, dataBkPtSummary.hndlr, ReduceVal_PROTECT_FAULT, this, t);
        return 2;
    }
    const NatThread::ExceptRepeat& rep = t->exceptRepeat;
    if (dbkDebugEnabled)
        dbkOds("check stale T1T2 rw 0x%x isSet %d count %d addr 0x %x", unsigned(kind), int(rep.isSet), int(rep.count),
               unsigned(rep.lastExAddr));
    if (isRead && faultAddr == rec.ExceptionAddress && rep.isSet == 1 && rep.count == 0) {
        // Met here for the first time: the page may have been ours a moment ago, so the
        // instruction gets one more try.
        *contVal = ContVal_CONTINUE;
        return 1;
    }
    if (firstChance) return handleExcept1stChance(t, info, contVal);
    return handleExceptFault(DbkTStop_FAULT, t, info, contVal);
}

int W32Proc::handleExcept1stChance(W32Thread* t, const W32ExceptionInfo& info, ContVal_t* contVal) {
    dbkAssert(!t->inFuncEval);
    const uint32_t code = info.ExceptionRecord.ExceptionCode;
    const auto& opt = iProcOpts.stopOn1stChanceExcpt;
    for (int32_t i = 0; opt.ranges && i < opt.nRanges; ++i) {
        if (code < opt.ranges[i].lowVal || code > opt.ranges[i].highVal) continue;
        if (dbkDebugEnabled)
            dbkOds("W32Proc:handleExcept1stChance : stopped at first change exception: 0x%08x", unsigned(code));
        t->changeWhyStopped(DbkTStop_1STCHANCE);
        t->setFaultFromException(info);
        // Without a client to ask, the range decides: the thread stops.
        int32_t doStop = 1;
        if (t->callBacks) t->callBacks->ntfy1stChanceException(0, code, &doStop);
        if (dbkDebugEnabled) dbkOds("ntfy1stChanceException -> doStop %d", int(doStop));
        if (doStop == 1) {
            *contVal = ContVal_NO_CONTINUE;
            return 1;
        }
        const BOOL handled = takeOnResumeSetHandled(1);
        if (dbkDebugEnabled)
            dbkOds("W32Proc::handleExcept1stChance : intercepted 1st chance continued: handledOnResume %d",
                   int(handled));
        *contVal = handled ? ContVal_CONTINUE : ContVal_EXCPT_CONTINUE;
        return 1;
    }
    if (dbkDebugEnabled) dbkOds("W32Proc::handleExcept1stChance : unintercepted 1st chance continued");
    *contVal = ContVal_EXCPT_CONTINUE;
    return 1;
}

int W32Proc::handleExceptFault(uint32_t why, W32Thread* t, const W32ExceptionInfo& info, ContVal_t* contVal) {
    const uint32_t code = info.ExceptionRecord.ExceptionCode;
    const bool known = code == 0x80000002u || code == 0xC0000008u || code == 0xC0000025u ||
                       (code >= 0xC000008Cu && code <= 0xC0000096u);
    if (dbkDebugEnabled) {
        if (code == 0xC0000025u) dbkOds("stopping on EXCEPTION_NON_CONTINUABLE_EXCEPTION");
        dbkOds(known ? "W32Proc::handleExceptFault stopping on unhandled exception"
                     : "W32Proc::handleExceptFault stopping on unrecognized unhandled exception");
    }
    t->changeWhyStopped(why);
    t->setFaultFromException(info);
    *contVal = ContVal_NO_CONTINUE;
    return 1;
}

}  // namespace kvn
