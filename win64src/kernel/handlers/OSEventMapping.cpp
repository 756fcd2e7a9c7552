// The mapping of one OS debug event of a Win64 process into the internal events its handlers wait
// for: the process's first event, its exit, events while it terminates, breakpoints at inserted
// int3 instructions, single steps and data breakpoints, and every other event as it came.
#include <vector>

#include "DbkTrace.h"
#include "IProc.h"
#include "TraceDumps.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"

namespace w64 {

namespace {

constexpr uint32_t traceFlag = 0x100;  // EFLAGS.TF

}  // namespace

void W64EvHndlrMgr::mapOSEvent(W64OSEvent* ev) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) {
        scope.trace("mapOSEvent  dbkId %d", ev ? int(ev->dbkProcId) : -1);
        if (ev) traceW32DebugEvent("mapOSEvent", ev->dbgEv);
    }
    W64EventThread* thread = w64Proc.reportingThread();
    dbkAssert(ev && thread);
    if (!ev || !thread) return;

    DEBUG_EVENT& dbgEv = ev->dbgEv;
    thread->setLastEvReported(dbgEv);
    RegState* regs = thread->contextRegs();

    std::vector<W64Event*> made;
    auto make = [&](DbgEv_t code, DEBUG_EVENT* osEv) {
        made.push_back(new W64Event(w64Proc, code, osEv));
        return made.back();
    };

    if (!w64Proc.haveOsProcId()) {
        // The first event of a process is its creation, whatever the record says.
        w64Proc.markHaveOsProcId();
        w64Proc.setProcCreateInfo(dbgEv.u.CreateProcessInfo);
        make(DbgEv_WIN64_PROC_START, &dbgEv);
    } else if (dbgEv.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
        make(DbgEv_WIN64_PROC_END, &dbgEv);
    } else if (w64Proc.eventProc()->procState() == DbkPState_TERMINATING) {
        if (dbkDebugEnabled) dbkOds("continuing event while terminate pending");
        w64Proc.setProcContinue(ContVal_CONTINUE, 0);
        return;
    } else if (dbgEv.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) {
        DWORD code = dbgEv.u.Exception.ExceptionRecord.ExceptionCode;
        if (code == EXCEPTION_BREAKPOINT) {
            // The int3 has executed: the instruction pointer is one past it.
            uint64_t at = regs ? regs->r64.rip - 1 : 0;
            ExecBkPt* bkPt = nullptr;
            bool isMemProt = false;
            if (regs && testBreakLoc(BkPtAddr(at), bkPt, isMemProt)) {
                thread->adjustIpForAddrBreak();
                uint64_t ip = regs->r64.rip;
                if (dbkDebugEnabled)
                    dbkOds("exec bkpt at %p tId %d ", reinterpret_cast<void*>(ip), int(dbgEv.dwThreadId));
                W64Event* bk = make(DbgEv_EXEC_BKPT, nullptr);
                bk->data.execBkPt.addr = ip;
                thread->setExecBkPtAddr(ip);
            } else if (regs && bkPt && !isMemProt && !bkPt->isSet()) {
                // An int3 of ours that this thread executed before it was lifted (another thread
                // steps over it): the thread goes back onto the instruction and meets the int3
                // again once it is back, so the hit is reported then, not lost.
                thread->adjustIpForAddrBreak();
                if (dbkDebugEnabled)
                    dbkOds("bkpt at %p lifted: tId %d backs onto it", reinterpret_cast<void*>(at),
                           int(dbgEv.dwThreadId));
                w64Proc.setProcContinue(ContVal_CONTINUE, 0);
                return;
            }
        } else if (code == EXCEPTION_SINGLE_STEP) {
            IAddrBkPt* hit = w64Proc.checkDbgRegs(*thread);
            thread->setThreadContinuation(false, true);
            if (hit) {
                W64Event* hw = make(DbgEv_WIN64_HW_BKPT, nullptr);
                hw->data.hwBkPt.addr = regs ? regs->r64.rip : 0;
                hw->data.hwBkPt.bp = hit;
                // A data breakpoint hit while the thread was stepping also ends the step.
                if (regs && (regs->r64.efl & traceFlag)) make(DbgEv_WIN64_THREAD_INSTR_STEP, nullptr);
            } else {
                make(DbgEv_WIN64_THREAD_INSTR_STEP, nullptr);
            }
        }
    }
    if (made.empty()) make(DbgEv_WIN64_OS_EVENT, &dbgEv);

    dbkAssert(pendingEvents.isEmpty());
    for (W64Event* e : made) {
        dbkAssert(e->eventCode != DbgEv_NONE);
        enqueueEvent(e);
    }
}

}  // namespace w64
