// A data watch held in the debug registers: each hit of its breakpoint asks the client whether the
// process stops there.
#pragma once

#include "W64EvHndlr.h"

class IAddrBkPt;

namespace w64 {

class W64Proc;
class W64Thread;

class W64HwBkPtHndlr : public W64EvHndlr {
public:
    // thread: the thread the watch belongs to, or null for any.
    W64HwBkPtHndlr(W64Proc& proc, IAddrBkPt* bp, W64Thread* thread);

    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;
    IThread* inThread() override;

    W64Proc& proc;
    IAddrBkPt* bp;
    W64Thread* thread;
};

}  // namespace w64
