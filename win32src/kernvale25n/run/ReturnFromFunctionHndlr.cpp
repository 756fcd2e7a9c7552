/*
 * Runs a thread until the function it is in has returned, then reports a stop as a finished step.
 * start() records the stack pointer in startEsp and plants breakpoints on the addresses from
 * findRetAddrs; only when there are none does it fall back to guardStack. With breakpoints,
 * addrBreakCallBack filters the hits and advance() ends the step. With guarded pages, each fault
 * goes through stepGuardedAccess and the following trace step through guardedStepDone, which
 * either finishes or closes the pages again. Both ways accept a return only when the stack pointer
 * is above startEsp, and both end in cleanup().
 */
#include "ReturnFromFunctionHndlr.h"

#include "AddrBreakHndlr.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "IDisasm.h"
#include "NatDebugApi.h"
#include "NatDisasmAt.h"
#include "NatSession.h"
#include "PEFile.h"
#include "RunHndlr.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace kvn {

namespace {

constexpr uint32_t kRetFromFuncPage = 4096;
constexpr uint32_t kRetFromFuncSystemCode = 0x80000000;
constexpr uint32_t kRetFromFuncNoAccess = 0x01;

// Whether the instruction at addr returns (ret, ret imm16, with a repeat prefix or not).
bool retFromFuncIsReturn(W32Proc& proc, uint32_t addr) {
    // Three bytes hold two repeat prefixes and the opcode. For F3 C3 the loop moves i to 1, where
    // C3 is found; its bound keeps i inside the bytes that were really read.
    uint8_t b[3] = {};
    uint32_t got = 0, osErr = 0;
    if (!proc.readMemory(addr, sizeof b, b, &got, &osErr) || got == 0) return false;
    uint32_t i = 0;
    while (i + 1 < got && (b[i] == 0xF2 || b[i] == 0xF3)) ++i;
    return b[i] == 0xC3 || b[i] == 0xC2;
}

// Answers 0 when the registers can't be read. As the current stack pointer, 0 is never above
// startEsp, so a failed read can't pass for a finished return.
uint32_t retFromFuncEsp(W32Thread& t) {
    RegState* regs = nullptr;
    if (!t.context || t.context->regs(&regs) != S_OK || !regs) return 0;
    return regs->r32.esp;
}

}  // namespace

// Completed handlers are passed over, so a fault is matched only with a return that is still
// pending.
ReturnFromFunctionHndlr* retFromFuncGuarding(W32Proc& proc, uint32_t addr) {
    if (!proc.evHndlrs) return nullptr;
    for (EvHndlr* h = proc.evHndlrs->firstHndlr(); h; h = h->next) {
        if (h->op != EvHndlrOp_RETURN_FROM_FUNCTION_CMD || h->state == EvHndlrState_COMPLETED) continue;
        if (auto* r = dynamic_cast<ReturnFromFunctionHndlr*>(h); r && r->guards(addr)) return r;
    }
    return nullptr;
}

// A listed handler counts here whatever its state, unlike in retFromFuncGuarding.
bool retFromFuncActive(NatThread* thread) {
    auto* proc = thread ? dynamic_cast<W32Proc*>(thread->iProc) : nullptr;
    if (!proc || !proc->evHndlrs) return false;
    for (EvHndlr* h = proc->evHndlrs->firstHndlr(); h; h = h->next)
        if (h->op == EvHndlrOp_RETURN_FROM_FUNCTION_CMD) return true;
    return false;
}

ReturnFromFunctionHndlr::ReturnFromFunctionHndlr(W32Proc* proc, W32Thread* threadArg)
    : EvHndlr(EvHndlrOp_RETURN_FROM_FUNCTION_CMD, proc, true), thread(threadArg) {
    mask = DbgEvent::REDUCE;
}

NatThread* ReturnFromFunctionHndlr::inThread() { return thread; }

// Tries the innermost frame first: a nonzero word at its frame address is taken as the only
// candidate, without looking for a call before it. Otherwise the stack is scanned, which can yield
// many candidates, stale ones included; the stack pointer test in addrBreakCallBack sorts those
// out later. The vector needs room for at least one entry.
int32_t ReturnFromFunctionHndlr::findRetAddrs(uint32_t* vector, uint32_t capacity) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    uint32_t word = 0, nRead = 0, osErr = 0;
    if (thread->callStack.getCallCount() >= 1) {
        const uint32_t frameAddr = uint32_t(thread->callStack.item(0).frameAddr);
        if (dbkDebugEnabled) dbkOds(" frameAddr 0x%X", unsigned(frameAddr));
        if (frameAddr && proc.readMemory(frameAddr, 4, &word, &nRead, &osErr) && nRead == 4 && word) {
            vector[0] = word;
            return 1;
        }
    }
    const uint32_t sp = retFromFuncEsp(*thread);
    const uint32_t stackStart = thread->context->stackStart;
    if (dbkDebugEnabled)
        dbkOds("ReturnFromFunctionHndlr:: stackPtr 0x%x stackStart 0x%x protect end  0x%x start 0x%x nPg %d",
               unsigned(sp), unsigned(stackStart),
               unsigned((stackStart + kRetFromFuncPage - 1) & ~(kRetFromFuncPage - 1)),
               unsigned((sp - kScanBytes) & ~(kRetFromFuncPage - 1)), 0);
    const bool is9x = !proc.session.multiProcOk;
    if (!proc.disasm) proc.createDisasm();
    auto* cursor = dynamic_cast<IDisasm*>(proc.disasm);
    uint32_t n = 0;
    // The last word the scan may read ends at the stack start.
    for (uint64_t s = sp; s <= uint64_t(sp) + kScanBytes && s <= stackStart && n < capacity; ++s) {
        if (!proc.readMemory(uint32_t(s), 4, &word, &nRead, &osErr) || nRead != 4) continue;
        if (dbkDebugEnabled)
            dbkOds("ReturnFromFunctionHndlr::findRetAddrs scanning [0x%x]->0x%x", unsigned(s), unsigned(word));
        if (is9x && word >= kRetFromFuncSystemCode) continue;
        // A return address must lie in a loaded module; this drops most plain data before the
        // costlier disassembly.
        PEFile* pe = proc.peFileMap(word);
        if (!pe || !cursor) continue;
        if (dbkDebugEnabled)
            dbkOds("new textAddr : 0x%x %s nretAddrs %d vecSize %d", unsigned(word), pe->modName(), int(n),
                   int(capacity));
        cursor->ToAddress(x86::ProcAddr::flat(word));
        unsigned one = 1;
        const uint32_t prev = cursor->GetPrevAddr(one).pointer();
        // The disassembler answers an address that is not below the word when it can't step back,
        // and then there is no instruction to test.
        if (prev >= word) {
            if (dbkDebugEnabled) dbkOds("could not determine previous address");
            continue;
        }
        int32_t len = 0;
        uint32_t flags = 0;
        char text[256] = {};
        natDisasmStep(proc, prev, &len, &flags, text, int32_t(sizeof text));
        const bool isCall = (flags & kNatDisasmIsCall) != 0;
        if (dbkDebugEnabled)
            dbkOds("findRetAddrs: loc 0x%x prevAddr 0x%x mod %s dis %s target 0x%x isCall %d instrLen %d", unsigned(s),
                   unsigned(prev), pe->modName(), text, unsigned(word), int(isCall), int(len));
        // A return address directly follows a call, so the instruction before it decides. A near
        // call takes at least two bytes, as FF D0 does for call eax.
        if (isCall && len > 1) vector[n++] = word;
    }
    return int32_t(n);
}

// Needs a stopped thread with a context, since the stack pointer and the stack are read here. The
// request is refused when there is neither a candidate address nor a page that could be guarded;
// otherwise it is answered as deferred, and the result comes later through advance().
EvHndlrState_t ReturnFromFunctionHndlr::start(DbkRetVal* ret) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("ReturnFromFunctionHndlr::start()");
    if (!thread || thread->_threadState != DbkTState_STOPPED || !thread->context) {
        *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
        return EvHndlrState_COMPLETED;
    }
    // Must be taken before the thread runs: it is the mark against which every later stack pointer
    // is compared.
    startEsp = retFromFuncEsp(*thread);
    std::vector<uint32_t> found(kMaxRetAddrs);
    const int32_t n = findRetAddrs(found.data(), kMaxRetAddrs);
    if (dbkDebugEnabled) dbkOds("nRetAddrs %d", int(n));
    if (n <= 0 && !guardStack(startEsp, thread->context->stackStart)) {
        *ret = hndlrRefusedStart(DbkErr_INVALID_REQUEST);
        return EvHndlrState_COMPLETED;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (dbkDebugEnabled) dbkOds("retAddrVec[%d] 0x%x", int(i), unsigned(found[size_t(i)]));
        retAddrVec.push_back(proc.evHndlrs->addAddrBreakHndlr(found[size_t(i)], addrBreakCallBack, this, thread, true));
    }
    if (RunHndlr* run = runHndlrOf(proc)) run->addWaitingHndlr(RunWaitKind_ALL_RUN, this, nullptr);
    *ret = hndlrDeferredStart(*this, true);
    return EvHndlrState_ACTIVE;
}

// Compares page bases: 0x12F7A4 becomes 0x12F000, and guardStack stores its bases aligned the same
// way.
bool ReturnFromFunctionHndlr::guards(uint32_t addr) const {
    const uint32_t page = addr & ~(kRetFromFuncPage - 1);
    for (const GuardedPage& g : guardedPages)
        if (g.base == page) return true;
    return false;
}

void ReturnFromFunctionHndlr::setGuard(GuardedPage& page, bool on) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    // The protection found by this call is dropped on purpose: storing it in oldProtect would
    // replace the original protection with the handler's own no-access value when the page is
    // opened.
    uint32_t was = 0;
    const bool ok = natDebugApi().virtualProtectEx(NatHandle(uintptr_t(proc.procCreateInfo.hProcess)), page.base,
                                                   kRetFromFuncPage, on ? kRetFromFuncNoAccess : page.oldProtect, &was);
    if (dbkDebugEnabled)
        dbkOds("ReturnFromFunctionHndlr stack page 0x%x %s -> %d", unsigned(page.base), on ? "guarded" : "open",
               int(ok));
}

bool ReturnFromFunctionHndlr::guardStack(uint32_t sp, uint32_t stackStart) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    const NatHandle process = NatHandle(uintptr_t(proc.procCreateInfo.hProcess));
    // A stack pointer beyond the stack start leaves nothing between them to guard.
    if (sp > stackStart) return false;
    // With sp 0x12F7A4 and stackStart 0x12FFFC the end is 0x130000, so only the page at 0x12F000
    // is guarded. The 64-bit sum can't wrap for a stack near the top of the address space.
    const uint64_t end = (uint64_t(stackStart) + kRetFromFuncPage - 1) & ~uint64_t(kRetFromFuncPage - 1);
    // The return reads its address at or above the stack pointer: the pages below stay open, so
    // that the calls the function makes run without faulting until they touch its frame.
    for (uint64_t page = sp & ~(kRetFromFuncPage - 1); page < end; page += kRetFromFuncPage) {
        uint32_t old = 0;
        // A page that cannot be protected (not committed) is left as it is.
        if (!natDebugApi().virtualProtectEx(process, page, kRetFromFuncPage, kRetFromFuncNoAccess, &old)) continue;
        guardedPages.push_back(GuardedPage{uint32_t(page), old});
    }
    if (dbkDebugEnabled)
        dbkOds("ReturnFromFunctionHndlr:: stackPtr 0x%x stackStart 0x%x protect end  0x%x start 0x%x nPg %d",
               unsigned(sp), unsigned(stackStart), unsigned(end), unsigned(sp & ~(kRetFromFuncPage - 1)),
               int(guardedPages.size()));
    return !guardedPages.empty();
}

int ReturnFromFunctionHndlr::stepGuardedAccess(W32Thread* t) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    const uint32_t page = guardFault & ~(kRetFromFuncPage - 1);
    GuardedPage* open = nullptr;
    for (GuardedPage& g : guardedPages)
        if (g.base == page) open = &g;
    // A fault that can't be matched to a guarded page and a usable thread is not this handler's,
    // so it goes on to the program as an exception.
    if (!t || !t->context || !open) {
        proc.resumeFromEvent(ContVal_EXCPT_CONTINUE, t);
        return kEvHandled;
    }
    setGuard(*open, false);
    // openPages points into guardedPages, which grows only in guardStack during start(), so the
    // pointers hold until cleanup() empties both.
    openPages.push_back(open);
    // A second page the same instruction touches keeps the first open: one step ends both.
    if (steppingThread != t) steppingReturn = t == thread && retFromFuncIsReturn(proc, t->context->currIp());
    steppingThread = t;
    t->context->toggleTraceBit(true);
    t->stepOverInstrHndlr = this;
    // Continued as handled, the instruction runs again with its page open.
    proc.resumeFromEvent(ContVal_CONTINUE, t);
    return kEvHandled;
}

int ReturnFromFunctionHndlr::guardedStepDone(W32Thread* t) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    if (t->context) t->context->toggleTraceBit(false);
    if (t->stepOverInstrHndlr == this) t->stepOverInstrHndlr = nullptr;
    // Both tests are needed. An epilogue can raise the stack pointer without returning, and a
    // nested call's return leaves it at or below startEsp. With startEsp 0x12F7A4, a return that
    // ends at 0x12F780 goes on, while one that ends at 0x12F7C4 stops the thread.
    const bool returned = steppingReturn && t == thread && startEsp < retFromFuncEsp(*t);
    steppingThread = nullptr;
    steppingReturn = false;
    if (returned) {
        cleanup();
        hndlrComplete(*this, 0);
        hndlrReportStop(*this, t, DbkTStop_STEP_DONE);
        return kEvHandled;
    }
    // The pages must be closed before the thread continues, or the awaited return could read its
    // address without a fault and be missed.
    for (GuardedPage* g : openPages) setGuard(*g, true);
    openPages.clear();
    proc.resumeFromEvent(ContVal_CONTINUE, t);
    return kEvHandled;
}

int ReturnFromFunctionHndlr::addrBreakCallBack(uint32_t addr, void* context, NatProc*, NatThread* t) {
    auto* h = static_cast<ReturnFromFunctionHndlr*>(context);
    if (dbkDebugEnabled) dbkOds("ReturnFromFunctionHndlr::addrBreakCallBack @ 0x%x", unsigned(addr));
    auto* w32 = dynamic_cast<W32Thread*>(t);
    // In a recursive function a deeper activation can return to the same address; its stack
    // pointer is not above startEsp, so the hit is declined and the thread runs on.
    if (!w32 || !(h->startEsp < retFromFuncEsp(*w32))) return 0;
    for (AddrBreakHndlr* abh : h->retAddrVec) {
        if (abh && abh->addr == addr) {
            // Only marks the breakpoint's event for this handler; the step itself ends in
            // advance() under AT_BKPT.
            abh->setReduceParm(h, ReduceVal_AT_BKPT);
            return 1;
        }
    }
    return 0;
}

void ReturnFromFunctionHndlr::cleanup() {
    if (dbkDebugEnabled) dbkOds("ReturnFromFunctionHndlr::cleanup()");
    auto& proc = *static_cast<W32Proc*>(iProc);
    // A breakpoint is given up with the same address, callback, context and thread that start()
    // registered.
    for (AddrBreakHndlr* abh : retAddrVec)
        if (abh) proc.evHndlrs->delAddrBreakHndlr(abh->addr, addrBreakCallBack, this, thread);
    retAddrVec.clear();
    // Pages go back to their own earlier protection, whether or not a step has opened them at this
    // moment.
    for (GuardedPage& g : guardedPages) setGuard(g, false);
    guardedPages.clear();
    openPages.clear();
    // When a step is under way its trace flag has to go as well, or the thread would still trap
    // after one instruction with no handler waiting for it.
    if (steppingThread) {
        if (steppingThread->context) steppingThread->context->toggleTraceBit(false);
        if (steppingThread->stepOverInstrHndlr == this) steppingThread->stepOverInstrHndlr = nullptr;
        steppingThread = nullptr;
    }
    if (RunHndlr* run = runHndlrOf(proc)) run->delWaitingHndlr(this);
}

int ReturnFromFunctionHndlr::advance(DbgEvent& ev) {
    const uint32_t v = hndlrReduceVal(ev);
    NatThread* t = ev.threadOf();
    auto* w32 = dynamic_cast<W32Thread*>(t);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("ReturnFromFunctionHndlr::advance(%s) %s esp: curr 0x%x start 0x%x", reduceValStr(v),
                    t == thread ? "ourThread" : "otherThread", unsigned(w32 ? retFromFuncEsp(*w32) : 0),
                    unsigned(startEsp));
    switch (v) {
        case ReduceVal_AT_BKPT:
            if (t != thread) dbkAssertFct("it == iThread", __FILE__, __LINE__);
            // Breakpoints and guards are gone before the stop is reported, so the client finds the
            // process without them.
            cleanup();
            hndlrComplete(*this, 0);
            hndlrReportStop(*this, t, DbkTStop_STEP_DONE);
            return kEvHandled;
        case ReduceVal_ALL_RUNNING:
            // The threads now run, but the return is still ahead: only the wait for the run
            // coordinator ends, and the handler stays active.
            if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) run->delWaitingHndlr(this);
            return kEvHandled;
        case ReduceVal_THREAD_EXIT:
            // Another thread's end doesn't matter to this step; the end of its own thread means
            // the return can no longer happen.
            if (t != thread) return kEvNotHandled;
            cleanup();
            hndlrComplete(*this, DbkErr_STEP_CANCELED);
            return kEvHandled;
        case ReduceVal_PROTECT_FAULT:
            if (!guardedPages.empty()) return stepGuardedAccess(w32);
            hndlrUnexpectedTransition("ReturnFromFunctionHndlr", v);
            hndlrComplete(*this, 0);
            hndlrReportStop(*this, t, DbkTStop_STEP_DONE);
            return kEvHandled;
        case ReduceVal_INSTR_STEP:
            if (w32 && w32 == steppingThread) return guardedStepDone(w32);
            hndlrUnexpectedTransition("ReturnFromFunctionHndlr", v);
            hndlrComplete(*this, 0);
            hndlrReportStop(*this, t, DbkTStop_STEP_DONE);
            return kEvHandled;
        default:
            hndlrUnexpectedTransition("ReturnFromFunctionHndlr", v);
            hndlrComplete(*this, 0);
            hndlrReportStop(*this, t, DbkTStop_STEP_DONE);
            return kEvHandled;
    }
}

void ReturnFromFunctionHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("ReturnFromFunctionHndlr::cancel() for hndlr 0x%x", unsigned(uintptr_t(this)));
    // Set before the cleanup, so that retFromFuncGuarding no longer picks this handler.
    state = EvHndlrState_COMPLETED;
    cleanup();
    hndlrComplete(*this, DbkErr_STEP_CANCELED);
}

}  // namespace kvn
