// The run-time checker's breakpoint of a native process (one per process): bound when the
// debuggee has loaded the checker's library HL32.DLL, it tells the checker that a debugger is
// present, puts an int3 on the checker's stop routine and lets the client decide at each checker
// event, with the event's number, code address and text at hand. While it is bound the checker's
// event counter numbers the process's event log.
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "IBkPt.h"

namespace kvn {

class NatProc;
class NatThread;
class W32Proc;

// The longest event text kept.
constexpr uint32_t DBK_MAX_HLEVINFO_STR = 4096;

class IHLEvBkPt : public IBkPt, public IDbkHLEvBkPt, public DbkCom {
public:
    IHLEvBkPt(IDbkBkPtClntOps* callBacks, W32Proc& proc);

    DBK_COM_IUNKNOWN
    DBK_BKPT_METHODS_DECL
    HRESULT DBK_CALL occurInfo(DbkHLEvInfo_t* info) override;
    HRESULT DBK_CALL eventMessage(LPSTR buf, uint32_t len) override;

    void verify() override;
    void unVerify() override;
    // Once bound, the breakpoint stays bound through every load and unload.
    bool reVerify(ILinkUnit* lu, bool wasAdded) override;
    void print() override;
    void DbkRelease() override;
    void* qi(REFIID iid) override;

    uint32_t getHLEvCounter();
    void setHLEvCounter(uint32_t v);
    // The counter moved on by one; the new value.
    uint32_t nextHLEvCounter();
    // The checker called its stop routine.
    static int addrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread);

    W32Proc& w32;
    uint32_t breakAddr = 0;      // _HL_DBG_STOP
    uint32_t breakFlagAddr = 0;  // _HL_DBG_BREAK
    uint32_t evAddr = 0;         // _HL_DBG_ADDR
    uint32_t errNumAddr = 0;     // __hl_errnum
    uint32_t dbgOnAddr = 0;      // _HL_DBG_ON
    uint32_t evBufAddr = 0;      // _HL_DBG_EVBUF
    uint32_t evBufSizeAddr = 0;  // _HL_DBG_EVBUFSIZE
    // The occurrence record: errNum, curEv (DAF_32 and the event's code address), evBufSize.
    uint32_t errNum = 0;
    DbkProcAddr_t curEv{};
    uint32_t evBufSize = 0;
    // The event's text as last read, always terminated.
    char evBuf[DBK_MAX_HLEVINFO_STR + 1] = {};
    uint8_t occurRead = 0;
};

// Fills the back end's hook that makes the process's checker breakpoint.
void fillHLEvBkPtHooks(struct NatBackEnd& b);

}  // namespace kvn
