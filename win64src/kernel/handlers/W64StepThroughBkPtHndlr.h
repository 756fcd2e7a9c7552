// Stepping one thread over the inserted breakpoint it stands on: the int3 comes out, only that
// thread executes the instruction beneath it, and the int3 goes back unless its record has gone.
#pragma once

#include <cstdint>

#include "W64EvHndlr.h"

namespace w64 {

class W64Proc;
class W64Thread;

class W64StepThroughBkPtHndlr : public W64EvHndlr {
public:
    W64StepThroughBkPtHndlr(W64Proc& proc, W64Thread& thread, uint64_t bkPtAddr);
    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;
    IThread* inThread() override;

    // Whether the thread executed the instruction (false when the step ended otherwise).
    bool stepped() const { return _stepped; }

    uint64_t bkPtAddr;
    W64Proc& proc;
    W64Thread& thread;

private:
    // Puts the int3 back when its record is still there; false when the record has gone.
    bool reinsert();
    bool _stepped = false;
};

}  // namespace w64
