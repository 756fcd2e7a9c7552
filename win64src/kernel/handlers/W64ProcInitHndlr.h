// The first stop of a new or attached Win64 process: marks the process mapped, records where it
// starts and lets the process handle its start; while it runs it holds back other handlers.
#pragma once

#include "EvHndlr.h"

namespace w64 {

class W64Proc;
class W64Thread;

class W64ProcInitHndlr : public ProcInitEvHndlr {
public:
    W64ProcInitHndlr(W64Proc& proc, W64Thread* thread);
    EvHndlrState_t start(DbkRetVal& rv) override;
    bool addHndlr(EvHndlr* h, DbkRetVal& rv) override;
    void advance(DbgEvent*) override {}
    void cancel() override {}
    IThread* inThread() override { return nullptr; }

    W64Proc& proc;
    W64Thread* thread;
    bool inSysCall = false;
    bool needProcInit = true;
    bool useCloneSetup = false;
};

}  // namespace w64
