// The Win64 register context: fetching by group, the debug-register write-back, the CONTEXT
// conversion and the client's register calls.
#include "W64TContext.h"

#include <cstring>

#include "ApiLock.h"
#include "ContextPacking.h"
#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "W64PCntrl.h"
#include "W64Thread.h"
#include "W64ThreadOwner.h"

namespace w64 {

static_assert(sizeof(CONTEXT) == 1232);

W64TContext::W64TContext(W64Thread* thread) : ITContext(thread) {
    _context = RContext_NONE;
    _regs.cpuTy = DbkCpu_AMD64;
}

W64Thread& W64TContext::thread() { return *static_cast<W64Thread*>(iThread); }

W64PCntrl& W64TContext::pCntrl() { return thread().owner().pCntrl(); }

void* W64TContext::qi(REFIID iid) {
    if (IsEqualIID(iid, IID_IDbkTContextIA64) || IsEqualIID(iid, IID_IDbkTContext))
        return static_cast<IDbkTContextIA64*>(this);
    return nullptr;
}

bool W64TContext::doGet(uint32_t groups) {
    if (dbkDebugEnabled) dbkOds("W64TContext::doGet(%x)", unsigned(groups));
    _regs.cpuTy = DbkCpu_AMD64;
    const int32_t osTid = int32_t(thread().osThreadId());
    if ((groups & RContext_GP) && !(_context & RContext_GP)) {
        CONTEXT rec;
        std::memcpy(&rec, &osContext, sizeof rec);
        if (pCntrl().cmdGetRegs(osTid, &rec)) {
            packRegs(true, rec);
            setIsValid(true);
        }
    }
    if ((groups & RContext_DBG) && !(_context & RContext_DBG)) {
        // Fetched into a copy: a refused fetch must not overwrite what the kernel wants written.
        DbgRegs fetched{};
        if (pCntrl().cmdGetDbgRegs(osTid, fetched.r)) {
            _dregs = fetched;
            _origDregs = fetched;
            _context |= RContext_DBG;
        }
        if (dbkDebugEnabled)
            dbkOds("dr: %08x %08x %08x %08x %08x %08x %08x %08x", unsigned(_dregs.r[0]), unsigned(_dregs.r[1]),
                   unsigned(_dregs.r[2]), unsigned(_dregs.r[3]), unsigned(_dregs.r[4]), unsigned(_dregs.r[5]),
                   unsigned(_dregs.r[6]), unsigned(_dregs.r[7]));
    }
    return haveRegs(groups);
}

bool W64TContext::set() {
    if (!(_context & RContext_DBG) || _dregs == _origDregs) return true;
    return pCntrl().cmdSetDbgRegs(int32_t(thread().osThreadId()), _dregs.r);
}

bool W64TContext::traceBit() {
    dbkAssert(!"DBK not implemented: W64TContext::traceBit");
    return false;
}

void W64TContext::toggleTraceBit(bool) {
    // Single steps are asked for with the thread's continuation, not through the flags register.
}

void W64TContext::adjustIpForAddrBreak() {
    if (dbkDebugEnabled) dbkOds("W64TContext::adjustIpForAddrBreak()");
    if (!isValid()) {
        dbkAssert(isValid());
        return;
    }
    _regs.r64.rip -= 1;
}

uint64_t W64TContext::currAddr() { return get(RContext_GP) ? _regs.r64.rip : 0; }

void W64TContext::packRegs(bool toFrom, CONTEXT& rec) {
    if (toFrom) {
        std::memcpy(&osContext, &rec, sizeof osContext);
        contextToRegs(osContext, _regs.r64);
    } else {
        regsToContext(_regs.r64, osContext);
        std::memcpy(&rec, &osContext, sizeof rec);
    }
}

CONTEXT W64TContext::getCONTEXTrecord() {
    CONTEXT rec;
    packRegs(false, rec);
    return rec;
}

void W64TContext::faultNo(int32_t* code) {
    if (code) *code = int32_t(thread().owner().currExcptRecord().ExceptionCode);
}

HRESULT DBK_CALL W64TContext::cpuType(DbkCpuTy_t* cpuTyPtr) {
    DBK_API_ENTER(iThread->iDbk, "W64TContext::cpuType()");
    if (cpuTyPtr) *cpuTyPtr = DbkCpu_AMD64;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64TContext::currAddr(DbkProcAddr_t* currAddrPtr) {
    DBK_API_ENTER(iThread->iDbk, "W64TContext::currAddr()");
    if (currAddrPtr) *currAddrPtr = DbkProcAddr64(currAddr());
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64TContext::regs(RegState** regsPtr) {
    DBK_API_ENTER(iThread->iDbk, "W64TContext::regs()");
    // Floating-point and XMM values come with the general registers, so the block is whole even
    // though the mask never names those groups.
    get(RContext_FULL);
    if (regsPtr) *regsPtr = &_regs;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64TContext::getRegs(regs64* r64Ptr, BOOL* isValidPtr) {
    DBK_API_ENTER(iThread->iDbk, "W64TContext::getRegs()");
    bool valid = get(RContext_GP);
    if (dbkDebugEnabled) dbkOds(" isValid  %d", int(valid));
    if (isValidPtr) *isValidPtr = valid;
    if (valid && r64Ptr) std::memcpy(r64Ptr, &_regs.r64, sizeof *r64Ptr);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64TContext::setRegs(const regs64* r64Ptr) {
    DBK_API_ENTER(iThread->iDbk, "W64TContext::setRegs()");
    if (r64Ptr) std::memcpy(&_regs.r64, r64Ptr, sizeof *r64Ptr);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64TContext::getXmmRegs(DbkXmmRegs_t* regsPtr, BOOL* isValid) {
    DBK_API_ENTER(iThread->iDbk, "W64TContext::getXRegs()");
    dbkAssert(isValid);
    bool valid = get(RContext_GP);
    if (isValid) *isValid = valid;
    static_assert(sizeof _regs.r64.fsa64.XmmRegisters == offsetof(DbkXmmRegs_t, mxcsr));
    std::memcpy(&_xregs, _regs.r64.fsa64.XmmRegisters, sizeof _regs.r64.fsa64.XmmRegisters);
    _xregs.mxcsr = _regs.r64.fsa64.MxCsr;
    if (regsPtr) *regsPtr = _xregs;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64TContext::setXmmRegs(const DbkXmmRegs_t* regsPtr) {
    DBK_API_ENTER(iThread->iDbk, "W64TContext::setXRegs()");
    if (!regsPtr) return S_OK;
    _xregs = *regsPtr;
    std::memcpy(_regs.r64.fsa64.XmmRegisters, &_xregs, sizeof _regs.r64.fsa64.XmmRegisters);
    _regs.r64.fsa64.MxCsr = _xregs.mxcsr;
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace w64
