// One machine instruction of one thread with calls stepped over: a call runs the whole process
// until some thread reaches the instruction after it; any other instruction is a single step.
#pragma once

#include <cstdint>

#include "W64EvHndlr.h"

namespace w64 {

class W64InstrStepIntoHndlr;
class W64Proc;
class W64ProcRunHndlr;
class W64Thread;

class W64InstrStepOverHndlr : public W64EvHndlr {
public:
    W64InstrStepOverHndlr(W64Proc& proc, W64Thread& thread, bool doCallBack);
    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;

    uint64_t callRetAddr = 0;
    W64ProcRunHndlr* pendingRunHndlr = nullptr;
    W64InstrStepIntoHndlr* pendingISHndlr = nullptr;
    W64Proc& proc;
    W64Thread& thread;

private:
    // Starts a single step of the thread; false when it could not be started.
    bool stepInto();
    void finish();
};

}  // namespace w64
