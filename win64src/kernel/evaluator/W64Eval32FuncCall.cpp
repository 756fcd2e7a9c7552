// Function calls the evaluator makes in a Win64 debuggee: the sessions that keep and give back
// the thread's run state, the preparation of the run-time library's function-call wrapper, the
// registers, stack and arguments of a call, and the hand-over to the function-call handler while
// the debuggee runs.
#include <cstring>

#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "Eval32Hndlr.h"
#include "IDisasm.h"
#include "W64Eval32.h"
#include "W64FCallHndlrMaker.h"
#include "W64Proc.h"
#include "W64TContext.h"
#include "W64Thread.h"

namespace w64 {

namespace {

// The wrapper's frame below its entry stack pointer, and the callee's home area at its bottom.
constexpr uint64_t wrapperFrameSize = 280;
constexpr uint64_t homeAreaSize = 32;
// The evaluator passes at most this many stack arguments; a larger count is no block of its.
constexpr uint64_t maxStackArgs = 30;

void* ptr(uint64_t v) { return reinterpret_cast<void*>(uintptr_t(v)); }

void dumpRegs(const char* title, const regs64& r) {
    if (!dbkDebugEnabled) return;
    dbkOds("%s: rip %p rsp %p rsi %p rdi %p rcx %p rdx %p r8 %p r9 %p rax %p", title, ptr(r.rip), ptr(r.rsp),
           ptr(r.rsi), ptr(r.rdi), ptr(r.rcx), ptr(r.rdx), ptr(r.r8), ptr(r.r9), ptr(r.rax));
}

}  // namespace

void W64Eval32::enterFuncCallSession(bool setUpPage) {
    W64Thread* t = evalW64Thread();
    if (nStartFuncs++ != 0 || !t) return;
    if (setUpPage) _w64Proc->initSafeCall(true);
    t->saveRunState(true);
}

void W64Eval32::leaveFuncCallSession(const char* name) {
    if (dbkDebugEnabled) dbkOds("%s [%s]", name, evalTypeStr(int(_evalTy)));
    // A session that was never opened (or already closed) has nothing to give back.
    if (!_w64Proc || nStartFuncs <= 0) return;
    if (--nStartFuncs != 0) return;
    if (W64Thread* t = evalW64Thread()) t->saveRunState(false);
}

Eval32::ADDRESS W64Eval32::startFuncCall() {
    if (dbkDebugEnabled) dbkOds("W64Eval::startFuncCall [%s]", evalTypeStr(int(_evalTy)));
    dbkAssert(evalW64Thread());
    if (!_w64Proc || !evalW64Thread()) return 0;
    enterFuncCallSession(true);
    ADDRESS ret = getCallSiteRetAddr();
    // No call follows an answer of 0: the session it opened is closed again, so that a later
    // call does not give back the run state of this moment.
    if (ret == 0) leaveFuncCallSession("W64Eval::startFuncCall: no call possible");
    return ret;
}

void W64Eval32::doneFuncCall() { leaveFuncCallSession("Eval32::doneFuncCall"); }

void W64Eval32::clangEv_doneFuncCall() { leaveFuncCallSession("Eval32::clangEv_doneFuncCall"); }

Eval32::ADDRESS W64Eval32::clangEv_startFuncCall(ADDRESS callRetAddr) {
    if (dbkDebugEnabled) dbkOds("W64Eval::clangEv_startFuncCall [%s]", evalTypeStr(int(_evalTy)));
    dbkAssert(evalW64Thread());
    if (!_w64Proc || !evalW64Thread()) return 0;
    enterFuncCallSession(false);
    callSiteRetAddr = callRetAddr;
    return callSiteRetAddr;
}

Eval32::ADDRESS W64Eval32::getCallSiteRetAddr() {
    if (callSiteRetAddr == 0 && _evalTy == DbkEval_OSTREL) getOstrelRetAddr();
    return callSiteRetAddr;
}

void W64Eval32::getOstrelRetAddr() {
    if (!_fCallWrapper || !_w64Proc) return;
    if (dbkDebugEnabled) {
        dbkOds("OsxEval32::getOstrelRetAddr()");
        dbkOds("ostrelRetAddr: frame 0x%08x  ", unsigned(_fCallWrapper));
    }
    uint64_t rfAddr = 0, rfBase = 0;
    RuntimeFunction rf{};
    bool found = _w64Proc->funcInfoAtAddr(_fCallWrapper, rfAddr, rfBase, rf);
    dbkAssert(found && rfBase != 0);
    // Without the wrapper's entry no patch area can be placed: no call can be made.
    if (!found || rfBase == 0) return;
    const uint64_t wrapperEnd = _fCallWrapper + (rf.EndAddress - rf.BeginAddress);

    uint8_t unwindHeader[6] = {};
    int32_t nRead = 0;
    _w64Proc->getMem(rfBase + rf.UnwindData, 6, unwindHeader, &nRead);
    dbkAssert(nRead == 6);
    const uint8_t prologueSize = unwindHeader[1];
    fillStart1 = rfBase + rf.BeginAddress + prologueSize + 8;
    fillEnd1 = fillStart1 + 3;

    if (!_w64Proc->disasm) _w64Proc->createDisasm();
    if (auto* cursor = dynamic_cast<IDisasm*>(_w64Proc->disasm)) {
        for (uint64_t at = _fCallWrapper; at < wrapperEnd;) {
            char text[128] = {};
            cursor->GetDisassemblyAt(x64::ProcAddr(at), text, sizeof text);
            const int len = cursor->GetLength();
            const bool isJmp = (cursor->GetXfrKind() & x64::XK_Jump) != 0;
            if (dbkDebugEnabled) dbkOds("%p: %s len %d isJmp %d ", ptr(at), text, len, int(isJmp));
            if (len <= 0) break;
            if (isJmp) {
                fillStart2 = at + uint64_t(len) + 1;
                fillEnd2 = fillStart2 + 1;
            }
            at += uint64_t(len);
        }
    }
    if (dbkDebugEnabled)
        dbkOds("ostrelRetAddr: fill1 %p-%p(%d) fill2 %p=%p(%d)", ptr(fillStart1), ptr(fillEnd1),
               int(fillEnd1 - fillStart1), ptr(fillStart2), ptr(fillEnd2), int(fillEnd2 - fillStart2));
    dbkAssert(fillStart1 && fillEnd1 && fillStart2 && fillEnd2);

    const uint8_t callRsi[4] = {0x48, 0xFF, 0xD6, 0x90};
    int32_t nWritten = 0;
    _w64Proc->setMem(fillStart1, 4, callRsi, &nWritten);
    dbkAssert(nWritten == 4);
    if (fillStart2) {
        const uint8_t nop = 0x90;
        nWritten = 0;
        _w64Proc->setMem(fillStart2, 1, &nop, &nWritten);
        dbkAssert(nWritten == 1);
    }
    callSiteRetAddr = fillStart1 + 3;
    catchAddr = fillStart2;
}

int W64Eval32::callFunction(ADDRESS addr) {
    if (dbkDebugEnabled)
        dbkOds("Eval32::callFunction [%s] ret %p catch %p", evalTypeStr(int(_evalTy)), ptr(callSiteRetAddr),
               ptr(catchAddr));
    W64Thread* t = evalW64Thread();
    dbkAssert(addr == 0);
    dbkAssert(_fCallWrapper);
    dbkAssert(t);
    if (!t || !_w64Proc || !_fCallWrapper) return 0;
    W64TContext& ctx = t->tcontext();
    ctx.get(RContext_FULL);
    regs64& r = ctx._regs.r64;
    dumpRegs("callFunction0", r);

    // The stack arguments' block: its count first.
    uint64_t nArgs = 0;
    if (r.rdi) {
        int32_t n = 0;
        _w64Proc->getMem(r.rdi, 8, reinterpret_cast<uint8_t*>(&nArgs), &n);
        dbkAssert(n == 8);
        if (n != 8) nArgs = 0;
    }
    // More than the evaluator ever passes is no block of its: copying it would write an unbounded
    // range of the debuggee's stack.
    if (nArgs > maxStackArgs) {
        if (dbkDebugEnabled) dbkOds("callFunction: stack argument count %llu refused", (unsigned long long)nArgs);
        return 0;
    }

    r.rsi = r.rip;
    r.rip = _fCallWrapper;
    // The wrapper is entered as if called: 8 below a multiple of 16, over a return address of 0.
    r.rsp = ((r.rsp - 15) & ~uint64_t(15)) - 8;
    const uint64_t zero = 0;
    int32_t nWritten = 0;
    _w64Proc->setMem(r.rsp, 8, &zero, &nWritten);
    dbkAssert(nWritten == 8);

    const uint64_t frameBase = r.rsp - wrapperFrameSize;
    if (dbkDebugEnabled) dbkOds("stackArg count %p->%p rsp %p rbp %p ", ptr(r.rdi), ptr(nArgs), ptr(r.rsp), ptr(r.rbp));
    for (uint64_t i = 0; i < nArgs; ++i) {
        const uint64_t from = r.rdi + 8 * (nArgs - i);
        const uint64_t to = frameBase + homeAreaSize + 8 * i;
        uint64_t value = 0;
        int32_t n = 0;
        _w64Proc->getMem(from, 8, reinterpret_cast<uint8_t*>(&value), &n);
        dbkAssert(n == 8);
        n = 0;
        _w64Proc->setMem(to, 8, &value, &n);
        dbkAssert(n == 8);
        if (dbkDebugEnabled) dbkOds("stackArg[%d] %p(%p)->%p", int(i), ptr(from), ptr(value), ptr(to));
    }
    dumpRegs("callFunction pre", r);
    int rc = runFuncCall("callFunction", catchAddr);
    dumpRegs("callFunction post", ctx._regs.r64);
    return rc;
}

int W64Eval32::clangEv_callFunction(ADDRESS addr) {
    if (dbkDebugEnabled)
        dbkOds("Eval32::clangEv_callFunction [%s] ret %p catch %p", evalTypeStr(int(_evalTy)), ptr(callSiteRetAddr),
               ptr(0));
    W64Thread* t = evalW64Thread();
    dbkAssert(addr == 0);
    dbkAssert(t);
    if (!t || !_w64Proc) return 0;
    dumpRegs("clangEv_callFunction pre", t->tcontext()._regs.r64);
    int rc = runFuncCall("clangEv_callFunction", 0);
    dumpRegs("clangEv_callFunction post", t->tcontext()._regs.r64);
    return rc;
}

int W64Eval32::runFuncCall(const char* name, uint64_t catchAt) {
    W64Thread* t = evalW64Thread();
    W64FCallHndlrMaker maker = w64FCallHndlrMaker();
    EvHndlr* h = maker && t ? maker(*_w64Proc, *t, callSiteRetAddr, catchAt, _evHndlr) : nullptr;
    if (!h) {
        // Nothing could run the debuggee to the call's end: the call is not made.
        if (dbkDebugEnabled) dbkOds("%s: no function-call handler, call not made", name);
        return 0;
    }
    setFCallHndlr(h);
    _deferred = true;
    evalDoneOrDeferredSem.signal();
    evalPendingSem.waitFor();
    _deferred = false;
    dbkAssert(!_w64Proc->fCallPending());
    int rc = _w64Proc->fCallAborted() ? 0 : 1;
    if (dbkDebugEnabled) dbkOds("%s return %d", name, rc);
    return rc;
}

}  // namespace w64
