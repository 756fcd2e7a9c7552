// The register-context base behind IDbkTContext: which register groups are already fetched.
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "DbkInterfaces.h"
#include "DbkRegs.h"

class IThread;

enum RContext_t : uint32_t {
    RContext_NONE = 0,
    RContext_GP = 1,
    RContext_FP = 2,
    RContext_XMM = 4,
    RContext_DBG = 8,
    RContext_FULL = 3,
    RContext_SAVE = 7,
};

class ITContext : public IDbkTContext, public DbkCom {
public:
    explicit ITContext(IThread* thread) : iThread(thread) {}

    DBK_COM_IUNKNOWN

    // Fetches the register groups not yet fetched.
    virtual bool doGet(uint32_t groups) = 0;
    virtual bool set() = 0;
    virtual bool traceBit() = 0;
    virtual void toggleTraceBit() = 0;
    virtual void adjustIpForAddrBreak() = 0;
    virtual DbkProcAddr_t currAddrInternal() = 0;
    void* qi(REFIID iid) override {
        return IsEqualIID(iid, IID_IDbkTContext) ? static_cast<IDbkTContext*>(this) : nullptr;
    }

    IThread* iThread;
    RegState savedRegs{};  // as the thread stopped
    RegState currRegs{};   // as the client may have changed them
    uint32_t debugRegs[8] = {};
    DbkXmmRegs_t xmmRegs{};
    uint32_t _context = RContext_NONE;
    bool _contextIsInvalid = false;
    uint32_t _faultCode = 0;
};
