// Running a Win64 process until one of its threads reaches source code, through the process's
// source-page protection.
#pragma once

#include "W64EvHndlr.h"

namespace w64 {

class W64Proc;
class W64Thread;

class W64ProcRunToSrcHndlr : public W64EvHndlr {
public:
    // thread: the thread that is to reach source, or null for any.
    W64ProcRunToSrcHndlr(W64Proc& proc, W64Thread* thread);
    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;
    IThread* inThread() override;
    // Asks for source protection and waits for a thread to reach source.
    void accessProtect();
    // The process stays stopped for another reason: the run is over and the client's call
    // completes, since the inert protection would never end it.
    void endAtStop();

    W64Thread* thread;
    W64Proc& proc;
    EvHndlr* pendingRunHndlr = nullptr;

private:
    void finish();
    bool protecting = false;
};

}  // namespace w64
