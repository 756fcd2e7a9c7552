// Running a thread until the function it is in has returned to its caller: an int3 at the return
// address that counts only when the thread arrives there in the caller's frame.
#pragma once

#include <cstdint>

#include "W64EvHndlr.h"

namespace w64 {

class W64Proc;
class W64Thread;

class W64ReturnHndlr : public W64EvHndlr {
public:
    W64ReturnHndlr(W64Proc& proc, W64Thread& thread);

    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;
    IThread* inThread() override;

    // The stack scan's report of one possible return address: the int3 goes there.
    static bool callSiteHandler(void* clientData, uint64_t stackAddr, uint64_t retAddr);

    uint64_t stackAddr = 0;
    W64Thread& thread;
    EvHndlr* pendingRunHndlr = nullptr;
    W64Proc& proc;

private:
    // Lets the process run (the thread first steps off an int3 it stands on).
    bool waitOnRun();
    bool planted = false;
};

}  // namespace w64
