#include "ReturnFromFunctionHndlr.h"

#include "AddrBreakHndlr.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "IDisasm.h"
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

uint32_t retFromFuncEsp(W32Thread& t) {
    RegState* regs = nullptr;
    if (!t.context || t.context->regs(&regs) != S_OK || !regs) return 0;
    return regs->r32.esp;
}

}  // namespace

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
        PEFile* pe = proc.peFileMap(word);
        if (!pe || !cursor) continue;
        if (dbkDebugEnabled)
            dbkOds("new textAddr : 0x%x %s nretAddrs %d vecSize %d", unsigned(word), pe->modName(), int(n),
                   int(capacity));
        cursor->ToAddress(x86::ProcAddr::flat(word));
        unsigned one = 1;
        const uint32_t prev = cursor->GetPrevAddr(one).pointer();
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
        if (isCall && len > 1) vector[n++] = word;
    }
    return int32_t(n);
}

EvHndlrState_t ReturnFromFunctionHndlr::start(DbkRetVal* ret) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("ReturnFromFunctionHndlr::start()");
    if (!thread || thread->_threadState != DbkTState_STOPPED || !thread->context) {
        *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
        return EvHndlrState_COMPLETED;
    }
    startEsp = retFromFuncEsp(*thread);
    std::vector<uint32_t> found(kMaxRetAddrs);
    const int32_t n = findRetAddrs(found.data(), kMaxRetAddrs);
    if (dbkDebugEnabled) dbkOds("nRetAddrs %d", int(n));
    if (n <= 0) {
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

int ReturnFromFunctionHndlr::addrBreakCallBack(uint32_t addr, void* context, NatProc*, NatThread* t) {
    auto* h = static_cast<ReturnFromFunctionHndlr*>(context);
    if (dbkDebugEnabled) dbkOds("ReturnFromFunctionHndlr::addrBreakCallBack @ 0x%x", unsigned(addr));
    auto* w32 = dynamic_cast<W32Thread*>(t);
    if (!w32 || !(h->startEsp < retFromFuncEsp(*w32))) return 0;
    for (AddrBreakHndlr* abh : h->retAddrVec) {
        if (abh && abh->addr == addr) {
            abh->setReduceParm(h, ReduceVal_AT_BKPT);
            return 1;
        }
    }
    return 0;
}

void ReturnFromFunctionHndlr::cleanup() {
    if (dbkDebugEnabled) dbkOds("ReturnFromFunctionHndlr::cleanup()");
    auto& proc = *static_cast<W32Proc*>(iProc);
    for (AddrBreakHndlr* abh : retAddrVec)
        if (abh) proc.evHndlrs->delAddrBreakHndlr(abh->addr, addrBreakCallBack, this, thread);
    retAddrVec.clear();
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
            cleanup();
            hndlrComplete(*this, 0);
            hndlrReportStop(*this, t, DbkTStop_STEP_DONE);
            return kEvHandled;
        case ReduceVal_ALL_RUNNING:
            if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) run->delWaitingHndlr(this);
            return kEvHandled;
        case ReduceVal_THREAD_EXIT:
            if (t != thread) return kEvNotHandled;
            cleanup();
            hndlrComplete(*this, DbkErr_STEP_CANCELED);
            return kEvHandled;
        default:
            // The stack-page protection this handler could use is never switched on, so neither a
            // protection fault nor a single step of its own is expected.
            hndlrUnexpectedTransition("ReturnFromFunctionHndlr", v);
            hndlrComplete(*this, 0);
            hndlrReportStop(*this, t, DbkTStop_STEP_DONE);
            return kEvHandled;
    }
}

void ReturnFromFunctionHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("ReturnFromFunctionHndlr::cancel() for hndlr 0x%x", unsigned(uintptr_t(this)));
    state = EvHndlrState_COMPLETED;
    cleanup();
    hndlrComplete(*this, DbkErr_STEP_CANCELED);
}

}  // namespace kvn
