// A user breakpoint made of inserted int3 instructions at one or more addresses: each hit asks the
// client whether the process stops there.
#pragma once

#include <cstdint>

#include "DbkInterfaces.h"
#include "W64EvHndlr.h"

namespace w64 {

class W64Proc;

class W64ExecBkPtHndlr : public W64EvHndlr {
public:
    // thread: the thread the breakpoint belongs to, or null; whyStopped: the mask a hit sets on
    // the thread that reached it.
    W64ExecBkPtHndlr(W64Proc& proc, IThread* thread, IDbkBkPtClntOps* callBacks, uint32_t whyStopped);

    // Plants the int3 at the address (any thread stops there); false when it cannot be set.
    bool addAddr(uint64_t addr);
    // Gives the address up; its int3 goes when nothing else holds it.
    void delAddr(uint64_t addr);

    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;
    void printHndlr() override;
    IThread* inThread() override { return iThread; }

    W64Proc& proc;
    IThread* iThread;
    IDbkBkPtClntOps* callBacks;
    int32_t nAddrs = 0;
    uint32_t whyStopped;
};

}  // namespace w64
