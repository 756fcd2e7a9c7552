// The native kernel's thread-context base: the x86 context of a thread as the client sees it. The
// register block itself is not handed out (regs); the back end's context supplies the registers.
#pragma once

#include "ITContext.h"

namespace kvn {

class NatTContext : public ITContext, public IDbkTContextIA32 {
public:
    explicit NatTContext(IThread* thread) : ITContext(thread) {}

    DBK_COM_IUNKNOWN

    HRESULT DBK_CALL regs(RegState** regsPtr) override;
    void* qi(REFIID iid) override;
};

}  // namespace kvn
