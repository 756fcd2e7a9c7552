#include "AddrBreakHndlr.h"

#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "NatEval32.h"
#include "NatSession.h"
#include "W32EvThread.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace {

constexpr uint8_t kAddrBreakInt3 = 0xCC;
constexpr int kAddrBreakReadAttempts = 4;

}  // namespace

namespace kvn {

AddrBreakHndlr::AddrBreakHndlr(NatProc* proc, uint32_t addrArg)
    : EvHndlr(EvHndlrOp_ADDR_BREAK, proc, false), evNum(natDbgEventSerial()), addr(addrArg) {
    mask = 8;  // reduce events only
}

EvHndlrState_t AddrBreakHndlr::start(DbkRetVal* ret) {
    // Numbered as the session numbers deferred calls (a nesting client's numbers when it has them).
    if (deferredErrCond.errNum == 0) deferredErrCond.errNum = int32_t(iProc->session.newDeferredApiId());
    const DbkRetVal rv = deferredErrCond.setDeferred(iProc->session.deferredApiCounter);
    if (ret) *ret = rv;
    return EvHndlrState_ACTIVE;
}

void AddrBreakHndlr::printHndlr() {
    if (!dbkDebugEnabled) return;
    EvHndlr::printHndlr();
    dbkOds("    deleted %d _reduceTo 0x%x nCallB %d _isSet %d addr 0x%x", int(deleted), unsigned(uintptr_t(_reduceTo)),
           int(nCallB), int(_isSet), unsigned(addr));
    for (int32_t i = 0; i < nCallB; ++i)
        dbkOds("    callB[%d] cntxt 0x%x", int(i), unsigned(uintptr_t(callBackAt(i).context)));
}

void AddrBreakHndlr::addCallBack(AddrBreakCallBackFn fn, void* context, NatThread* ifThread) {
    CallBack cb;
    cb.fn = fn;
    cb.context = context;
    cb.ifThread = ifThread;
    if (nCallB == 0)
        firstCallB = cb;
    else
        callBacks.push_back(cb);
    ++nCallB;
}

void AddrBreakHndlr::delCallBack(AddrBreakCallBackFn fn, void* context, NatThread* ifThread) {
    if (nCallB == 0) return;
    if (firstCallB.same(fn, context, ifThread)) {
        // The next one moves into the handler's own slot, so the order stays.
        if (!callBacks.empty()) {
            firstCallB = callBacks.front();
            callBacks.erase(callBacks.begin());
        } else {
            firstCallB = CallBack();
        }
        --nCallB;
        return;
    }
    for (auto it = callBacks.begin(); it != callBacks.end(); ++it) {
        if (it->same(fn, context, ifThread)) {
            callBacks.erase(it);
            --nCallB;
            return;
        }
    }
}

void AddrBreakHndlr::toggleSet(bool set) {
    auto* proc = dynamic_cast<W32Proc*>(iProc);
    if (!proc || set == (_isSet != 0)) return;
    if (set) {
        DBK_ENTRY_TRACE(scope);
        if (dbkDebugEnabled) scope.trace("AddrBreakHndlr::toggleSet set at 0x%x", unsigned(addr));
        bool read = false;
        uint32_t nRead = 0, osErr = 0;
        for (int i = 0; i < kAddrBreakReadAttempts && !read; ++i)
            read = proc->readMemory(addr, 1, &savedByte, &nRead, &osErr) && nRead == 1;
        if (!read) {
            if (dbkDebugEnabled)
                dbkOds("readMemoryNoPatch failed: %p, %d, %d", reinterpret_cast<void*>(uintptr_t(addr)), 1, int(osErr));
            return;
        }
        const uint8_t int3 = kAddrBreakInt3;
        int32_t nWrit = 0;
        // Marked set only when the byte is in: a breakpoint that never hits must not look set.
        if (proc->setMem(addr, 1, &int3, &nWrit) == S_OK && nWrit == 1) _isSet = 1;
        if (dbkDebugEnabled) dbkOds("savedByte 0x%x", unsigned(savedByte));
    } else {
        DbkProcAddr_t at{};
        at.form = DAF_32;
        at.u.a32.off = addr;
        uint8_t b = savedByte;
        int32_t nWrit = 0;
        proc->setMem(&at, 1, &b, &nWrit);
        if (dbkDebugEnabled)
            dbkOds("AddrBreakHndlr::toggleSet pull at 0x%x byte 0x%x nWrit %d", unsigned(addr), unsigned(savedByte),
                   int(nWrit));
        _isSet = 0;
    }
}

void AddrBreakHndlr::setReduceParm(EvHndlr* evh, uint32_t data) {
    if (evh && _reduceTo) {
        if (dbkDebugEnabled)
            dbkOds("AddrBreakHndlr at addr 0x%x reduceTo is already evh 0x%x", unsigned(addr),
                   unsigned(uintptr_t(_reduceTo)));
        dbkAssert((_reduceTo == NULL));
    }
    _reduceTo = evh;
    _reduceData = data;
    if (dbkDebugEnabled)
        dbkOds("AddrBreakHndlr 0x%x at addr 0x%x setReduceParm( evh 0x%x, 0x%x)", unsigned(uintptr_t(this)),
               unsigned(addr), unsigned(uintptr_t(evh)), unsigned(data));
}

void AddrBreakHndlr::printStepOverHndlrs() {
    if (!dbkDebugEnabled) return;
    for (EvHndlr* h : _hndlrWaitingOnStepOver)
        if (h) h->printHndlr();
}

void AddrBreakHndlr::pushStepOverHndlr(EvHndlr* h) {
    if (!h) return;
    const int32_t n = nStepOverHndlrs();
    if (dbkDebugEnabled)
        dbkOds("0x%x (0x%x) pushStepOverHndlr(0x%x) nStepOverHndlrs %d", unsigned(uintptr_t(this)), unsigned(addr),
               unsigned(uintptr_t(h)), int(n));
    if (n >= MAX_STEP_OVER_HNDLRS) {
        if (dbkDebugEnabled)
            for (int32_t i = 0; i < n; ++i)
                dbkOds("_hndlrWaitingOnStepOver[%d] 0x%x", int(i),
                       unsigned(uintptr_t(_hndlrWaitingOnStepOver[size_t(i)])));
        dbkAssertFct("( _nStepOverHndlrs <= MAX_STEP_OVER_HNDLRS )", __FILE__, __LINE__);
    }
    // Past the limit the queue grows: a waiting handler dropped would never be woken.
    _hndlrWaitingOnStepOver.push_back(h);
    if (dbkDebugEnabled && n < MAX_STEP_OVER_HNDLRS)
        for (size_t i = 0; i < _hndlrWaitingOnStepOver.size(); ++i)
            dbkOds("[%d] 0x%x", int(i), unsigned(uintptr_t(_hndlrWaitingOnStepOver[i])));
}

EvHndlr* AddrBreakHndlr::popStepOverHndlr() {
    EvHndlr* h = nullptr;
    if (!_hndlrWaitingOnStepOver.empty()) {
        h = _hndlrWaitingOnStepOver.front();
        _hndlrWaitingOnStepOver.erase(_hndlrWaitingOnStepOver.begin());
    }
    if (dbkDebugEnabled)
        dbkOds("0x%x ( @0x%x) popStepOverHndlr()->0x%x nStepOverHndlrs %d", unsigned(uintptr_t(this)), unsigned(addr),
               unsigned(uintptr_t(h)), int(nStepOverHndlrs()));
    printStepOverHndlrs();
    return h;
}

bool AddrBreakHndlr::delStepOverHndlr(EvHndlr* h) {
    bool found = false;
    for (auto it = _hndlrWaitingOnStepOver.begin(); it != _hndlrWaitingOnStepOver.end(); ++it) {
        if (*it == h) {
            _hndlrWaitingOnStepOver.erase(it);
            found = true;
            break;
        }
    }
    if (dbkDebugEnabled)
        dbkOds("0x%x (0x%x) delStepOverHndlr(0x%x)->%d nStepOverHndlrs %d", unsigned(uintptr_t(this)), unsigned(addr),
               unsigned(uintptr_t(h)), int(found), int(nStepOverHndlrs()));
    printStepOverHndlrs();
    return found;
}

void AddrBreakHndlr::stepThreadOverBreak(W32Thread* thread, EvHndlr* wakeHndlr) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("AddrBreakHndlr::stepThreadOverBreak(0x%x) tOsId 0x%x wakeHndlr 0x%x", unsigned(addr),
                    unsigned(thread ? thread->osThreadId() : 0), unsigned(uintptr_t(wakeHndlr)));
    if (!thread) return;
    thread->stepOverInstrHndlr = this;
    if (inStepOver && dbkDebugEnabled) dbkOds("recursive inStepOver");
    inStepOver = 1;
    pushStepOverHndlr(wakeHndlr);
    if (thread->context) thread->context->toggleTraceBit(true);
    toggleSet(false);
    thread->resume();
}

bool AddrBreakHndlr::otherFuncCallRunning() {
    if (!iProc || iProc->_procType != DbkProcTy_WIN32_NATIVE || !iProc->fcallEval) return false;
    auto* eval = dynamic_cast<NatEval32*>(iProc->fcallEval);
    if (!eval || !eval->fcallHndlr) return false;
    return eval->fcallHndlr->returnBreak() != this;
}

int AddrBreakHndlr::advance(DbgEvent& ev) {
    auto* thread = dynamic_cast<W32Thread*>(ev.threadOf());
    curReduceVal = ev.group == DbgEvent::REDUCE && ev.reduceEv.first ? ev.reduceEv.first->reduceVal : 0;
    EvHndlr* soh = thread ? thread->stepOverInstrHndlr : nullptr;
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("AddrBreakHndlr::advance(%s) inSO %d runState SOH 0x%x ", reduceValStr(curReduceVal),
                    int(inStepOver), unsigned(uintptr_t(soh)));
    if (inStepOver && curReduceVal != ReduceVal_INSTR_STEP && soh == this) {
        // The stepping thread reports something else first: its step is over all the same.
        if (dbkDebugEnabled) dbkOds("synthesized stepover trap");
        if (curReduceVal == ReduceVal_AT_BKPT && thread->context) thread->context->adjustIpForAddrBreak();
        curReduceVal = ReduceVal_INSTR_STEP;
    }
    switch (curReduceVal) {
        case ReduceVal_AT_BKPT: return advanceAtBkpt(ev, thread);
        case ReduceVal_INSTR_STEP: return advanceInstrStep(ev, thread);
        default: dbkAssert((!"AddrBreakHndlr::advance() unexpected REDUCE event")); return kEvHandled;
    }
}

int AddrBreakHndlr::advanceAtBkpt(DbgEvent& ev, W32Thread* thread) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("addrBreak 0x%x BKPT at 0x%x", unsigned(uintptr_t(this)), unsigned(addr));
    if (!_isSet && !inStepOver) {
        // Not our byte: the program's own breakpoint instruction stands at this address.
        if (thread) thread->changeWhyStopped(DbkTStop_AT_BP);
        iProc->resumeFromEvent(ContVal_NO_CONTINUE, nullptr);
        if (dbkDebugEnabled) dbkOds("AddrBreakHndlr::advance - stopped stepping over embedded bp");
        return kEvHandled;
    }
    bool doStop = false, didReduce = false;
    _reduceTo = nullptr;
    if (thread && thread->context) thread->context->adjustIpForAddrBreak();
    // While the debuggee runs a function call for an evaluation, only the call's own return
    // address reports; every other breakpoint is stepped over silently.
    if (!otherFuncCallRunning()) {
        for (int32_t i = 0; i < nCallB; ++i) callBackAt(i).visited = 0;
        int32_t i = 0;
        while (i < nCallB) {
            CallBack& cb = callBackAt(i);
            if (cb.visited) {
                ++i;
                continue;
            }
            cb.visited = 1;
            if (dbkDebugEnabled)
                dbkOds("callback 0x%x context 0x%x ifThread 0x%x visited %d", unsigned(uintptr_t(cb.fn)),
                       unsigned(uintptr_t(cb.context)), unsigned(uintptr_t(cb.ifThread)), int(cb.visited));
            if (cb.ifThread && cb.ifThread != thread) {
                ++i;
                continue;
            }
            const int32_t nBefore = nCallB;
            {
                DBK_ENTRY_TRACE(callScope);
                if (dbkDebugEnabled) callScope.trace("abh callB");
                const AddrBreakCallBackFn fn = cb.fn;
                if (fn && fn(addr, cb.context, ev.procOf(), thread)) {
                    doStop = true;
                    if (dbkDebugEnabled) dbkOds("callb doStop -> TRUE");
                }
            }
            if (deleted) break;
            uint32_t data = 0;
            EvHndlr* to = getReduceParm(&data);
            if (dbkDebugEnabled)
                dbkOds("addrBreak 0x%x setReeduceParm->( evh 0x%x, data 0x%x) doStop %d", unsigned(addr),
                       unsigned(uintptr_t(to)), unsigned(data), int(doStop));
            if (to) {
                ev.reduce(this, to, data, iProc, thread);
                didReduce = true;
                _reduceTo = nullptr;
            }
            // A callback that added or removed callbacks moved the others: start again, the
            // visited marks keep each one to a single call.
            i = nCallB != nBefore ? 0 : i + 1;
        }
    }
    if (dbkDebugEnabled) dbkOds("didReduce %d", int(didReduce));
    if (didReduce) return kEvReduced;
    if (doStop) {
        if (thread && (thread->_stopMask & DbkTStop_UNKNOWN)) thread->changeWhyStopped(DbkTStop_AT_BP);
        iProc->resumeFromEvent(ContVal_NO_CONTINUE, nullptr);
        return kEvHandled;
    }
    stepThreadOverBreak(thread, nullptr);
    return kEvHandled;
}

int AddrBreakHndlr::advanceInstrStep(DbgEvent& ev, W32Thread* thread) {
    if (!thread || thread->stepOverInstrHndlr != this) {
        if (dbkDebugEnabled)
            dbkOds(" WARNING : ignoring INSTR_STEP in for osTID 0x%x AddrBreakHndlr 0x%x stepOverInstrHndlr 0x%x",
                   unsigned(thread ? thread->osThreadId() : 0), unsigned(uintptr_t(this)),
                   unsigned(uintptr_t(thread ? thread->stepOverInstrHndlr : nullptr)));
        return kEvHandled;
    }
    inStepOver = 0;
    if (thread->context) thread->context->toggleTraceBit(false);
    toggleSet(true);
    thread->stepOverInstrHndlr = nullptr;
    if (EvHndlr* w = popStepOverHndlr()) {
        ev.reduce(this, w, ReduceVal_INSTR_STEP, iProc, thread);
        return kEvReduced;
    }
    thread->resume();
    return kEvHandled;
}

}  // namespace kvn
