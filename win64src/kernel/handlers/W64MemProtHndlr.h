// The handler of the process's source-page protection: it waits for accesses to protected pages
// and for line breakpoints made of them, which this kernel never produces.
#pragma once

#include "W64EvHndlr.h"

namespace w64 {

class MemProtMgr;
class W64Proc;

class W64MemProtHndlr : public W64EvHndlr {
public:
    explicit W64MemProtHndlr(W64Proc& proc);
    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;

    W64Proc* proc;
    MemProtMgr& memProtMgr;
};

}  // namespace w64
