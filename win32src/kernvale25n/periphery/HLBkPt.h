// The memory checker's event console: a breakpoint client of the kernel's own that prints every
// memory-checker event message on a console of the kernel's host process. With VESSIK_HLCONSOLE
// set each new process gets one as the client of its memory-checker event breakpoint.
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "DbkInterfaces.h"

namespace kvn {

class W32Proc;
struct W32LifeHooks;

// The console's screen buffer.
constexpr int16_t kHLConsoleColumns = 80;
constexpr int16_t kHLConsoleRows = 5000;

class HLBkPt : public IDbkBkPtClntOps, public DbkCom {
public:
    explicit HLBkPt(W32Proc* proc) : proc(proc) {}
    ~HLBkPt() override;

    DBK_COM_IUNKNOWN
    // Prints the event's message on the console (made at the first event) and stops.
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* address, IDbkThread* thread, DbkShouldStop_t* stop) override;
    HRESULT DBK_CALL onVerified(BOOL isVerified, BOOL isInvalid) override;
    void* qi(REFIID iid) override;

    // The process's memory-checker event breakpoint, a reference held.
    IDbkHLEvBkPt* hlEvBkPt = nullptr;
    W32Proc* proc;
};

// Makes the console client for the process and sets its memory-checker event breakpoint with it.
void hlConsoleFor(W32Proc& proc);
// Fills the life events' console hook.
void fillHLConsoleHook(W32LifeHooks& hooks);

}  // namespace kvn
