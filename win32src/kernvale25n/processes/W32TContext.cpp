#include "W32TContext.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "ApiLock.h"
#include "BackEndHooks.h"
#include "DbkProcAddr.h"
#include "DbkTrace.h"
#include "IEvaluator.h"
#include "IThread.h"
#include "NatNames.h"
#include "NatSession.h"
#include "W32Thread.h"

namespace kvn {

namespace {

// IsProcessorFeaturePresent's PF_XMMI_INSTRUCTIONS_AVAILABLE.
constexpr uint32_t kW32FeatureXmmi = 6;
constexpr uint32_t kW32TrapFlag = 0x100;

uint32_t w32ctxCpuidSse() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) return d;
#endif
    return 0;
}

void w32ctxTraceFs0(const char* what, const uint8_t* fs0) {
    uint32_t w[3] = {};
    std::memcpy(w, fs0, 10);
    dbkOds("%s fs0 0x%x 0x%x 0x%x", what, unsigned(w[0]), unsigned(w[1]), unsigned(w[2]));
}

}  // namespace

IEvaluator* (*W32TContext::evaluatorAtEip)(W32Thread& thread, uint32_t eip) = nullptr;
void (*W32TContext::resetDRegs)(W32Thread& thread) = nullptr;

W32TContext::W32TContext(IThread* thread, NatHandle threadHandle) : NatTContext(thread), hThread(threadHandle) {
    _regs.cpuTy = DbkCpu_IA32;
}

void* W32TContext::qi(REFIID iid) {
    if (IsEqualIID(iid, IID_IDbkTContextIA32)) return static_cast<IDbkTContextIA32*>(this);
    return NatTContext::qi(iid);
}

W32Thread* W32TContext::owner() { return dynamic_cast<W32Thread*>(iThread); }

void W32TContext::noteContextRead(bool ok) {
    _haveContext = 1;
    contextInvalid = ok ? 0 : 1;
    _context = ok ? uint32_t(RContext_FULL) : uint32_t(RContext_NONE);
    if (!haveStackStart) {
        haveStackStart = 1;
        stackStart = _regs.r32.esp;
    }
}

void W32TContext::get() {
    if (_haveContext && dbkDebugEnabled) dbkOds("TContext::get already have context");
    context.ContextFlags = kW32ContextFull;
    const bool ok = natDebugApi().getThreadContext(hThread, context);
    if (ok)
        syncRegs(true);
    else if (dbkDebugEnabled)
        dbkOds("ERROR!!! getContext failed %d", int(natDebugApi().lastError()));
    origContext = context;
    const regs32& r = _regs.r32;
    if (dbkDebugEnabled) {
        dbkOds("W32TContext::get(tId 0x%x) eip 0x%x ebp 0x%x  esp 0x%x efl 0x%x", unsigned(iThread->osThreadId()),
               unsigned(r.eip), unsigned(r.ebp), unsigned(r.esp), unsigned(r.efl));
        dbkOds("eax 0x%x ebx 0x%x  ecx 0x%x edx 0x%x esi 0x%x edi 0x%x", unsigned(r.eax), unsigned(r.ebx),
               unsigned(r.ecx), unsigned(r.edx), unsigned(r.esi), unsigned(r.edi));
    }
    noteContextRead(ok);
    W32Thread* t = owner();
    if (t && evaluatorAtEip) {
        IEvaluator* before = t->getCurrEvaluator();
        t->setCurrEvaluator(evaluatorAtEip(*t, r.eip));
        IEvaluator* after = t->getCurrEvaluator();
        if (dbkDebugEnabled)
            dbkOds(" thread evaluator %s->%s", before ? evalTypeStr(int(before->_evalTy)) : "none",
                   after ? evalTypeStr(int(after->_evalTy)) : "none");
    }
}

bool W32TContext::set() {
    W32Thread* t = owner();
    if (t && resetDRegs) resetDRegs(*t);
    if (_haveContext) {
        if (dbkDebugEnabled)
            dbkOds("W32TContext::set() threadId 0x%x eip 0x%x ebp 0x%x esp 0x%x efl 0x%x",
                   unsigned(iThread->osThreadId()), unsigned(_regs.r32.eip), unsigned(_regs.r32.ebp),
                   unsigned(_regs.r32.esp), unsigned(_regs.r32.efl));
        if (!contextInvalid) {
            syncRegs(false);
            const W32Context& c = context;
            if (dbkDebugEnabled)
                dbkOds("eax 0x%x ebx 0x%x  ecx 0x%x edx 0x%x esi 0x%x edi 0x%x", unsigned(c.Eax), unsigned(c.Ebx),
                       unsigned(c.Ecx), unsigned(c.Edx), unsigned(c.Esi), unsigned(c.Edi));
            printChanges();
            context.ContextFlags = kW32ContextFull;
            if (!natDebugApi().setThreadContext(hThread, context) && dbkDebugEnabled)
                dbkOds("setContext osTId 0x%x failed %d", unsigned(iThread->osThreadId()),
                       int(natDebugApi().lastError()));
        }
        _haveContext = 0;
        _context = RContext_NONE;
    } else if (dbkDebugEnabled) {
        dbkOds("W32TContext::set() threadId 0x%x have no context - set IGNORED", unsigned(iThread->osThreadId()));
    }
    if (t) {
        if (auto* interp = t->_getInterpThread())
            if (auto* ic = dynamic_cast<ITContext*>(interp->iGetContext())) ic->set();
        if (t->session.isVista || t->session.isWin7Up) {
            t->waitChain.needsQuery = true;
            t->session.waitChainQueryOk = true;
        }
    }
    return true;
}

bool W32TContext::doGet(uint32_t groups) {
    if (!_haveContext) get();
    return haveRegs(groups);
}

void W32TContext::syncRegs(bool toRegs) {
    regs32& r = _regs.r32;
    W32Context& c = context;
    static_assert(sizeof r.fsa == sizeof c.FloatSave);
    if (toRegs) {
        std::memcpy(&r.fsa, &c.FloatSave, sizeof r.fsa);
        std::memcpy(r.fs0, r.fsa.RegisterArea, sizeof r.fs0);
        if (dbkDebugEnabled) w32ctxTraceFs0("getting", r.fs0);
        r.eax = c.Eax, r.ebx = c.Ebx, r.ecx = c.Ecx, r.edx = c.Edx;
        r.esi = c.Esi, r.edi = c.Edi, r.ebp = c.Ebp, r.esp = c.Esp;
        r.eip = c.Eip, r.efl = c.EFlags;
        r.cs = uint16_t(c.SegCs), r.ds = uint16_t(c.SegDs), r.ss = uint16_t(c.SegSs);
        r.es = uint16_t(c.SegEs), r.fs = uint16_t(c.SegFs), r.gs = uint16_t(c.SegGs);
    } else {
        c.Eax = r.eax, c.Ebx = r.ebx, c.Ecx = r.ecx, c.Edx = r.edx;
        c.Esi = r.esi, c.Edi = r.edi, c.Ebp = r.ebp, c.Esp = r.esp;
        c.Eip = r.eip, c.EFlags = r.efl;
        c.SegCs = r.cs, c.SegDs = r.ds, c.SegSs = r.ss, c.SegEs = r.es, c.SegFs = r.fs, c.SegGs = r.gs;
        // fs0 is written over the register area, so a change made to it alone takes effect.
        std::memcpy(r.fsa.RegisterArea, r.fs0, sizeof r.fs0);
        std::memcpy(&c.FloatSave, &r.fsa, sizeof c.FloatSave);
        if (dbkDebugEnabled) w32ctxTraceFs0("setting", r.fs0);
    }
}

HRESULT DBK_CALL W32TContext::cpuType(DbkCpuTy_t* cpuTyPtr) {
    if (cpuTyPtr) *cpuTyPtr = DbkCpu_IA32;
    return S_OK;
}

HRESULT DBK_CALL W32TContext::currAddr(DbkProcAddr_t* currAddrPtr) {
    DBK_API_ENTER(iThread->iDbk, "W32TContext::currAddr");
    if (currAddrPtr) {
        std::memset(currAddrPtr, 0, sizeof *currAddrPtr);
        currAddrPtr->form = DAF_32;
        currAddrPtr->u.a32.off = currIp();
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32TContext::regs(RegState** regsPtr) {
    if (regsPtr) *regsPtr = &_regs;
    if (_haveContext) return S_OK;
    switch (iThread->threadState()) {
        case DbkTState_STOPPED: get(); break;
        case DbkTState_RUNNABLE:
            // A running thread's registers are read afresh each time and never written back.
            get();
            _haveContext = 0;
            _context = RContext_NONE;
            break;
        default:
            dbkAssertFct("Context::regs() no context and thread not stopped/runnable", __FILE__, __LINE__);
            if (regsPtr) *regsPtr = nullptr;
            break;
    }
    return S_OK;
}

HRESULT DBK_CALL W32TContext::getRegs(regs32* r32Ptr, BOOL* isValidPtr) {
    DBK_API_ENTER(iThread->iDbk, "W32TContext::getRegs");
    if (!_haveContext) get();
    const bool valid = !contextInvalid;
    if (isValidPtr) *isValidPtr = valid;
    if (valid && r32Ptr) {
        std::memcpy(r32Ptr, &_regs.r32, sizeof *r32Ptr);
        std::memcpy(r32Ptr->fsa.RegisterArea, _regs.r32.fs0, sizeof _regs.r32.fs0);
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32TContext::setRegs(const regs32* r32Ptr) {
    DBK_API_ENTER(iThread->iDbk, "W32TContext::setRegs");
    dbkAssert(_haveContext);
    if (r32Ptr) {
        std::memcpy(&_regs.r32, r32Ptr, sizeof _regs.r32);
        // The record's register area holds ST(0) as the client sees it; its fs0 field does not count.
        std::memcpy(_regs.r32.fs0, r32Ptr->fsa.RegisterArea, sizeof _regs.r32.fs0);
    }
    return S_OK;
    DBK_API_LEAVE
}

bool W32TContext::haveXmmRegs() {
    const bool rc = natDebugApi().processorFeaturePresent(kW32FeatureXmmi);
    const uint32_t cpuId = w32ctxCpuidSse();
    const bool bit25set = (cpuId >> 25) & 1;
    if (dbkDebugEnabled) dbkOds("haveXmmRegs: rc %d cpuID 0x%x bit 25 %d", int(rc), unsigned(cpuId), int(bit25set));
    if (rc != bit25set) dbkAssertFct("!((rc!=0) ^bit25set)", __FILE__, __LINE__);
    return rc;
}

HRESULT DBK_CALL W32TContext::getXmmRegs(DbkXmmRegs_t* regsPtr, BOOL* isValid) {
    DBK_API_ENTER(iThread->iDbk, "W32TContext::getXmmRegs");
    bool valid = false;
    if (haveXmmRegs()) {
        W32Context c{};
        c.ContextFlags = kW32ContextExtendedRegisters;
        if (natDebugApi().getThreadContext(hThread, c) && regsPtr) {
            std::memcpy(&regsPtr->mxcsr, c.ExtendedRegisters + kW32FxMxcsr, sizeof regsPtr->mxcsr);
            std::memcpy(&regsPtr->xmm0, c.ExtendedRegisters + kW32FxXmm0, 8 * sizeof(DbkXReg_t));
            valid = true;
        }
    }
    if (isValid) *isValid = valid;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32TContext::setXmmRegs(const DbkXmmRegs_t* regsPtr) {
    DBK_API_ENTER(iThread->iDbk, "W32TContext::setXmmRegs");
    const bool have = haveXmmRegs();
    if (dbkDebugEnabled && !have) dbkWarnFct("haveXmmRegs()", __FILE__, __LINE__);
    if (!have) return HRESULT(kNatNotImplemented);
    W32Context c{};
    c.ContextFlags = kW32ContextExtendedRegisters;
    if (regsPtr && natDebugApi().getThreadContext(hThread, c)) {
        std::memcpy(c.ExtendedRegisters + kW32FxMxcsr, &regsPtr->mxcsr, sizeof regsPtr->mxcsr);
        std::memcpy(c.ExtendedRegisters + kW32FxXmm0, &regsPtr->xmm0, 8 * sizeof(DbkXReg_t));
        c.ContextFlags = kW32ContextExtendedRegisters;
        natDebugApi().setThreadContext(hThread, c);
    }
    return S_OK;
    DBK_API_LEAVE
}

bool W32TContext::traceBit() {
    if (!_haveContext) {
        dbkAssertFct("(0)", __FILE__, __LINE__);
        return false;
    }
    return (context.EFlags & kW32TrapFlag) != 0;
}

void W32TContext::toggleTraceBit(bool on) {
    RegState* r = nullptr;
    regs(&r);
    if (!r) return;
    if (on)
        r->r32.efl |= kW32TrapFlag;
    else
        r->r32.efl &= ~kW32TrapFlag;
}

void W32TContext::adjustIpForAddrBreak() {
    if (!_haveContext) {
        dbkAssertFct("no context in adjustIpForAddrBreak", __FILE__, __LINE__);
        return;
    }
    _regs.r32.eip -= 1;
    context.Eip -= 1;
}

void W32TContext::saveRunState(bool save) {
    if (save) {
        if (runStateSaved) return;
        savedContext = context;
        savedRegs = _regs;
        runStateSaved = 1;
    } else if (runStateSaved) {
        context = savedContext;
        _regs = savedRegs;
        runStateSaved = 0;
    }
}

uint32_t W32TContext::currIp() {
    if (!_haveContext) get();
    return _regs.r32.eip;
}

void W32TContext::printChanges() {
    if (!dbkDebugEnabled) return;
    struct Reg {
        const char* name;
        uint32_t W32Context::*field;
    };
    static const Reg kRegs[] = {
        {"Eax", &W32Context::Eax},       {"Ebx", &W32Context::Ebx},     {"Ecx", &W32Context::Ecx},
        {"Edx", &W32Context::Edx},       {"Esi", &W32Context::Esi},     {"Edi", &W32Context::Edi},
        {"Ebp", &W32Context::Ebp},       {"Esp", &W32Context::Esp},     {"Eip", &W32Context::Eip},
        {"EFlags", &W32Context::EFlags}, {"SegCs", &W32Context::SegCs}, {"SegDs", &W32Context::SegDs},
        {"SegSs", &W32Context::SegSs},   {"SegEs", &W32Context::SegEs}, {"SegFs", &W32Context::SegFs},
        {"SegGs", &W32Context::SegGs},
    };
    for (const Reg& reg : kRegs) {
        const uint32_t now = context.*reg.field, was = origContext.*reg.field;
        if (now != was) dbkOds("%s 0x%x orig 0x%x", reg.name, unsigned(now), unsigned(was));
    }
    if (std::memcmp(&context.FloatSave, &origContext.FloatSave, sizeof context.FloatSave) != 0)
        dbkOds("FloatSave differ");
}

}  // namespace kvn
