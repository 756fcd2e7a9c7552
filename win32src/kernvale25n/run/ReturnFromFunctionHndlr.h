// A thread runs until its function returns: temporary breakpoints on the candidate return
// addresses (the innermost frame's, else every stack word above the stack pointer that follows a
// call), of which only a hit after the stack has unwound past the starting frame stops it.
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

    W32Thread* thread;
    uint32_t startEsp = 0;
    std::vector<AddrBreakHndlr*> retAddrVec;

private:
    void cleanup();
};

// Whether the thread's process has a return from function pending (of any thread).
bool retFromFuncActive(NatThread* thread);

}  // namespace kvn
