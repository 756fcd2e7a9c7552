// The safe-call page: at the process's first breakpoint its thread is made to call VirtualAlloc
// for a page of its own, in which the evaluator later places the code and stack of its calls into
// the debuggee. Each step runs at the next breakpoint of that thread; at the end the thread has
// its registers and stack back exactly as they were at the first breakpoint.
#include <cstring>

#include "DbkTrace.h"
#include "Kernel32Calls.h"
#include "LogEvMgr.h"
#include "NatDebugApi.h"
#include "NatSession.h"
#include "PsHelper.h"
#include "PsHelperCalls.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace {

// add esp, -20; int3
constexpr uint8_t kSafeCallPageCode[4] = {0x83, 0xC4, 0xEC, 0xCC};
constexpr uint32_t kSafeCallPageSize = 4096;
constexpr uint32_t kSafeCallStepDone = 4, kSafeCallStepFailed = 5;
constexpr uint32_t kSafeCallUnwritableExit = 99;

static_assert(sizeof(RegState) <= sizeof(kvn::SafeCallParm::savedRegs));

// The bytes written into the debuggee (the client's write, which may lift a page's protection).
int32_t safeCallWrite(kvn::W32Proc& proc, uint32_t addr, const void* buf, int32_t count) {
    int32_t nWrit = 0;
    proc.setMem(addr, count, static_cast<const uint8_t*>(buf), &nWrit);
    return nWrit;
}

RegState* safeCallRegs(kvn::W32Thread* t) {
    RegState* r = nullptr;
    if (t->context) t->context->regs(&r);
    return r;
}

}  // namespace

namespace kvn {

int W32Proc::safeCallStep0(W32Thread* t, uint32_t at, ContVal_t* contVal) {
    *contVal = ContVal_CONTINUE;
    initialBkPtAddr = at;
    const uint32_t virtualAlloc = getVirtualAllocAddr();
    RegState* r = safeCallRegs(t);
    if (!virtualAlloc || !r) {
        safeCall.step = kSafeCallStepFailed;
        return 1;
    }
    std::memcpy(safeCall.savedRegs, r, sizeof(RegState));
    const uint32_t esp = r->r32.esp;
    uint32_t nMoved = 0, osErr = 0;
    readMemory(esp, sizeof safeCall.savedArgs, safeCall.savedArgs, &nMoved, &osErr);
    dbkAssert(nMoved == sizeof(safeCall.savedArgs));
    safeCall.retAddr = at;
    const uint32_t frame[5] = {safeCall.retAddr, safeCall.reqAddr, safeCall.size, safeCall.allocType,
                               safeCall.protection};
    const int32_t written = safeCallWrite(*this, esp, frame, int32_t(sizeof frame));
    if (written < int32_t(sizeof frame)) {
        const bool terminated = natDebugApi().terminateProcess(procInfo.hProcess, kSafeCallUnwritableExit);
        if (dbkDebugEnabled)
            dbkOds("ERROR unwriteable stack  nMoved 0x%x terminateRC 0x%x", unsigned(written), unsigned(terminated));
        safeCall.step = kSafeCallStepFailed;
        logEvMgr->odsEv("Application cannot be debugged: stack is unwriteable", t->dbkThreadIdValue());
        return 1;
    }
    r->r32.eip = virtualAlloc;
    safeCall.step = 1;
    return 1;
}

int W32Proc::safeCallStep1(W32Thread* t, ContVal_t* contVal) {
    *contVal = ContVal_CONTINUE;
    if (dbkDebugEnabled) dbkOds("ArgsPage_STEP1");
    RegState* r = safeCallRegs(t);
    const uint32_t page = r ? r->r32.eax : 0;
    if (!page) {
        safeCallRestore(t);
        safeCall.step = kSafeCallStepFailed;
        dbkAssertFct("(callSafePage)", __FILE__, __LINE__);
        return 1;
    }
    safeCall.pageStart = page;
    safeCall.pageNAvail = kSafeCallPageSize;
    if (dbkDebugEnabled) {
        const auto* saved = reinterpret_cast<const RegState*>(safeCall.savedRegs);
        dbkOds(" our page is at 0x%x esp 0x%x savedesp 0x%x", unsigned(page), unsigned(r->r32.esp),
               unsigned(saved->r32.esp));
    }
    if (safeCallWrite(*this, page, kSafeCallPageCode, int32_t(sizeof kSafeCallPageCode)) <
        int32_t(sizeof kSafeCallPageCode)) {
        // Running into a page without its code would leave the thread anywhere.
        safeCallRestore(t);
        safeCall.step = kSafeCallStepFailed;
        dbkAssertFct("write at start of callSafePage failed", __FILE__, __LINE__);
        return 1;
    }
    r->r32.eip = page;
    safeCall.step = 2;
    return 1;
}

int W32Proc::safeCallStep2(W32Thread* t, ContVal_t* contVal) {
    *contVal = ContVal_CONTINUE;
    if (dbkDebugEnabled) dbkOds("ArgsPage_STEP2");
    if (RegState* r = safeCallRegs(t)) r->r32.eip = safeCall.pageStart + 3;
    safeCall.step = 3;
    return 1;
}

int W32Proc::safeCallStep3(W32Thread* t, uint32_t at, ContVal_t* contVal) {
    *contVal = ContVal_CONTINUE;
    if (dbkDebugEnabled) dbkOds("ArgsPage_STEP3");
    if (RegState* r = safeCallRegs(t)) {
        if (dbkDebugEnabled) dbkOds(" getPage at Step2: ESP extended to 0x%x", unsigned(r->r32.esp));
    }
    safeCallRestore(t);
    safeCall.step = kSafeCallStepDone;
    if (firstBreakPending) {
        firstBreakPending = 0;
        if (seDebugEvent && getWin32Platform() == kNatPlatformWin9x) {
            const bool rc = kvn::SetEvent(seDebugEvent);
            if (dbkDebugEnabled) dbkOds(" SeDebug SetEvent rc %d", int(rc));
            seDebugEvent = nullptr;
        }
        if (firstInstrHndlr(at, nullptr, this, t)) *contVal = ContVal_NO_CONTINUE;
    }
    return 1;
}

void W32Proc::safeCallRestore(W32Thread* t) {
    if (RegState* r = safeCallRegs(t)) {
        std::memcpy(r, safeCall.savedRegs, sizeof(RegState));
        if (dbkDebugEnabled) dbkOds(" eip 0x%x", unsigned(r->r32.eip));
        const int32_t nMoved = safeCallWrite(*this, r->r32.esp, safeCall.savedArgs, int32_t(sizeof safeCall.savedArgs));
        dbkAssert(nMoved == sizeof(safeCall.savedArgs));
    }
}

}  // namespace kvn
