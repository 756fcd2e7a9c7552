// A thread runs until its function returns: temporary breakpoints on the candidate return
// addresses (the innermost frame's, else every stack word above the stack pointer that follows a
// call), of which only a hit after the stack has unwound past the starting frame stops it. Where
// no stack word is such a candidate (the caller's code lies in no module), the thread's stack
// pages from the stack pointer up are made inaccessible instead: every access to them faults, the
// faulting instruction runs once with its page open, and the return that takes the stack past the
// starting frame stops the thread after it.
#pragma once

#include <cstdint>
#include <vector>

#include "EvHndlr.h"

namespace kvn {

class AddrBreakHndlr;
class W32Proc;
class W32Thread;

class ReturnFromFunctionHndlr : public EvHndlr {
public:
    // Most candidates kept, and the bytes above the stack pointer the scan looks at.
    static constexpr uint32_t kMaxRetAddrs = 2048;
    static constexpr uint32_t kScanBytes = 8192;

    ReturnFromFunctionHndlr(W32Proc* proc, W32Thread* thread);
    NatThread* inThread() override;
    int advance(DbgEvent& ev) override;
    void cancel() override;
    EvHndlrState_t start(DbkRetVal* ret) override;

    // Fills vector with at most capacity candidate return addresses; answers their number.
    int32_t findRetAddrs(uint32_t* vector, uint32_t capacity);
    static int addrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread);
    // Whether the address lies in a stack page the handler made inaccessible.
    bool guards(uint32_t addr) const;

    W32Thread* thread;
    uint32_t startEsp = 0;
    std::vector<AddrBreakHndlr*> retAddrVec;
    // The stack pages made inaccessible, each with the protection it had.
    struct GuardedPage {
        uint32_t base;
        uint32_t oldProtect;
    };
    std::vector<GuardedPage> guardedPages;
    // The address of the access that faulted on a guarded page, set by the process's exception
    // routine before it hands the fault over.
    uint32_t guardFault = 0;

private:
    void cleanup();
    // Makes the pages from the stack pointer's up to the stack start inaccessible; false when none
    // could be.
    bool guardStack(uint32_t sp, uint32_t stackStart);
    void setGuard(GuardedPage& page, bool on);
    // A fault of a thread on a guarded page: the page opens and the thread runs the instruction
    // alone under its trace flag; the step's end closes the page again.
    int stepGuardedAccess(W32Thread* t);
    int guardedStepDone(W32Thread* t);
    // The pages opened for a step (an instruction may touch two), the thread stepped and whether
    // its instruction was a return.
    std::vector<GuardedPage*> openPages;
    W32Thread* steppingThread = nullptr;
    bool steppingReturn = false;
};

// The return from a function that guards the stack page of addr, or null.
ReturnFromFunctionHndlr* retFromFuncGuarding(W32Proc& proc, uint32_t addr);

// Whether the thread's process has a return from function pending (of any thread).
bool retFromFuncActive(NatThread* thread);

}  // namespace kvn
